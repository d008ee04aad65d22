#pragma once

#include "SimFileFilter.h"
#include "SimRecording.h"

#include <QHash>
#include <QList>
#include <QString>

/// The recordings tevsim serves: every ".nvr" file under the folder, listed under
/// Windows-style server paths. Only paths listed here can be opened remotely.
class RecordingCatalog
{
public:
    /// Reads the recordings below folder; returns how many were taken.
    int scan(const QString& folder);
    /// Adds one recording (an upload that was finished); false when it is no recording
    /// or its server path is taken.
    bool add(const QString& localPath, QString* error = nullptr);

    const QList<SimRecording>& recordings() const { return m_recordings; }
    QList<SimRecording> matching(const SimFileFilter& filter) const;
    /// The recording listed under this server path (separators '/' or '\'), or null.
    const SimRecording* find(const QString& serverPath) const;
    SimRecording* find(const QString& serverPath);
    bool holdsFileName(const QString& fileName) const;

    /// Folds '/' into '\' and runs of separators into one, so that the client's
    /// "D:/Recordings/x/name.nvr" finds "D:\Recordings\x\name.nvr".
    static QString normalizedPath(const QString& path);
    static QString safeFolderName(const QString& vehicle);

private:
    QList<SimRecording> m_recordings;
    QHash<QString, int> m_byPath;
};
