/*
 * Owns a libvlc instance from component completion to destruction, where listening ends and the
 * player closes before the instance they run on is released.
 */
#include "QmlMediaPlayer.h"

#include "player.h"

QmlMediaPlayer::QmlMediaPlayer(QObject* parent)
    : QmlMediaSurfacePlayerProxy(std::make_shared<vlc::player>(), parent)
{
}

QmlMediaPlayer::~QmlMediaPlayer()
{
    classEnd();
    m_player->close();
    m_config.releaseLibvlcInstance(m_libvlc);
    m_libvlc = nullptr;
}

void QmlMediaPlayer::classBegin()
{
    QmlMediaSurfacePlayerProxy::classBegin();
}

void QmlMediaPlayer::componentComplete()
{
    if (!m_libvlc) {
        m_libvlc = m_config.createLibvlcInstance();
        if (m_libvlc)
            m_player->open(m_libvlc);
    }
    // Comes after open(), because the video output attaches only to an open player.
    QmlMediaSurfacePlayerProxy::componentComplete();
}
