#pragma once

#include "NvrGenericFrame.h"

/// An audio record's payload. The codec digit names the codec for the consumers:
/// 9 Opus (48 kHz mono), 8 AAC, 7 and 4 mu-law at 8 kHz.
class NvrAudioFrame : public NvrGenericFrame
{
    Q_OBJECT

public:
    NvrAudioFrame() = default;
    ~NvrAudioFrame() override;

    int codecDigit = 0; ///< the id's codec digit minus '0' (0 to 9)
};
