// libFuzzer target: the header area of a recording (signature, fixed part, header document).
#include "FuzzApplication.h"
#include "NvrFileHeaderFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzTargets::makeApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NvrFileHeaderFuzzTarget* target = new NvrFileHeaderFuzzTarget;
    target->run(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
