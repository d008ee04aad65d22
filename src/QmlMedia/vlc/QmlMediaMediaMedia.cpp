/*
 * Binds a media description to one fixed media, which it hands out while the proxy lives and
 * releases when destroyed.
 */
#include "QmlMediaMediaMedia.h"

QmlMediaMediaMedia::QmlMediaMediaMedia(QObject* proxy, vlc::player& player, const vlc::media& media,
                                       QObject* parent)
    : QmlMediaMedia(proxy, player, parent)
    , m_media(media)
{
}

QmlMediaMediaMedia::~QmlMediaMediaMedia()
{
    m_media.release_media();
}

vlc::media QmlMediaMediaMedia::get_media()
{
    return proxy_alive() ? m_media : vlc::media();
}
