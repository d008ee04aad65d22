/*
 * Gives QML control of the player's playlist: adding and removing items, moving between them and
 * choosing the playback mode. The list itself stays in the player, and the items property is a
 * view whose callbacks query the player on demand. Item objects are made when a script asks for
 * one and are left to the script engine to delete.
 */
#include "QmlMediaPlaylist.h"

#include <QQmlEngine>
#include <vector>

#include "QmlMediaMediaMedia.h"
#include "player.h"

QmlMediaPlaylist::QmlMediaPlaylist(QObject* proxy, vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_proxy(proxy)
    , m_player(player)
{
}

unsigned QmlMediaPlaylist::get_itemCount() const
{
    return m_player.item_count();
}

bool QmlMediaPlaylist::get_isPlaying() const
{
    return m_player.get_state() == libvlc_Playing;
}

int QmlMediaPlaylist::get_currentItem() const
{
    return m_player.current_item();
}

void QmlMediaPlaylist::set_currentItem(int index)
{
    // A negative index would turn into a huge unsigned one: -1 becomes 4294967295.
    if (index >= 0)
        m_player.set_current(unsigned(index));
}

QmlMediaPlaylist::Mode QmlMediaPlaylist::get_mode() const
{
    return Mode(m_player.get_playback_mode());
}

void QmlMediaPlaylist::set_mode(Mode mode)
{
    // Scripts can pass a number outside the enum, so 3 or -1 is ignored. The test relies on the
    // modes being consecutive, and the cast on both enums using the same numbers.
    if (mode >= Single && mode <= Loop)
        m_player.set_playback_mode(vlc::playback_mode_e(mode));
}

QQmlListProperty<QmlMediaMedia> QmlMediaPlaylist::get_items()
{
    // The second argument comes back as list->data in the static callbacks. The null is the append
    // callback, so scripts cannot append through this property and use add instead.
    return QQmlListProperty<QmlMediaMedia>(this, this, nullptr, &QmlMediaPlaylist::itemsCount,
                                           &QmlMediaPlaylist::itemAt, &QmlMediaPlaylist::itemsClear);
}

int QmlMediaPlaylist::itemsCount(QQmlListProperty<QmlMediaMedia>* list)
{
    return int(static_cast<QmlMediaPlaylist*>(list->data)->m_player.item_count());
}

QmlMediaMedia* QmlMediaPlaylist::itemAt(QQmlListProperty<QmlMediaMedia>* list, int index)
{
    auto* self = static_cast<QmlMediaPlaylist*>(list->data);
    // Out of range gives null: with 3 items, 0 to 2 are valid. The negative test must come before
    // the unsigned conversion.
    if (index < 0 || unsigned(index) >= self->m_player.item_count())
        return nullptr;
    // Each access makes a new object, so reading items[0] twice gives two objects for the same
    // media. It gets no parent, since a parent would keep the engine from collecting it.
    auto* media = new QmlMediaMediaMedia(self->m_proxy, self->m_player,
                                         self->m_player.get_media(unsigned(index)));
    // Objects reached through a property belong to C++ by default, so without this line each one
    // would leak.
    QQmlEngine::setObjectOwnership(media, QQmlEngine::JavaScriptOwnership);
    return media;
}

void QmlMediaPlaylist::itemsClear(QQmlListProperty<QmlMediaMedia>* list)
{
    static_cast<QmlMediaPlaylist*>(list->data)->m_player.clear_items();
}

int QmlMediaPlaylist::add(const QString& mrl)
{
    return m_player.add_media(mrl.toUtf8().constData());
}

int QmlMediaPlaylist::add(QmlMediaMedia* media)
{
    if (!media)
        return -1;
    // A description whose proxy is gone supplies an empty media here.
    return m_player.add_media(media->get_media());
}

int QmlMediaPlaylist::addWithOptions(const QString& mrl, const QStringList& options)
{
    // Owns the UTF-8 bytes that the pointer array below refers to, so it must live until add_media
    // returns.
    std::vector<QByteArray> texts;
    texts.reserve(size_t(options.size()));
    for (const QString& option : options)
        texts.push_back(option.toUtf8());
    // Filled only after texts is complete. With two options it holds two pointers, and the count
    // is passed separately.
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const QByteArray& text : texts)
        pointers.push_back(text.constData());
    return m_player.add_media(mrl.toUtf8().constData(), 0, nullptr, unsigned(pointers.size()),
                              pointers.data());
}

void QmlMediaPlaylist::play()
{
    m_player.play();
}

bool QmlMediaPlaylist::playItem(unsigned index)
{
    return m_player.play(index);
}

void QmlMediaPlaylist::pause()
{
    m_player.pause();
}

void QmlMediaPlaylist::togglePause()
{
    // Any state other than playing, such as paused or stopped, leads to play.
    if (m_player.get_state() == libvlc_Playing)
        m_player.pause();
    else
        m_player.play();
}

void QmlMediaPlaylist::stop()
{
    m_player.stop();
}

void QmlMediaPlaylist::next()
{
    m_player.next();
}

void QmlMediaPlaylist::prev()
{
    m_player.prev();
}

void QmlMediaPlaylist::clear()
{
    m_player.clear_items();
}

bool QmlMediaPlaylist::removeItem(unsigned index)
{
    return m_player.delete_item(index);
}

void QmlMediaPlaylist::advanceItem(unsigned index, int count)
{
    m_player.advance_item(index, count);
}
