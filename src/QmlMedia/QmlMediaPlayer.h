#pragma once

#include "QmlMediaSurfacePlayerProxy.h"

#include <vlc/vlc.h>

/// QML VlcPlayer: a player with a libvlc instance of its own, made from its config
/// when the component is complete.
class QmlMediaPlayer : public QmlMediaSurfacePlayerProxy
{
    Q_OBJECT

public:
    explicit QmlMediaPlayer(QObject* parent = nullptr);
    ~QmlMediaPlayer() override;

    void classBegin() override;
    /// Creates the instance, opens the player on it, listens to its events and
    /// attaches the video output. Without an instance the player stays closed.
    void componentComplete() override;

private:
    libvlc_instance_t* m_libvlc = nullptr;
};
