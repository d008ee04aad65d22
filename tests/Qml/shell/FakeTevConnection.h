#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

/// Stands in for the storage-server connection: records every connectTev and
/// disconnect call in order; isConnected is set by the test (disconnect clears it).
class FakeTevConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ getIsConnected WRITE setIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)

public:
    using QObject::QObject;

    bool getIsConnected() const;
    void setIsConnected(bool connected);
    QVariantList calls() const;

    Q_INVOKABLE bool connectTev(QString ipAddress, int port, QString shareKey);
    Q_INVOKABLE void disconnect();
    Q_INVOKABLE void clearCalls();

signals:
    void isConnectedChanged();
    void callsChanged();

private:
    bool m_connected = false;
    QVariantList m_calls;
};
