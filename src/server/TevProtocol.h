#pragma once

#include "BsonProtocolEngine.h"
#include "TevLinkConfig.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

class FileSearchFilter;
class MethodObject;
class NvrPlaybackFile;
class QBson;
class SDSearchFilter;
class TevReportFilter;

/// The storage-server protocol over the message layer: request builders and one
/// reply slot per reply. Asynchronous replies become signals; synchronous ones
/// complete a pending call of NetworkTokenManager. Deleting it closes its device.
class TevProtocol : public BsonProtocolEngine
{
    Q_OBJECT

public:
    /// Encrypted, with the watchdog on, using the config's key, vector and identity.
    TevProtocol(QIODevice* device, const TevLinkConfig& config, QObject* parent = nullptr);
    ~TevProtocol() override;

    void sayHello(QString shareKey, MethodObject* call = nullptr);
    void getFileList(FileSearchFilter* filter);
    void getRecordDays(FileSearchFilter* filter);
    void getDvrNames();
    void getDriverNames();
    void getClassifications();
    void getStatusList();
    void getVersionNumber();
    void setFileClassification(QString filePath, int classId, QString desc);
    void setFileReviewed(QString filename);
    void generateReport(TevReportFilter* filter);
    void getScheduledDownloads(SDSearchFilter* filter);
    void addScheduledDownload(QString vehicleName, QDateTime startTime, QDateTime endTime);
    void removeScheduledDownloads(QList<QObject*> list);
    /// token -1 takes the next asynchronous token. True when the request was sent.
    bool importStart(QString filename, QString dvrName, int token = -1);
    bool importPacket(QString filePath, QByteArray packet, int token = -1);
    bool importFinished(QString filePath, qint64 size, int token = -1);
    void importCancel(QString filePath);
    bool openFile(QString path, QString mode, MethodObject* call);
    bool getFileLength(MethodObject* call);
    bool setFilePosition(qint64 position, MethodObject* call);
    /// A position of -1 sends none.
    bool readFile(qint64 count, qint64 pos, MethodObject* call);
    bool readFile(qint64 count, MethodObject* call);
    /// The same "ReadFilePayload", handed to the link's thread without waiting for it
    /// to be written: a read ahead, whose caller goes on reading meanwhile. call must
    /// be fresh (not done); false when the link's thread is not running.
    bool postReadFile(qint64 count, qint64 pos, MethodObject* call);
    bool writeFile(const char* data, qint64 len, MethodObject* call);
    bool closeFile(MethodObject* call);

    bool getAreFilesIncoming() const { return m_areFilesIncoming; }
    /// Announces an empty list, then deletes the recordings held.
    void clearIncomingFileList();

public slots:
    void onHelloResponse(QBson& message);
    void onFileListStart(QBson& message);
    void onFileListFile(QBson& message);
    void onFileListEnd(QBson& message);
    void onRecordDays(QBson& message);
    void onDvrNames(QBson& message);
    void onDriverNames(QBson& message);
    void onClassifications(QBson& message);
    void onFileClassified(QBson& message);
    void onReportResults(QBson& message);
    void onStatusList(QBson& message);
    void onScheduledDownloads(QBson& message);
    void onDownloadScheduled(QBson& message);
    void onDownloadsRemoved(QBson& message);
    void onVersionNumber(QBson& message);
    void onImportStartComplete(QBson& message);
    void onImportPacketComplete(QBson& message);
    void onImportFinishedComplete(QBson& message);
    void onOpenFileComplete(QBson& message);
    void onGetFileLengthComplete(QBson& message);
    void onSetFilePositionComplete(QBson& message);
    void onReadFileComplete(QBson& message, QByteArray data);
    void onWriteFileComplete(QBson& message);
    void onCloseFileComplete(QBson& message);

signals:
    void helloResponse(bool valid, bool authenticated);
    void fileList(QList<QObject*> fileList);
    void fileListStart();
    void fileListProgress(int completed, int total);
    void dvrNames(QList<QString> dvrNameList);
    void driverNames(QList<QString> driverNameList);
    void classifications(QList<QObject*> classificationList);
    void fileClassified(QString filePath, bool success);
    void report(QList<QObject*> reportResults);
    void statusList(QList<QObject*> statusList);
    void recordDays(QVariantList dateList);
    void sdList(QList<QObject*> sdList, int totalResults);
    void downloadScheduled();
    void downloadsRemoved();

private:
    int nextToken();
    bool sendRequest(const char* name, QBson& body, const QByteArray& payload = QByteArray());
    /// The "ReadFilePayload" envelope for call, which is reset; a position of -1 sends none.
    QBson readFileRequest(qint64 count, qint64 pos, MethodObject* call);
    void sendFilterRequest(const char* name, FileSearchFilter* filter);

    QString m_serverId;
    QAtomicInt m_tokenCounter;
    bool m_areFilesIncoming = false;
    int m_expectedFileCount = 0;
    QList<NvrPlaybackFile*> m_incomingFiles;
};
