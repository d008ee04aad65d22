/*
 * Holds search criteria as independent values that C++ code sets through methods and QML or other
 * meta-object code through properties. Values go in by a setter, stay in a plain field and come
 * out by a getter as a copy. The setters may be called in any order, since no field is checked
 * against another: an end time before the start time is kept as given.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

/// Criteria of a set of wanted recordings. A plain value object: consumers read
/// the fields they need and nothing here acts on them.
class FileSearchFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime startTime READ getStartTime WRITE setStartTime)
    Q_PROPERTY(QDateTime endTime READ getEndTime WRITE setEndTime)
    Q_PROPERTY(QString dvrName READ getDvrName WRITE setDvrName)
    Q_PROPERTY(QString unitId READ getUnitId WRITE setUnitId)
    Q_PROPERTY(QString driverName READ getDriverName WRITE setDriverName)
    Q_PROPERTY(QStringList channels READ getChannels WRITE setChannels)
    Q_PROPERTY(qint32 classificationId READ getClassificationId WRITE setClassificationId)
    Q_PROPERTY(qint32 recordType READ getRecordType WRITE setRecordType)
    Q_PROPERTY(QString description READ getDescription WRITE setDescription)
    Q_PROPERTY(bool searchAccelEvents READ getSearchAccelEvents WRITE setSearchAccelEvents)
    Q_PROPERTY(bool searchDriverEvents READ getSearchDriverEvents WRITE setSearchDriverEvents)
    Q_PROPERTY(bool searchSpeedEvents READ getSearchSpeedEvents WRITE setSearchSpeedEvents)
    Q_PROPERTY(bool includeParkingFiles READ getIncludeParkingFiles WRITE setIncludeParkingFiles)

public:
    explicit FileSearchFilter(QObject* parent = nullptr);
    /// Copies all values, so the copy stays independent of the source.
    FileSearchFilter(const FileSearchFilter& other, QObject* parent = nullptr);

    /// Resets the id, the type and the four switches; dates, names, channels and
    /// description are kept.
    Q_INVOKABLE void clear();

    // The getters return copies, so changing a returned list or string leaves the filter as it
    // was; write it back with the setter. Qt shares the data until one side changes, which keeps
    // these copies cheap.
    QDateTime getStartTime() const { return m_startTime; }
    QDateTime getEndTime() const { return m_endTime; }
    QString getDvrName() const { return m_dvrName; }
    QString getUnitId() const { return m_unitId; }
    QString getDriverName() const { return m_driverName; }
    QStringList getChannels() const { return m_channels; }
    qint32 getClassificationId() const { return m_classificationId; }
    qint32 getRecordType() const { return m_recordType; }
    QString getDescription() const { return m_description; }
    bool getSearchAccelEvents() const { return m_searchAccelEvents; }
    bool getSearchDriverEvents() const { return m_searchDriverEvents; }
    bool getSearchSpeedEvents() const { return m_searchSpeedEvents; }
    bool getIncludeParkingFiles() const { return m_includeParkingFiles; }

    // The fields have no lock, so a filter must not be set on one thread while another reads it;
    // give the other thread a copy made beforehand.
    void setStartTime(const QDateTime& value);
    void setEndTime(const QDateTime& value);
    void setDvrName(const QString& value);
    void setUnitId(const QString& value);
    void setDriverName(const QString& value);
    void setChannels(const QStringList& value);
    void setClassificationId(qint32 value);
    void setRecordType(qint32 value);
    void setDescription(const QString& value);
    void setSearchAccelEvents(bool value);
    void setSearchDriverEvents(bool value);
    void setSearchSpeedEvents(bool value);
    void setIncludeParkingFiles(bool value);

private:
    // Both times start out as invalid QDateTime values, which isValid() tells from a time that was
    // set.
    QDateTime m_startTime;
    QDateTime m_endTime;
    QString m_dvrName;
    QString m_unitId;
    QString m_driverName;
    QStringList m_channels;
    // Here and for the record type, -1 is the state before any setter call and again after
    // clear(); 0 is a value like any other.
    qint32 m_classificationId = -1;
    qint32 m_recordType = -1;
    QString m_description;
    bool m_searchAccelEvents = false;
    bool m_searchDriverEvents = false;
    bool m_searchSpeedEvents = false;
    bool m_includeParkingFiles = false;
};
