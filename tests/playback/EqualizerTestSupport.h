#pragma once

// Shared fixture of the equalizer tests: an empty settings file in the private home
// the test runner gives each test.

#include "OemManager.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace EqualizerTestSupport {

inline QString settingsFilePath()
{
    return OemManager::oemManager()->appDataPath() + QStringLiteral("/setings.ini");
}

// Sets the application identity as start-up does and empties the per-user data folder,
// but only inside the private home named after the test program.
inline bool prepareApplication(QString* failure)
{
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());

    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString home = QDir::homePath();
    const QString appData = oem->appDataPath();
    if (QFileInfo(home).fileName() != program || !appData.startsWith(home + QLatin1Char('/'))) {
        *failure = QStringLiteral("HOME (%1) is not the private home of %2; run the test through ctest")
                       .arg(home, program);
        return false;
    }
    QDir(appData).removeRecursively();
    return true;
}

inline Settings* settings()
{
    return SettingsManager::settingsManager()->persistantSettings();
}

// Leaves the store without equalizer keys, as on a first start.
inline void clearEqualizerKeys()
{
    for (const char* key : { "eqEnabled", "eqPreAmpValue", "eqBands" })
        settings()->remove(QLatin1String(key));
}

} // namespace EqualizerTestSupport
