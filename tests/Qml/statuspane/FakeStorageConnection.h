#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class FileSearchFilter;
class SDSearchFilter;

/// Stands in for the storage-server connection of the status pane and the monitor
/// window: records every request with the values it carried, and emits the answers
/// the test hands it, as the connection's own value records. The reply limit is
/// the real one until a test shortens it.
class FakeStorageConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ getIsConnected WRITE setIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(int linkState READ getLinkState WRITE setLinkState NOTIFY linkStateChanged)
    Q_PROPERTY(int replyTimeoutMs READ getReplyTimeoutMs WRITE setReplyTimeoutMs NOTIFY replyTimeoutMsChanged)
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)

public:
    explicit FakeStorageConnection(QObject* parent = nullptr);

    bool getIsConnected() const { return m_connected; }
    void setIsConnected(bool connected);
    int getLinkState() const { return m_linkState; }
    void setLinkState(int state);
    int getReplyTimeoutMs() const { return m_replyTimeoutMs; }
    void setReplyTimeoutMs(int ms);
    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE void getStatusList();
    Q_INVOKABLE void getDvrNames();
    Q_INVOKABLE void getRecordDays(FileSearchFilter* filter);
    Q_INVOKABLE void getScheduledDownloads(SDSearchFilter* filter);
    Q_INVOKABLE void addScheduledDownload(QString vehicleName, QDateTime startTime, QDateTime endTime);
    Q_INVOKABLE void removeScheduledDownloads(QList<QObject*> list);

    Q_INVOKABLE void clearCalls();
    /// The calls of one name, in order.
    Q_INVOKABLE QVariantList callsOf(const QString& name) const;

    /// Answers with one `TevStatus` per map (keys as its properties).
    Q_INVOKABLE void replyStatusList(const QVariantList& statuses);
    /// Answers with one `TevScheduledDownload` per map (vehicleName, startTime,
    /// endTime, status, filePath).
    Q_INVOKABLE void replySdList(const QVariantList& rows, int total);
    Q_INVOKABLE void replyDvrNames(const QStringList& names);
    Q_INVOKABLE void replyDownloadScheduled();
    Q_INVOKABLE void replyDownloadsRemoved();

signals:
    void isConnectedChanged();
    void linkStateChanged();
    void replyTimeoutMsChanged();
    void callsChanged();

    void statusListReceived(QList<QObject*> statusList);
    void dvrNamesReceived(QList<QObject*> dvrNameList);
    void sdListReceived(QList<QObject*> sdList, int totalResults);
    void downloadScheduledReceived();
    void downloadsRemovedReceived();
    void recordDaysReceived(QVariantList dateList);

private:
    void record(const QVariantMap& call);

    bool m_connected = false;
    int m_linkState = 0;
    int m_replyTimeoutMs;
    QVariantList m_calls;
};

/// Stands in for the recording library: a server recording made by createTevFile
/// is a real `NvrPlaybackFile` of the server; its path is recorded.
class FakeFileLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList createdPaths READ createdPaths NOTIFY createdPathsChanged)

public:
    using QObject::QObject;

    QStringList createdPaths() const { return m_paths; }
    Q_INVOKABLE QObject* createTevFile(const QString& filePath);
    Q_INVOKABLE void clear();

signals:
    void createdPathsChanged();

private:
    QStringList m_paths;
};
