/*
 * Declares the QML object for subtitle tracks and subtitle loading. load works asynchronously for
 * network addresses and reports by signal, while loadFromString finishes at once and reports by
 * its return value alone. Both use one temporary directory and one file count, which last until
 * eraseLoaded.
 */
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

namespace vlc {
class player;
}
class QNetworkReply;
class QTemporaryDir;
class QTemporaryFile;

class QmlMediaSubtitle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(unsigned count READ get_count)
    Q_PROPERTY(int track READ get_track WRITE set_track)
    Q_PROPERTY(int delay READ get_delay WRITE set_delay)

public:
    // The numbers are visible to scripts and have gaps, so a value must be matched case by case
    // and not by range.
    enum Type {
        Microdvd = 0,
        Subrip = 1,
        Dks = 16,
        Vtt = 18
    };
    Q_ENUM(Type)

    /// Files a media may load into the temporary directory before loads are refused.
    static constexpr int MaxLoadedFiles = 30;
    // In bytes, 1024 * 1024: a string of exactly this size is accepted, one byte more is refused.
    static constexpr int MaxStringSize = 1048576;

    explicit QmlMediaSubtitle(vlc::player& player, QObject* parent = nullptr);
    ~QmlMediaSubtitle() override;

    unsigned get_count() const;
    int get_track() const;
    void set_track(int index);
    int get_delay() const;
    void set_delay(int ms);

    Q_INVOKABLE QString description(unsigned index) const;
    /// Outcome by loadFinished() or loadError().
    Q_INVOKABLE void load(const QUrl& url);
    Q_INVOKABLE bool loadFromString(const QByteArray& subtitles, Type type);

signals:
    void loadFinished();
    void loadError();

public slots:
    void networkDataReady();
    void downloadFinished();
    /// Forgets every loaded file; runs when the player's media changes.
    void eraseLoaded();

private:
    bool ensureTempDir();
    bool loadTempFile(const QString& path);

    vlc::player& m_player;
    QNetworkAccessManager m_network;
    // Non-null exactly while a download is running, which is how load detects one.
    QNetworkReply* m_reply = nullptr;
    QTemporaryDir* m_tempDir = nullptr;
    // The file of the running download; downloadFinished takes it over together with m_reply.
    QTemporaryFile* m_tempFile = nullptr;
    int m_loadedCount = 0;
};
