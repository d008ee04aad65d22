/*
 * Looks past the windows at what was really stored, in the settings file and the credential store,
 * and removes settings keys on request.
 */
#include "ShellTestSupport.h"

#include "CredentialStore.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QDir>
#include <QFile>

ShellTestSupport::ShellTestSupport(QObject* parent)
    : QObject(parent)
{
    QDir().mkpath(artifactDir());
}

QString ShellTestSupport::artifactDir() const
{
    return QStringLiteral(QUELLAR_TEST_ARTIFACT_DIR);
}

QString ShellTestSupport::settingsFileText() const
{
    // The path comes from the settings object in use, so the test reads the same file that the
    // program writes.
    QFile file(SettingsManager::settingsManager()->persistantSettings()->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString ShellTestSupport::storedShareKey() const
{
    const CredentialStore::Result result = CredentialStore::defaultStore()->read(QStringLiteral("tevShareKey"));
    // Every status but Ok gives "", so a failed read looks the same as an absent key.
    return result.status == CredentialStore::Status::Ok ? result.secret : QString();
}

void ShellTestSupport::removeSettings(const QStringList& keys)
{
    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
    for (const QString& key : keys)
        settings->remove(key);
}
