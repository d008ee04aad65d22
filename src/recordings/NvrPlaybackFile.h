#pragma once

#include "GpsIndexJob.h"
#include "RecordingFileName.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class GpsLocation;
class NvrDiagnosticInfo;
class NvrFileHeader;
class QBson;

/// One recording as the program sees it: where it lies, what its name says, its
/// header and, once indexed, its GPS track. Copies are deep and have no parent.
class NvrPlaybackFile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ FileName CONSTANT)
    Q_PROPERTY(QString filePath READ FilePath CONSTANT)
    Q_PROPERTY(QString channel READ getChannelName CONSTANT)
    Q_PROPERTY(QString date READ getDateString CONSTANT)
    Q_PROPERTY(QString startTime READ getStartTimeString CONSTANT)
    Q_PROPERTY(QString endTime READ getEndTimeString CONSTANT)
    Q_PROPERTY(QDateTime actualStartTime READ getStartTime CONSTANT)
    Q_PROPERTY(QDateTime actualEndTime READ getEndTime CONSTANT)
    Q_PROPERTY(QString fps READ getFPSString CONSTANT)
    Q_PROPERTY(QString res READ getResolutionString CONSTANT)
    Q_PROPERTY(QString vehicleNumber READ getVehicleNumberString CONSTANT)
    Q_PROPERTY(QString driver READ getDriverString CONSTANT)
    Q_PROPERTY(QString driverId READ getDriverIdString CONSTANT)
    Q_PROPERTY(NvrFileHeader* fileHeader READ getFileHeader CONSTANT)
    Q_PROPERTY(qint64 fileSize READ getFileSize CONSTANT)
    Q_PROPERTY(bool hasDriverEvent READ getHasDriverEvent CONSTANT)
    Q_PROPERTY(bool hasSensorEvent READ getHasSensorEvent CONSTANT)
    Q_PROPERTY(bool hasSpeedEvent READ getHasSpeedEvent CONSTANT)
    Q_PROPERTY(bool hasAccelEvent READ getHasAccelEvent CONSTANT)
    Q_PROPERTY(bool hasVideoLossEvent READ getHasVideoLossEvent CONSTANT)
    Q_PROPERTY(bool hasMotionEvent READ getHasMotionEvent CONSTANT)
    Q_PROPERTY(bool hasTempVoltEvent READ getHasTempVoltEvent CONSTANT)
    Q_PROPERTY(bool selected READ getSelected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool isPrePost READ getIsPrePost CONSTANT)
    Q_PROPERTY(bool isCritical READ getIsCritical CONSTANT)
    Q_PROPERTY(bool hasMobileyeEvent READ getHasMobileyeEvent CONSTANT)
    Q_PROPERTY(QString classificationString READ getClassificationString CONSTANT)
    Q_PROPERTY(QString classificationDescription READ getClassificationDescription CONSTANT)
    Q_PROPERTY(bool ignitionOn READ getIgnitionOn CONSTANT)
    Q_PROPERTY(FileSource fileSource READ getFileSource CONSTANT)

public:
    enum FileSource {
        Local = 0, ///< a file on a local or card volume
        TEV = 1    ///< a file on the storage server
    };
    Q_ENUM(FileSource)

    /// Length of a name of the recording convention.
    static constexpr int FileNameLength = RecordingFileName::Length;
    /// Bytes handed to the header reader.
    static constexpr qint64 HeaderAreaSize = 65536;

    NvrPlaybackFile();
    NvrPlaybackFile(const QString& path, FileSource source);
    /// Deep copy without parent, owned by the caller.
    NvrPlaybackFile(NvrPlaybackFile& other);
    /// Cancels the GPS index and waits for it before releasing anything.
    ~NvrPlaybackFile() override;

    bool DecodeFilename();
    /// The name DecodeFilename() reads: the header's original name when it has one,
    /// else the file name.
    QString nameToDecode() const;
    void ParseFileHeader(bool quick);
    QByteArray ReadHeader();
    /// Reads the start of what ReadHeader() returns into data, which holds
    /// HeaderAreaSize bytes: all of it, or with lookedAt only as far as
    /// NvrFileHeader::ReadFileHeader() looks. Returns the count (0 for none).
    qint64 readHeaderInto(char* data, bool lookedAt = false);
    /// Fills a server recording from a server file record. A file name that could
    /// act as a path (separators, "." or "..") is refused: false, nothing changed.
    bool loadTevBson(QBson& record);

    static QDateTime FilenameToStartTime(const QString& name);
    static QDateTime FilenameToEndTime(const QString& name);

    static int fileCharToInt(char c);
    static int CharToChannel(char c);
    static char ChannelToChar(int channel);

    QString FilePath() const;
    QString FileName() const { return m_fileName; }
    QString Path() const { return m_path; }
    NvrFileHeader* getFileHeader() const { return m_fileHeader; }
    qint64 getFileSize() const { return m_fileSize; }
    QDateTime getStartTime() const;
    QDateTime getEndTime() const;
    bool getSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool getIsCritical() const { return m_recordType == RecordingFileName::CriticalRecord; }
    bool getIsPrePost() const { return m_recordType == RecordingFileName::PrePostRecord; }
    qint32 getFps() const { return m_fps; }
    qint64 getDuration() const;

    QString getChannelName() const { return m_channel; }
    QString getDateString() const;
    QString getStartTimeString() const;
    QString getEndTimeString() const;
    QString getFPSString() const;
    QString getResolutionString() const;
    QString getVehicleNumberString() const;
    QString getDriverString() const;
    QString getDriverIdString() const;
    QString getClassificationString() const;
    QString getClassificationDescription() const;

    bool getHasDriverEvent() const { return m_hasDriverEvent; }
    bool getHasSensorEvent() const { return m_hasSensorEvent; }
    bool getHasSpeedEvent() const { return m_hasSpeedEvent; }
    bool getHasAccelEvent() const { return m_hasAccelEvent; }
    bool getHasVideoLossEvent() const { return m_hasVideoLossEvent; }
    bool getHasMotionEvent() const { return m_hasMotionEvent; }
    bool getHasTempVoltEvent() const { return m_hasTempVoltEvent; }
    bool getHasMobileyeEvent() const { return m_hasMobileyeEvent; }
    bool getIgnitionOn() const { return m_ignitionOn; }
    qint32 getVideoSource() const { return m_videoSource; }
    qint32 getRecordType() const { return m_recordType; }
    FileSource getFileSource() const { return m_fileSource; }
    /// Set by whoever builds the recording, before anyone else sees it.
    void setFileSource(FileSource source) { m_fileSource = source; }
    char getResolutionCode() const { return m_resolutionCode; }
    QList<qint32> getDriverEvents() const { return m_driverEvents; }
    QList<qint32> getSensorInputs() const { return m_sensorInputs; }

    Q_INVOKABLE QString getDriverEventsString() const;
    Q_INVOKABLE QString getSensorString(bool rich = false) const;
    static QString getSensorColor(int input);
    Q_INVOKABLE NvrDiagnosticInfo* getDiagnosticsInfo(int channel) const;

    /// The published GPS track (empty until indexed), read under the recording's lock.
    /// The points stay owned by the recording.
    QList<GpsLocation*> getGpsList() const;

    /// Starts the GPS index on the global thread pool. A job still running from an
    /// earlier call is cancelled and waited for first.
    void populateFileIndexAsync();
    /// The GPS index itself; runs on the calling (worker) thread.
    void populateFileIndex();

    void calculateFps();
    QHash<int, int> getChannelFpsHash();

    static bool compareByNameAsc(QObject* a, QObject* b);
    static bool compareByNameDesc(QObject* a, QObject* b);

signals:
    void selectedChanged();
    void gpsListDone(QList<GpsLocation*> gpsList);

private:
    bool m_hasDriverEvent = false;
    bool m_hasSensorEvent = false;
    bool m_hasSpeedEvent = false;
    bool m_hasAccelEvent = false;
    bool m_hasVideoLossEvent = false;
    bool m_hasMotionEvent = false;
    bool m_hasTempVoltEvent = false;
    bool m_hasMobileyeEvent = false;
    bool m_ignitionOn = false;
    bool m_selected = false;
    qint32 m_videoSource = 0;
    qint32 m_recordType = 0;
    FileSource m_fileSource = Local;
    QList<GpsLocation*> m_gpsList;
    QString m_fileName;
    QString m_path;
    NvrFileHeader* m_fileHeader = nullptr;
    QMap<qint32, NvrDiagnosticInfo*> m_diagnostics;
    QString m_channel;
    /// Made from the name's parts when first asked for: a local date-time costs a
    /// time-zone lookup under a process-wide lock, and a folder scan makes thousands of
    /// recordings at once on many threads, most of whose times nobody reads.
    void makeTimes() const;
    mutable QMutex m_timesLock;
    mutable bool m_timesPending = false;
    QDate m_startDay;
    QTime m_startClock;
    QDate m_endDay;
    QTime m_endClock;
    mutable QDateTime m_actualStartTime;
    mutable QDateTime m_actualEndTime;
    char m_resolutionCode = 0;
    qint32 m_fps = 0;
    qint64 m_fileSize = 0;
    GpsIndexJob m_gpsIndex;
    QList<qint32> m_driverEvents;
    QList<qint32> m_sensorInputs;
    QHash<int, int> m_channelFps;

    mutable QMutex m_gpsLock;
};
