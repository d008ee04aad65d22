/*
 * Defaults the destructor, as the frame's own int needs no freeing.
 */
#include "NvrAudioFrame.h"

NvrAudioFrame::~NvrAudioFrame() = default;
