#pragma once

#include <QList>
#include <QObject>

/// The one connection of the application to the storage server. Results arrive as
/// signals named after the protocol's replies with "Received" appended.
class TevManager : public QObject
{
    Q_OBJECT

public:
    explicit TevManager(QObject* parent = nullptr);

    /// The singleton, created without parent on first use and never deleted. Start-up
    /// hands it to what uses it.
    static TevManager* tevManager();

signals:
    /// A server file list; its recordings stay owned by the protocol object until
    /// the next list starts.
    void fileListReceived(QList<QObject*> fileList);
    /// A new file list is on its way; an empty list is announced first.
    void fileListStartReceived();
};
