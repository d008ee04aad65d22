#pragma once

#include <QObject>

#include <cstddef>

/// Something that hands out the frames of one stream to a player's in-memory input.
///
/// The input bridge calls both slots by name, directly on the player's input thread,
/// so a subclass guards its own state. Any QObject with slots of exactly these
/// signatures can feed a player; deriving from this class is the simple way to get
/// them right.
class ImemFrameSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ImemFrameSource() override;

public slots:
    /// 0 when a frame is handed out: dts and pts receive its time (microseconds),
    /// bufferSize and buffer its bytes, which stay valid and unchanged until
    /// releaseFrame() is called with that address. -1 ends the player's input.
    virtual int getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer) = 0;
    /// The player is done with the bytes of one handed-out frame.
    virtual int releaseFrame(size_t bufferSize, void* buffer) = 0;
};
