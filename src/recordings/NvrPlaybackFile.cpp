/*
 * Describes one recording by combining what its file name encodes, what its header holds and, for
 * server recordings, what a database record says. The constructor decodes the name and opens the
 * file only when that fails; loadTevBson() fills the object from a record instead. Start and end
 * times are kept as day and clock parts until a getter asks for them. GPS points are gathered
 * through m_gpsIndex, published under m_gpsLock and announced by gpsListDone, while frame rates
 * are measured on first request and cached.
 */
#include "NvrPlaybackFile.h"

#include "GpsLocation.h"
#include "NvrDiagnosticInfo.h"
#include "NvrFileHeader.h"
#include "Qarn4FileParser.h"
#include "QBson.h"
#include "RecordingDeviceFactory.h"
#include "RecordingTexts.h"

#include <QFileInfo>
#include <QIODevice>
#include <QMutexLocker>

#include <algorithm>
#include <memory>

namespace {
// A server recording whose code and header name carry no sensor input; it is known
// to be a sensor-triggered critical recording.
const QString CriticalSensorSample =
    QStringLiteral("0000000000002081-181107-224103-224200-10P200200402.nvr");

// A file name must stay a plain name when it is later used beside a local folder.
bool isPlainFileName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QChar(0));
}

// gpsListDone crosses threads.
void registerTypes()
{
    // A function-local static is initialised once even when several threads construct recordings
    // at the same time.
    static const int once = qRegisterMetaType<QList<GpsLocation*>>("QList<GpsLocation*>");
    Q_UNUSED(once)
}
}

NvrPlaybackFile::NvrPlaybackFile()
    : QObject(nullptr)
    , m_fileHeader(new NvrFileHeader())
{
    registerTypes();
}

NvrPlaybackFile::NvrPlaybackFile(const QString& path, FileSource source)
    : QObject(nullptr)
    , m_fileSource(source)
    , m_fileHeader(new NvrFileHeader())
{
    registerTypes();
    if (source == Local) {
        const QFileInfo info(path);
        m_fileSize = info.size();
        m_path = info.absolutePath();
        m_fileName = info.fileName();
    } else {
        const int slash = path.lastIndexOf(QLatin1Char('\\'));
        if (slash >= 0) {
            m_path = path.left(slash + 1);
            m_fileName = path.mid(slash + 1);
        }
    }
    // A name that decodes saves opening the file. Otherwise the quick header read fetches the
    // original name, and ParseFileHeader() decodes again with that.
    if (!DecodeFilename())
        ParseFileHeader(true);
}

// The times are taken through the getters, which turn pending day and clock parts of the source
// into finished times under its lock, so the copy needs none of those parts. Measured frame rates
// are not copied; the copy measures its own on request.
NvrPlaybackFile::NvrPlaybackFile(NvrPlaybackFile& other)
    : QObject(nullptr)
    , m_hasDriverEvent(other.m_hasDriverEvent)
    , m_hasSensorEvent(other.m_hasSensorEvent)
    , m_hasSpeedEvent(other.m_hasSpeedEvent)
    , m_hasAccelEvent(other.m_hasAccelEvent)
    , m_hasVideoLossEvent(other.m_hasVideoLossEvent)
    , m_hasMotionEvent(other.m_hasMotionEvent)
    , m_hasTempVoltEvent(other.m_hasTempVoltEvent)
    , m_hasMobileyeEvent(other.m_hasMobileyeEvent)
    , m_ignitionOn(other.m_ignitionOn)
    , m_selected(other.m_selected)
    , m_videoSource(other.m_videoSource)
    , m_recordType(other.m_recordType)
    , m_fileSource(other.m_fileSource)
    , m_fileName(other.m_fileName)
    , m_path(other.m_path)
    , m_fileHeader(new NvrFileHeader(*other.m_fileHeader))
    , m_channel(other.m_channel)
    , m_actualStartTime(other.getStartTime())
    , m_actualEndTime(other.getEndTime())
    , m_resolutionCode(other.m_resolutionCode)
    , m_fps(other.m_fps)
    , m_fileSize(other.m_fileSize)
    , m_gpsIndex(other.m_gpsIndex)
    , m_driverEvents(other.m_driverEvents)
    , m_sensorInputs(other.m_sensorInputs)
{
    {
        // Another thread may be exchanging the source's list. Each point is copied because both
        // objects delete their own.
        QMutexLocker locker(&other.m_gpsLock);
        for (GpsLocation* point : qAsConst(other.m_gpsList))
            m_gpsList.append(new GpsLocation(*point));
    }
    for (auto it = other.m_diagnostics.cbegin(); it != other.m_diagnostics.cend(); ++it) {
        // The record's copy constructor takes over the source record's parent, which is why the
        // parent is checked next.
        auto* copy = new NvrDiagnosticInfo(*it.value());
        // The copy owns its records; one parented to the source would die with it.
        if (copy->parent() == &other)
            copy->setParent(nullptr);
        m_diagnostics.insert(it.key(), copy);
    }
}

NvrPlaybackFile::~NvrPlaybackFile()
{
    // Must come first: the walk runs code on this object and writes m_gpsList, so nothing may be
    // torn down until it has ended.
    m_gpsIndex.cancelAndWait();

    delete m_fileHeader;
    m_fileHeader = nullptr;
    QList<GpsLocation*> points;
    {
        QMutexLocker locker(&m_gpsLock);
        // The list is emptied under the lock and the points are deleted after it is released.
        points.swap(m_gpsList);
    }
    qDeleteAll(points);
    const QList<NvrDiagnosticInfo*> records = m_diagnostics.values();
    m_diagnostics.clear();
    for (NvrDiagnosticInfo* record : records) {
        // Records that are children of this object are left to the QObject destructor, which
        // deletes them.
        if (record->parent() != this)
            delete record;
    }
}

QString NvrPlaybackFile::nameToDecode() const
{
    // The name stored by the recorder wins over the name on disk, so a renamed file still decodes
    // once its header has been read.
    const QString original = m_fileHeader->getOriginalFilename();
    return original.isEmpty() ? m_fileName : original;
}

bool NvrPlaybackFile::DecodeFilename()
{
    const RecordingFileName name = RecordingFileName::fromParts(nameToDecode());
    // A name without a channel field changes nothing. One with a channel field that is otherwise
    // invalid sets m_channel alone, and both cases return false.
    if (!name.hasChannelField())
        return false;
    m_channel = name.channelText();
    if (!name.isValid())
        return false;

    {
        QMutexLocker locker(&m_timesLock);
        const bool start = name.startParts(&m_startDay, &m_startClock);
        const bool end = name.endParts(&m_endDay, &m_endClock);
        // The day is reset explicitly, because makeTimes() takes an invalid day as the sign that
        // the name gave no such time, and a day from an earlier decode must not pass for this one.
        if (!start)
            m_startDay = QDate();
        if (!end)
            m_endDay = QDate();
        m_actualStartTime = QDateTime();
        m_actualEndTime = QDateTime();
        m_timesPending = true;
    }
    m_resolutionCode = name.resolutionCode();
    m_fps = name.fps();
    m_recordType = name.recordType();

    m_hasSpeedEvent = name.hasEvent(RecordingFileName::SpeedEvent);
    m_hasAccelEvent = name.hasEvent(RecordingFileName::AccelEvent);
    m_hasVideoLossEvent = name.hasEvent(RecordingFileName::VideoLossEvent);
    m_hasMotionEvent = name.hasEvent(RecordingFileName::MotionEvent);
    m_hasTempVoltEvent = name.hasEvent(RecordingFileName::TempVoltEvent);

    const int inputs = name.inputs();
    m_driverEvents.clear();
    m_sensorInputs.clear();
    // Each set bit becomes its own number in one of two lists. With inputs of 5, bits 0 and 2 are
    // set, so 0 and 2 are appended, to m_sensorInputs as far as they do not exceed LastSensorInput
    // and to m_driverEvents beyond it.
    for (int bit = 0; bit <= RecordingFileName::InternalDriverEvent; ++bit) {
        if (!(inputs & (1 << bit)))
            continue;
        if (bit <= RecordingFileName::LastSensorInput)
            m_sensorInputs.append(bit);
        else
            m_driverEvents.append(bit);
    }
    m_hasDriverEvent = !m_driverEvents.isEmpty();
    m_hasSensorEvent = !m_sensorInputs.isEmpty();
    m_hasMobileyeEvent = name.mobileyeFlags() != 0;

    // Placed after the general assignments because it overrides two of them. It compares the name
    // on disk, not the header's original name.
    if (m_fileName == CriticalSensorSample) {
        m_recordType = RecordingFileName::CriticalRecord;
        m_hasSensorEvent = true;
    }

    m_ignitionOn = name.ignitionOn();
    m_videoSource = name.videoSource();
    return true;
}

void NvrPlaybackFile::ParseFileHeader(bool quick)
{
    const QByteArray bytes = ReadHeader();
    // An unreadable file leaves the header and the values decoded so far as they were.
    if (bytes.isEmpty())
        return;
    m_fileHeader->ReadFileHeader(bytes, quick);
    // Decoded again because the header may just have supplied an original name, which takes
    // precedence.
    DecodeFilename();
}

QByteArray NvrPlaybackFile::ReadHeader()
{
    // The buffer starts with undefined content, so it must be cut to the bytes actually read
    // before it is returned.
    QByteArray bytes(int(HeaderAreaSize), Qt::Uninitialized);
    const qint64 got = readHeaderInto(bytes.data());
    if (got <= 0)
        return QByteArray();
    bytes.truncate(int(got));
    return bytes;
}

// The buffer at data must have room for HeaderAreaSize bytes. With lookedAt set, only the part
// that ReadFileHeader() will use is fetched.
qint64 NvrPlaybackFile::readHeaderInto(char* data, bool lookedAt)
{
    std::unique_ptr<QIODevice> device(RecordingDeviceFactory::open(m_fileSource, FilePath()));
    if (!device)
        return 0;
    // A header document is mostly a few hundred bytes: the rest of the area is read
    // only when it reaches further.
    constexpr qint64 FirstRead = 4096;
    qint64 got = device->read(data, lookedAt ? FirstRead : HeaderAreaSize);
    // Fewer bytes than asked for means there is no more to fetch. After a full first read, a
    // document of 10,000 bytes needs 10,164 in all, so 6,068 more are read; one of 500 bytes needs
    // 664 and is already complete.
    if (lookedAt && got == FirstRead) {
        const qint64 needed = NvrFileHeader::bytesLookedAt(data, got);
        if (needed > got) {
            const qint64 more = device->read(data + got, needed - got);
            // A failed second read makes the whole result negative, so a half-read header is
            // reported as a failure and not handed on.
            got = more < 0 ? more : got + more;
        }
    }
    if (got < 0) {
        // A remote recording whose server stopped answering: not an empty file.
        qWarning("NvrPlaybackFile: cannot read the header of %s: %s", qPrintable(m_fileName),
                 qPrintable(device->errorString()));
    }
    device->close();
    // Callers see 0 for a failed read and for an empty file alike; only the warning above tells
    // them apart.
    return qMax<qint64>(0, got);
}

bool NvrPlaybackFile::loadTevBson(QBson& record)
{
    // The contains() test comes first because QBson's operator[] adds a member that is missing.
    const QString name = record.contains(QStringLiteral("filename"))
        ? record[QStringLiteral("filename")].value.toString()
        : QString();
    // Checked before any member is assigned, so a refused record leaves this object unchanged.
    if (!isPlainFileName(name))
        return false;

    m_fileHeader->headerValid = true;
    m_fileName = name;
    QString location = record.contains(QStringLiteral("location"))
        ? record[QStringLiteral("location")].value.toString()
        : QString();
    // A location such as \\server\share keeps its backslashes, while a relative one such as a\b
    // becomes a/b.
    if (!location.startsWith(QLatin1Char('\\')))
        location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_path = location;
    {
        QMutexLocker locker(&m_timesLock);
        // Without this, parts left pending by an earlier decode would overwrite the record's times
        // in the next getter call.
        m_timesPending = false;
        m_actualStartTime = record.contains(QStringLiteral("startTime"))
            ? record[QStringLiteral("startTime")].value.toDateTime()
            : QDateTime();
        m_actualEndTime = record.contains(QStringLiteral("endTime"))
            ? record[QStringLiteral("endTime")].value.toDateTime()
            : QDateTime();
    }

    auto truthy = [&record](const char* key, QVariant* value) {
        if (!record.contains(QString::fromLatin1(key)))
            return false;
        *value = record[key].value;
        // QVariant's conversion to bool makes zero, empty text and the texts "0" and "false" count
        // as absent, so such members leave the earlier value in place.
        return value->toBool();
    };
    QVariant value;
    if (truthy("dvrName", &value))
        m_fileHeader->setVehicleNumber(value.toString());
    if (truthy("driverName", &value))
        m_fileHeader->setDriverName(value.toString());
    if (truthy("description", &value))
        m_fileHeader->setClassificationDescription(value.toString());
    if (truthy("fileSize", &value))
        m_fileSize = value.toLongLong();

    if (record.contains(QStringLiteral("classificationIds"))) {
        QBson& ids = record[QStringLiteral("classificationIds")];
        // An empty id list keeps the existing entries; a filled one replaces them all.
        if (ids.length() > 0) {
            QBson* names = record.contains(QStringLiteral("classificationNames"))
                ? &record[QStringLiteral("classificationNames")]
                : nullptr;
            QList<int> indexes = ids.indexedChildren.keys();
            // Sorting makes the entries follow the record's array order, whatever order keys()
            // returns.
            std::sort(indexes.begin(), indexes.end());
            m_fileHeader->classificationEntries.clear();
            for (int index : qAsConst(indexes)) {
                ClassificationEntry entry;
                entry.id = ids.indexedChildren.value(index)->value.toInt();
                // Ids and names are paired by index. With ids at 0 and 1 but a name only at 1, the
                // first entry stays unnamed and the second gets its own name.
                if (names && names->contains(index))
                    entry.name = names->indexedChildren.value(index)->value.toString();
                entry.selected = true;
                m_fileHeader->classificationEntries.append(entry);
            }
        }
    }
    // Runs last, with effect on the times: a name that decodes replaces the record's start and end
    // with its own, and the record's times stand only when it does not. A false result therefore
    // does not mean the record was ignored.
    return DecodeFilename();
}

QDateTime NvrPlaybackFile::FilenameToStartTime(const QString& name)
{
    return RecordingFileName::fromFixedPositions(name).startTime();
}

QDateTime NvrPlaybackFile::FilenameToEndTime(const QString& name)
{
    return RecordingFileName::fromFixedPositions(name).endTime();
}

int NvrPlaybackFile::fileCharToInt(char c)
{
    return RecordingFileName::fileCharToInt(c);
}

int NvrPlaybackFile::CharToChannel(char c)
{
    return RecordingFileName::charToChannel(c);
}

char NvrPlaybackFile::ChannelToChar(int channel)
{
    return RecordingFileName::channelToChar(channel);
}

QString NvrPlaybackFile::FilePath() const
{
    return m_path + QLatin1Char('/') + m_fileName;
}

void NvrPlaybackFile::setSelected(bool selected)
{
    m_selected = selected;
    // Emitted on every call, even when the value is the same as before.
    emit selectedChanged();
}

void NvrPlaybackFile::makeTimes() const
{
    // Under m_timesLock. An invalid day marks a part the name did not give.
    if (!m_timesPending)
        return;
    // Runs from const getters on members set aside by DecodeFilename(). Each end is handled
    // separately, so a name that gives only a start still yields a valid start time.
    m_actualStartTime = m_startDay.isValid() ? RecordingFileName::localTime(m_startDay, m_startClock) : QDateTime();
    m_actualEndTime = m_endDay.isValid() ? RecordingFileName::localTime(m_endDay, m_endClock) : QDateTime();
    m_timesPending = false;
}

QDateTime NvrPlaybackFile::getStartTime() const
{
    QMutexLocker locker(&m_timesLock);
    makeTimes();
    // The returned copy is made before the locker releases the mutex, so another thread cannot
    // change it midway.
    return m_actualStartTime;
}

QDateTime NvrPlaybackFile::getEndTime() const
{
    QMutexLocker locker(&m_timesLock);
    makeTimes();
    return m_actualEndTime;
}

qint64 NvrPlaybackFile::getDuration() const
{
    const QDateTime start = getStartTime();
    const QDateTime end = getEndTime();
    if (!start.isValid() || !end.isValid())
        return 0;
    // In whole seconds, and negative when the end lies before the start. From 22:41:07 to 22:42:03
    // it is 56.
    return start.secsTo(end);
}

QString NvrPlaybackFile::getDateString() const
{
    return RecordingTexts::dateText(getStartTime());
}

QString NvrPlaybackFile::getStartTimeString() const
{
    return RecordingTexts::clockText(getStartTime());
}

QString NvrPlaybackFile::getEndTimeString() const
{
    return RecordingTexts::clockText(getEndTime());
}

QString NvrPlaybackFile::getFPSString() const
{
    return QString::number(m_fps);
}

QString NvrPlaybackFile::getResolutionString() const
{
    return RecordingTexts::resolutionText(m_resolutionCode);
}

QString NvrPlaybackFile::getVehicleNumberString() const
{
    return m_fileHeader->getVehicleNumber();
}

QString NvrPlaybackFile::getDriverString() const
{
    return m_fileHeader->getDriverName();
}

QString NvrPlaybackFile::getDriverIdString() const
{
    return m_fileHeader->getDriverIDNumber();
}

QString NvrPlaybackFile::getClassificationString() const
{
    return m_fileHeader->getClassificationString();
}

QString NvrPlaybackFile::getClassificationDescription() const
{
    return m_fileHeader->getClassificationDescription();
}

QString NvrPlaybackFile::getDriverEventsString() const
{
    return RecordingTexts::driverEventsText(m_driverEvents);
}

QString NvrPlaybackFile::getSensorString(bool rich) const
{
    return RecordingTexts::sensorText(m_sensorInputs, m_fileHeader->sensorList(), rich);
}

QString NvrPlaybackFile::getSensorColor(int input)
{
    return RecordingTexts::sensorColor(input);
}

NvrDiagnosticInfo* NvrPlaybackFile::getDiagnosticsInfo(int channel) const
{
    // Gives null for a channel without a record. The record stays owned by this object.
    return m_diagnostics.value(channel, nullptr);
}

QList<GpsLocation*> NvrPlaybackFile::getGpsList() const
{
    QMutexLocker locker(&m_gpsLock);
    // Copies the list but not the points, which still belong to this object and go away after a
    // later walk replaces them or when it is destroyed.
    return m_gpsList;
}

void NvrPlaybackFile::populateFileIndexAsync()
{
    // The task captures this, which stays valid because the destructor waits for it.
    m_gpsIndex.start([this]() { populateFileIndex(); });
}

void NvrPlaybackFile::populateFileIndex()
{
    QList<GpsLocation*> points = m_gpsIndex.collect(this, thread());

    QList<GpsLocation*> published;
    QList<GpsLocation*> replaced;
    {
        QMutexLocker locker(&m_gpsLock);
        // Tested under the lock that guards publishing. Points of a cancelled walk have no other
        // owner yet, so they are deleted here and no signal is sent.
        if (m_gpsIndex.isCancelled()) {
            locker.unlock();
            qDeleteAll(points);
            return;
        }
        replaced.swap(m_gpsList);
        m_gpsList = points;
        published = m_gpsList;
    }
    // Points of an earlier walk may still be in a reader's hands on the owner's thread.
    for (GpsLocation* old : qAsConst(replaced))
        old->deleteLater();
    // Sent after the lock is released, so a directly connected slot can call getGpsList() without
    // blocking on it.
    emit gpsListDone(published);
}

void NvrPlaybackFile::calculateFps()
{
    // A filled hash marks the work as done. When the parser finds no rates the hash stays empty,
    // and the next request parses the file again.
    if (!m_channelFps.isEmpty())
        return;
    Qarn4FileParser parser(this);
    parser.calculateFps();
    m_channelFps = parser.getChannelFpsHash();
}

QHash<int, int> NvrPlaybackFile::getChannelFpsHash()
{
    if (m_channelFps.isEmpty())
        calculateFps();
    return m_channelFps;
}

bool NvrPlaybackFile::compareByNameAsc(QObject* a, QObject* b)
{
    auto* first = qobject_cast<NvrPlaybackFile*>(a);
    auto* second = qobject_cast<NvrPlaybackFile*>(b);
    // A missing object sorts like an empty name, keeping the order strict and weak.
    const QString left = first ? first->m_fileName : QString();
    const QString right = second ? second->m_fileName : QString();
    // Compares by character code, so case matters and digits are not read as numbers: "10.nvr"
    // sorts before "9.nvr".
    return left < right;
}

bool NvrPlaybackFile::compareByNameDesc(QObject* a, QObject* b)
{
    // The arguments are swapped instead of the result negated, because equal names must compare
    // false in both directions for sorting to work.
    return compareByNameAsc(b, a);
}
