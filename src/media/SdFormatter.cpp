/*
 * Runs one card format at a time through an external tool started with administrator rights.
 * startFormatWith() checks the device, saves the card's configuration if asked and starts the
 * process; the process's signals then drive the rest, with finished() restoring the configuration
 * and reporting the outcome. The path, device and keep flag set at the start are shared by these
 * steps, so they must stay unchanged while the process runs. A BusyTask is held from before the
 * backup until the run ends or fails to start.
 */
#include "SdFormatter.h"

#include "BusyTasks.h"
#include "CardDeviceProbe.h"
#include "CardDeviceSafety.h"
#include "CardRepair.h"
#include "DiskUtility.h"
#include "DriveInfo.h"
#include "LogManager.h"
#include "OemManager.h"
#include "RemovableVolumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const driveInUse = "Drive in use. Please close all files and try again.";
const char* const formatFailed = "An error has occured formatting the drive";

QString textUpToZero(QByteArray bytes)
{
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

QString configOn(const QString& root)
{
    return root + QStringLiteral("/config.txt");
}

/// Writes bytes to a new file that only the user can read, then renames it over path.
bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    // Clears a leftover from an earlier attempt, since O_EXCL below refuses an existing name.
    // Creating the file anew also gives it mode 0600 from its first byte, where an old file would
    // keep its own mode.
    QFile::remove(temporary);
    const QByteArray name = QFile::encodeName(temporary);
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    QFile file;
    // QFile takes over the descriptor only when this open succeeds, so the failure branch closes
    // it by hand.
    if (!file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        QFile::remove(temporary);
        return false;
    }
    // The data is forced to disk before the rename; otherwise a crash could leave an incomplete
    // file in place of the good earlier backup.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(descriptor) == 0;
    file.close();
    if (!written || ::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

SdFormatter::SdFormatter(QObject* parent)
    : QObject(parent)
    , m_process(new QProcess(this))
    , m_toolDirectory(QCoreApplication::applicationDirPath() + QStringLiteral("/format"))
    , m_elevationProgram(QStringLiteral("/usr/bin/pkexec"))
    , m_deviceCheck(&CardDeviceProbe::refusalReason)
    , m_mountLocator(&CardDeviceProbe::currentMountPoint)
    , m_diskUtility(DiskUtility::createForSystem())
{
    connect(m_process, &QProcess::readyReadStandardError, this, &SdFormatter::readStandardError);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &SdFormatter::readStandardOutput);
    connect(m_process, &QProcess::started, this, &SdFormatter::started);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &SdFormatter::finished);
    // A tool that cannot be started reports through errorOccurred() without finished(), so both
    // slots have to release m_busy.
    connect(m_process, &QProcess::errorOccurred, this, &SdFormatter::error);
}

SdFormatter::~SdFormatter()
{
    // The tool goes with the formatter; its signals must not reach a half-destroyed object.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(30000);
    }
}

void SdFormatter::setElevation(const QString& program, const QStringList& leadingArguments)
{
    m_elevationProgram = program;
    m_elevationArguments = leadingArguments;
}

void SdFormatter::setDiskUtility(std::unique_ptr<DiskUtility> utility)
{
    m_diskUtility = std::move(utility);
}

QString SdFormatter::backupConfigPath()
{
    return OemManager::oemManager()->appDataPath() + QStringLiteral("/config.bk");
}

QString SdFormatter::toolPath(const QString& name) const
{
    return QDir(m_toolDirectory).absoluteFilePath(name);
}

QList<QObject*> SdFormatter::getRemovableDrives()
{
    QList<QObject*> drives;
    for (const MountedVolume& volume : RemovableVolumes::cardVolumes())
        drives.append(new DriveInfo(volume.rootPath, volume.device, volume.label, volume.size));
    return drives;
}

void SdFormatter::delayStartFormat(QObject* drive, bool keepConfig, int delay)
{
    if (!drive)
        return;
    // Path and device are read now and captured as strings, so the drive object may be deleted
    // before the timer fires.
    const QString path = drive->property("path").toString();
    const QString device = drive->property("device").toString();
    // Owned by the formatter, so destroying it cancels the start.
    QTimer::singleShot(delay, this, [this, path, device, keepConfig] { startFormatWith(path, device, keepConfig); });
}

void SdFormatter::startFormat(QObject* drive, bool keepConfig)
{
    if (!drive)
        return;
    startFormatWith(drive->property("path").toString(), drive->property("device").toString(), keepConfig);
}

void SdFormatter::startFormatWith(const QString& path, const QString& device, bool keepConfig)
{
    // Tested before any member is assigned: the slots of the running format still need its
    // m_device and m_keepConfig.
    if (m_process->state() != QProcess::NotRunning) {
        LogManager::writeError(QStringLiteral("A format is running already; %1 was not formatted").arg(device));
        return;
    }
    m_drivePath = path;
    m_keepConfig = keepConfig;
    m_device = device;

    // The name is passed to a program with administrator rights, so its form is checked before
    // anything else uses it.
    if (!CardDeviceSafety::isValidDeviceIdentifier(device)) {
        refuse(QStringLiteral("\"%1\" is not a device name.").arg(device));
        return;
    }
    // An empty reason means permission, so a missing check function has to supply a text; the
    // format is then refused rather than let through.
    const QString reason = m_deviceCheck ? m_deviceCheck(device, path) : QStringLiteral("No device check.");
    if (!reason.isEmpty()) {
        refuse(reason);
        return;
    }

    m_busy = std::make_unique<BusyTask>(QStringLiteral("format"));
    // The format erases the card, so a failed backup ends the attempt here, before the tool is
    // started.
    if (m_keepConfig && !backupConfig()) {
        m_busy.reset();
        m_lastError = QStringLiteral("The configuration on the SD card could not be saved, so the card was not "
                                     "formatted.");
        LogManager::writeError(QStringLiteral("Format of %1 stopped: no backup of %2 at %3")
                                   .arg(device, configOn(path), backupConfigPath()));
        emit formatError(m_lastError);
        return;
    }

    const QString tool = toolPath(QStringLiteral("format"));
    LogManager::writeDebug(QStringLiteral("Formatting %1 (%2) with %3").arg(device, path, tool));
    // The arguments go as a list without a shell, so a mount path with spaces stays one argument.
    // By default the command is /usr/bin/pkexec, then "format/format" beside the program, then for
    // example /dev/sdb1 and "/media/user/MY CARD".
    m_process->start(m_elevationProgram, m_elevationArguments + QStringList {tool, device, path},
                     QIODevice::ReadWrite);
}

void SdFormatter::refuse(const QString& reason)
{
    m_lastError = QStringLiteral("This drive cannot be formatted. ") + reason;
    LogManager::writeError(QStringLiteral("Format refused: ") + reason);
    emit formatError(m_lastError);
}

bool SdFormatter::backupConfig()
{
    const QString source = configOn(m_drivePath);
    if (!QFileInfo(source).isFile()) {
        // With nothing to keep, the flag is cleared so that finished() skips the restore.
        // Otherwise a backup left from an earlier card would be copied onto this one.
        m_keepConfig = false;
        return true;
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so the error state must be
    // asked; a shortened configuration would otherwise pass as a full backup.
    if (file.error() != QFileDevice::NoError)
        return false;
    const QString backup = backupConfigPath();
    if (!QDir().mkpath(QFileInfo(backup).path()))
        return false;
    // Replaces the earlier backup only once the new one is complete.
    return writePrivateFile(backup, bytes);
}

void SdFormatter::restoreConfig()
{
    const QString backup = backupConfigPath();
    if (!QFileInfo::exists(backup))
        return;
    // The card may be mounted elsewhere after the format, for instance under a new label, so the
    // mount point is looked up by device instead of reusing m_drivePath.
    const QString mountPoint = m_mountLocator ? m_mountLocator(m_device) : QString();
    if (mountPoint.isEmpty()) {
        LogManager::writeError(QStringLiteral("%1 is not mounted after the format; the configuration stays in %2")
                                   .arg(m_device, backup));
        return;
    }
    const QString target = configOn(mountPoint);
    // QFile::copy() fails when the target exists, so a configuration already on the card is kept
    // and the backup stays as well.
    if (QFile::copy(backup, target)) {
        QFile::remove(backup);
        LogManager::writeDebug(QStringLiteral("Configuration restored to ") + target);
    } else {
        LogManager::writeError(QStringLiteral("The configuration could not be restored to %1; it stays in %2")
                                   .arg(target, backup));
    }
}

bool SdFormatter::copyDefaultConfigFile()
{
    return QFile::copy(QDir::current().absoluteFilePath(QStringLiteral("config.tmpl")), configOn(m_drivePath));
}

bool SdFormatter::fixDrivesForMac()
{
    return m_diskUtility && CardRepair::repair(*m_diskUtility);
}

void SdFormatter::readStandardOutput()
{
    // The output is read and dropped, so it does not pile up in the process object's buffer.
    m_process->readAllStandardOutput();
}

void SdFormatter::readStandardError()
{
    const QString text = textUpToZero(m_process->readAllStandardError());
    LogManager::writeError(text);
    // Only chooses the message; finished() emits it if the tool fails. Text with "unable to lock"
    // gives the drive-in-use message, other text the general one.
    const bool inUse = text.contains(QLatin1String("being used by another process"))
        || text.contains(QLatin1String("unable to lock"));
    m_lastError = QString::fromLatin1(inUse ? driveInUse : formatFailed);
}

void SdFormatter::started()
{
    emit formatStarted();
}

void SdFormatter::finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitStatus == QProcess::NormalExit && exitCode == 0) {
        // Restored before the busy mark is released and the signal sent, so listeners to
        // formatFinished() find the configuration back on the card if the restore succeeded.
        if (m_keepConfig)
            restoreConfig();
        m_busy.reset();
        emit formatFinished();
        return;
    }
    LogManager::writeError(QStringLiteral("Format of %1 failed with exit code %2").arg(m_device).arg(exitCode));
    m_busy.reset();
    emit formatError(m_lastError);
}

void SdFormatter::error(QProcess::ProcessError error)
{
    LogManager::writeError(QStringLiteral("Format tool: %1").arg(m_process->errorString()));
    // After a crash finished() still follows and releases the mark; after a failed start it does
    // not, so the mark is released here.
    if (error == QProcess::FailedToStart)
        m_busy.reset();
    emit formatError(m_lastError);
}
