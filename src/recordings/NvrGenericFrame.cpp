/*
 * Defines the frame base class's virtual destructor in one place.
 */
#include "NvrGenericFrame.h"

NvrGenericFrame::~NvrGenericFrame() = default;
