/*
 * Reads the fixed fields and the BSON document at the start of a recording into plain values,
 * sensor objects and alarm objects. ReadFileHeader() checks the signature, takes the original name
 * and, on a full read of a new enough version, hands the document to ParseBsonHeader(). The
 * helpers at the top look members up by path and give a default for what is missing, so an
 * incomplete document still fills every field. The header owns its sensors and alarms, and a later
 * full read replaces them.
 */
#include "NvrFileHeader.h"

#include "QBson.h"

#include <QQmlEngine>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace {

// The node at a dot-separated path of named members, or null. Unlike QBson's
// operator[], looking up never adds members to the document.
const QBson* find(const QBson& root, const char* path)
{
    const QBson* node = &root;
    // For "idInfo.companyName" the first round looks up the 6 characters before the dot; part then
    // moves to the dot and the loop's increment steps past it. The second round finds no dot,
    // takes the rest and returns that node.
    for (const char* part = path;; ++part) {
        const char* end = std::strchr(part, '.');
        const int length = end ? int(end - part) : int(std::strlen(part));
        const auto child = node->namedChildren.constFind(QString::fromLatin1(part, length));
        if (child == node->namedChildren.constEnd() || !child.value())
            return nullptr;
        node = child.value();
        if (!end)
            return node;
        part = end;
    }
}

QString text(const QBson& root, const char* path)
{
    const QBson* node = find(root, path);
    return node ? node->value.toString() : QString();
}

int integer(const QBson& root, const char* path)
{
    const QBson* node = find(root, path);
    return node ? node->value.toInt() : 0;
}

bool flag(const QBson& root, const char* path)
{
    const QBson* node = find(root, path);
    return node ? node->value.toBool() : false;
}

QDateTime dateTime(const QBson& element, const char* key)
{
    const QBson* node = find(element, key);
    // The type is checked because a QVariant would also convert other values, such as text, to a
    // date. Anything but a DateTime element gives an invalid time.
    return node && node->type == QBson::DateTime ? node->value.toDateTime() : QDateTime();
}

// The elements of an array member in index order 0 to length - 1; any other type
// gives none. A hole in the indexes gives an empty element, as a lookup by index would.
QList<const QBson*> arrayElements(const QBson& root, const char* path)
{
    QList<const QBson*> elements;
    const QBson* array = find(root, path);
    if (!array || array->type != QBson::Array)
        return elements;
    // Shared by all holes and never changed. The other pointers in the result belong to the
    // document, which must outlive the list.
    static const QBson empty;
    const int length = array->length();
    for (int i = 0; i < length; ++i) {
        const QBson* element = array->indexedChildren.value(i, nullptr);
        elements.append(element ? element : &empty);
    }
    return elements;
}

template <typename T>
int listCount(QQmlListProperty<T>* property)
{
    return static_cast<QList<T*>*>(property->data)->size();
}

template <typename T>
T* listAt(QQmlListProperty<T>* property, int index)
{
    const QList<T*>* list = static_cast<QList<T*>*>(property->data);
    return index >= 0 && index < list->size() ? list->at(index) : nullptr;
}

qint32 int32At(const QByteArray& bytes, int offset)
{
    // Bytes that end too early read as 0, so a file too short to hold a version counts as older
    // than DocumentVersion.
    return bytes.size() >= offset + 4 ? qFromLittleEndian<qint32>(bytes.constData() + offset) : 0;
}

// The document at data, read in place by the rules of a stream read: a length of 0 is
// an empty document, and the length must lie within the bytes at hand.
bool readDocument(const char* data, qint64 available, QBson& document)
{
    if (available < 4)
        return false;
    // Read as unsigned, so a length with the top bit set becomes a huge number that fails the
    // range check instead of a negative one that might pass it.
    const quint32 length = qFromLittleEndian<quint32>(data);
    if (length == 0)
        return true;
    if (length < 5 || length > QBson::MaxStreamLength || qint64(length) > available)
        return false;
    return document.readFrom(data);
}

} // namespace

NvrFileHeader::NvrFileHeader(QObject* parent)
    : QObject(parent)
{
}

NvrFileHeader::NvrFileHeader(NvrFileHeader& other)
    : QObject(nullptr)
    , headerValid(other.headerValid)
    , classificationEntries(other.classificationEntries)
    , m_serialNumber(other.m_serialNumber)
    , m_companyName(other.m_companyName)
    , m_vehicleNumber(other.m_vehicleNumber)
    , m_driverName(other.m_driverName)
    , m_longDriverName(other.m_longDriverName)
    , m_vehicleSerialNumber(other.m_vehicleSerialNumber)
    , m_driverIDNumber(other.m_driverIDNumber)
    , m_unitID(other.m_unitID)
    , m_videoWidth(other.m_videoWidth)
    , m_videoHeight(other.m_videoHeight)
    , m_isMobileEyeValid(other.m_isMobileEyeValid)
    , m_originalFilename(other.m_originalFilename)
    , m_appVersion(other.m_appVersion)
    , m_classificationDescription(other.m_classificationDescription)
{
    // Sensors and alarms are copied one by one because each header deletes its own objects;
    // sharing the pointers would delete them twice.
    for (SensorInfo* sensor : qAsConst(other.m_sensors)) {
        auto* copy = new SensorInfo;
        copy->setName(sensor->getName());
        copy->setShortName(sensor->getShortName());
        copy->setAlarm(sensor->getAlarm());
        // Keeps the QML engine from garbage collecting an object that this header deletes itself.
        QQmlEngine::setObjectOwnership(copy, QQmlEngine::CppOwnership);
        m_sensors.append(copy);
    }
    for (AlarmEvent* alarm : qAsConst(other.m_alarmEvents)) {
        auto* copy = new AlarmEvent;
        copy->setType(alarm->getType());
        copy->setStartTime(alarm->getStartTime());
        copy->setEndTime(alarm->getEndTime());
        copy->setValue(alarm->getValue());
        QQmlEngine::setObjectOwnership(copy, QQmlEngine::CppOwnership);
        m_alarmEvents.append(copy);
    }
}

NvrFileHeader::~NvrFileHeader()
{
    clearSensors();
    clearAlarmEvents();
}

void NvrFileHeader::ReadFileHeader(QByteArray headerBytes, bool quick)
{
    // Cleared first, so a refused or quick read does not leave the result of an earlier full read
    // standing.
    headerValid = false;
    if (headerBytes.size() < 4 || !headerBytes.startsWith("OLMS"))
        return;
    // Bytes past the header area belong to the record stream: a document that claims
    // more than the area holds is cut short there and refused.
    headerBytes.truncate(HeaderAreaSize);

    const quint32 version = quint32(int32At(headerBytes, 8));
    QByteArray name = headerBytes.mid(NameOffset, NameSize);
    // The name field covers bytes 36 to 163. A shorter name ends at its first NUL; a name that
    // fills all 128 bytes has none and is taken whole.
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    m_originalFilename = QString::fromUtf8(name);

    if (quick || version < DocumentVersion)
        return;
    QBson document;
    if (headerBytes.size() > DocumentOffset) {
        // A document that cannot be read gives the values of an empty one.
        if (!readDocument(headerBytes.constData() + DocumentOffset, headerBytes.size() - DocumentOffset, document))
            document.clear();
    }
    // Also reached with an empty document, so after a full read headerValid says that the
    // signature and version were accepted, not that the document held anything.
    ParseBsonHeader(document);
}

qint64 NvrFileHeader::bytesLookedAt(const char* data, qint64 size)
{
    // The length field covers bytes 164 to 167, so 168 bytes are needed to see it.
    if (size < DocumentOffset + 4)
        return HeaderAreaSize;
    const quint32 length = qFromLittleEndian<quint32>(data + DocumentOffset);
    // A length that is refused whatever follows needs nothing past itself.
    if (length < 5 || length > QBson::MaxStreamLength)
        return DocumentOffset + 4;
    // A length of 500 gives 664 bytes. A length of 70,000 would pass the end of the area and is
    // capped at 65,536.
    return qMin<qint64>(HeaderAreaSize, DocumentOffset + qint64(length));
}

void NvrFileHeader::ParseBsonHeader(QBson& document)
{
    // Every field is assigned, so members missing from this document reset values left by an
    // earlier read to 0, false or an empty string.
    m_unitID = integer(document, "idInfo.dvrIdNumber");
    m_serialNumber = text(document, "idInfo.dvrSerialNumber");
    m_companyName = text(document, "idInfo.companyName");
    m_vehicleNumber = text(document, "idInfo.vehicleNumber");
    m_driverName = text(document, "idInfo.driverName");
    m_longDriverName = text(document, "idInfo.longDriverName");
    m_vehicleSerialNumber = text(document, "idInfo.vehicleSerialNumber");
    m_driverIDNumber = text(document, "idInfo.driverIdNumber");
    m_appVersion = text(document, "deviceVersionInfo.appVersion");
    m_isMobileEyeValid = flag(document, "meye.enabled");
    m_videoWidth = integer(document, "resolution.width");
    m_videoHeight = integer(document, "resolution.height");

    // The old objects go before new ones are added; otherwise a second read would append to the
    // first one's sensors.
    clearSensors();
    for (const QBson* element : arrayElements(document, "sensorInfo")) {
        auto* sensor = new SensorInfo;
        sensor->setName(text(*element, "name"));
        sensor->setShortName(text(*element, "shortName"));
        sensor->setAlarm(flag(*element, "alarm"));
        QQmlEngine::setObjectOwnership(sensor, QQmlEngine::CppOwnership);
        m_sensors.append(sensor);
    }
    clearAlarmEvents();
    for (const QBson* element : arrayElements(document, "alarms")) {
        auto* alarm = new AlarmEvent;
        alarm->setType(integer(*element, "type"));
        alarm->setStartTime(dateTime(*element, "startTime"));
        alarm->setEndTime(dateTime(*element, "endTime"));
        const QBson* value = find(*element, "value");
        // The value keeps whatever type the document gave it; a missing member gives an invalid
        // QVariant.
        alarm->setValue(value ? value->value : QVariant());
        QQmlEngine::setObjectOwnership(alarm, QQmlEngine::CppOwnership);
        m_alarmEvents.append(alarm);
    }
    headerValid = true;
}

QQmlListProperty<SensorInfo> NvrFileHeader::getSensors()
{
    // With only count and at functions the list is read-only for QML. It refers to m_sensors
    // directly, so it shows later changes and must not outlive the header.
    return QQmlListProperty<SensorInfo>(this, &m_sensors, &listCount<SensorInfo>, &listAt<SensorInfo>);
}

QQmlListProperty<AlarmEvent> NvrFileHeader::getAlarmEvents()
{
    return QQmlListProperty<AlarmEvent>(this, &m_alarmEvents, &listCount<AlarmEvent>, &listAt<AlarmEvent>);
}

void NvrFileHeader::clearSensors()
{
    // qDeleteAll() leaves the pointers in the list, so the list must be cleared right after.
    qDeleteAll(m_sensors);
    m_sensors.clear();
}

void NvrFileHeader::clearAlarmEvents()
{
    qDeleteAll(m_alarmEvents);
    m_alarmEvents.clear();
}

QString NvrFileHeader::getClassificationString() const
{
    QStringList names;
    for (const ClassificationEntry& entry : classificationEntries) {
        if (entry.selected)
            names.append(entry.name);
    }
    // A selected entry without a name still takes its place, so "A", an unnamed entry and "B" join
    // with two spaces between them.
    return names.join(QLatin1Char(' '));
}

QList<int> NvrFileHeader::getClassificationIdList() const
{
    QList<int> ids;
    for (const ClassificationEntry& entry : classificationEntries) {
        if (entry.selected)
            ids.append(entry.id);
    }
    return ids;
}
