/*
 * Reads and writes media metadata through get_media, which the derived class supplies, and finds
 * the disabled flag by looking the media up in the player's list.
 */
#include "QmlMediaMedia.h"

#include "player.h"

QmlMediaMedia::QmlMediaMedia(QObject* proxy, vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_proxy(proxy)
    , m_player(player)
{
}

QString QmlMediaMedia::meta(libvlc_meta_t type)
{
    return QString::fromStdString(get_media().meta(type));
}

void QmlMediaMedia::set_meta(libvlc_meta_t type, const QString& value)
{
    get_media().set_meta(type, value.toStdString());
}

QString QmlMediaMedia::get_mrl()
{
    return QString::fromStdString(get_media().mrl());
}

void QmlMediaMedia::set_title(const QString& title)
{
    set_meta(libvlc_meta_Title, title);
    // Emitted on each call, even when the title is the same as before.
    emit titleChanged();
}

void QmlMediaMedia::set_setting(const QString& setting)
{
    set_meta(libvlc_meta_Setting, setting);
}

bool QmlMediaMedia::is_disabled()
{
    // m_player may refer to a destroyed player once the proxy is gone, so it must not be used
    // before this check.
    if (!proxy_alive())
        return false;
    const int index = m_player.find_media_index(get_media());
    // A negative index means no matching item, which reads as not disabled.
    return index >= 0 && m_player.is_item_disabled(unsigned(index));
}

void QmlMediaMedia::set_disabled(bool disabled)
{
    if (!proxy_alive())
        return;
    const int index = m_player.find_media_index(get_media());
    if (index >= 0)
        m_player.disable_item(unsigned(index), disabled);
}
