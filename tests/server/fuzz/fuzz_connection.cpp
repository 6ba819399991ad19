/*
 * Plays each input as a script and turns any reported problem into a crash libFuzzer can record.
 */
#include "connectionscript.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData borrows the bytes without copying, so the script must not outlive this call.
    const QStringList problems =
        ConnectionScript::run(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!problems.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(problems.join(QLatin1Char('\n'))));
        abort();
    }
    return 0;
}
