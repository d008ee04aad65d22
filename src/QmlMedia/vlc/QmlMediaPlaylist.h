/*
 * Declares the QML playlist object, a thin layer over the list the player holds. Scripts can index
 * the items property to reach single media, and use the invokable methods for changes and playback
 * control. Of the properties, currentItem alone has a change signal, so bindings to the others do
 * not refresh themselves.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>

#include "QmlMediaMedia.h"

namespace vlc {
class player;
}

class QmlMediaPlaylist : public QObject
{
    Q_OBJECT
    Q_PROPERTY(unsigned itemCount READ get_itemCount)
    Q_PROPERTY(bool isPlaying READ get_isPlaying)
    Q_PROPERTY(int currentItem READ get_currentItem WRITE set_currentItem NOTIFY currentItemChanged)
    Q_PROPERTY(Mode mode READ get_mode WRITE set_mode)
    Q_PROPERTY(QQmlListProperty<QmlMediaMedia> items READ get_items)

public:
    // The values are cast straight to and from vlc::playback_mode_e, so the numbers must match
    // there.
    enum Mode {
        Single = 0,
        Normal = 1,
        Loop = 2
    };
    Q_ENUM(Mode)

    /// proxy: the object owning the player; item descriptions go dead with it.
    QmlMediaPlaylist(QObject* proxy, vlc::player& player, QObject* parent = nullptr);

    unsigned get_itemCount() const;
    bool get_isPlaying() const;
    int get_currentItem() const;
    void set_currentItem(int index);
    Mode get_mode() const;
    void set_mode(Mode mode);
    QQmlListProperty<QmlMediaMedia> get_items();

    // The two overloads differ in argument type: a string is taken as an MRL, an object as an
    // existing media description. A null object gives -1.
    Q_INVOKABLE int add(const QString& mrl);
    Q_INVOKABLE int add(QmlMediaMedia* media);
    Q_INVOKABLE int addWithOptions(const QString& mrl, const QStringList& options);
    Q_INVOKABLE void play();
    Q_INVOKABLE bool playItem(unsigned index);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void next();
    Q_INVOKABLE void prev();
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool removeItem(unsigned index);
    Q_INVOKABLE void advanceItem(unsigned index, int count);

signals:
    // set_currentItem does not emit this itself.
    void currentItemChanged();

private:
    // Static because QQmlListProperty takes plain function pointers; the playlist is recovered
    // from list->data.
    static int itemsCount(QQmlListProperty<QmlMediaMedia>* list);
    static QmlMediaMedia* itemAt(QQmlListProperty<QmlMediaMedia>* list, int index);
    static void itemsClear(QQmlListProperty<QmlMediaMedia>* list);

    // Passed on to each item description, which uses it to tell whether the player still exists.
    QPointer<QObject> m_proxy;
    vlc::player& m_player;
};
