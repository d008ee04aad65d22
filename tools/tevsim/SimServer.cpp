/*
 * Prepares the state that connections share, then gives each admitted socket its own
 * SimConnection. The log is opened first, and the recordings are scanned before the schedule is
 * seeded from them. Listening comes last, so clients find everything filled in.
 */
#include "SimServer.h"

#include "SimConnection.h"

#include <QDir>
#include <QTcpSocket>

SimServer::SimServer(const SimConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_uploads(config.uploadFolder)
{
    connect(&m_server, &QTcpServer::newConnection, this, &SimServer::acceptConnections);
}

bool SimServer::start(QString* error)
{
    if (!m_config.logFile.isEmpty() && !m_log.open(m_config.logFile, error))
        return false;
    if (!QDir().mkpath(m_config.uploadFolder)) {
        *error = QStringLiteral("cannot create the upload folder %1").arg(m_config.uploadFolder);
        return false;
    }
    m_uploads.removeLeftovers();
    m_catalog.scan(m_config.folder);
    m_schedule.seed(m_catalog.recordings());
    if (!m_server.listen(QHostAddress::LocalHost, m_config.port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(m_config.port).arg(m_server.errorString());
        return false;
    }
    return true;
}

void SimServer::acceptConnections()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Counted for refused sockets too, so a number in the log never stands for two
        // connections.
        const int number = ++m_lastConnection;
        if (m_openConnections >= MaxConnections) {
            m_log.problem(number, QStringLiteral("refused: %1 connections are open").arg(m_openConnections));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        auto* connection = new SimConnection(socket, number, this);
        // The count follows the life of the SimConnection object, not of the socket: a place is
        // free again once that object is destroyed.
        connect(connection, &QObject::destroyed, this, [this]() { --m_openConnections; });
    }
}
