#pragma once

#include <QHash>
#include <QString>

#include <memory>

class QFile;

/// Upload sessions (ImportStart / ImportPacket / ImportFinished / ImportCancel).
/// A file is written under a hidden partial name in the upload folder and takes
/// its own name only when it is complete. Only plain file names are accepted.
class SimUploads
{
public:
    static constexpr qint64 MaxUploadBytes = qint64(4) * 1024 * 1024 * 1024;
    static constexpr int MaxSessions = 16;

    struct Start
    {
        QString filePath;
        bool exists = false;
        bool success = false;
        QString refusal;   ///< why success is false, for the log
    };

    explicit SimUploads(const QString& folder);
    ~SimUploads();

    /// alreadyHeld: the server lists a recording of that name.
    Start start(const QString& fileName, bool alreadyHeld);
    bool packet(const QString& filePath, const QByteArray& bytes, QString* refusal);
    /// On success *finishedPath is the local path of the complete file.
    bool finish(const QString& filePath, qint64 size, QString* finishedPath, QString* refusal);
    void cancel(const QString& filePath);
    /// Removes the partial files a killed run left behind.
    void removeLeftovers();

    static bool isPlainFileName(const QString& name);

private:
    struct Session
    {
        QString fileName;
        std::unique_ptr<QFile> partial;
        qint64 written = 0;
    };

    void drop(const QString& filePath);

    QString m_folder;
    QHash<QString, std::shared_ptr<Session>> m_sessions;
};
