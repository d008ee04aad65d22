// libFuzzer target: one raw BSON document into a QBson tree.
#include "FuzzApplication.h"
#include "QBsonFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzTargets::makeApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargets::runQBson(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
