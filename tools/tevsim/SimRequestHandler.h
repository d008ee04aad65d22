#pragma once

#include "SimFields.h"
#include "SimReplies.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class SimServer;

/// Answers the requests that read or change what the server holds: file lists,
/// record days, names, classifications, reports, status, scheduled downloads and
/// uploads. Remote file access is per connection (SimRemoteFile).
class SimRequestHandler
{
public:
    explicit SimRequestHandler(SimServer* server);

    /// False for a request name it does not know. *problems receives what was refused,
    /// *answers what a reply holds that the log should show (the rows of a report).
    bool handle(const QString& name, SimFields& body, const QByteArray& payload, SimReplies& replies,
                QStringList* problems, QStringList* answers);

    static QString classificationName(qint32 id);

private:
    void fileList(SimFields& body, SimReplies& replies);
    void recordDays(SimFields& body, SimReplies& replies);
    void dvrNames(SimDocument& reply);
    void driverNames(SimDocument& reply);
    void classifications(SimDocument& reply);
    void setClassification(SimFields& body, SimDocument& reply);
    void report(SimFields& body, SimDocument& reply, QStringList* answers);
    void statusList(SimDocument& reply);
    void scheduledDownloads(SimFields& body, SimDocument& reply);
    void addScheduledDownload(SimFields& body);
    void removeScheduledDownloads(SimFields& body);

    SimServer* m_server;
    int m_packets = 0;   ///< ImportPacket requests of this connection
};
