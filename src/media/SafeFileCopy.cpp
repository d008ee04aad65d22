/*
 * Copies a file in four steps: look at what already has the target's name, fill a randomly named
 * ".part" file, sync and check it, then give it the final name with a call that fails if the name
 * was taken meanwhile. The temporary file lies in the target's own folder because a rename or hard
 * link cannot cross file systems. From its creation until the rename, a guard object deletes it on
 * each early return.
 */
#include "SafeFileCopy.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool syncHandle(int handle)
{
    return handle >= 0 && ::fsync(handle) == 0;
}

// Makes the rename itself durable.
void syncFolder(const QString& folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

// Fails with EEXIST when to exists; never replaces it (QFile::rename can fall back
// to a copy that truncates a target which appeared meanwhile).
bool renameNoReplace(const QString& from, const QString& to, QString* why)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the file system or kernel does not support the flag, so the hard
    // link below is tried. Another errno, such as EEXIST, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    // File systems without an exclusive rename: a hard link fails on an existing name.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Removes the temporary file on every way out but success.
class TemporaryRemover
{
public:
    explicit TemporaryRemover(QFile* file) : m_file(file) {}
    ~TemporaryRemover()
    {
        if (m_file) {
            m_file->close();
            m_file->remove();
        }
    }
    void keep() { m_file = nullptr; }

private:
    QFile* m_file;
};

SafeFileCopy::Result fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return SafeFileCopy::Failed;
}

} // namespace

SafeFileCopy::Result SafeFileCopy::copy(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    const qint64 size = in.size();

    const QFileInfo existing(target);
    // exists() follows links and is false for a dangling one, hence the second test. A link counts
    // as different even if it leads to a file of equal size; contents are not compared.
    if (existing.exists() || existing.isSymLink()) {
        if (existing.isFile() && !existing.isSymLink() && existing.size() == size)
            return AlreadyPresent;
        if (error)
            *error = QStringLiteral("%1 exists already and differs").arg(target);
        return DifferentFileExists;
    }

    const QString folder = existing.absolutePath();
    // A named hidden file, so that a copy cut short by a kill is never taken for a recording.
    QFile out;
    for (int attempt = 0; attempt < 16 && !out.isOpen(); ++attempt) {
        out.setFileName(folder + QStringLiteral("/.") + existing.fileName() + QLatin1Char('.')
                        + QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".part"));
        // A failed open with the name present is a collision and gets a new random name, up to 16
        // times. If the name is absent, the folder itself is the obstacle and retrying would not
        // help.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) && !out.exists())
            break;
    }
    if (!out.isOpen())
        return fail(error, QStringLiteral("cannot create a file in %1: %2").arg(folder, out.errorString()));
    TemporaryRemover remover(&out);

    QByteArray chunk;
    qint64 copied = 0;
    while (copied < size) {
        // For 2621440 bytes the reads ask for 1048576, 1048576 and 524288. An empty source skips
        // the loop and yields an empty target.
        chunk = in.read(qMin(ChunkSize, size - copied));
        if (chunk.isEmpty())
            return fail(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
        if (out.write(chunk) != chunk.size())
            return fail(error, QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
        copied += chunk.size();
    }
    // Synced before the rename, so that after a power cut the final name does not stand for data
    // that never reached the disk.
    if (!out.flush() || !syncHandle(out.handle()))
        return fail(error, QStringLiteral("cannot flush %1").arg(out.fileName()));
    // The loop stops at the size measured at the start; bytes left in the source mean it grew
    // during the copy.
    if (QFileInfo(out.fileName()).size() != size || !in.atEnd())
        return fail(error, QStringLiteral("%1 changed size while it was copied").arg(source));

    const QString temporary = out.fileName();
    out.close();
    QString why;
    if (!renameNoReplace(temporary, target, &why))
        return fail(error, QStringLiteral("cannot rename to %1: %2").arg(target, why));
    remover.keep();
    syncFolder(folder);
    return Copied;
}
