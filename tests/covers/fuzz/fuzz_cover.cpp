#include "storesfuzzinputs.h"

#include <QCoreApplication>

// The image format plugins are found through the application object.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StoresFuzz::coverInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
