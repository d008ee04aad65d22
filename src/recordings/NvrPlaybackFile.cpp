#include "NvrPlaybackFile.h"

#include "GpsLocation.h"
#include "NvrDiagnosticInfo.h"
#include "NvrFileHeader.h"
#include "NvrFrames.h"
#include "Qarn4FileParser.h"
#include "QBson.h"
#include "RecordingDeviceFactory.h"

#include <QFileInfo>
#include <QIODevice>
#include <QMutexLocker>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {
// A server recording whose code and header name carry no sensor input; it is known
// to be a sensor-triggered critical recording.
const QString CriticalSensorSample =
    QStringLiteral("0000000000002081-181107-224103-224200-10P200200402.nvr");

// Two decimal digits, or -1: a group that is not a number must not pass for 00.
int twoDigits(const QString& text, int at)
{
    if (text.size() < at + 2)
        return -1;
    const QChar high = text.at(at);
    const QChar low = text.at(at + 1);
    if (high < QLatin1Char('0') || high > QLatin1Char('9') || low < QLatin1Char('0') || low > QLatin1Char('9'))
        return -1;
    return (high.unicode() - '0') * 10 + (low.unicode() - '0');
}

char latin1At(const QString& text, int index)
{
    return text.at(index).toLatin1();
}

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
    if (!DecodeFilename())
        ParseFileHeader(true);
}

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
    , m_actualStartTime(other.m_actualStartTime)
    , m_actualEndTime(other.m_actualEndTime)
    , m_resolutionCode(other.m_resolutionCode)
    , m_fps(other.m_fps)
    , m_fileSize(other.m_fileSize)
    , m_cancelIndexing(other.m_cancelIndexing.load())
    , m_indexFuture(other.m_indexFuture)
    , m_driverEvents(other.m_driverEvents)
    , m_sensorInputs(other.m_sensorInputs)
{
    {
        QMutexLocker locker(&other.m_gpsLock);
        for (GpsLocation* point : qAsConst(other.m_gpsList))
            m_gpsList.append(new GpsLocation(*point));
    }
    for (auto it = other.m_diagnostics.cbegin(); it != other.m_diagnostics.cend(); ++it) {
        auto* copy = new NvrDiagnosticInfo(*it.value());
        // The copy owns its records; one parented to the source would die with it.
        if (copy->parent() == &other)
            copy->setParent(nullptr);
        m_diagnostics.insert(it.key(), copy);
    }
}

NvrPlaybackFile::~NvrPlaybackFile()
{
    m_cancelIndexing.store(true);
    m_indexFuture.waitForFinished();

    delete m_fileHeader;
    m_fileHeader = nullptr;
    QList<GpsLocation*> points;
    {
        QMutexLocker locker(&m_gpsLock);
        points.swap(m_gpsList);
    }
    qDeleteAll(points);
    const QList<NvrDiagnosticInfo*> records = m_diagnostics.values();
    m_diagnostics.clear();
    for (NvrDiagnosticInfo* record : records) {
        if (record->parent() != this)
            delete record;
    }
}

QDateTime NvrPlaybackFile::decodeDateTime(const QString& date, const QString& time)
{
    const int year = twoDigits(date, 0);
    const int month = twoDigits(date, 2);
    const int dayOfMonth = twoDigits(date, 4);
    const int hour = twoDigits(time, 0);
    const int minute = twoDigits(time, 2);
    const int second = twoDigits(time, 4);
    if (year < 0 || month < 0 || dayOfMonth < 0 || hour < 0 || minute < 0 || second < 0)
        return QDateTime();
    const QDate day(2000 + year, month, dayOfMonth);
    const QTime clock(hour, minute, second);
    // QDateTime would turn an invalid time on a valid day into midnight of that day.
    if (!day.isValid() || !clock.isValid())
        return QDateTime();
    return QDateTime(day, clock, Qt::LocalTime);
}

bool NvrPlaybackFile::DecodeFilename()
{
    const QString original = m_fileHeader->getOriginalFilename();
    const QString source = original.isEmpty() ? m_fileName : original;
    const QStringList parts = source.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() < 5)
        return false;

    m_channel = QString(parts.at(0)).remove(QLatin1Char('0'));

    if (parts.at(1).size() != 6 || parts.at(2).size() != 6 || parts.at(3).size() != 6
        || parts.at(4).size() != 16)
        return false;

    m_actualStartTime = decodeDateTime(parts.at(1), parts.at(2));
    m_actualEndTime = decodeDateTime(parts.at(1), parts.at(3));

    const QString& code = parts.at(4);
    m_resolutionCode = latin1At(code, 1);
    m_fps = fileCharToInt(latin1At(code, 2));
    m_recordType = code.at(3).unicode() - '0';

    const int events = fileCharToInt(latin1At(code, 6));
    m_hasSpeedEvent = events & (1 << 1);
    m_hasAccelEvent = events & (1 << 2);
    m_hasVideoLossEvent = events & (1 << 3);
    m_hasMotionEvent = events & (1 << 4);
    m_hasTempVoltEvent = events & (1 << 5);

    const int inputs = fileCharToInt(latin1At(code, 8));
    m_driverEvents.clear();
    m_sensorInputs.clear();
    for (int bit = 0; bit <= 5; ++bit) {
        if (!(inputs & (1 << bit)))
            continue;
        if (bit <= 3)
            m_sensorInputs.append(bit);
        else
            m_driverEvents.append(bit);
    }
    m_hasDriverEvent = !m_driverEvents.isEmpty();
    m_hasSensorEvent = !m_sensorInputs.isEmpty();
    m_hasMobileyeEvent = (fileCharToInt(latin1At(code, 9)) & 0x0F) != 0;

    if (m_fileName == CriticalSensorSample) {
        m_recordType = 6;
        m_hasSensorEvent = true;
    }

    m_ignitionOn = code.at(7) == QLatin1Char('0');
    m_videoSource = code.at(11).unicode() - '0';
    return true;
}

void NvrPlaybackFile::ParseFileHeader(bool quick)
{
    const QByteArray bytes = ReadHeader();
    if (bytes.isEmpty())
        return;
    m_fileHeader->ReadFileHeader(bytes, quick);
    DecodeFilename();
}

QByteArray NvrPlaybackFile::ReadHeader()
{
    std::unique_ptr<QIODevice> device(RecordingDeviceFactory::open(m_fileSource, FilePath()));
    if (!device)
        return QByteArray();
    QByteArray bytes(int(HeaderAreaSize), Qt::Uninitialized);
    const qint64 got = device->read(bytes.data(), HeaderAreaSize);
    if (got < 0) {
        // A remote recording whose server stopped answering: not an empty file.
        qWarning("NvrPlaybackFile: cannot read the header of %s: %s", qPrintable(m_fileName),
                 qPrintable(device->errorString()));
        bytes.clear();
    } else {
        bytes.truncate(int(got));
    }
    device->close();
    return bytes;
}

bool NvrPlaybackFile::loadTevBson(QBson& record)
{
    const QString name = record.contains(QStringLiteral("filename"))
        ? record[QStringLiteral("filename")].value.toString()
        : QString();
    if (!isPlainFileName(name))
        return false;

    m_fileHeader->headerValid = true;
    m_fileName = name;
    QString location = record.contains(QStringLiteral("location"))
        ? record[QStringLiteral("location")].value.toString()
        : QString();
    if (!location.startsWith(QLatin1Char('\\')))
        location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_path = location;
    m_actualStartTime = record.contains(QStringLiteral("startTime"))
        ? record[QStringLiteral("startTime")].value.toDateTime()
        : QDateTime();
    m_actualEndTime = record.contains(QStringLiteral("endTime"))
        ? record[QStringLiteral("endTime")].value.toDateTime()
        : QDateTime();

    auto truthy = [&record](const char* key, QVariant* value) {
        if (!record.contains(QString::fromLatin1(key)))
            return false;
        *value = record[key].value;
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
        if (ids.length() > 0) {
            QBson* names = record.contains(QStringLiteral("classificationNames"))
                ? &record[QStringLiteral("classificationNames")]
                : nullptr;
            QList<int> indexes = ids.indexedChildren.keys();
            std::sort(indexes.begin(), indexes.end());
            m_fileHeader->classificationEntries.clear();
            for (int index : qAsConst(indexes)) {
                ClassificationEntry entry;
                entry.id = ids.indexedChildren.value(index)->value.toInt();
                if (names && names->contains(index))
                    entry.name = names->indexedChildren.value(index)->value.toString();
                entry.selected = true;
                m_fileHeader->classificationEntries.append(entry);
            }
        }
    }
    return DecodeFilename();
}

QDateTime NvrPlaybackFile::FilenameToStartTime(const QString& name)
{
    if (name.size() != FileNameLength)
        return QDateTime();
    return decodeDateTime(name.mid(17, 6), name.mid(24, 6));
}

QDateTime NvrPlaybackFile::FilenameToEndTime(const QString& name)
{
    if (name.size() != FileNameLength)
        return QDateTime();
    return decodeDateTime(name.mid(17, 6), name.mid(31, 6));
}

int NvrPlaybackFile::fileCharToInt(char c)
{
    const int code = static_cast<unsigned char>(c);
    if (code >= '0' && code <= '9')
        return code - '0';
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 10;
    return code - 61;
}

int NvrPlaybackFile::CharToChannel(char c)
{
    const int code = static_cast<unsigned char>(c);
    if (code <= '9')
        return code - 49;
    if (code <= 'Z')
        return code - 56;
    if (code <= 'z')
        return code - 62;
    return 0;
}

char NvrPlaybackFile::ChannelToChar(int channel)
{
    if (channel >= 0 && channel <= 8)
        return char('1' + channel);
    if (channel >= 9 && channel <= 34)
        return char('A' + channel - 9);
    if (channel >= 35 && channel <= 60)
        return char('a' + channel - 35);
    return '0';
}

QString NvrPlaybackFile::FilePath() const
{
    return m_path + QLatin1Char('/') + m_fileName;
}

void NvrPlaybackFile::setSelected(bool selected)
{
    m_selected = selected;
    emit selectedChanged();
}

qint64 NvrPlaybackFile::getDuration() const
{
    if (!m_actualStartTime.isValid() || !m_actualEndTime.isValid())
        return 0;
    return m_actualStartTime.secsTo(m_actualEndTime);
}

QString NvrPlaybackFile::getDateString() const
{
    if (!m_actualStartTime.isValid())
        return QString();
    return m_actualStartTime.date().toString(QStringLiteral("ddd MMM d yyyy"));
}

QString NvrPlaybackFile::getStartTimeString() const
{
    if (!m_actualStartTime.isValid())
        return QString();
    return m_actualStartTime.time().toString(QStringLiteral("hh:mm:ss"));
}

QString NvrPlaybackFile::getEndTimeString() const
{
    if (!m_actualEndTime.isValid())
        return QString();
    return m_actualEndTime.time().toString(QStringLiteral("hh:mm:ss"));
}

QString NvrPlaybackFile::getFPSString() const
{
    return QString::number(m_fps);
}

QString NvrPlaybackFile::getResolutionString() const
{
    switch (m_resolutionCode) {
    case 'H':
        return QStringLiteral("HD");
    case '1':
        return QStringLiteral("HalfD1");
    case '2':
        return QStringLiteral("CIF");
    case '3':
        return QStringLiteral("QCIF");
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return QString();
    default:
        return QStringLiteral("D1");
    }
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
    QStringList names;
    for (int input : m_driverEvents) {
        if (input == 4)
            names.append(QStringLiteral("External"));
        else if (input == 5)
            names.append(QStringLiteral("Internal"));
    }
    return names.isEmpty() ? QStringLiteral("None") : names.join(QStringLiteral(", "));
}

QString NvrPlaybackFile::getSensorString(bool rich) const
{
    const QList<SensorInfo*>& sensors = m_fileHeader->sensorList();
    QStringList names;
    for (int input : m_sensorInputs) {
        // A header read in quick form (or never read) has no sensor list to name it.
        const QString name = input >= 0 && input < sensors.size()
            ? sensors.at(input)->getName()
            : QStringLiteral("Input %1").arg(input + 1);
        if (rich)
            names.append(QStringLiteral("<font color=\"%1\">%2</font>").arg(getSensorColor(input), name));
        else
            names.append(name);
    }
    return names.isEmpty() ? QStringLiteral("None") : names.join(QStringLiteral(", "));
}

QString NvrPlaybackFile::getSensorColor(int input)
{
    switch (input) {
    case 0:
        return QStringLiteral("#5555ff");
    case 1:
        return QStringLiteral("#ff55ff");
    case 2:
        return QStringLiteral("#55ffff");
    case 3:
        return QStringLiteral("#ffffff");
    default:
        return QStringLiteral("#55ff55");
    }
}

NvrDiagnosticInfo* NvrPlaybackFile::getDiagnosticsInfo(int channel) const
{
    return m_diagnostics.value(channel, nullptr);
}

QList<GpsLocation*> NvrPlaybackFile::getGpsList() const
{
    QMutexLocker locker(&m_gpsLock);
    return m_gpsList;
}

void NvrPlaybackFile::populateFileIndexAsync()
{
    // Only one walk at a time: the one still running would otherwise outlive the
    // future kept here and could run past the destructor.
    if (m_indexFuture.isRunning()) {
        m_cancelIndexing.store(true);
        m_indexFuture.waitForFinished();
    }
    m_cancelIndexing.store(false);
    m_indexFuture = QtConcurrent::run(this, &NvrPlaybackFile::populateFileIndex);
}

void NvrPlaybackFile::populateFileIndex()
{
    QList<GpsLocation*> points;
    {
        Qarn4FileParser parser(this);
        while (!m_cancelIndexing.load()) {
            std::unique_ptr<NvrGenericFrame> frame(
                parser.getNextFrame(ParseFrameType::Metadata, true, 0, false, -1));
            if (!frame)
                break;
            auto* video = dynamic_cast<NvrVideoFrame*>(frame.get());
            if (!video || !video->metadata)
                continue;
            const QBson& document = video->metadata->document;
            if (!document.contains(QStringLiteral("meta")))
                continue;
            const QBson* meta = document.namedChildren.value(QStringLiteral("meta"));
            if (!meta->contains(QStringLiteral("gps")))
                continue;
            const NvrMetadataPoint& point = *video->metadata;
            auto* location = new GpsLocation(
                point.getValue(QStringLiteral("meta.ts")).toDateTime(),
                point.getValue(QStringLiteral("meta.gps.dir"), 0).toInt(),
                point.getValue(QStringLiteral("meta.gps.lat"), 0.0).toDouble(),
                point.getValue(QStringLiteral("meta.gps.lon"), 0.0).toDouble(),
                point.getValue(QStringLiteral("meta.gps.speed"), 0.0f).toFloat());
            // Readers use the points on the recording's thread; hand them over now,
            // while this thread still owns them.
            location->moveToThread(thread());
            points.append(location);
        }
    }

    QList<GpsLocation*> published;
    QList<GpsLocation*> replaced;
    {
        QMutexLocker locker(&m_gpsLock);
        if (m_cancelIndexing.load()) {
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
    emit gpsListDone(published);
}

void NvrPlaybackFile::calculateFps()
{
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
    return left < right;
}

bool NvrPlaybackFile::compareByNameDesc(QObject* a, QObject* b)
{
    return compareByNameAsc(b, a);
}
