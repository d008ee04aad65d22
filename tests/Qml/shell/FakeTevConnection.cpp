/*
 * Logs connect and disconnect requests without opening a connection. A connect request leaves
 * isConnected alone, so the test plays the server's answer by setting it.
 */
#include "FakeTevConnection.h"

#include <QVariantMap>

bool FakeTevConnection::getIsConnected() const
{
    return m_connected;
}

void FakeTevConnection::setIsConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit isConnectedChanged();
}

QVariantList FakeTevConnection::calls() const
{
    return m_calls;
}

bool FakeTevConnection::connectTev(QString ipAddress, int port, QString shareKey)
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("connectTev")},
                               {QStringLiteral("address"), ipAddress},
                               {QStringLiteral("port"), port},
                               {QStringLiteral("shareKey"), shareKey}});
    emit callsChanged();
    // True says that the request was taken, not that a connection exists.
    return true;
}

void FakeTevConnection::disconnect()
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("disconnect")}});
    emit callsChanged();
    // Runs after the call is logged, and notifies only if the state was connected.
    setIsConnected(false);
}

void FakeTevConnection::clearCalls()
{
    m_calls.clear();
    emit callsChanged();
}
