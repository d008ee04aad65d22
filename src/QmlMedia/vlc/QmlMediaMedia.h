/*
 * Declares the abstract base for media objects handed to QML. Property getters pass a libvlc
 * metadata key to meta, which fetches the media from the virtual get_media on each read, so
 * nothing is cached here. A derived class decides which media that is and must use proxy_alive
 * before it touches the player, because a script can keep such an object longer than the player
 * exists.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "media.h"

namespace vlc {
class player;
}

/// Description of one media: its MRL and metadata. The player is reached only while
/// the proxy that owns it is alive.
class QmlMediaMedia : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString artist READ get_artist)
    Q_PROPERTY(QString genre READ get_genre)
    Q_PROPERTY(QString copyright READ get_copyright)
    Q_PROPERTY(QString album READ get_album)
    Q_PROPERTY(QString trackNumber READ get_trackNumber)
    Q_PROPERTY(QString description READ get_description)
    Q_PROPERTY(QString rating READ get_rating)
    Q_PROPERTY(QString date READ get_date)
    Q_PROPERTY(QString URL READ get_URL)
    Q_PROPERTY(QString language READ get_language)
    Q_PROPERTY(QString nowPlaying READ get_nowPlaying)
    Q_PROPERTY(QString publisher READ get_publisher)
    Q_PROPERTY(QString encodedBy READ get_encodedBy)
    Q_PROPERTY(QString artworkURL READ get_artworkURL)
    Q_PROPERTY(QString trackID READ get_trackID)
    Q_PROPERTY(QString mrl READ get_mrl)
    Q_PROPERTY(QString title READ get_title WRITE set_title NOTIFY titleChanged)
    Q_PROPERTY(QString setting READ get_setting WRITE set_setting)
    Q_PROPERTY(bool disabled READ is_disabled WRITE set_disabled)

public:
    /// proxy: the object owning the player; the description goes dead with it.
    QmlMediaMedia(QObject* proxy, vlc::player& player, QObject* parent = nullptr);

    /// An empty media once the proxy is gone.
    virtual vlc::media get_media() = 0;

    // Like the getters below, it is not const because get_media is not const.
    QString get_artist() { return meta(libvlc_meta_Artist); }
    QString get_genre() { return meta(libvlc_meta_Genre); }
    QString get_copyright() { return meta(libvlc_meta_Copyright); }
    QString get_album() { return meta(libvlc_meta_Album); }
    QString get_trackNumber() { return meta(libvlc_meta_TrackNumber); }
    QString get_description() { return meta(libvlc_meta_Description); }
    QString get_rating() { return meta(libvlc_meta_Rating); }
    QString get_date() { return meta(libvlc_meta_Date); }
    QString get_URL() { return meta(libvlc_meta_URL); }
    QString get_language() { return meta(libvlc_meta_Language); }
    QString get_nowPlaying() { return meta(libvlc_meta_NowPlaying); }
    QString get_publisher() { return meta(libvlc_meta_Publisher); }
    QString get_encodedBy() { return meta(libvlc_meta_EncodedBy); }
    QString get_artworkURL() { return meta(libvlc_meta_ArtworkURL); }
    QString get_trackID() { return meta(libvlc_meta_TrackID); }
    QString get_mrl();
    // Title and setting are the two metadata values that can also be written here.
    QString get_title() { return meta(libvlc_meta_Title); }
    void set_title(const QString& title);
    QString get_setting() { return meta(libvlc_meta_Setting); }
    void set_setting(const QString& setting);
    // Looks the media up again on each call, so the answer stays right after items are added or
    // removed.
    bool is_disabled();
    void set_disabled(bool disabled);

signals:
    // Emitted by set_title; a title changed by other means does not raise it here.
    void titleChanged();

protected:
    // QPointer resets itself to null when the proxy is destroyed, which is what makes this test
    // possible.
    bool proxy_alive() const { return !m_proxy.isNull(); }
    // Derived classes must check proxy_alive before using the reference.
    vlc::player& player() const { return m_player; }

private:
    QString meta(libvlc_meta_t type);
    void set_meta(libvlc_meta_t type, const QString& value);

    // A plain pointer would keep its old value after the proxy's destruction and the check would
    // wrongly pass.
    QPointer<QObject> m_proxy;
    // A reference cannot be cleared, so its validity is tracked through m_proxy.
    vlc::player& m_player;
};
