/*
 * Checks that the share key lives in the credential store and not in the settings file, including
 * the move of a key that an older file still holds. Before each test a new in-memory store becomes
 * the default and the settings file is deleted, so each SettingsManager built in a test acts as a
 * fresh start. Failures are switched on in the store, and the resulting messages reach a list
 * through the error reporter. Tests empty that list with takeErrors, then compare the store, the
 * file text and the getter.
 */
#include "MemoryCredentialStore.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TestSupport.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestShareKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test, in contrast to initTestCase, which runs once.
    void init();
    void cleanup();

    void keyGoesToCredentialStoreOnly();
    void keyIsReadLazilyAndOnce();
    void legacyKeyIsMovedOutOfFile();
    void legacyKeyStaysWhenStoreFails();
    void failedSaveKeepsKeyForRunOnly();
    void failedReadIsReportedOnce();
    void errorsWaitForReporter();

private:
    void writeLegacyKey(const QString& key);
    QByteArray settingsText() const;
    QStringList takeErrors();

    std::shared_ptr<MemoryCredentialStore> m_credentials;
    // Guards m_errors, which the error reporter fills and takeErrors empties.
    QMutex m_errorLock;
    QStringList m_errors;
};

void TestShareKey::initTestCase()
{
    QUELLAR_PREPARE_APPLICATION();
    TestSupport::installMessageRecorder();
    // Stays in place for all tests; errorsWaitForReporter replaces it for a while and then
    // installs an equal one.
    SettingsManager::setErrorReporter([this](const QString& message) {
        QMutexLocker locker(&m_errorLock);
        m_errors.append(message);
    });
}

void TestShareKey::init()
{
    // A new store starts a new run as far as the cached key is concerned.
    m_credentials = std::make_shared<MemoryCredentialStore>();
    CredentialStore::setDefaultStore(m_credentials);
    QFile::remove(TestSupport::settingsFilePath());
    // Drops messages left by an earlier test, so that the counts below start from zero.
    takeErrors();
}

void TestShareKey::cleanup()
{
    QUELLAR_VERIFY_NO_UNEXPECTED_MESSAGES();
}

// Writes a file in which the key still stands as plain text, next to an ordinary setting. It must
// run before the SettingsManager is built, since the move happens during construction.
void TestShareKey::writeLegacyKey(const QString& key)
{
    QSettings file(TestSupport::settingsFilePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("tevAddress"), QStringLiteral("10.0.0.1"));
    file.setValue(QStringLiteral("tevShareKey"), key);
    file.sync();
    // A failed comparison leaves only this helper; the calling test goes on, although it is
    // already marked as failed.
    QCOMPARE(file.status(), QSettings::NoError);
}

QByteArray TestShareKey::settingsText() const
{
    return TestSupport::readFile(TestSupport::settingsFilePath());
}

// Swaps the list out under the lock, so reading and emptying are one step and a second call
// returns only newer messages.
QStringList TestShareKey::takeErrors()
{
    QMutexLocker locker(&m_errorLock);
    QStringList taken;
    taken.swap(m_errors);
    return taken;
}

void TestShareKey::keyGoesToCredentialStoreOnly()
{
    SettingsManager manager;
    Settings* settings = manager.persistantSettings();
    QCOMPARE(manager.getTevShareKey(), QString());
    // An absent key gives an invalid value here, while the getter above turns the same state into
    // an empty string.
    QVERIFY(!settings->value(QStringLiteral("tevShareKey")).isValid());

    QSignalSpy changed(settings, &Settings::settingChanged);
    settings->setValue(QStringLiteral("tevShareKey"), QStringLiteral("Sh4re-K3y"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("tevShareKey"));

    QCOMPARE(m_credentials->secret(QStringLiteral("tevShareKey")), QStringLiteral("Sh4re-K3y"));
    QCOMPARE(manager.getTevShareKey(), QStringLiteral("Sh4re-K3y"));
    // The general value and contains calls have to answer for this key as well, although it is not
    // in the file.
    QCOMPARE(settings->value(QStringLiteral("tevShareKey")).toString(), QStringLiteral("Sh4re-K3y"));
    QVERIFY(settings->contains(QStringLiteral("tevShareKey")));
    // Any store of the program sees the one entry, the QML-created kind too.
    Settings qmlSettings;
    QCOMPARE(qmlSettings.value(QStringLiteral("tevShareKey")).toString(), QStringLiteral("Sh4re-K3y"));

    const QByteArray text = settingsText();
    // Without this check the two below would also pass for a missing file.
    QVERIFY(!text.isEmpty());
    QVERIFY(!text.contains("tevShareKey"));
    QVERIFY(!text.contains("Sh4re-K3y"));

    // Storing an empty key removes the entry instead of keeping an empty one, so contains turns
    // false afterwards.
    settings->setValue(QStringLiteral("tevShareKey"), QString());
    QVERIFY(!m_credentials->contains(QStringLiteral("tevShareKey")));
    QCOMPARE(manager.getTevShareKey(), QString());
    QVERIFY(!settings->contains(QStringLiteral("tevShareKey")));
    QVERIFY(takeErrors().isEmpty());
}

void TestShareKey::keyIsReadLazilyAndOnce()
{
    // Goes straight to the store, as if an earlier run had saved the key; nothing is cached yet.
    m_credentials->write(QStringLiteral("tevShareKey"), QStringLiteral("stored-before"));

    SettingsManager manager;
    // Building the manager must not touch the store; the first getter call does, and the two after
    // it use the cached key.
    QCOMPARE(m_credentials->readCount(), 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(manager.getTevShareKey(), QStringLiteral("stored-before"));
    QCOMPARE(m_credentials->readCount(), 1);
    QVERIFY(takeErrors().isEmpty());
}

void TestShareKey::legacyKeyIsMovedOutOfFile()
{
    writeLegacyKey(QStringLiteral("legacy-key"));

    SettingsManager manager;
    QCOMPARE(m_credentials->secret(QStringLiteral("tevShareKey")), QStringLiteral("legacy-key"));
    const QByteArray text = settingsText();
    QVERIFY(!text.contains("tevShareKey"));
    QVERIFY(!text.contains("legacy-key"));
    // The move takes out only the key; the setting written beside it stays.
    QVERIFY(text.contains("tevAddress=10.0.0.1"));
    QCOMPARE(manager.getTevShareKey(), QStringLiteral("legacy-key"));
    QVERIFY(takeErrors().isEmpty());
}

void TestShareKey::legacyKeyStaysWhenStoreFails()
{
    writeLegacyKey(QStringLiteral("legacy-key"));
    // Set before the manager is built, so that it is the move itself that fails.
    m_credentials->setFailing(true);

    {
        SettingsManager manager;
        // The file keeps the key when the store refuses it, as otherwise the only copy would be
        // lost.
        QVERIFY(settingsText().contains("tevShareKey=legacy-key"));
        QCOMPARE(manager.getTevShareKey(), QStringLiteral("legacy-key"));
        const QStringList errors = takeErrors();
        // One message covers both the failed move and the getter call, which adds none of its own.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QLatin1String("could not be moved")), qPrintable(errors.first()));
        // Messages may be shown or logged, so they must not carry the key.
        QVERIFY(!errors.first().contains(QLatin1String("legacy-key")));
    }

    // The next start with a working store completes the move.
    m_credentials->setFailing(false);
    SettingsManager manager;
    QCOMPARE(m_credentials->secret(QStringLiteral("tevShareKey")), QStringLiteral("legacy-key"));
    QVERIFY(!settingsText().contains("tevShareKey"));
    QVERIFY(takeErrors().isEmpty());
}

void TestShareKey::failedSaveKeepsKeyForRunOnly()
{
    SettingsManager manager;
    // Switched on after construction, so the one error counted below comes from the save.
    m_credentials->setFailing(true);
    manager.persistantSettings()->setValue(QStringLiteral("tevShareKey"), QStringLiteral("run-only-key"));

    const QStringList errors = takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QLatin1String("kept for this run only")), qPrintable(errors.first()));
    QVERIFY(!errors.first().contains(QLatin1String("run-only-key")));
    // The key is still usable from memory, although neither the store nor the file holds it.
    QCOMPARE(manager.getTevShareKey(), QStringLiteral("run-only-key"));
    QVERIFY(!settingsText().contains("tevShareKey"));
    QVERIFY(!settingsText().contains("run-only-key"));

    // Nothing was kept for the next run.
    m_credentials->setFailing(false);
    QVERIFY(!m_credentials->contains(QStringLiteral("tevShareKey")));
    // Setting the default store drops the cached key even when it is the same object, which stands
    // in for a restart.
    CredentialStore::setDefaultStore(m_credentials);
    QCOMPARE(manager.getTevShareKey(), QString());
}

void TestShareKey::failedReadIsReportedOnce()
{
    // There is no key in the file, so construction has nothing to move and the first getter call
    // is what fails.
    m_credentials->setFailing(true);
    SettingsManager manager;
    QCOMPARE(manager.getTevShareKey(), QString());
    QCOMPARE(manager.getTevShareKey(), QString());
    // A failed read is remembered like a successful one: the second getter call returns an empty
    // key without asking the store again or reporting twice.
    QCOMPARE(m_credentials->readCount(), 1);
    const QStringList errors = takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QLatin1String("could not be read")), qPrintable(errors.first()));
}

void TestShareKey::errorsWaitForReporter()
{
    // With no reporter set, messages are held back until one is installed.
    SettingsManager::setErrorReporter(nullptr);
    SettingsManager::reportError(QStringLiteral("first"));
    SettingsManager::reportError(QStringLiteral("second"));

    QStringList received;
    SettingsManager::setErrorReporter([&received](const QString& message) { received.append(message); });
    // Both held messages arrive during the setErrorReporter call, in the order they were reported;
    // the third then goes straight through.
    QCOMPARE(received, QStringList({"first", "second"}));
    SettingsManager::reportError(QStringLiteral("third"));
    QCOMPARE(received, QStringList({"first", "second", "third"}));

    // Puts the member list back as the target, because the reporter above refers to a local
    // variable.
    SettingsManager::setErrorReporter([this](const QString& message) {
        QMutexLocker locker(&m_errorLock);
        m_errors.append(message);
    });
    // Messages already delivered are not handed to the next reporter again.
    QVERIFY(takeErrors().isEmpty());
}

QTEST_GUILESS_MAIN(TestShareKey)
#include "tst_sharekey.moc"
