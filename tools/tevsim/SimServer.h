#pragma once

#include "RecordingCatalog.h"
#include "SimConfig.h"
#include "SimRequestLog.h"
#include "SimScheduleBook.h"
#include "SimUploads.h"

#include <QObject>
#include <QTcpServer>

/// The listening side and the state all connections share: the recordings, the
/// scheduled downloads, the upload sessions and the request log.
class SimServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxConnections = 64;

    explicit SimServer(const SimConfig& config, QObject* parent = nullptr);

    /// Scans the folder and listens on 127.0.0.1; false with a reason.
    bool start(QString* error);
    quint16 port() const { return m_server.serverPort(); }

    const SimConfig& config() const { return m_config; }
    RecordingCatalog& catalog() { return m_catalog; }
    SimScheduleBook& schedule() { return m_schedule; }
    SimUploads& uploads() { return m_uploads; }
    SimRequestLog& log() { return m_log; }

private:
    void acceptConnections();

    SimConfig m_config;
    QTcpServer m_server;
    RecordingCatalog m_catalog;
    SimScheduleBook m_schedule;
    SimUploads m_uploads;
    SimRequestLog m_log;
    int m_lastConnection = 0;
    int m_openConnections = 0;
};
