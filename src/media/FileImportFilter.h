#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

class NvrPlaybackFile;

/// Which recordings of a folder an import takes. Plain properties written by the
/// import window; a running import works on a copy taken when it started.
class FileImportFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ImportType importType MEMBER importType)
    Q_PROPERTY(QString importPath MEMBER importPath)
    Q_PROPERTY(QDateTime startTime MEMBER startTime)
    Q_PROPERTY(QDateTime endTime MEMBER endTime)
    Q_PROPERTY(QStringList fileList MEMBER fileList)
    Q_PROPERTY(bool importAccelEvents MEMBER importAccelEvents)
    Q_PROPERTY(bool importDriverEvents MEMBER importDriverEvents)
    Q_PROPERTY(bool importSensorEvents MEMBER importSensorEvents)
    Q_PROPERTY(bool importSpeedEvents MEMBER importSpeedEvents)
    Q_PROPERTY(bool includeParkingFiles MEMBER includeParkingFiles)

public:
    enum ImportType {
        All = 0,
        PreviewFiles = 1,
        EventFiles = 2
    };
    Q_ENUM(ImportType)

    /// The filter's values, detached from the object.
    struct Criteria
    {
        ImportType importType = All;
        QString importPath;
        QDateTime startTime;
        QDateTime endTime;
        QStringList fileList;
        bool importAccelEvents = false;
        bool importDriverEvents = false;
        bool importSensorEvents = false;
        bool importSpeedEvents = false;
        bool includeParkingFiles = false;

        /// Whether a recording, decoded from its name, is taken.
        bool takes(const NvrPlaybackFile& file) const;
    };

    explicit FileImportFilter(QObject* parent = nullptr);

    Criteria criteria() const;

    ImportType importType = All;
    QString importPath;
    QDateTime startTime;
    QDateTime endTime;
    QStringList fileList;
    bool importAccelEvents = false;
    bool importDriverEvents = false;
    bool importSensorEvents = false;
    bool importSpeedEvents = false;
    bool includeParkingFiles = false;
};
