/*
 * Turns the metadata document of a playing frame into named values and signals the ones that
 * changed. setCurrentMetadata() brings the document to the object's own thread; takeMetadata()
 * picks out its keys and passes them to setValue(), which compares, stores and announces them.
 * Signals that cover several values go out once the whole document is stored. The channels share
 * one value table, so the last document to arrive wins, except for the time stamp and file
 * position, which come from the main channel alone.
 */
#include "MetadataAdapter.h"

#include <QMetaObject>
#include <QThread>

namespace {

// Tells takeMetadata() which combined status signal a changed value triggers; a value under None
// has only its own signals.
enum class Group { None, Signals, Ldw, Pedestrian, SystemStatus };

struct MobileyeValue
{
    // Has to match the property name in the header letter for letter: setValue() builds the signal
    // names from it, and a value under another name would be stored without notifying its
    // property.
    const char* name;
    const char* key;
    bool isFlag;   // a bool read with default false; otherwise an int read with default 0
    Group group;
};

// In the order the values are taken from a document.
const MobileyeValue mobileyeValues[] = {
    { "rightSignal", "meta.meye.signals.rTurn", true, Group::Signals },
    { "leftSignal", "meta.meye.signals.lTurn", true, Group::Signals },
    { "brakes", "meta.meye.signals.brakes", true, Group::Signals },
    { "highBeam", "meta.meye.signals.hiBeam", true, Group::Signals },
    { "lowBeam", "meta.meye.signals.loBeam", true, Group::Signals },
    { "wipers", "meta.meye.signals.wipers", true, Group::Signals },
    { "headway", "meta.meye.warn.hw", false, Group::None },
    { "headwayWarningLevel", "meta.meye.warn.headwayWarningLevel", false, Group::None },
    { "speedWarningLevel", "meta.meye.warn.speedWarning", false, Group::None },
    { "fcw", "meta.meye.warn.fcw", true, Group::None },
    { "ldw", "meta.meye.warn.ldw", true, Group::Ldw },
    { "ldwRight", "meta.meye.warn.ldwRight", true, Group::Ldw },
    { "ldwLeft", "meta.meye.warn.ldwLeft", true, Group::Ldw },
    { "pedDz", "meta.meye.warn.pedDZ", true, Group::Pedestrian },
    { "pedForward", "meta.meye.warn.pedForward", true, Group::Pedestrian },
    { "tamper", "meta.meye.warn.tamper", true, Group::SystemStatus },
    { "failsafe", "meta.meye.warn.failsafe", true, Group::SystemStatus },
    { "error", "meta.meye.warn.error", false, Group::SystemStatus },
};

// The recorder's clock reading, shown as it is in no time zone: the UTC date and time
// of day become a local time unchanged. A reading that falls in the local clock's
// spring-forward gap has no local time; it is moved forward by the gap, so the shown
// time keeps running through that hour.
QDateTime clockReadingAsLocalTime(const QDateTime& reading)
{
    const QDateTime utc = reading.toUTC();
    const QDateTime local(utc.date(), utc.time(), Qt::LocalTime);
    if (local.isValid() || !utc.isValid())
        return local;
    const qint64 asUtc = QDateTime(utc.date(), utc.time(), Qt::UTC).toMSecsSinceEpoch();
    // Local offsets stay within 14 hours of UTC, so a day earlier lies before the clock change in
    // any zone. Example for a change from UTC-5 to UTC-4 at 02:00: the reading 02:30 gets the old
    // offset of -5 hours and becomes 07:30 UTC, which is shown as 03:30.
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(asUtc - 24 * 3600 * 1000).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(asUtc - qint64(offsetBefore) * 1000);
}

// A non-empty text loses its trailing ", ".
QString finish(QString text, const QString& fallback)
{
    // The callers end each piece with ", ", so there are two characters to drop: "Left, Right, "
    // becomes "Left, Right".
    if (text.isEmpty())
        return fallback;
    text.chop(2);
    return text;
}

} // namespace


MetadataAdapter::MetadataAdapter(QObject* parent)
    : QObject(parent)
{
}

// The object belongs to the thread that calls this first, and setCurrentMetadata() queues its work
// there, so that thread needs a running event loop.
MetadataAdapter* MetadataAdapter::currentMetadata()
{
    // Created once, thread-safely, and never deleted.
    static MetadataAdapter* const instance = new MetadataAdapter;
    return instance;
}

QDateTime MetadataAdapter::shownClockReading(const QDateTime& reading)
{
    return clockReadingAsLocalTime(reading);
}

// The value is stored before any signal goes out, so a slot that reads the property back gets the
// new one. On the first value of a name "ValidChanged" precedes "Changed"; it is not sent again,
// because nothing removes a name from the table.
bool MetadataAdapter::setValue(const QString& name, const QVariant& value)
{
    if (!value.isValid())
        return false;
    const auto stored = m_values.constFind(name);
    const bool wasPresent = stored != m_values.constEnd();
    if (wasPresent && stored.value() == value)
        return false;
    m_values.insert(name, value);

    const QByteArray signalName = name.toLatin1();
    if (!wasPresent) {
        const QByteArray validChanged = signalName + "ValidChanged";
        // indexOfSignal() wants the signature with its parentheses, invokeMethod() the bare name.
        // A name without such a signal is stored silently instead of causing a run-time warning.
        if (metaObject()->indexOfSignal(validChanged + "()") != -1)
            QMetaObject::invokeMethod(this, validChanged.constData(), Qt::AutoConnection);
    }
    const QByteArray changed = signalName + "Changed";
    if (metaObject()->indexOfSignal(changed + "()") != -1)
        QMetaObject::invokeMethod(this, changed.constData(), Qt::AutoConnection);
    return true;
}

QVariant MetadataAdapter::getValue(const QString& name, const QVariant& defaultValue) const
{
    // The property accessors pass an invalid QVariant as the default, so an unseen number reads as
    // 0 and an unseen flag as false; getValueIsValid() tells that from a real 0.
    return m_values.value(name, defaultValue);
}

bool MetadataAdapter::getValueIsValid(const QString& name) const
{
    return m_values.contains(name);
}

void MetadataAdapter::setCurrentMetadata(QSharedPointer<NvrMetadataPoint> point, bool isMainChannel)
{
    if (!point)
        return;
    if (QThread::currentThread() != thread()) {
        // The point is shared and never modified, so holding a reference in the queued
        // call is all the hand-over needs.
        QMetaObject::invokeMethod(
            this, [this, point, isMainChannel] { takeMetadata(*point, isMainChannel); }, Qt::QueuedConnection);
        return;
    }
    takeMetadata(*point, isMainChannel);
}

void MetadataAdapter::takeMetadata(const NvrMetadataPoint& point, bool isMainChannel)
{
    // As the default for a missing key, this makes setValue() keep the value from an earlier
    // document.
    const QVariant none;
    if (point.keyExists(QStringLiteral("meta.ts"))) {
        if (isMainChannel) {
            const QDateTime shown =
                clockReadingAsLocalTime(point.getValue(QStringLiteral("meta.ts"), none).toDateTime());
            // A "meta.ts" that is no date-time is not stored as a valid time stamp.
            setValue(QStringLiteral("timeStamp"), shown.isValid() ? QVariant(shown) : none);
        }

        // Combined with |= because setValue() has to run for each key; a short-circuiting || would
        // stop storing after the first change.
        bool location = false;
        if (point.keyExists(QStringLiteral("meta.gps"))) {
            location |= setValue(QStringLiteral("direction"), point.getValue(QStringLiteral("meta.gps.dir"), none));
            location |= setValue(QStringLiteral("latitude"), point.getValue(QStringLiteral("meta.gps.lat"), none));
            location |= setValue(QStringLiteral("longitude"), point.getValue(QStringLiteral("meta.gps.lon"), none));
            location |= setValue(QStringLiteral("speed"), point.getValue(QStringLiteral("meta.gps.speed"), none));
        }

        bool accel = false;
        if (point.keyExists(QStringLiteral("meta.acc"))) {
            accel |= setValue(QStringLiteral("accelX"), point.getValue(QStringLiteral("meta.acc.x"), none));
            accel |= setValue(QStringLiteral("accelY"), point.getValue(QStringLiteral("meta.acc.y"), none));
            accel |= setValue(QStringLiteral("accelZ"), point.getValue(QStringLiteral("meta.acc.z"), none));
        }

        setValue(QStringLiteral("temperature"), point.getValue(QStringLiteral("meta.temp"), none));
        setValue(QStringLiteral("voltage"), point.getValue(QStringLiteral("meta.volt"), none));

        bool signalGroup = false;
        bool ldwGroup = false;
        bool pedestrianGroup = false;
        bool systemGroup = false;
        // Unlike the position, a Mobileye flag missing from a document that has this branch falls
        // back to false, which clears an earlier warning. Without the branch the earlier values
        // stay.
        if (point.keyExists(QStringLiteral("meta.meye"))) {
            for (const MobileyeValue& entry : mobileyeValues) {
                const QVariant fallback = entry.isFlag ? QVariant(false) : QVariant(0);
                const bool changed = setValue(QLatin1String(entry.name),
                                              point.getValue(QLatin1String(entry.key), fallback));
                switch (entry.group) {
                case Group::Signals: signalGroup |= changed; break;
                case Group::Ldw: ldwGroup |= changed; break;
                case Group::Pedestrian: pedestrianGroup |= changed; break;
                case Group::SystemStatus: systemGroup |= changed; break;
                case Group::None: break;
                }
            }
        }

        // Sent only now that the whole document is stored, so the arguments belong together. A
        // coordinate not received yet is passed as 0.
        if (location)
            emit locationChanged(latitude(), longitude(), direction());
        if (accel)
            emit accelChanged(accelX(), accelY(), accelZ());
        if (signalGroup)
            emit signalStatusChanged(signalStatus());
        if (ldwGroup)
            emit ldwStatusChanged(ldwStatus());
        if (pedestrianGroup)
            emit pedStatusChanged(pedStatus());
        if (systemGroup)
            emit mobileEyeStatusChanged(mobileEyeStatus());
    }

    // Outside the "meta.ts" test and not compared with the previous position, so it goes out for
    // each main channel document.
    if (isMainChannel)
        emit filePositionChanged(point.filePosition);
}

QString MetadataAdapter::signalStatus() const
{
    QString text;
    if (rightSignal())
        text += QLatin1String("Right Turn, ");
    if (leftSignal())
        text += QLatin1String("Left Turn, ");
    if (brakes())
        text += QLatin1String("Brakes, ");
    if (highBeam())
        text += QLatin1String("High Beams, ");
    if (lowBeam())
        text += QLatin1String("Low Beams, ");
    if (wipers())
        text += QLatin1String("Wipers, ");
    return finish(text, QStringLiteral("None"));
}

QString MetadataAdapter::ldwStatus() const
{
    QString text;
    // The side flags count only while ldw is set; a left flag alone reads "Inactive".
    if (ldw()) {
        if (ldwLeft())
            text += QLatin1String("Left, ");
        if (ldwRight())
            text += QLatin1String("Right, ");
        // A warning without a side. The ", " is needed here too, or finish() would cut the word
        // itself to "Acti".
        if (text.isEmpty())
            text += QLatin1String("Active, ");
    }
    return finish(text, QStringLiteral("Inactive"));
}

QString MetadataAdapter::pedStatus() const
{
    QString text;
    if (pedDz())
        text += QLatin1String("Danger Zone, ");
    if (pedForward())
        text += QLatin1String("Forward, ");
    return finish(text, QStringLiteral("None"));
}

QString MetadataAdapter::mobileEyeStatus() const
{
    QString text;
    // Code 3 with tamper set gives "Error Code #3, Tamper". Values not received yet count as no
    // fault.
    if (errorValid() && error() != 0)
        text += QLatin1String("Error Code #") + QString::number(error()) + QLatin1String(", ");
    if (tamper())
        text += QLatin1String("Tamper, ");
    if (failsafe())
        text += QLatin1String("Failsafe, ");
    return finish(text, QStringLiteral("Good"));
}
