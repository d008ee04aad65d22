/*
 * Defines the destructor out of line; subclasses supply the two slots.
 */
#include "ImemFrameSource.h"

ImemFrameSource::~ImemFrameSource() = default;
