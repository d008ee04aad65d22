#pragma once

// Convenience header for users of every frame class.
#include "NvrAudioFrame.h"
#include "NvrGenericFrame.h"
#include "NvrVideoFrame.h"
