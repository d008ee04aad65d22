#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

/// The library as the card windows see it: the card's configuration file and the
/// release of recordings.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> localFiles READ localFiles)

public:
    using QObject::QObject;

    QList<QObject*> localFiles() const { return m_localFiles; }
    Q_INVOKABLE QString getConfigFile() const { return m_configFile; }
    Q_INVOKABLE void deleteFiles(const QList<QObject*>& files);

    Q_INVOKABLE void setConfigFile(const QString& path) { m_configFile = path; }
    Q_INVOKABLE int releasedCount() const { return m_released; }

private:
    QList<QObject*> m_localFiles;
    QString m_configFile;
    int m_released = 0;
};

/// The storage-server connection as the import window sees it.
class FakeTevConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected WRITE setConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QVariantList calls READ calls)

public:
    using QObject::QObject;

    bool isConnected() const { return m_connected; }
    void setConnected(bool connected);
    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE bool connectTev(const QString& ipAddress, int port, const QString& shareKey);
    Q_INVOKABLE void refreshRecordDays();
    Q_INVOKABLE void clearCalls() { m_calls.clear(); }

signals:
    void isConnectedChanged();
    void tevConnected();
    void tevError(QString error);

private:
    bool m_connected = false;
    QVariantList m_calls;
};

/// What the card window tests need from C++: the fakes the windows made, card
/// folders of recordings, and a folder for screenshots.
class MediaTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString artifactDir READ artifactDir CONSTANT)

public:
    explicit MediaTestSupport(QObject* parent = nullptr);

    QString artifactDir() const;

    Q_INVOKABLE QObject* lastImporter() const;
    Q_INVOKABLE int importerCount() const;
    Q_INVOKABLE int cancelCount() const;
    Q_INVOKABLE QObject* lastFormatter() const;
    Q_INVOKABLE int formatterCount() const;
    Q_INVOKABLE void setDrives(const QVariantList& drives);
    Q_INVOKABLE void setFixResult(bool fixed);
    /// Waits until the window system has shown `window` (a QWindow): until then a
    /// person could not use it, and hiding a modal window before then makes Qt
    /// give the keyboard focus to a window that is no longer mapped.
    Q_INVOKABLE bool waitExposed(QObject* window) const;
    /// Whether the window system still shows `window` (a QWindow).
    Q_INVOKABLE bool isExposed(QObject* window) const;

    /// A new folder holding one recording per entry, named by the recording name
    /// convention (contents are zero bytes; the window reads names only). Entry
    /// keys: start (Date), seconds, ignition (bool, true), eventFlags, inputs, size
    /// (bytes), folder (a subfolder). Returns the folder's path.
    Q_INVOKABLE QString writeCard(const QVariantList& recordings);
    /// Recordings made from the names of a card folder, owned by this object, with
    /// the selection marks given by index.
    Q_INVOKABLE QList<QObject*> recordingsOf(const QString& folder, const QVariantList& selected);

private:
    QList<std::shared_ptr<QTemporaryDir>> m_cards;
};
