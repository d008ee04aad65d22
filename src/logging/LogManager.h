#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>

class QTextStream;

/// Writes timestamped lines to one log file per log type, each type with its
/// own level from the settings file. Safe to call from any thread.
class LogManager : public QObject
{
    Q_OBJECT

public:
    enum LogLevel {
        Off = 0,
        Error = 1,
        Info = 2,
        Debug = 3
    };
    Q_ENUM(LogLevel)

    enum LogType {
        Application = 0,
        VLC = 1,
        FFmpeg = 2
    };
    Q_ENUM(LogType)

    /// Creates the log folder and reads the levels from the settings.
    explicit LogManager(QObject* parent = nullptr);
    ~LogManager() override;

    static LogManager* logManager();

    static void writeDebug(const QString& message, LogType type = Application);
    static void writeInfo(const QString& message, LogType type = Application);
    static void writeError(const QString& message, LogType type = Application);

    Q_INVOKABLE void writeToLog(const QString& message, LogManager::LogLevel level, LogManager::LogType type);
    Q_INVOKABLE void writeDebugQml(const QString& message, LogManager::LogType type = Application);
    Q_INVOKABLE void writeInfoQml(const QString& message, LogManager::LogType type = Application);
    Q_INVOKABLE void writeErrorQml(const QString& message, LogManager::LogType type = Application);

    /// True when the VLC log is not Off.
    bool getVlcDebugging() const;

public slots:
    /// Level 0 is written as Debug, 1 as Info, any other as Error.
    void writeVlcMessage(int level, const QString& message);

private:
    static constexpr int typeCount = 3;

    void loadLevels();
    LogLevel levelOf(LogType type) const;
    QTextStream* streamFor(LogType type);

    const QString m_logDirectory;

    // Filled by the constructor and only read afterwards, so that the level
    // test needs no lock.
    std::array<LogLevel, typeCount> m_levels {{Off, Off, Off}};

    QMutex m_lock;
    std::array<QTextStream*, typeCount> m_streams {{nullptr, nullptr, nullptr}};
    std::array<bool, typeCount> m_openFailed {{false, false, false}};

    static std::atomic<LogManager*> m_instance;
    static std::atomic_bool m_creatingInstance;
};
