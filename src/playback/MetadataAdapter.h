#pragma once

#include "NvrMetadataPoint.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

// Every value property of the current metadata, in declaration order: its type and
// name. Each one gets a READ accessor, a companion "<name>Valid" property and the
// NOTIFY signals "<name>Changed()" and "<name>ValidChanged()"; setValue() finds the
// signals by name, so the names here are the keys of the value table.
#define QUELLAR_METADATA_VALUES(X)  \
    X(QDateTime, timeStamp)         \
    X(int, direction)               \
    X(double, latitude)             \
    X(double, longitude)            \
    X(float, speed)                 \
    X(float, accelX)                \
    X(float, accelY)                \
    X(float, accelZ)                \
    X(float, temperature)           \
    X(float, voltage)               \
    X(bool, ignitionState)          \
    X(bool, rightSignal)            \
    X(bool, leftSignal)             \
    X(bool, brakes)                 \
    X(bool, highBeam)               \
    X(bool, lowBeam)                \
    X(bool, wipers)                 \
    X(int, error)                   \
    X(int, headway)                 \
    X(int, headwayWarningLevel)     \
    X(int, speedWarningLevel)       \
    X(bool, fcw)                    \
    X(bool, ldw)                    \
    X(bool, ldwRight)               \
    X(bool, ldwLeft)                \
    X(bool, tamper)                 \
    X(bool, pedDz)                  \
    X(bool, pedForward)             \
    X(bool, failsafe)

#define QUELLAR_METADATA_PROPERTY(type, name)                              \
    Q_PROPERTY(type name READ name NOTIFY name##Changed)                   \
    Q_PROPERTY(bool name##Valid READ name##Valid NOTIFY name##ValidChanged)

#define QUELLAR_METADATA_ACCESSORS(type, name)                                        \
    type name() const { return getValue(QStringLiteral(#name), QVariant()).value<type>(); } \
    bool name##Valid() const { return getValueIsValid(QStringLiteral(#name)); }

#define QUELLAR_METADATA_SIGNALS(type, name) \
    void name##Changed();                    \
    void name##ValidChanged();

/// The metadata of the frames the players are taking, as QML properties: the main
/// channel's time stamp and file position, and the position, motion, sensor and
/// Mobileye values of every channel. Values are kept once seen; there is no reset.
class MetadataAdapter : public QObject
{
    Q_OBJECT
    QUELLAR_METADATA_VALUES(QUELLAR_METADATA_PROPERTY)
    Q_PROPERTY(QString signalStatus READ signalStatus NOTIFY signalStatusChanged)
    Q_PROPERTY(QString ldwStatus READ ldwStatus NOTIFY ldwStatusChanged)
    Q_PROPERTY(QString pedStatus READ pedStatus NOTIFY pedStatusChanged)
    Q_PROPERTY(QString mobileEyeStatus READ mobileEyeStatus NOTIFY mobileEyeStatusChanged)

public:
    explicit MetadataAdapter(QObject* parent = nullptr);

    /// The application's one instance, created on first use on the main thread.
    static MetadataAdapter* currentMetadata();
    /// A recorder's clock reading ("meta.ts") as it is shown: its UTC date and time of
    /// day as local time, without a time-zone shift.
    static QDateTime shownClockReading(const QDateTime& reading);

    /// Stores value under name and announces it; false when nothing changed (an
    /// invalid value, or the value already stored).
    bool setValue(const QString& name, const QVariant& value);
    QVariant getValue(const QString& name, const QVariant& defaultValue) const;
    bool getValueIsValid(const QString& name) const;

    QUELLAR_METADATA_VALUES(QUELLAR_METADATA_ACCESSORS)

    QString signalStatus() const;
    QString ldwStatus() const;
    QString pedStatus() const;
    QString mobileEyeStatus() const;

public slots:
    /// Takes in the document of a frame a player has just taken. Runs on the object's
    /// thread: a call from another thread (a player's input thread) is queued there,
    /// keeping the order of the calls.
    void setCurrentMetadata(QSharedPointer<NvrMetadataPoint> point, bool isMainChannel);

signals:
    QUELLAR_METADATA_VALUES(QUELLAR_METADATA_SIGNALS)

    void accelChanged(float accelX, float accelY, float accelZ);
    void locationChanged(double latitude, double longitude, int angle);
    void signalStatusChanged(QString status);
    void ldwStatusChanged(QString status);
    void pedStatusChanged(QString status);
    void mobileEyeStatusChanged(QString status);
    void filePositionChanged(float position);

private:
    void takeMetadata(const NvrMetadataPoint& point, bool isMainChannel);

    QHash<QString, QVariant> m_values;
};
