/*
 * Opens the persistent store and hands out its values through getters. The singleton is built on
 * first use: its constructor opens the file, fills in missing defaults, migrates an old share key
 * and then creates the flags of the run. Error reporting stands apart from the instance: its two
 * functions are static and share one reporter and one queue under reporterLock, so an error can be
 * reported even while the singleton is still being constructed.
 */
#include "SettingsManager.h"

#include "GlobalSettings.h"
#include "OemManager.h"
#include "Settings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStringList>

namespace {

QMutex reporterLock;
SettingsManager::ErrorReporter& errorReporter()
{
    static SettingsManager::ErrorReporter reporter;
    return reporter;
}
QStringList& pendingErrors()
{
    static QStringList errors;
    return errors;
}

} // namespace


SettingsManager::SettingsManager(QObject* parent)
    : QObject(parent)
{
    OemManager* oem = OemManager::oemManager();
    m_persistantSettings.reset(
        new Settings(oem->appDataPath() + QStringLiteral("/setings.ini"), QSettings::IniFormat));

    Settings* settings = m_persistantSettings.get();
    // A value already in the file wins: a stored tevPort of 5000 stays, and 4525 is written only
    // when the key is absent.
    settings->setValueIfNotSet(QStringLiteral("tevAddress"), QStringLiteral("127.0.0.1"));
    settings->setValueIfNotSet(QStringLiteral("tevPort"), 4525);
    settings->setValueIfNotSet(QStringLiteral("importLocation"),
                               QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)
                                   + QStringLiteral("/Quellar 5"));
    settings->setValueIfNotSet(QStringLiteral("speedInKph"), false);
    settings->setValueIfNotSet(QStringLiteral("enableGpuExport"), true);
    settings->migrateLegacyShareKey();

    m_globalSettings.reset(new GlobalSettings);
}

SettingsManager::~SettingsManager() = default;

SettingsManager* SettingsManager::settingsManager()
{
    // Created once, thread-safely, and never deleted.
    static SettingsManager* const instance = new SettingsManager;
    return instance;
}

Settings* SettingsManager::persistantSettings() const
{
    return m_persistantSettings.get();
}

GlobalSettings* SettingsManager::globalSettings() const
{
    return m_globalSettings.get();
}

QString SettingsManager::getTevAddress() const
{
    return m_persistantSettings->value(QStringLiteral("tevAddress"), QStringLiteral("127.0.0.1")).toString();
}

int SettingsManager::getTevPort() const
{
    return m_persistantSettings->value(QStringLiteral("tevPort"), 4525).toInt();
}

QString SettingsManager::getTevShareKey() const
{
    return m_persistantSettings->value(QStringLiteral("tevShareKey"), QString()).toString();
}

bool SettingsManager::getEnableGpuExport() const
{
    return m_persistantSettings->boolValue(QStringLiteral("enableGpuExport"), false);
}

void SettingsManager::setErrorReporter(ErrorReporter reporter)
{
    QStringList delivered;
    {
        QMutexLocker locker(&reporterLock);
        errorReporter() = reporter;
        // A null reporter leaves the queue alone, so its messages wait for the next real one.
        if (reporter)
            delivered.swap(pendingErrors());
    }
    // Outside the lock: the reporter may raise errors of its own.
    for (const QString& message : qAsConst(delivered))
        reporter(message);
}

void SettingsManager::reportError(const QString& message)
{
    // The reporter is copied under the lock but called after its release. QMutex is not recursive,
    // so a reporter that itself called reportError would otherwise deadlock.
    ErrorReporter reporter;
    {
        QMutexLocker locker(&reporterLock);
        if (!errorReporter()) {
            pendingErrors().append(message);
            return;
        }
        reporter = errorReporter();
    }
    reporter(message);
}
