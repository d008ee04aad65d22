#pragma once

#include "AlarmEvent.h"
#include "ClassificationEntry.h"
#include "SensorInfo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>

class QBson;

/// The parsed header area of a recording: identity, video size, Mobileye flag,
/// application version, the name the recorder gave the file, sensors and alarm events,
/// plus the classification of a server recording. Values do not change once read.
class NvrFileHeader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serialNumber READ getSerialNumber NOTIFY serialNumberChanged)
    Q_PROPERTY(QString companyName READ getCompanyName NOTIFY companyNameChanged)
    Q_PROPERTY(QString vehicleNumber READ getVehicleNumber NOTIFY vehicleNumberChanged)
    Q_PROPERTY(QString driverName READ getDriverName NOTIFY driverNameChanged)
    Q_PROPERTY(QString longDriverName READ getLongDriverName NOTIFY longDriverNameChanged)
    Q_PROPERTY(QString vehicleSerialNumber READ getVehicleSerialNumber NOTIFY vehicleSerialNumberChanged)
    Q_PROPERTY(QString driverIDNumber READ getDriverIDNumber NOTIFY driverIDNumberChanged)
    Q_PROPERTY(int unitID READ getUnitID CONSTANT)
    Q_PROPERTY(int videoWidth READ getVideoWidth CONSTANT)
    Q_PROPERTY(int videoHeight READ getVideoHeight CONSTANT)
    Q_PROPERTY(bool isMobileEyeValid READ getIsMobileEyeValid CONSTANT)
    Q_PROPERTY(QQmlListProperty<SensorInfo> sensors READ getSensors CONSTANT)
    Q_PROPERTY(QQmlListProperty<AlarmEvent> alarmEvents READ getAlarmEvents CONSTANT)
    Q_PROPERTY(QString originalFilename READ getOriginalFilename CONSTANT)
    Q_PROPERTY(QString appVersion READ getAppVersion CONSTANT)
    Q_PROPERTY(QString classificationDescription READ getClassificationDescription CONSTANT)
    Q_PROPERTY(QString classificationString READ getClassificationString CONSTANT)
    Q_PROPERTY(QList<int> classificationIdList READ getClassificationIdList CONSTANT)

public:
    static constexpr int HeaderAreaSize = 65536;
    static constexpr int NameOffset = 36;
    static constexpr int NameSize = 128;
    static constexpr int DocumentOffset = 164;
    /// Oldest format version that carries the header document.
    static constexpr quint32 DocumentVersion = 20110401;

    explicit NvrFileHeader(QObject* parent = nullptr);
    /// A header without parent holding copies of other's values, sensors and alarms.
    NvrFileHeader(NvrFileHeader& other);
    ~NvrFileHeader() override;

    /// Reads the header area from a file's first bytes. quick reads only the fixed
    /// part (the original name) and leaves the header invalid. A wrong signature
    /// changes nothing but headerValid. Only the 65,536-byte header area is looked at.
    void ReadFileHeader(QByteArray headerBytes, bool quick);
    /// How many bytes of the header area ReadFileHeader() looks at, from the first
    /// size bytes of it: up to the end of the header document when its length lies
    /// in them, else the whole area. Given that many, it reads what it reads of all.
    static qint64 bytesLookedAt(const char* data, qint64 size);
    /// Takes the header document's values and makes the header valid.
    void ParseBsonHeader(QBson& document);

    QQmlListProperty<SensorInfo> getSensors();
    QQmlListProperty<AlarmEvent> getAlarmEvents();
    const QList<SensorInfo*>& sensorList() const { return m_sensors; }
    const QList<AlarmEvent*>& alarmEventList() const { return m_alarmEvents; }
    /// Deletes every owned object of the list and empties it.
    void clearSensors();
    void clearAlarmEvents();

    QString getSerialNumber() const { return m_serialNumber; }
    QString getCompanyName() const { return m_companyName; }
    QString getVehicleNumber() const { return m_vehicleNumber; }
    QString getDriverName() const { return m_driverName; }
    QString getLongDriverName() const { return m_longDriverName; }
    QString getVehicleSerialNumber() const { return m_vehicleSerialNumber; }
    QString getDriverIDNumber() const { return m_driverIDNumber; }
    int getUnitID() const { return m_unitID; }
    int getVideoWidth() const { return m_videoWidth; }
    int getVideoHeight() const { return m_videoHeight; }
    bool getIsMobileEyeValid() const { return m_isMobileEyeValid; }
    QString getOriginalFilename() const { return m_originalFilename; }
    QString getAppVersion() const { return m_appVersion; }
    QString getClassificationDescription() const { return m_classificationDescription; }
    /// Names of the selected classification entries, in list order, joined by a space.
    QString getClassificationString() const;
    /// Ids of the selected classification entries, in list order.
    QList<int> getClassificationIdList() const;

    // Filled from the storage server's file record.
    void setVehicleNumber(const QString& vehicleNumber) { m_vehicleNumber = vehicleNumber; }
    void setDriverName(const QString& driverName) { m_driverName = driverName; }
    void setClassificationDescription(const QString& text) { m_classificationDescription = text; }

    /// Set by a full header read and by a server file record.
    bool headerValid = false;
    /// Only filled from the server file record.
    QList<ClassificationEntry> classificationEntries;

signals:
    void serialNumberChanged(const QString& serialNumber);
    void companyNameChanged(const QString& companyName);
    void vehicleNumberChanged(const QString& vehicleNumber);
    void driverNameChanged(const QString& driverName);
    void longDriverNameChanged(const QString& longDriverName);
    void vehicleSerialNumberChanged(const QString& vehicleSerialNumber);
    void driverIDNumberChanged(const QString& driverIDNumber);

private:
    QString m_serialNumber;
    QString m_companyName;
    QString m_vehicleNumber;
    QString m_driverName;
    QString m_longDriverName;
    QString m_vehicleSerialNumber;
    QString m_driverIDNumber;
    int m_unitID = 0;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    bool m_isMobileEyeValid = false;
    QList<SensorInfo*> m_sensors;
    QList<AlarmEvent*> m_alarmEvents;
    QString m_originalFilename;
    QString m_appVersion;
    QString m_classificationDescription;
};
