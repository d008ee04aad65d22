/*
 * Loads subtitles into the player from local files, network addresses and strings, and exposes the
 * subtitle tracks to QML. Downloads and strings are first written to a temporary directory,
 * because the player loads subtitles by file path. A download passes from load through
 * networkDataReady to downloadFinished, which share m_reply and m_tempFile, so one can run at a
 * time. eraseLoaded drops the directory and the count, and the next load starts afresh.
 */
#include "QmlMediaSubtitle.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "player.h"

namespace {

QString extensionOf(QmlMediaSubtitle::Type type)
{
    switch (type) {
    case QmlMediaSubtitle::Microdvd:
        return QStringLiteral("sub");
    case QmlMediaSubtitle::Subrip:
        return QStringLiteral("srt");
    case QmlMediaSubtitle::Dks:
        return QStringLiteral("dks");
    case QmlMediaSubtitle::Vtt:
        return QStringLiteral("vtt");
    }
    // Reached when a script passes a number outside the enum, such as 5; loadFromString refuses
    // the empty result.
    return QString();
}

} // namespace

QmlMediaSubtitle::QmlMediaSubtitle(vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
}

QmlMediaSubtitle::~QmlMediaSubtitle()
{
    if (m_reply) {
        // Detached first: aborting emits finished(), which must not reach a half-destroyed object.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // Auto-remove is off, so this closes the file without deleting it. The directory goes last and
    // takes its files with it; some systems cannot delete a file that is still open.
    delete m_tempFile;
    delete m_tempDir;
}

unsigned QmlMediaSubtitle::get_count() const
{
    return m_player.subtitles().track_count();
}

int QmlMediaSubtitle::get_track() const
{
    return m_player.subtitles().get_track();
}

void QmlMediaSubtitle::set_track(int index)
{
    // Negative values are ignored, so -1 does not switch subtitles off.
    if (index >= 0)
        m_player.subtitles().set_track(unsigned(index));
}

int QmlMediaSubtitle::get_delay() const
{
    return int(m_player.subtitles().get_delay());
}

void QmlMediaSubtitle::set_delay(int ms)
{
    m_player.subtitles().set_delay(ms);
}

QString QmlMediaSubtitle::description(unsigned index) const
{
    // The open check comes first because the libvlc call below needs a valid player handle.
    if (!m_player.is_open() || index >= get_count())
        return QString();
    // libvlc allocates this linked list for the caller, who must release the whole of it.
    libvlc_track_description_t* list = libvlc_video_get_spu_description(m_player.basic_player().get_mp());
    QString name;
    unsigned i = 0;
    for (libvlc_track_description_t* d = list; d; d = d->p_next, ++i) {
        // Counts by place in the list and not by track id, so index 2 is the third entry. An entry
        // without a name gives an empty string.
        if (i == index) {
            if (d->psz_name)
                name = QString::fromUtf8(d->psz_name);
            break;
        }
    }
    // Released only now, as the name was copied out of the list above.
    if (list)
        libvlc_track_description_list_release(list);
    return name;
}

bool QmlMediaSubtitle::ensureTempDir()
{
    // Created on first use and kept for later loads. If creation failed, the invalid object stays
    // and further calls fail until eraseLoaded deletes it.
    if (!m_tempDir)
        m_tempDir = new QTemporaryDir();
    return m_tempDir->isValid();
}

bool QmlMediaSubtitle::loadTempFile(const QString& path)
{
    if (!m_player.subtitles().load(QDir::toNativeSeparators(path).toUtf8().constData()))
        return false;
    // Only files in the temporary directory pass through here, so local files do not count towards
    // the limit.
    ++m_loadedCount;
    return true;
}

void QmlMediaSubtitle::load(const QUrl& url)
{
    // While a download runs, another call is ignored and emits no signal of its own.
    if (m_reply)
        return;
    // This also refuses local files once 30 temporary files have been loaded, although they do not
    // add to the count.
    if (m_loadedCount >= MaxLoadedFiles) {
        emit loadError();
        return;
    }
    if (url.isLocalFile()) {
        // Local files are loaded from where they are, without a copy, and the outcome is signalled
        // before this call returns.
        const QByteArray path = QDir::toNativeSeparators(url.toLocalFile()).toUtf8();
        if (m_player.subtitles().load(path.constData()))
            emit loadFinished();
        else
            emit loadError();
        return;
    }
    if (!ensureTempDir()) {
        emit loadError();
        return;
    }
    // The XXXXXX part is replaced with random characters to make the name unique.
    m_tempFile = new QTemporaryFile(m_tempDir->path() + QDir::separator() + QStringLiteral("url-sub-XXXXXX"));
    // The file stays until the directory goes; libvlc reads it while the media plays.
    m_tempFile->setAutoRemove(false);
    if (!m_tempFile->open()) {
        delete m_tempFile;
        m_tempFile = nullptr;
        emit loadError();
        return;
    }
    m_reply = m_network.get(QNetworkRequest(url));
    connect(m_reply, &QIODevice::readyRead, this, &QmlMediaSubtitle::networkDataReady);
    connect(m_reply, &QNetworkReply::finished, this, &QmlMediaSubtitle::downloadFinished);
}

void QmlMediaSubtitle::networkDataReady()
{
    // Writes the data piece by piece, so a large download does not pile up in memory.
    if (m_reply && m_tempFile)
        m_tempFile->write(m_reply->readAll());
}

void QmlMediaSubtitle::downloadFinished()
{
    // The members are cleared before any signal goes out. Otherwise a handler that calls load
    // again from loadFinished would find m_reply set and be ignored.
    QNetworkReply* reply = m_reply;
    QTemporaryFile* file = m_tempFile;
    m_reply = nullptr;
    m_tempFile = nullptr;
    if (!reply)
        return;

    bool loaded = false;
    if (reply->error() == QNetworkReply::NoError && file) {
        // Picks up what arrived after the last readyRead. Closing then flushes the file, so libvlc
        // sees all of it.
        file->write(reply->readAll());
        file->close();
        // The suffix tells libvlc the subtitle format. A file name holds no separator, so
        // the renamed file stays in the temporary directory.
        const QString suffix = QFileInfo(reply->url().fileName()).suffix();
        // For a URL ending in "film.en.srt" the suffix is "srt", and url-sub-Ab12Cd becomes
        // url-sub-Ab12Cd.srt.
        const QString name = file->fileName() + QLatin1Char('.') + suffix;
        loaded = file->rename(name) && loadTempFile(name);
    }
    // After a successful rename the object knows the new name, so this deletes the right file in
    // either case.
    if (!loaded && file)
        file->remove();
    // Deleted later because this slot runs inside the reply's own finished signal.
    reply->deleteLater();
    delete file;
    if (loaded)
        emit loadFinished();
    else
        emit loadError();
}

bool QmlMediaSubtitle::loadFromString(const QByteArray& subtitles, Type type)
{
    const QString extension = extensionOf(type);
    // ensureTempDir stands last so that refused input does not create a directory.
    if (m_loadedCount >= MaxLoadedFiles || subtitles.isEmpty() || subtitles.size() > MaxStringSize
        || extension.isEmpty() || !ensureTempDir())
        return false;
    // The extension follows the random part, so the file has its final name from the start and
    // needs no rename.
    QTemporaryFile file(m_tempDir->path() + QDir::separator() + QStringLiteral("str-sub-XXXXXX.") + extension);
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    // A short write counts as failure, so a cut-off subtitle file is not loaded.
    const bool written = file.write(subtitles) == subtitles.size();
    file.close();
    if (!written || !loadTempFile(file.fileName())) {
        file.remove();
        return false;
    }
    return true;
}

void QmlMediaSubtitle::eraseLoaded()
{
    if (m_reply) {
        // Delivers finished() at once, as an error, which releases the reply and the file.
        m_reply->abort();
    }
    // Normally null by now, since downloadFinished takes the file over during the abort.
    if (m_tempFile) {
        m_tempFile->remove();
        delete m_tempFile;
        m_tempFile = nullptr;
    }
    // Deletes the directory with the files in it; the null pointer makes ensureTempDir create a
    // new one.
    delete m_tempDir;
    m_tempDir = nullptr;
    m_loadedCount = 0;
}
