#pragma once

#include "SimFields.h"
#include "SimReplies.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

class RecordingCatalog;

/// The remote file of one connection: OpenFile / GetFileLength / SetFilePosition /
/// ReadFilePayload / WriteFilePayload / CloseFile. Only recordings the server
/// lists can be opened, and only for reading.
class SimRemoteFile
{
public:
    /// Larger than any window the program's reader asks for.
    static constexpr qint64 MaxReadBytes = 16 * 1024 * 1024;

    explicit SimRemoteFile(const RecordingCatalog* catalog);

    /// False for a request name that is not a remote-file request.
    bool handle(const QString& name, SimFields& body, const QByteArray& payload, SimReplies& replies,
                QStringList* problems);

private:
    const RecordingCatalog* m_catalog;
    std::unique_ptr<QFile> m_file;
    qint64 m_position = 0;
};
