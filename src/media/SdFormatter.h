#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BusyTask;
class DiskUtility;
class QTimer;

/// Lists the volumes that may be recorder cards, formats one with the tool
/// "format/format" (keeping its "config.txt" when asked) and repairs cards that
/// macOS cannot read with "format/fixmacsd". Lives on the main thread.
class SdFormatter : public QObject
{
    Q_OBJECT

public:
    /// Empty when the device may be formatted, otherwise why not.
    using DeviceCheck = std::function<QString(const QString& device, const QString& mountPoint)>;
    /// Where the device is mounted now; empty when it is not mounted.
    using MountLocator = std::function<QString(const QString& device)>;

    explicit SdFormatter(QObject* parent = nullptr);
    ~SdFormatter() override;

    /// One new DriveInfo without parent per card volume, in the system's order.
    Q_INVOKABLE QList<QObject*> getRemovableDrives();
    /// Starts the format delay milliseconds from now with the drive as it is now.
    Q_INVOKABLE void delayStartFormat(QObject* drive, bool keepConfig, int delay);
    Q_INVOKABLE void startFormat(QObject* drive, bool keepConfig);
    /// True only when a card was repaired; blocks while the tools run.
    Q_INVOKABLE bool fixDrivesForMac();

    /// Copies the card's "config.txt" to the backup, readable by the user only.
    /// False when the card has one and it could not be copied.
    bool backupConfig();
    /// Copies the backup onto the card's "config.txt" at the card's current mount
    /// point, never over an existing file; the backup is removed only after a copy.
    void restoreConfig();
    /// Copies "config.tmpl" of the working directory to the card; never overwrites.
    bool copyDefaultConfigFile();

    QString lastError() const { return m_lastError; }
    QString drivePath() const { return m_drivePath; }
    bool keepConfig() const { return m_keepConfig; }
    /// The application-data folder + "/config.bk".
    static QString backupConfigPath();

    // Not for QML: what the tests replace.
    /// The folder holding "format" and "fixmacsd"; by default "format" beside the program.
    void setToolDirectory(const QString& folder) { m_toolDirectory = folder; }
    /// The program that runs a tool with administrator rights and its leading
    /// arguments; the tool's absolute path and its arguments follow, one each.
    void setElevation(const QString& program, const QStringList& leadingArguments);
    void setDeviceCheck(DeviceCheck check) { m_deviceCheck = std::move(check); }
    void setMountLocator(MountLocator locator) { m_mountLocator = std::move(locator); }
    void setDiskUtility(std::unique_ptr<DiskUtility> utility);

signals:
    void formatStarted();
    void formatFinished();
    void formatError(QString errorMessage);

private slots:
    void readStandardOutput();
    void readStandardError();
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void error(QProcess::ProcessError error);
    void started();

private:
    void startFormatWith(const QString& path, const QString& device, bool keepConfig);
    void refuse(const QString& reason);
    QString toolPath(const QString& name) const;

    QProcess* m_process = nullptr;
    QString m_lastError;
    QString m_drivePath;
    QString m_device;
    bool m_keepConfig = false;

    QString m_toolDirectory;
    QString m_elevationProgram;
    QStringList m_elevationArguments;
    DeviceCheck m_deviceCheck;
    MountLocator m_mountLocator;
    std::unique_ptr<DiskUtility> m_diskUtility;
    std::unique_ptr<BusyTask> m_busy;
};
