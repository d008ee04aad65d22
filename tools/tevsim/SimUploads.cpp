/*
 * Takes in files piece by piece and gives them their final name only when complete. Starting an
 * upload opens a partial file and returns a server-style path, which is the key that later calls
 * use to find the session. Packets are appended in the order of the calls. Once a session is
 * found, a failed packet or finish discards it with its partial file, so the client has to start
 * again.
 */
#include "SimUploads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString serverFolder = QStringLiteral("D:\\Uploads\\");
const QString partialPrefix = QStringLiteral(".upload-");

} // namespace

SimUploads::SimUploads(const QString& folder)
    : m_folder(folder)
{
}

SimUploads::~SimUploads()
{
    // A copy of the keys, because drop changes m_sessions during the loop.
    const QStringList paths = m_sessions.keys();
    for (const QString& path : paths)
        drop(path);
}

bool SimUploads::isPlainFileName(const QString& name)
{
    // The limit counts UTF-8 bytes, not characters, and leaves room for the 8-byte partial prefix
    // within the usual 255-byte file name limit. Refusing a leading dot also rules out ".." and
    // names that look like partial files.
    if (name.isEmpty() || name.toUtf8().size() > 200 || name.startsWith(QLatin1Char('.'))
        || name.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

SimUploads::Start SimUploads::start(const QString& fileName, bool alreadyHeld)
{
    Start result;
    if (!isPlainFileName(fileName)) {
        result.refusal = QStringLiteral("\"%1\" is not a plain file name").arg(fileName);
        return result;
    }
    result.filePath = serverFolder + fileName;
    const QString target = m_folder + QLatin1Char('/') + fileName;
    if (alreadyHeld || QFileInfo::exists(target)) {
        result.exists = true;
        result.refusal = QStringLiteral("%1 is held already").arg(fileName);
        return result;
    }
    // Starting a name again replaces its unfinished session. This comes before the count, so with
    // all 16 places taken one of those uploads can still be restarted.
    drop(result.filePath);
    if (m_sessions.size() >= MaxSessions) {
        result.refusal = QStringLiteral("%1 uploads are open already").arg(m_sessions.size());
        return result;
    }
    auto session = std::make_shared<Session>();
    session->fileName = fileName;
    session->partial.reset(new QFile(m_folder + QLatin1Char('/') + partialPrefix + fileName));
    if (!QDir().mkpath(m_folder) || !session->partial->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result.refusal = QStringLiteral("cannot write in %1: %2").arg(m_folder, session->partial->errorString());
        return result;
    }
    m_sessions.insert(result.filePath, session);
    result.success = true;
    return result;
}

bool SimUploads::packet(const QString& filePath, const QByteArray& bytes, QString* refusal)
{
    const std::shared_ptr<Session> session = m_sessions.value(filePath);
    if (!session) {
        *refusal = QStringLiteral("no upload session for %1").arg(filePath);
        return false;
    }
    // Checked before writing, so the partial file never grows past the limit; exactly
    // MaxUploadBytes is still accepted.
    if (session->written + bytes.size() > MaxUploadBytes) {
        *refusal = QStringLiteral("upload %1 is over %2 bytes").arg(filePath).arg(MaxUploadBytes);
        drop(filePath);
        return false;
    }
    if (session->partial->write(bytes) != bytes.size()) {
        *refusal = QStringLiteral("cannot write %1: %2").arg(filePath, session->partial->errorString());
        drop(filePath);
        return false;
    }
    session->written += bytes.size();
    return true;
}

bool SimUploads::finish(const QString& filePath, qint64 size, QString* finishedPath, QString* refusal)
{
    const std::shared_ptr<Session> session = m_sessions.value(filePath);
    if (!session) {
        *refusal = QStringLiteral("no upload session for %1").arg(filePath);
        return false;
    }
    if (size != session->written) {
        *refusal = QStringLiteral("upload %1: %2 bytes announced, %3 received").arg(filePath).arg(size).arg(session->written);
        drop(filePath);
        return false;
    }
    // Buffered bytes may fail to reach the disk only now, so the result of flush is kept and the
    // error state is read again after close.
    const bool flushed = session->partial->flush();
    session->partial->close();
    const QString target = m_folder + QLatin1Char('/') + session->fileName;
    // The target is checked again because a file of that name may have appeared since start.
    if (!flushed || session->partial->error() != QFileDevice::NoError || QFileInfo::exists(target)
        || !session->partial->rename(target)) {
        *refusal = QStringLiteral("upload %1 could not be stored as %2").arg(filePath, target);
        drop(filePath);
        return false;
    }
    // Not done through drop: after the rename the QFile refers to the target, and drop would
    // delete the finished file.
    m_sessions.remove(filePath);
    *finishedPath = target;
    return true;
}

void SimUploads::cancel(const QString& filePath)
{
    drop(filePath);
}

void SimUploads::removeLeftovers()
{
    QDir folder(m_folder);
    // QDir::Hidden is needed because the partial names begin with a dot, which hides them on Unix.
    for (const QString& stale : folder.entryList({partialPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        folder.remove(stale);
}

void SimUploads::drop(const QString& filePath)
{
    // An unknown path yields a null session, so cancelling twice or starting a new name does
    // nothing here.
    const std::shared_ptr<Session> session = m_sessions.take(filePath);
    if (session && session->partial) {
        session->partial->close();
        session->partial->remove();
    }
}
