// libFuzzer target: frames from the storage server, read by the message layer and
// dispatched to the protocol's reply slots.
#include "FuzzApplication.h"
#include "MessagesFuzzTarget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzTargets::makeApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MessagesFuzzTarget* target = new MessagesFuzzTarget;
    target->run(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
