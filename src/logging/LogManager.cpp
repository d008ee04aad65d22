#include "LogManager.h"

#include "OemManager.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QTextStream>

#include <memory>

namespace {

// Set while this thread writes a line under the lock. A toolkit message raised
// meanwhile comes back through the message handler, which has already put it on
// standard error; writing it here as well would take the lock a second time.
thread_local bool insideWrite = false;

const char* const levelKeys[] = {"Logging/systemLevel", "Logging/vlcLevel", "Logging/ffmpegLevel"};
const char* const levelDefaults[] = {"Info", "Off", "Off"};
const LogManager::LogLevel fallbackLevels[] = {LogManager::Info, LogManager::Off, LogManager::Off};
const char* const filePrefixes[] = {"log_", "vlc_", "ffmpeg_"};

QLatin1String levelName(LogManager::LogLevel level)
{
    switch (level) {
    case LogManager::Error: return QLatin1String("Error");
    case LogManager::Info: return QLatin1String("Info");
    case LogManager::Debug: return QLatin1String("Debug");
    case LogManager::Off: break;
    }
    return QLatin1String("Off");
}

} // namespace

std::atomic<LogManager*> LogManager::m_instance{nullptr};
std::atomic_bool LogManager::m_creatingInstance{false};

LogManager::LogManager(QObject* parent)
    : QObject(parent)
    , m_logDirectory(OemManager::getLogDirectory())
{
    // On a first run the application-data folder does not exist yet either. A
    // failure shows when the first file of a type cannot be opened.
    QDir().mkpath(m_logDirectory);
    loadLevels();

    // Published before the reporter runs, so that errors it writes at once reach
    // this object rather than creating a second singleton.
    if (m_creatingInstance && !m_instance.load())
        m_instance = this;
    SettingsManager::setErrorReporter([](const QString& message) {
        LogManager::writeError(message, Application);
    });
}

LogManager::~LogManager()
{
    QMutexLocker locker(&m_lock);
    for (QTextStream*& stream : m_streams) {
        if (!stream)
            continue;
        QIODevice* file = stream->device();
        stream->flush();
        delete stream;
        stream = nullptr;
        file->close();
        delete file;
    }
}

LogManager* LogManager::logManager()
{
    if (LogManager* existing = m_instance.load())
        return existing;
    // Recursive: the constructor reports the settings' pending errors through this
    // accessor, on the same thread, once it has published itself.
    static QRecursiveMutex creation;
    QMutexLocker locker(&creation);
    if (!m_instance.load()) {
        m_creatingInstance = true;
        LogManager* created = new LogManager;
        m_creatingInstance = false;
        m_instance = created;
    }
    return m_instance.load();
}

void LogManager::writeDebug(const QString& message, LogType type)
{
    logManager()->writeToLog(message, Debug, type);
}

void LogManager::writeInfo(const QString& message, LogType type)
{
    logManager()->writeToLog(message, Info, type);
}

void LogManager::writeError(const QString& message, LogType type)
{
    logManager()->writeToLog(message, Error, type);
}

void LogManager::writeToLog(const QString& message, LogLevel level, LogType type)
{
    // Off is no level of a line: a type set to Off must stay silent.
    if (level <= Off || level > Debug || levelOf(type) < level)
        return;
    if (insideWrite)
        return;

    QString text = message;
    if (!text.endsWith(QLatin1String("\r\n"))) {
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        text += QLatin1String("\r\n");
    }

    insideWrite = true;
    const auto leaveWrite = qScopeGuard([] { insideWrite = false; });
    QMutexLocker locker(&m_lock);
    QTextStream* stream = streamFor(type);
    if (!stream)
        return;
    *stream << QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
            << ' ' << levelName(level) << QLatin1String(" - ") << text;
    stream->flush();
}

void LogManager::writeDebugQml(const QString& message, LogType type)
{
    writeDebug(message, type);
}

void LogManager::writeInfoQml(const QString& message, LogType type)
{
    writeInfo(message, type);
}

void LogManager::writeErrorQml(const QString& message, LogType type)
{
    writeError(message, type);
}

bool LogManager::getVlcDebugging() const
{
    return levelOf(VLC) != Off;
}

void LogManager::writeVlcMessage(int level, const QString& message)
{
    const LogLevel lineLevel = level == 0 ? Debug : level == 1 ? Info : Error;
    writeToLog(message, lineLevel, VLC);
}

void LogManager::loadLevels()
{
    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
    settings->remove(QStringLiteral("logLevel"));
    for (int type = 0; type < typeCount; ++type)
        settings->setValueIfNotSet(QLatin1String(levelKeys[type]), QLatin1String(levelDefaults[type]));

    const QMetaEnum levels = QMetaEnum::fromType<LogLevel>();
    for (int type = 0; type < typeCount; ++type) {
        const QString name = settings->value(QLatin1String(levelKeys[type]),
                                             QLatin1String(levelDefaults[type])).toString();
        m_levels[type] = fallbackLevels[type];
        for (int i = 0; i < levels.keyCount(); ++i) {
            if (name == QLatin1String(levels.key(i))) {
                m_levels[type] = LogLevel(levels.value(i));
                break;
            }
        }
    }
}

LogManager::LogLevel LogManager::levelOf(LogType type) const
{
    if (type < 0 || type >= typeCount)
        return Off;
    return m_levels[type];
}

QTextStream* LogManager::streamFor(LogType type)
{
    QTextStream*& stream = m_streams[type];
    if (stream || m_openFailed[type])
        return stream;

    const QString name = m_logDirectory + QLatin1String(filePrefixes[type])
        + QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd")) + QLatin1String(".log");
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_openFailed[type] = true;
        qWarning("Log file %s could not be opened: %s", qUtf8Printable(name), qUtf8Printable(file->errorString()));
        return nullptr;
    }
    stream = new QTextStream(file.release());
    stream->setCodec("UTF-8");
    return stream;
}
