#include "Settings.h"

#include "CredentialStore.h"
#include "SettingsManager.h"

#include <QFile>
#include <QMutexLocker>

namespace {

const QString shareKeyName = QStringLiteral("tevShareKey");

bool isShareKey(const QString& key)
{
    return key == shareKeyName;
}

// The storage server's cipher key lies in the file itself; a file holding it is
// for its owner alone.
bool isFileSecret(const QString& key)
{
    return key == QLatin1String("tevCipherKey");
}

void restrictToOwner(const QString& fileName)
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (QFile::exists(fileName) && QFile::permissions(fileName) != ownerOnly
        && !QFile::setPermissions(fileName, ownerOnly))
        SettingsManager::reportError(QStringLiteral("The permissions of %1 could not be restricted to its owner.")
                                         .arg(fileName));
}

// The share key as last read from or written to the credential store. It is
// shared by every Settings object: the store holds one entry for the program.
// The lock is held across the store call so that a thread reading the key for
// the first time and one changing it are served in turn, and worker threads do
// not each go to the keychain.
struct ShareKeyCache
{
    QMutex lock;
    bool known = false;
    quint64 generation = 0;   // of the credential store the value came from
    bool present = false;
    QString value;
};

ShareKeyCache& shareKeyCache()
{
    static ShareKeyCache cache;
    return cache;
}

// Returns false when the key is absent; *value receives it otherwise.
bool readShareKey(QString* value)
{
    ShareKeyCache& cache = shareKeyCache();
    QString error;
    bool present = false;
    {
        QMutexLocker locker(&cache.lock);
        quint64 generation = 0;
        const std::shared_ptr<CredentialStore> store = CredentialStore::defaultStore(&generation);
        if (!cache.known || cache.generation != generation) {
            const CredentialStore::Result result = store->read(shareKeyName);
            cache.known = true;
            cache.generation = generation;
            cache.present = result.status == CredentialStore::Status::Ok;
            cache.value = cache.present ? result.secret : QString();
            if (result.status == CredentialStore::Status::Failed) {
                // Not retried in this run: worker threads read the key often.
                error = QStringLiteral("The share key could not be read from the credential storage: ")
                    + result.error;
            }
        }
        present = cache.present;
        *value = cache.value;
    }
    if (!error.isEmpty())
        SettingsManager::reportError(error);
    return present;
}

// Keeps the key for this run in any case; returns whether the credential store
// took it.
bool storeShareKey(const QString& value)
{
    ShareKeyCache& cache = shareKeyCache();
    QString error;
    {
        QMutexLocker locker(&cache.lock);
        quint64 generation = 0;
        const std::shared_ptr<CredentialStore> store = CredentialStore::defaultStore(&generation);
        const CredentialStore::Result result = value.isEmpty()
            ? store->remove(shareKeyName)
            : store->write(shareKeyName, value);
        const bool stored = result.status == CredentialStore::Status::Ok
            || (value.isEmpty() && result.status == CredentialStore::Status::NotFound);
        cache.known = true;
        cache.generation = generation;
        cache.present = !value.isEmpty();
        cache.value = value;
        if (!stored) {
            error = QStringLiteral("The share key could not be saved in the credential storage: ")
                + result.error + QStringLiteral(". It is kept for this run only.");
        }
    }
    if (!error.isEmpty()) {
        SettingsManager::reportError(error);
        return false;
    }
    return true;
}

} // namespace

Settings::Settings(QObject* parent)
    : QSettings(parent)
{
}

Settings::Settings(const QString& fileName, QSettings::Format format, QObject* parent)
    : QSettings(fileName, format, parent)
{
}

QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    if (isShareKey(key)) {
        QString shareKey;
        return readShareKey(&shareKey) ? QVariant(shareKey) : defaultValue;
    }
    QMutexLocker locker(&m_lock);
    return QSettings::value(key, defaultValue);
}

QVariant Settings::value(const QString& key) const
{
    return value(key, QVariant());
}

bool Settings::boolValue(const QString& key, bool defaultValue) const
{
    return value(key, defaultValue).toBool();
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    if (isShareKey(key)) {
        if (storeShareKey(value.toString()))
            removeLegacyShareKey();
    } else {
        QMutexLocker locker(&m_lock);
        QSettings::setValue(key, value);
        QSettings::sync();
        if (isFileSecret(key))
            restrictToOwner(fileName());
    }
    emit settingChanged(key);
}

void Settings::setValueIfNotSet(const QString& key, const QVariant& value)
{
    if (isShareKey(key)) {
        QString shareKey;
        if (readShareKey(&shareKey))
            return;
        if (storeShareKey(value.toString()))
            removeLegacyShareKey();
    } else {
        QMutexLocker locker(&m_lock);
        if (QSettings::contains(key))
            return;
        QSettings::setValue(key, value);
        QSettings::sync();
        if (isFileSecret(key))
            restrictToOwner(fileName());
    }
    emit settingChanged(key);
}

bool Settings::contains(const QString& key) const
{
    if (isShareKey(key)) {
        QString shareKey;
        return readShareKey(&shareKey);
    }
    QMutexLocker locker(&m_lock);
    return QSettings::contains(key);
}

void Settings::remove(const QString& key)
{
    if (isShareKey(key)) {
        if (storeShareKey(QString()))
            removeLegacyShareKey();
        return;
    }
    QMutexLocker locker(&m_lock);
    QSettings::remove(key);
    QSettings::sync();
}

void Settings::migrateLegacyShareKey()
{
    QString legacyKey;
    {
        QMutexLocker locker(&m_lock);
        if (!QSettings::contains(shareKeyName))
            return;
        legacyKey = QSettings::value(shareKeyName).toString();
    }

    // An empty entry holds nothing worth keeping; the credential store is left
    // alone so that a key already in it survives.
    if (!legacyKey.isEmpty()) {
        ShareKeyCache& cache = shareKeyCache();
        QString error;
        {
            QMutexLocker locker(&cache.lock);
            quint64 generation = 0;
            const std::shared_ptr<CredentialStore> store = CredentialStore::defaultStore(&generation);
            const CredentialStore::Result result = store->write(shareKeyName, legacyKey);
            // Either way the key in the file is the one to use in this run.
            cache.known = true;
            cache.generation = generation;
            cache.present = true;
            cache.value = legacyKey;
            if (result.status != CredentialStore::Status::Ok) {
                error = QStringLiteral("The share key in %1 could not be moved to the credential storage: %2. "
                                       "It stays in the settings file.")
                            .arg(fileName(), result.error);
            }
        }
        if (!error.isEmpty()) {
            SettingsManager::reportError(error);
            return;
        }
    }
    removeLegacyShareKey();
}

void Settings::removeLegacyShareKey()
{
    QString error;
    {
        QMutexLocker locker(&m_lock);
        if (!QSettings::contains(shareKeyName))
            return;
        QSettings::remove(shareKeyName);
        QSettings::sync();
        if (QSettings::status() != QSettings::NoError)
            error = QStringLiteral("The share key could not be removed from %1.").arg(fileName());
    }
    if (!error.isEmpty())
        SettingsManager::reportError(error);
}
