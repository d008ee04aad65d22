/*
 * Checks how the application's settings, branding data and start-up defaults behave, with an
 * in-memory credential store in place of a real keychain. The tests share one process, one
 * settings file and the SettingsManager singleton, so what one slot stores is still there for the
 * next. Qt Test runs the slots in declaration order, and the first-start test needs a settings
 * file that does not exist yet. Later tests either write the values they depend on or remove the
 * key first. Many checks go past the object under test and read the file through a separate
 * QSettings or as raw text, so they see what really reached the disk.
 */
#include "GlobalSettings.h"
#include "LogManager.h"
#include "MemoryCredentialStore.h"
#include "OemManager.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TestSupport.h"

#include <QColor>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, so it is the place for set-up that the singletons need before
    // their first use.
    void initTestCase();
    // Runs after each test function and after each data row, so an unexpected message is tied to
    // the row that caused it.
    void cleanup();

    void brandingProperties_data();
    void brandingProperties();
    void brandingPaths();
    // Has to stay ahead of the slots below: they use the settings manager, and once defaults have
    // been written the check for a missing file fails.
    void firstStartWritesDefaults();
    void globalSettingsFlags();
    void secondStartKeepsStoredValues();
    void getters_data();
    void getters();
    void boolValue_data();
    void boolValue();
    void changesAreSignalledAndSynced();
    void cipherKeyKeepsTheFileToItsOwner();

private:
    // Shared with CredentialStore as its default store; the fixture keeps its own pointer to read
    // the access counters.
    std::shared_ptr<MemoryCredentialStore> m_credentials;
};

void TestSettings::initTestCase()
{
    QUELLAR_PREPARE_APPLICATION();
    TestSupport::installMessageRecorder();
    // Installed before any test touches SettingsManager, so that the zero read and write counts in
    // firstStartWritesDefaults cover the whole start.
    m_credentials = std::make_shared<MemoryCredentialStore>();
    CredentialStore::setDefaultStore(m_credentials);
}

void TestSettings::cleanup()
{
    QUELLAR_VERIFY_NO_UNEXPECTED_MESSAGES();
}

// Each row names a property as text, because the test reads it through the meta-object system as
// QML would. The expected value is a QVariant so that strings and colours fit in one column.
void TestSettings::brandingProperties_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("productId") << "productId" << QVariant(QStringLiteral("quellar5"));
    QTest::newRow("productName") << "productName" << QVariant(QStringLiteral("Quellar"));
    QTest::newRow("productShortName") << "productShortName" << QVariant(QStringLiteral("QUELLAR"));
    QTest::newRow("productCompany") << "productCompany" << QVariant(QStringLiteral("Kestrow"));
    QTest::newRow("productDomain") << "productDomain" << QVariant(QStringLiteral("kestrow.com"));
    QTest::newRow("productTitle") << "productTitle" << QVariant(QStringLiteral("Quellar 5"));
    // The version comes from the build's macro, so this row follows a version change without an
    // edit, unlike the title row with its fixed 5.
    QTest::newRow("productVersion") << "productVersion" << QVariant(QStringLiteral(QUELLAR_VERSION));
    QTest::newRow("highlightColor") << "highlightColor" << QVariant(QColor(0xFF, 0x00, 0x00));
    QTest::newRow("accentColor") << "accentColor" << QVariant(QColor(0x00, 0x97, 0xFF));
    QTest::newRow("darkGray") << "darkGray" << QVariant(QColor(0x1C, 0x1C, 0x1C));
    QTest::newRow("mediumGray") << "mediumGray" << QVariant(QColor(0x35, 0x35, 0x35));
    QTest::newRow("lightGray") << "lightGray" << QVariant(QColor(0x80, 0x80, 0x80));
}

void TestSettings::brandingProperties()
{
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    // The singleton and a QML-created instance read the same tables.
    OemManager created;
    // A misspelt or missing property gives an invalid QVariant here, which differs from every
    // expected value in the table.
    QCOMPARE(OemManager::oemManager()->property(qPrintable(property)), expected);
    QCOMPARE(created.property(qPrintable(property)), expected);
    // An unknown name would give index -1 and a property that is not writable, so this check only
    // means something once the two comparisons above have passed.
    QVERIFY(!created.metaObject()->property(created.metaObject()->indexOfProperty(qPrintable(property))).isWritable());
}

void TestSettings::brandingPaths()
{
    OemManager* oem = OemManager::oemManager();
    // The macro is a string literal, so it joins the text before it at compile time; with a
    // version of 5.x the expected text would be "Quellar 5 - 5.x".
    QCOMPARE(oem->productTitle() + QStringLiteral(" - ") + oem->productVersion(),
             QStringLiteral("Quellar 5 - " QUELLAR_VERSION));
    // Six equals the string rows of brandingProperties_data without productVersion, and five
    // equals its colour rows. A table that gains or loses an entry fails here, even if no row
    // mentions that entry.
    QCOMPARE(OemManager::brandingStrings.size(), 6);
    QCOMPARE(OemManager::palette.size(), 5);

    // This is the Linux layout of a user's data directory, with company and product as its last
    // two parts.
    const QString expected = QDir::homePath() + QStringLiteral("/.local/share/Kestrow/Quellar");
    QCOMPARE(oem->appDataPath(), expected);
    QCOMPARE(oem->property("appDataPath").toString(), expected);
    // The log directory ends with a slash, while the data path has none; code that appends a file
    // name depends on that difference.
    QCOMPARE(OemManager::getLogDirectory(), expected + QStringLiteral("/logs/"));
}

// The expected values are those of a Linux run started without arguments: both platform flags are
// false and the file argument is empty.
void TestSettings::globalSettingsFlags()
{
    GlobalSettings* flags = SettingsManager::settingsManager()->globalSettings();
    QVERIFY(flags);
    // Compares pointers: the property has to hand QML the same object as the C++ getter, not a
    // second set of flags.
    QCOMPARE(SettingsManager::settingsManager()->property("globalSettings").value<GlobalSettings*>(), flags);
    QCOMPARE(flags->disableTev(), false);
    QCOMPARE(flags->argFile(), QString());
    QCOMPARE(flags->isMacOs(), false);
    QCOMPARE(flags->isWinOs(), false);

    // Uses a separate object, so the flags of the singleton keep their start values for other
    // tests.
    GlobalSettings other;
    // setProperty returns true only for a declared property that accepts the value. A name that
    // merely became a dynamic property would return false and fail here.
    QVERIFY(other.setProperty("disableTev", true));
    QVERIFY(other.setProperty("argFile", QStringLiteral("/media/card/a.nvr")));
    QCOMPARE(other.disableTev(), true);
    QCOMPARE(other.argFile(), QStringLiteral("/media/card/a.nvr"));
    QCOMPARE(other.property("isMacOs").toBool(), false);
}

// Builds the managers with no file present and then compares the complete set of keys, so a
// default that is added or dropped shows up as well as a changed one.
void TestSettings::firstStartWritesDefaults()
{
    const QString path = TestSupport::settingsFilePath();
    // Precondition for everything below: with a file already there, the defaults could be left
    // over from an earlier start.
    QVERIFY(!QFileInfo::exists(path));

    // Start-up order: the settings singleton, then the log manager.
    SettingsManager* manager = SettingsManager::settingsManager();
    LogManager logManager;
    QCOMPARE(manager->persistantSettings()->fileName(), path);

    // A separate reader, so the keys are not simply those held by the manager's own store.
    QSettings file(path, QSettings::IniFormat);
    QStringList general = file.childKeys();
    // Sorted so that the comparison does not depend on the order in which QSettings lists the
    // keys.
    general.sort();
    // childKeys lists only keys outside any group; the log levels therefore appear under Logging
    // below and not here.
    QCOMPARE(general, QStringList({"enableGpuExport", "importLocation", "speedInKph", "tevAddress", "tevPort"}));
    QCOMPARE(file.childGroups(), QStringList({"Logging"}));
    file.beginGroup(QStringLiteral("Logging"));
    QStringList logging = file.childKeys();
    logging.sort();
    QCOMPARE(logging, QStringList({"ffmpegLevel", "systemLevel", "vlcLevel"}));
    file.endGroup();

    // The raw text shows the form in which values are written, which QSettings would hide by
    // converting them.
    const QByteArray text = TestSupport::readFile(path);
    for (const char* line : {"[General]", "tevAddress=127.0.0.1", "tevPort=4525", "speedInKph=false",
                             "enableGpuExport=true", "[Logging]", "systemLevel=Info", "vlcLevel=Off",
                             "ffmpegLevel=Off"}) {
        // The line break is part of the match, so a longer value such as tevPort=45250 does not
        // pass for tevPort=4525.
        QVERIFY2(text.contains(QByteArray(line) + '\n'), line);
    }
    for (const char* absent : {"tevShareKey", "updateChannel", "lastFolderPath", "logLevel"})
        QVERIFY2(!text.contains(absent), absent);
    // The folder depends on the user's movies location, so it is worked out here and left out of
    // the fixed lines above.
    QCOMPARE(file.value(QStringLiteral("importLocation")).toString(),
             QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Quellar 5"));

    // Without a share key in the file the start never goes to the keychain.
    QCOMPARE(m_credentials->readCount(), 0);
    QCOMPARE(m_credentials->writeCount(), 0);
}

// Prepares a file as a previous run could have left it, then builds new managers on it. Stored
// values have to survive, a missing default has to be filled in and the old top-level logLevel has
// to go.
void TestSettings::secondStartKeepsStoredValues()
{
    const QString path = TestSupport::settingsFilePath();
    {
        QSettings file(path, QSettings::IniFormat);
        file.setValue(QStringLiteral("tevAddress"), QStringLiteral("10.1.2.3"));
        // Stored as text, as an INI file holds it; the getter check at the end shows it coming
        // back as the number 5000.
        file.setValue(QStringLiteral("tevPort"), QStringLiteral("5000"));
        file.setValue(QStringLiteral("importLocation"), QStringLiteral("/data/library"));
        file.setValue(QStringLiteral("speedInKph"), QStringLiteral("true"));
        file.setValue(QStringLiteral("updateChannel"), QStringLiteral("beta"));
        file.setValue(QStringLiteral("eqBands"), QStringLiteral("1,2,3"));
        file.setValue(QStringLiteral("logLevel"), QStringLiteral("Debug"));
        file.setValue(QStringLiteral("Logging/systemLevel"), QStringLiteral("Debug"));
        // Leaves one default missing, to show that a start adds single keys and does not only act
        // when the whole file is absent.
        file.remove(QStringLiteral("enableGpuExport"));
        // Writes the changes out before the managers below read the file.
        file.sync();
        QCOMPARE(file.status(), QSettings::NoError);
    }

    // A local object and not the singleton: the singleton was built by an earlier test, and only a
    // new construction repeats the start-up work.
    SettingsManager manager;
    LogManager logManager;

    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("tevAddress")).toString(), QStringLiteral("10.1.2.3"));
    QCOMPARE(file.value(QStringLiteral("tevPort")).toString(), QStringLiteral("5000"));
    QCOMPARE(file.value(QStringLiteral("importLocation")).toString(), QStringLiteral("/data/library"));
    QCOMPARE(file.value(QStringLiteral("speedInKph")).toString(), QStringLiteral("true"));
    QCOMPARE(file.value(QStringLiteral("updateChannel")).toString(), QStringLiteral("beta"));
    QCOMPARE(file.value(QStringLiteral("eqBands")).toString(), QStringLiteral("1,2,3"));
    QCOMPARE(file.value(QStringLiteral("Logging/systemLevel")).toString(), QStringLiteral("Debug"));
    QCOMPARE(file.value(QStringLiteral("Logging/vlcLevel")).toString(), QStringLiteral("Off"));

    const QByteArray text = TestSupport::readFile(path);
    QVERIFY(text.contains("enableGpuExport=true\n"));
    // The top-level key is gone, while Logging/systemLevel still holds the Debug that was stored
    // there.
    QVERIFY(!text.contains("logLevel"));
    QCOMPARE(manager.getTevAddress(), QStringLiteral("10.1.2.3"));
    QCOMPARE(manager.getTevPort(), 5000);
    QCOMPARE(manager.getEnableGpuExport(), true);
}

// The rows cover a stored value, an absent key and, for the port, text that is not a number.
void TestSettings::getters_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");   // invalid: the key is absent
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("port") << "tevPort" << QVariant(QStringLiteral("4600")) << QVariant(4600);
    // A key that is present but unreadable does not fall back to the default: "port4525" converts
    // to 0, not to 4525.
    QTest::newRow("port not a number") << "tevPort" << QVariant(QStringLiteral("port4525")) << QVariant(0);
    QTest::newRow("port absent") << "tevPort" << QVariant() << QVariant(4525);
    QTest::newRow("address") << "tevAddress" << QVariant(QStringLiteral("tev.example.net"))
                             << QVariant(QStringLiteral("tev.example.net"));
    QTest::newRow("address absent") << "tevAddress" << QVariant() << QVariant(QStringLiteral("127.0.0.1"));
    QTest::newRow("gpu export false") << "enableGpuExport" << QVariant(QStringLiteral("false")) << QVariant(false);
    QTest::newRow("gpu export true") << "enableGpuExport" << QVariant(QStringLiteral("true")) << QVariant(true);
    // The getter's own fallback is false. The true seen after a start comes from the default
    // written to the file, so the two must not be confused.
    QTest::newRow("gpu export absent") << "enableGpuExport" << QVariant() << QVariant(false);
}

void TestSettings::getters()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);

    SettingsManager* manager = SettingsManager::settingsManager();
    Settings* settings = manager->persistantSettings();
    // Every row sets or removes its key, so no row depends on what the one before it left in the
    // shared store.
    if (stored.isValid())
        settings->setValue(key, stored);
    else
        settings->remove(key);

    // Called by name, as QML does.
    const char* getter = key == QLatin1String("tevPort") ? "getTevPort"
        : key == QLatin1String("tevAddress")             ? "getTevAddress"
                                                         : "getEnableGpuExport";
    QVariant result;
    // Q_RETURN_ARG has to name the method's exact return type or the call fails, so each type
    // needs its own branch.
    if (key == QLatin1String("tevPort")) {
        // The start value -1 is not expected by any row, so a call that leaves it untouched cannot
        // pass.
        int port = -1;
        QVERIFY(QMetaObject::invokeMethod(manager, getter, Q_RETURN_ARG(int, port)));
        result = port;
    } else if (key == QLatin1String("tevAddress")) {
        QString address;
        QVERIFY(QMetaObject::invokeMethod(manager, getter, Q_RETURN_ARG(QString, address)));
        result = address;
    } else {
        bool enabled = true;
        QVERIFY(QMetaObject::invokeMethod(manager, getter, Q_RETURN_ARG(bool, enabled)));
        result = enabled;
    }
    QCOMPARE(result, expected);
}

void TestSettings::boolValue_data()
{
    QTest::addColumn<QVariant>("stored");   // invalid: the key is absent
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QVariant(QStringLiteral("true")) << false << true;
    QTest::newRow("false") << QVariant(QStringLiteral("false")) << true << false;
    QTest::newRow("upper-case FALSE") << QVariant(QStringLiteral("FALSE")) << true << false;
    QTest::newRow("1") << QVariant(QStringLiteral("1")) << false << true;
    QTest::newRow("0") << QVariant(QStringLiteral("0")) << true << false;
    // An empty string is still a valid QVariant, so it is stored and not removed. The result is
    // false although the default is true, because the key exists.
    QTest::newRow("empty") << QVariant(QString()) << true << false;
    // Any text other than an empty string, "0" or "false" in either case counts as true, as in
    // QVariant's own conversion.
    QTest::newRow("other text") << QVariant(QStringLiteral("yes")) << false << true;
    QTest::newRow("bool value") << QVariant(true) << false << true;
    QTest::newRow("absent, default true") << QVariant() << true << true;
    QTest::newRow("absent, default false") << QVariant() << false << false;
}

void TestSettings::boolValue()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);

    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
    const QString key = QStringLiteral("speedInKph");
    if (stored.isValid())
        settings->setValue(key, stored);
    else
        settings->remove(key);

    QCOMPARE(settings->boolValue(key, defaultValue), expected);
    // What the file holds converts the same way after a restart.
    Settings reopened(TestSupport::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(reopened.boolValue(key, defaultValue), expected);
}

void TestSettings::changesAreSignalledAndSynced()
{
    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
    QSignalSpy changed(settings, &Settings::settingChanged);
    QVERIFY(changed.isValid());

    settings->setValue(QStringLiteral("speedInKph"), true);
    QCOMPARE(changed.count(), 1);
    // takeFirst also empties the spy, so the next count starts from zero again.
    QCOMPARE(changed.takeFirst().at(0).toString(), QStringLiteral("speedInKph"));
    QVERIFY(TestSupport::readFile(TestSupport::settingsFilePath()).contains("speedInKph=true\n"));

    // The key already holds true, so this call must neither change it nor send a signal.
    settings->setValueIfNotSet(QStringLiteral("speedInKph"), false);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(settings->value(QStringLiteral("speedInKph")).toString(), QStringLiteral("true"));

    // The key must still be absent here, or the setValueIfNotSet call below would do nothing.
    QVERIFY(!settings->value(QStringLiteral("lastFolderPath")).isValid());
    QCOMPARE(settings->value(QStringLiteral("lastFolderPath"), QStringLiteral("x")).toString(), QStringLiteral("x"));
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/media/card"));
    QVERIFY(QMetaObject::invokeMethod(settings, "setValueIfNotSet", Q_ARG(QString, QStringLiteral("lastFolderPath")),
                                      Q_ARG(QVariant, folder)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.takeFirst().at(0).toString(), QStringLiteral("lastFolderPath"));
    // Only the key is matched in the text, since QSettings writes a QUrl in its own encoded form;
    // the reopened store checks the value.
    QVERIFY(TestSupport::readFile(TestSupport::settingsFilePath()).contains("lastFolderPath="));
    Settings reopened(TestSupport::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(reopened.value(QStringLiteral("lastFolderPath")).toUrl(), folder);

    // A store created the way QML creates one uses the application's default file.
    Settings qmlSettings;
    QCOMPARE(qmlSettings.organizationName(), QStringLiteral("Kestrow"));
    QCOMPARE(qmlSettings.applicationName(), QStringLiteral("Quellar"));
}

// Follows the file's permissions through a series of writes. It starts from a file that group and
// others may read (0644) and expects owner-only access (0600) as soon as a cipher key is stored.
void TestSettings::cipherKeyKeepsTheFileToItsOwner()
{
    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
    const QString path = TestSupport::settingsFilePath();
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions readable = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
    // Makes sure the file exists before its permissions are changed.
    settings->setValue(QStringLiteral("speedInKph"), false);
    QVERIFY(QFile::setPermissions(path, readable));

    // Other settings leave the file as it is.
    settings->setValue(QStringLiteral("tevServerId"), QStringLiteral("abcd"));
    // Qt reports the current user's rights beside the owner's, so these bits are masked out before
    // comparing; otherwise the extra flags would make equal modes differ.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), readable & ~(QFile::ReadUser | QFile::WriteUser));

    settings->setValue(QStringLiteral("tevCipherKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    QVERIFY(TestSupport::readFile(path).contains("tevCipherKey=0123456789abcdef0123456789abcdef"));

    // A later write of the file keeps it so.
    settings->setValue(QStringLiteral("speedInKph"), true);
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);

    // Opens the file up again and removes the key, because setValueIfNotSet writes only when the
    // key is absent. This shows that the second way of storing the key restricts the file too.
    QVERIFY(QFile::setPermissions(path, readable));
    settings->remove(QStringLiteral("tevCipherKey"));
    settings->setValueIfNotSet(QStringLiteral("tevCipherKey"), QStringLiteral("fedcba9876543210fedcba9876543210"));
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    settings->remove(QStringLiteral("tevCipherKey"));
    settings->remove(QStringLiteral("tevServerId"));
}

// Provides a main with a QCoreApplication, so no display is needed; the moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
