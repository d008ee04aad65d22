#pragma once

#include "ImportStartResponse.h"
#include "TevLinkConfig.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <memory>

class FileSearchFilter;
class QTcpSocket;
class SDSearchFilter;
class Settings;
class TevProtocol;
class TevReportFilter;

/// The one connection of the application to the storage server. Results arrive as
/// signals named after the protocol's replies with "Received" appended. Everything
/// runs on the main thread but the upload calls, which the importer makes from a
/// pool thread.
class TevManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FileSearchFilter* searchFilter READ getFilter NOTIFY filterChanged)
    Q_PROPERTY(FileSearchFilter* recordDaysFilter READ getRecordDaysFilter NOTIFY recordDaysFilterChanged)
    Q_PROPERTY(bool isConnected READ getIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(LinkState linkState READ getLinkState NOTIFY linkStateChanged)
    /// Empty when the cipher settings are usable; otherwise names the wrong setting.
    Q_PROPERTY(QString configurationProblem READ getConfigurationProblem NOTIFY configurationProblemChanged)
    /// How long a request may wait for its answer: the message layer's receive limit.
    Q_PROPERTY(int replyTimeoutMs READ getReplyTimeoutMs CONSTANT)

public:
    enum LinkState {
        Idle,       ///< no link and no attempt
        Connecting, ///< a socket is connecting
        Greeting,   ///< connected, hello pending
        Connected   ///< hello answered valid and authenticated
    };
    Q_ENUM(LinkState)

    static constexpr int HelloLimitMs = 5000;

    explicit TevManager(QObject* parent = nullptr);
    ~TevManager() override;

    /// The singleton, created without parent on first use (on the main thread) and
    /// never deleted.
    static TevManager* tevManager();

    /// The store of "tevCipherKey", "tevCipherIv" and "tevServerId"; without one the
    /// manager does not connect.
    void setSettings(Settings* settings);

    FileSearchFilter* getFilter() const { return m_searchFilter; }
    FileSearchFilter* getRecordDaysFilter() const { return m_recordDaysFilter; }
    bool getIsConnected() const { return m_isConnected; }
    LinkState getLinkState() const { return m_linkState; }
    QString getConfigurationProblem() const;
    static int getReplyTimeoutMs();

    /// Starts a link; the outcome arrives by signals. False, without any attempt,
    /// while the cipher settings are missing or malformed.
    Q_INVOKABLE bool connectTev(QString ipAddress, int port, QString shareKey);
    Q_INVOKABLE void disconnect();

    Q_INVOKABLE void getDvrNames();
    Q_INVOKABLE void getDriverNames();
    Q_INVOKABLE void getClassifications();
    Q_INVOKABLE void getStatusList();
    Q_INVOKABLE void setFileReviewed(QString filename);
    Q_INVOKABLE void setFileClassification(QString filePath, int classId, QString desc);
    Q_INVOKABLE void generateReport(TevReportFilter* filter);
    Q_INVOKABLE void getScheduledDownloads(SDSearchFilter* filter);
    Q_INVOKABLE void addScheduledDownload(QString vehicleName, QDateTime startTime, QDateTime endTime);
    Q_INVOKABLE void removeScheduledDownloads(QList<QObject*> list);

    Q_INVOKABLE void getFileList(FileSearchFilter* filter);
    Q_INVOKABLE void getFileList();
    /// The day of date, 00:00:00.000 to 23:59:00.000 local time, through the kept
    /// recording-day filter.
    Q_INVOKABLE void getFileList(QDateTime date);
    Q_INVOKABLE void refreshFileList();
    Q_INVOKABLE void getRecordDays(FileSearchFilter* filter);
    Q_INVOKABLE void getRecordDays();
    Q_INVOKABLE void refreshRecordDays();

    Q_INVOKABLE QList<QObject*> addUnclassified(QList<QObject*> list);

    /// Synchronous upload calls for the importer's pool thread; each waits at most
    /// 2000 ms. Made on the connection's own thread they fail at once, since the
    /// answer could never be dispatched.
    Q_INVOKABLE ImportStartResponse importStart(QString filename, QString dvrName);
    Q_INVOKABLE bool importPacket(QString filePath, QByteArray packet);
    Q_INVOKABLE bool importFinished(QString filePath, qlonglong fileSize);
    Q_INVOKABLE void importCancel(QString filePath);

signals:
    void tevConnected();
    void tevError(QString error);
    void fileListReceived(QList<QObject*> fileList);
    void fileListStartReceived();
    void fileListProgressReceived(int completed, int total);
    void dvrNamesReceived(QList<QObject*> dvrNameList);
    void driverNamesReceived(QList<QObject*> driverNameList);
    void classificationsReceived(QList<QObject*> classificationList);
    void statusListReceived(QList<QObject*> statusList);
    void sdListReceived(QList<QObject*> sdList, int totalResults);
    void downloadScheduledReceived();
    void downloadsRemovedReceived();
    void fileClassifiedReceived(QString filePath, bool success);
    void reportReceived(QList<QObject*> reportList);
    void recordDaysReceived(QVariantList dateList);
    void filterChanged();
    void recordDaysFilterChanged();
    void isConnectedChanged();
    /// Declared for the user interface; upload progress comes from the importer.
    void importFilesProgressReceived(int completed, int total);
    void linkStateChanged();
    void configurationProblemChanged();

public slots:
    void connected();
    void disconnected();
    void error(QAbstractSocket::SocketError error);
    void helloResponse(bool valid, bool authenticated);
    void fileList(QList<QObject*> list);
    void fileListStart();
    void fileListProgress(int completed, int total);
    void dvrNames(QList<QString> names);
    void driverNames(QList<QString> names);
    void classifiations(QList<QObject*> list);
    void fileClassified(QString filePath, bool success);
    void report(QList<QObject*> list);
    void statusList(QList<QObject*> list);
    void recordDays(QVariantList dates);
    void sdList(QList<QObject*> list, int total);
    void downloadScheduled();
    void downloadsRemoved();
    void checkConnected();

private:
    /// The protocol of the current link, kept alive for as long as the caller holds
    /// it; null without a link. Callable from any thread.
    std::shared_ptr<TevProtocol> protocol() const;
    bool fromProtocol() const;
    void dropLink();
    void setConnected(bool connected, bool announce);
    void setLinkState(LinkState state);
    void replaceFilter(FileSearchFilter*& kept, FileSearchFilter* with);

    QPointer<Settings> m_settings;
    QPointer<QTcpSocket> m_socket;
    QString m_address;
    int m_port = 0;
    QString m_shareKey;
    TevLinkConfig m_config;

    mutable QMutex m_protocolLock;
    std::shared_ptr<TevProtocol> m_protocol;

    FileSearchFilter* m_recordDaysFilter = nullptr;
    FileSearchFilter* m_searchFilter = nullptr;
    bool m_isConnected = false;
    LinkState m_linkState = Idle;
    QTimer m_helloTimer;

};
