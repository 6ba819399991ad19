/*
 * Feeds each libFuzzer input to the shared sessions check, which aborts on a broken rule.
 */
#include "plexfuzzinputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PlexFuzz::sessionsInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
