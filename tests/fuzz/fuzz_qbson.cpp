// libFuzzer target: one raw BSON document into a QBson tree.
#include "FuzzApplication.h"
#include "QBsonFuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzTargets::makeApplication(argc, argv);
    // The dumps are only written to be formatted; libFuzzer reports on standard error.
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargets::runQBson(QByteArray(reinterpret_cast<const char*>(data), int(size)), true);
    return 0;
}
