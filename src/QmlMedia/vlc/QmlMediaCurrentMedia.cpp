/*
 * Asks the player afresh at each call, and yields a default-constructed media once the proxy is
 * gone.
 */
#include "QmlMediaCurrentMedia.h"

#include "player.h"

QmlMediaCurrentMedia::QmlMediaCurrentMedia(QObject* proxy, vlc::player& player, QObject* parent)
    : QmlMediaMedia(proxy, player, parent)
{
}

vlc::media QmlMediaCurrentMedia::get_media()
{
    return proxy_alive() ? player().basic_player().current_media() : vlc::media();
}
