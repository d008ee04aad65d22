/*
 * Keeps three files apart: the template, the source being edited and a private working copy.
 * setFilepath() copies a source into the working copy, readValue() and writeValue() parse that
 * copy anew on each call, and saveFile() copies it back out. No values are held in memory between
 * calls, so the working copy is the single state the pages share. Whole-file copies and rewritten
 * settings both go through QSaveFile, which replaces its destination only on commit().
 */
#include "SettingsBridge.h"

#include "FilepathConverter.h"
#include "LogManager.h"
#include "OemManager.h"
#include "QarnConfigFormat.h"
#include "RecorderConfigKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Only prepares the save: it opens the file and, for a private one, creates the folder and narrows
// the mode. The callers write the content and must call commit(), without which the destination
// stays unchanged.
bool writeAtomically(QSaveFile& out, const QString& destination, bool privateFile)
{
    if (privateFile)
        QDir().mkpath(QFileInfo(destination).absolutePath());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before a byte is written; a replaced file keeps its own mode otherwise.
    if (privateFile && !out.setPermissions(ownerOnly)) {
        out.cancelWriting();
        return false;
    }
    return true;
}

// Copies source over destination in one step: the destination keeps its content
// unless the whole copy was written.
bool copyAtomically(const QString& source, const QString& destination, bool privateFile)
{
    if (QFileInfo(source).isDir())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(destination);
    if (!writeAtomically(out, destination, privateFile))
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        // A negative count is a read error and zero is the end of the file. Treating both as the
        // end would commit a cut-off copy over a good destination.
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

bool writeBytesAtomically(const QByteArray& content, const QString& destination)
{
    QSaveFile out(destination);
    if (!writeAtomically(out, destination, true))
        return false;
    if (out.write(content) != content.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// Read-only unless the permission bits of the class the user belongs to (owner,
// group or others) allow writing. Going by the others' bit alone would make every
// card mounted with the usual 022 mask read-only.
bool lacksWriteForUser(const QString& path)
{
    struct stat info {};
    // A path that cannot be examined, or that is not a regular file, counts as not writable.
    // stat() follows a symbolic link, so the linked file's bits decide.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return true;
    // The first class that matches decides alone, as it does in the system's own check. With mode
    // 0466 the owner may not write although group and others may, so this returns true for the
    // owner.
    if (info.st_uid == ::geteuid())
        return !(info.st_mode & S_IWUSR);
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    // The effective group is compared separately because getgroups() need not include it in its
    // list.
    bool member = info.st_gid == ::getegid();
    for (int i = 0; !member && i < count; ++i)
        member = groups[i] == info.st_gid;
    if (member)
        return !(info.st_mode & S_IWGRP);
    return !(info.st_mode & S_IWOTH);
}

} // namespace

SettingsBridge::SettingsBridge(QObject* parent)
    : SettingsBridge(QCoreApplication::applicationDirPath() + QStringLiteral("/config.tmpl"),
                     OemManager::oemManager()->appDataPath() + QStringLiteral("/config.tmp"), parent)
{
}

SettingsBridge::SettingsBridge(const QString& templatePath, const QString& workingCopyPath, QObject* parent)
    : QObject(parent)
    , m_templatePath(templatePath)
    , m_workingCopyPath(workingCopyPath)
    , m_configFormat(QarnConfigFormat::registerFormat())
{
    // Goes through the same path as a later change of file, so the working copy is overwritten
    // with the template at each start and unsaved edits of an earlier run do not return.
    if (!setFilepath(m_templatePath)) {
        // Without a template the editor still starts on it, with no working copy: a
        // copy left from an earlier run is not this start's content.
        LogManager::writeError(QStringLiteral("Default settings %1 could not be read").arg(m_templatePath),
                               LogManager::Application);
        QFile::remove(m_workingCopyPath);
        m_filepath = m_templatePath;
        m_isReadOnly = true;
    }
}

QVariant SettingsBridge::getValue(const QString& key) const
{
    return readValue(key);
}

bool SettingsBridge::setValue(const QString& key, const QVariant& value)
{
    return writeValue(key, value);
}

QVariant SettingsBridge::readValue(const QString& key) const
{
    QSettings::SettingsMap map;
    if (!readWorkingCopy(&map))
        return QVariant();
    const QVariant value = map.value(key);
    return QarnConfigFormat::isUnparsed(value) ? QVariant() : value;
}

bool SettingsBridge::writeValue(const QString& key, const QVariant& value)
{
    QSettings::SettingsMap map;
    // A working copy that exists but cannot be read is not replaced by this one key.
    if (!readWorkingCopy(&map))
        return false;
    const QVariant stored = map.value(key);
    // The page read the kept text as absent and hands back its default.
    if (QarnConfigFormat::isUnparsed(stored) && RecorderConfigKeys::isPageDefault(key, value))
        return true;
    map.insert(key, value);
    // The map holds the unparsed entries too, so rewriting the whole file for one key does not
    // drop the others.
    return writeBytesAtomically(QarnConfigFormat::write(map), m_workingCopyPath);
}

bool SettingsBridge::changeFilePath(const QString& newpath)
{
    // Converted first, so that the source is stored as a local path and not as a URL, which the
    // file calls here could not open.
    const QString path = FilepathConverter::getPath(newpath);
    if (setFilepath(path))
        return true;
    LogManager::writeError(QStringLiteral("Recorder configuration %1 could not be read; still editing %2")
                               .arg(path, m_filepath),
                           LogManager::Application);
    return false;
}

bool SettingsBridge::setFilepath(const QString& path)
{
    if (!replaceWorkingCopy(path))
        return false;
    m_filepath = path;
    // Both members are set before either signal is sent, so a handler of one signal that reads the
    // other property already gets the new value.
    m_isReadOnly = lacksWriteForUser(path);
    emit readOnlyChanged();
    emit filepathChanged();
    return true;
}

bool SettingsBridge::loadFile(const QString& path)
{
    return replaceWorkingCopy(path);
}

bool SettingsBridge::saveFile()
{
    return saveFile(QString());
}

bool SettingsBridge::saveFile(const QString& saveAsPath)
{
    // These checks concern the current source. Saving under a chosen name skips them, so the
    // settings of a read-only file can still be stored elsewhere.
    if (saveAsPath.isEmpty()) {
        if (isTemplate(m_filepath))
            return false;
        if (m_isReadOnly) {
            LogManager::writeError(QStringLiteral("Recorder configuration %1 is read-only; not saved").arg(m_filepath),
                                   LogManager::Application);
            return false;
        }
    }
    const QString destination = saveAsPath.isEmpty() ? m_filepath : saveAsPath;
    // The false leaves the mode of an existing destination alone and creates no missing folder, so
    // saving to a card that has been removed fails.
    if (!copyAtomically(m_workingCopyPath, destination, false)) {
        LogManager::writeError(QStringLiteral("Recorder configuration could not be saved to %1").arg(destination),
                               LogManager::Application);
        return false;
    }
    // Copies the new file back into the working copy and takes over its path and read-only state,
    // with the signals for both. The next plain save then goes there.
    if (!saveAsPath.isEmpty())
        setFilepath(saveAsPath);
    return true;
}

bool SettingsBridge::saveAsFileDialog()
{
    const QString chosen = QFileDialog::getSaveFileName();
    if (chosen.isEmpty())
        return false;
    return saveFile(chosen);
}

bool SettingsBridge::resetDefaults()
{
    // The template replaces the working copy before the source is touched, so an unreadable
    // template ends the reset with both intact.
    if (!replaceWorkingCopy(m_templatePath)) {
        LogManager::writeError(QStringLiteral("Default settings %1 could not be read; %2 is left as it was")
                                   .arg(m_templatePath, m_filepath),
                               LogManager::Application);
        return false;
    }
    // With the template as source the reset is complete here; saveFile() would refuse to overwrite
    // it and report a failure.
    if (isTemplate(m_filepath))
        return true;
    return saveFile();
}

bool SettingsBridge::isTemplate(const QString& path) const
{
    // Compared as absolute paths, so with /opt/app as working directory "config.tmpl" and
    // "/opt/app/config.tmpl" are the same file.
    return QFileInfo(path).absoluteFilePath() == QFileInfo(m_templatePath).absoluteFilePath();
}

bool SettingsBridge::readWorkingCopy(QSettings::SettingsMap* map) const
{
    QFile file(m_workingCopyPath);
    // A missing file counts as an empty set of settings, not as a failure, so the first
    // writeValue() can create it.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return QarnConfigFormat::readQarnFile(file, *map);
}

bool SettingsBridge::replaceWorkingCopy(const QString& source) const
{
    return copyAtomically(source, m_workingCopyPath, true);
}
