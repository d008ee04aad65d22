#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class FileSearchFilter;
class TevReportFilter;

/// Stands in for the storage-server connection of the server windows: records
/// every request in order (a filter as the values it held when it was handed
/// over) and emits the replies a test asks for. Reply objects belong to the fake.
class FakeServerConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ getIsConnected WRITE setIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(int replyTimeoutMs READ replyTimeoutMs CONSTANT)
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)

public:
    explicit FakeServerConnection(int replyTimeoutMs, QObject* parent = nullptr);

    bool getIsConnected() const { return m_connected; }
    void setIsConnected(bool connected);
    int replyTimeoutMs() const { return m_replyTimeoutMs; }
    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE void getDvrNames();
    Q_INVOKABLE void getDriverNames();
    Q_INVOKABLE void getClassifications();
    Q_INVOKABLE void getRecordDays(FileSearchFilter* filter);
    Q_INVOKABLE void generateReport(TevReportFilter* filter);
    Q_INVOKABLE void setFileClassification(QString filePath, int classId, QString desc);
    /// As the real connection: "Unclassified" (-1) put before the list.
    Q_INVOKABLE QList<QObject*> addUnclassified(QList<QObject*> list);

    Q_INVOKABLE void clearCalls();
    /// The recorded calls of one name, in order.
    Q_INVOKABLE QVariantList callsOf(const QString& name) const;

    /// Replies: names become choices numbered from 0, as the connection makes them.
    Q_INVOKABLE void replyDvrNames(const QStringList& names);
    Q_INVOKABLE void replyDriverNames(const QStringList& names);
    /// Each entry {id, name}.
    Q_INVOKABLE void replyClassifications(const QVariantList& entries);
    /// Each entry {dvrName, driverName, rank, speedEvents, accelEvents, buttonEvents}.
    Q_INVOKABLE void replyReport(const QVariantList& rows);

signals:
    void isConnectedChanged();
    void callsChanged();
    void dvrNamesReceived(QList<QObject*> dvrNameList);
    void driverNamesReceived(QList<QObject*> driverNameList);
    void classificationsReceived(QList<QObject*> classificationList);
    void reportReceived(QList<QObject*> reportList);
    void recordDaysReceived(QVariantList dateList);
    void fileClassifiedReceived(QString filePath, bool success);

private:
    void record(const QString& name, const QVariantMap& arguments = {});
    QList<QObject*> choices(const QStringList& names);

    bool m_connected = true;
    int m_replyTimeoutMs = 0;
    QVariantList m_calls;
};
