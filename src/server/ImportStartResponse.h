#pragma once

#include <QMetaType>
#include <QString>

/// The server's answer to the start of an upload.
struct ImportStartResponse {
    /// The server-side path under which the upload continues.
    QString filePath;
    /// The server already has the file.
    bool exists = false;
    /// The server accepted the upload.
    bool success = false;
};

Q_DECLARE_METATYPE(ImportStartResponse)
