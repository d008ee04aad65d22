// libFuzzer target: the visible size of an H.264 access unit's sequence parameter set.
#include "H264StreamInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QSize visible = H264StreamInfo::visibleSize(data, size);
    // A size comes only from a parameter set that fits the macroblock limits.
    if (visible.isValid() && (visible.width() > 16 * 1024 || visible.height() > 32 * 1024))
        abort();
    return 0;
}
