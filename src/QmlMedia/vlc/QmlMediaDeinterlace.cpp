/*
 * Sets the deinterlace mode directly on libvlc's media player; while the player is closed, calls
 * do nothing and are not remembered.
 */
#include "QmlMediaDeinterlace.h"

#include "player.h"

QmlMediaDeinterlace::QmlMediaDeinterlace(vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
}

void QmlMediaDeinterlace::enable(const QString& mode)
{
    // The temporary Latin-1 copy lives until the call returns, which keeps the pointer valid.
    if (m_player.is_open())
        libvlc_video_set_deinterlace(m_player.basic_player().get_mp(), mode.toLatin1().constData());
}

void QmlMediaDeinterlace::disable()
{
    if (m_player.is_open())
        libvlc_video_set_deinterlace(m_player.basic_player().get_mp(), "");
}
