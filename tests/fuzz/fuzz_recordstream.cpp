// libFuzzer target: the record stream of a recording, read by the record-stream reader.
#include "FuzzApplication.h"
#include "RecordStreamFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzTargets::makeApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordStreamFuzzTarget* target = new RecordStreamFuzzTarget;
    target->run(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
