#pragma once

#include "QmlMediaPlayerProxy.h"

class QmlMediaVideoOutput;

/// A player proxy with a video output for VlcVideoSurface items.
class QmlMediaSurfacePlayerProxy : public QmlMediaPlayerProxy
{
    Q_OBJECT

public:
    explicit QmlMediaSurfacePlayerProxy(std::shared_ptr<vlc::player> player, QObject* parent = nullptr);
    ~QmlMediaSurfacePlayerProxy() override;

    void classBegin() override;
    /// Also attaches the video output when the player is open.
    void componentComplete() override;

    QmlMediaVideoOutput* videoOutput() const { return m_videoOutput; }

    /// Trades streams with another proxy; every surface keeps showing the stream it
    /// showed, now through the other proxy.
    Q_INVOKABLE void swap(QmlMediaSurfacePlayerProxy* other);

private:
    QmlMediaVideoOutput* m_videoOutput;
};
