#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>
#include <vector>

class QProcess;
class Settings;
class SingleApplication;

/// What the main window's QML tests need from C++: recordings written by the test
/// writer into temporary folders, the recorder cards the library reports, and
/// recordings handed to the window by the application object.
class MainQmlFixture : public QObject
{
    Q_OBJECT

public:
    explicit MainQmlFixture(SingleApplication* application, QObject* parent = nullptr);
    ~MainQmlFixture() override;

    /// A new empty folder, removed with the fixture; name, when given, is a folder
    /// made inside it.
    Q_INVOKABLE QString newFolder(const QString& name = QString());
    /// Makes the folder with any missing parent.
    Q_INVOKABLE bool makeFolder(const QString& path);
    /// The names of the files in folder, sorted.
    Q_INVOKABLE QStringList fileNames(const QString& folder) const;
    /// Writes a one-channel, one-second recording into folder and returns its path
    /// ("" on failure). Options: "start" (local time, yyyy-MM-ddThh:mm:ss), "vehicle",
    /// "driver", "driverId" (header), "eventFlags", "inputs", "recordType",
    /// "ignitionOff" (name code), "duration" (seconds).
    Q_INVOKABLE QString writeRecording(const QString& folder, const QVariantMap& options);
    /// Makes folder look like a recorder card (its "version.txt" and "config.txt").
    Q_INVOKABLE bool makeCard(const QString& folder);
    /// The volume roots the library reports from now on.
    Q_INVOKABLE void setVolumeRoots(const QStringList& roots);
    /// Hands a recording to the window as a second start or the command line does.
    Q_INVOKABLE void handOver(const QString& path);

    /// Gives the storage-server connection cipher settings of a private store, or a
    /// store without them.
    Q_INVOKABLE void configureServer(bool configured);
    /// Starts the test server over the recordings of folder on a free loopback port,
    /// with the settings configureServer gives; returns the port, or 0.
    Q_INVOKABLE int startServer(const QString& folder);
    Q_INVOKABLE QString serverShareKey() const;

    /// The first window alive of the QML type named, or null; and how many there are.
    Q_INVOKABLE QObject* windowOf(const QString& qmlType) const;
    Q_INVOKABLE int windowCount(const QString& qmlType) const;
    /// Waits until the window system shows `window` (a QWindow), as a person needs
    /// before using it.
    Q_INVOKABLE bool waitExposed(QObject* window) const;

private:
    SingleApplication* m_application;
    std::unique_ptr<QTemporaryDir> m_serverFolder;
    std::unique_ptr<Settings> m_serverSettings;
    std::vector<std::unique_ptr<QProcess>> m_servers;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};
