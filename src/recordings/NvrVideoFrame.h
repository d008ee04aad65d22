#pragma once

#include "NvrGenericFrame.h"
#include "NvrMetadataPoint.h"

#include <QSharedPointer>

/// A video record: H.264 data of one frame and its shared metadata point.
class NvrVideoFrame : public NvrGenericFrame
{
    Q_OBJECT

public:
    /// A frame with a new, empty metadata point.
    NvrVideoFrame();
    /// A frame without parent sharing other's metadata point and copying its channel,
    /// time stamp, position, data and key flag (used to repeat frames).
    explicit NvrVideoFrame(NvrVideoFrame* other);
    ~NvrVideoFrame() override;

    QSharedPointer<NvrMetadataPoint> metadata;
    bool isIFrame = false; ///< the id's frame-type digit is '0'
};
