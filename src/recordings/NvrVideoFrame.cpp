/*
 * Builds video frames, either blank or repeating another one, which must not be null.
 */
#include "NvrVideoFrame.h"

NvrVideoFrame::NvrVideoFrame()
    : metadata(new NvrMetadataPoint)
{
}

NvrVideoFrame::NvrVideoFrame(NvrVideoFrame* other)
    : metadata(other->metadata)
    , isIFrame(other->isIFrame)
{
    // Inherited members cannot appear in the initializer list.
    channel = other->channel;
    pts = other->pts;
    filePos = other->filePos;
    data = other->data;
}

NvrVideoFrame::~NvrVideoFrame() = default;
