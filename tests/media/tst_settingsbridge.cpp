/*
 * Drives a SettingsBridge through real files in a temporary folder and checks what ends up on
 * disk, in its properties, in its signals and in the log. The data path is the same throughout: a
 * source file, either the template or a card, is copied to the working copy, edits change the
 * working copy, and a save or a reset carries them back to the source. The identity set once at
 * the start must come first, because the data folder depends on it. A new folder and template are
 * then made before each test and dropped after it. Bytes, modes and inode numbers are read
 * straight from the file system, so the checks do not lean on what the bridge says of itself.
 */
#include "OemManager.h"
#include "QarnConfigFormat.h"
#include "QtMessageGuard.h"
#include "RecorderConfigKeys.h"
#include "SettingsBridge.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Fails on an open error, a short write or a refused mode change. The mode is set after closing,
// so a read-only mode does not get in the way of the write. An empty mode leaves the permissions
// as they are.
bool writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions mode = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return mode == QFileDevice::Permissions() || QFile::setPermissions(path, mode);
}

// An unreadable file gives a marker and not an empty array, so it cannot pass for a file that
// exists but is empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The permission bits as the system keeps them (QFileInfo adds the user's own bits).
int modeOf(const QString& path)
{
    struct stat info {};
    // No masked mode is negative, so -1 fails a comparison with any expected mode.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type and keeps the permission and special bits: 0100666 becomes
    // 0666.
    return int(info.st_mode & 07777);
}

// A file rewritten in place keeps its inode number, while a new file renamed over it brings its
// own, so readings before and after a save tell the two ways apart.
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// As mode bits this is 0666, the next constant is 0444 and the last one 0644.
const QFileDevice::Permissions worldWritable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                               | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                               | QFileDevice::WriteOther;
const QFileDevice::Permissions readableOnly =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const QFileDevice::Permissions userWritable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Already in the writer's form, with sorted keys, CRLF ends and quoted strings, so changing one
// value changes only that line of the file.
const QByteArray templateContent("General.TimeZone = \"US/Eastern\"\r\nServers.Tev.Port = 5601\r\n"
                                 "System.DisplaySpeed = true\r\n");
// Has a comment line and bare LF ends on purpose: a plain copy keeps both, while a rewrite after
// an edit drops the comment and ends lines with CRLF, so tests can tell which one happened.
const QByteArray cardContent("# card\nGeneral.TimeZone = \"Europe/London\"\nServers.Tev.Port = 7000\n");

// Writes beyond a size limit fail (EFBIG) while it is in force, for root as well.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process; once it is ignored, the write call
        // returns an error that the bridge can handle. The signal stays ignored after the limit is
        // lifted.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        // Only the soft limit is lowered. The hard limit stays where it was, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_previous); }
    // Tests check this first, since without the limit in force an expected write failure would not
    // come about.
    bool active() const { return m_active; }

private:
    rlimit m_previous {};
    bool m_active = false;
};

} // namespace

// Qt Test runs the private slots in the order declared here, with init() and cleanup() around each
// test. A slot whose name ends in _data supplies the rows for the test of the same name.
class TestSettingsBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnTheTemplate();
    void defaultPathsAndMissingTemplate();
    void workingCopyIsReadableByTheUserOnly();
    void valuesGoToTheWorkingCopy();
    void unknownTextIsKept();
    void utf8AndLatin1Input();
    void readOnlyRule_data();
    void readOnlyRule();
    void savingAReadOnlySourceIsRefused();
    void savingReplacesTheSourceAtomically();
    void failedSaveLeavesTheDestination();
    void templateIsNeverOverwritten();
    void failedCopyKeepsTheSource_data();
    void failedCopyKeepsTheSource();
    void changeFilePathTakesAFileUrl();
    void resetDefaultsSavesTheTemplate();
    void resetWithMissingTemplateLeavesTheCard();
    void saveAsMakesTheNewFileTheSource();
    void saveAsFileDialog();
    void loadFileKeepsTheSource();
    void shippedTemplateHoldsEveryKey();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<SettingsBridge> makeBridge();
    QString writableCard(const QByteArray& content = cardContent);
    void answerNextFileDialog(const QString& fileName);
    QString logText() const;

    // Owns every file a test makes under path(); resetting it deletes them all.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_template;
    QString m_workingCopy;
};

void TestSettingsBridge::initTestCase()
{
    // The identity fixes the per-user data folder, as at start-up; ctest gives this
    // test a private HOME, so that folder is its own.
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // This check has to stay ahead of the recursive removal below, which would otherwise wipe the
    // data folder of whoever runs the program by hand. A program called foo passes only when HOME
    // ends in /foo and the data folder lies under it. Skipping here skips all the tests.
    if (QFileInfo(QDir::homePath()).fileName() != program || !oem->appDataPath().startsWith(QDir::homePath() + '/'))
        QSKIP("HOME is not the private home of this test; run it through ctest");
    QDir(oem->appDataPath()).removeRecursively();
    QtMessageGuard::install();
}

void TestSettingsBridge::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_template = path(QStringLiteral("config.tmpl"));
    // The data folder is not created here, so the bridge has to make it itself when it first
    // writes the working copy.
    m_workingCopy = path(QStringLiteral("data/config.tmp"));
    // Mode 0444 makes a new bridge start out read-only, which startsOnTheTemplate() relies on.
    QVERIFY(writeFile(m_template, templateContent, readableOnly));
}

void TestSettingsBridge::cleanup()
{
    // The folder goes before the message check, so a warning raised while deleting it still counts
    // against the test that caused it.
    m_dir.reset();
    QTMESSAGEGUARD_VERIFY_NONE();
}

// The bridge reads the template and writes the working copy while it is being constructed, so a
// test that needs either file in a special state must prepare it before this call.
std::unique_ptr<SettingsBridge> TestSettingsBridge::makeBridge()
{
    return std::make_unique<SettingsBridge>(m_template, m_workingCopy);
}

// Returns an empty path if the file cannot be written. The 0666 mode differs from the working
// copy's 0600, so a test can see whether a save kept the card's own mode or passed on that of the
// working copy.
QString TestSettingsBridge::writableCard(const QByteArray& content)
{
    const QString card = path(QStringLiteral("card/config.txt"));
    QDir().mkpath(QFileInfo(card).absolutePath());
    return writeFile(card, content, worldWritable) ? card : QString();
}

// Joins all log files, whichever test caused the entries, so a search proves something only if the
// text looked for holds a path that no other test uses.
QString TestSettingsBridge::logText() const
{
    QString text;
    const QDir logs(OemManager::getLogDirectory());
    for (const QString& name : logs.entryList(QDir::Files))
        text += QString::fromUtf8(readFile(logs.filePath(name)));
    return text;
}

// Call this before the code that opens the dialog, because that code blocks until the dialog
// closes; the timer then fires inside the dialog's own event loop. An empty name cancels the
// dialog.
void TestSettingsBridge::answerNextFileDialog(const QString& fileName)
{
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    // Both values are captured by copy, since the handler runs after this function has returned.
    connect(timer, &QTimer::timeout, this, [timer, fileName] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible())
                dialog = shown;
        }
        // The dialog may not be up yet; the timer keeps running and looks again 20 ms later.
        if (!dialog)
            return;
        // Stopped before answering, so that no later tick answers the same dialog again. Deletion
        // is deferred because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        if (fileName.isEmpty()) {
            dialog->reject();
        } else {
            // Typed into the name field, as a user would.
            dialog->setDirectory(QFileInfo(fileName).absolutePath());
            // This is the object name Qt gives the name field of its widget-based dialog; a native
            // dialog has no such child.
            auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(nameField);
            nameField->setText(QFileInfo(fileName).fileName());
            // QFileDialog::accept() is protected, so it is called by name. Queuing it lets this
            // handler finish before the dialog closes.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    timer->start();
}

void TestSettingsBridge::startsOnTheTemplate()
{
    auto bridge = makeBridge();
    QCOMPARE(bridge->filepath(), m_template);
    // Read through the meta-object as well, the way QML bindings reach it.
    QCOMPARE(bridge->property("filepath").toString(), m_template);
    QCOMPARE(bridge->templatePath(), m_template);
    QCOMPARE(bridge->workingCopyPath(), m_workingCopy);
    QCOMPARE(readFile(m_workingCopy), templateContent);
    QCOMPARE(bridge->getValue(QStringLiteral("General.TimeZone")), QVariant(QStringLiteral("US/Eastern")));
    QCOMPARE(bridge->getValue(QStringLiteral("Servers.Tev.Port")), QVariant(5601));
    QCOMPARE(bridge->getValue(QStringLiteral("System.DisplaySpeed")), QVariant(true));
    // A missing key gives an invalid variant, not an empty string, so callers can tell "absent"
    // from "set to nothing".
    QVERIFY(!bridge->getValue(QStringLiteral("Not.There")).isValid());
    QVERIFY(bridge->isReadOnly());
    QVERIFY(bridge->property("isReadOnly").toBool());
}

void TestSettingsBridge::defaultPathsAndMissingTemplate()
{
    const QString appData = OemManager::oemManager()->appDataPath();
    const QString workingCopy = appData + QStringLiteral("/config.tmp");
    QVERIFY(QDir().mkpath(appData));
    // Left by an earlier run; the test program's folder holds no template.
    QVERIFY(writeFile(workingCopy, "Servers.Tev.Port = 1\r\n"));
    // A precondition: a template lying beside the program would be loaded, and the missing-file
    // case would go untested.
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/config.tmpl")));

    SettingsBridge bridge;
    QCOMPARE(bridge.templatePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/config.tmpl"));
    QCOMPARE(bridge.workingCopyPath(), workingCopy);
    QCOMPARE(bridge.filepath(), bridge.templatePath());
    QVERIFY(bridge.isReadOnly());
    // With no template to copy, the old working copy is deleted rather than reused, so its port 1
    // is neither on disk nor returned by getValue().
    QVERIFY(!QFile::exists(workingCopy));
    QVERIFY(!bridge.getValue(QStringLiteral("Servers.Tev.Port")).isValid());
    QVERIFY(logText().contains(QStringLiteral("Default settings %1 could not be read").arg(bridge.templatePath())));

    // Editing still works from nothing: the new working copy holds just this one key.
    QVERIFY(bridge.setValue(QStringLiteral("Servers.Tev.Port"), 5601));
    QCOMPARE(readFile(workingCopy), QByteArray("Servers.Tev.Port = 5601\r\n"));
    QCOMPARE(modeOf(workingCopy), 0600);
    // The source is still the template path, so the save is refused even though no file exists
    // there.
    QVERIFY(!bridge.saveFile());
}

void TestSettingsBridge::workingCopyIsReadableByTheUserOnly()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_workingCopy).absolutePath()));
    // Starts at 0666, so a bridge that merely wrote into the existing file would leave it open to
    // others. The steps below then cover each way the working copy gets rewritten: start, edit,
    // change of source, load and reset.
    QVERIFY(writeFile(m_workingCopy, "old\r\n", worldWritable));
    auto bridge = makeBridge();
    QCOMPARE(modeOf(m_workingCopy), 0600);
    QVERIFY(bridge->setValue(QStringLiteral("IdInfo.DriverId"), QStringLiteral("D7")));
    QCOMPARE(modeOf(m_workingCopy), 0600);
    const QString card = writableCard();
    QVERIFY(bridge->setFilepath(card));
    QCOMPARE(modeOf(m_workingCopy), 0600);
    QCOMPARE(modeOf(card), 0666);
    QVERIFY(bridge->loadFile(m_template));
    QCOMPARE(modeOf(m_workingCopy), 0600);
    QVERIFY(bridge->resetDefaults());
    QCOMPARE(modeOf(m_workingCopy), 0600);
}

void TestSettingsBridge::valuesGoToTheWorkingCopy()
{
    auto bridge = makeBridge();
    QVERIFY(bridge->setValue(QStringLiteral("System.DisplaySpeed"), false));
    QVERIFY(bridge->setValue(QStringLiteral("System.BacklightHigh"), 750));
    // Written with two decimals, so 112.654 becomes 112.65 in the file and is read back as the
    // float 112.65f, not as the double passed in.
    QVERIFY(bridge->setValue(QStringLiteral("Event.HighSpeed.Threshold"), 112.654));
    // The value holds an equals sign, so a line must be split at its first one only.
    QVERIFY(bridge->setValue(QStringLiteral("Network.Wifi.Configs.0.Password"), QStringLiteral("a=b")));
    // The whole file is compared, which also pins the sorted key order, the quotes around strings
    // only, and that a changed key such as System.DisplaySpeed replaces its line instead of adding
    // a second one.
    QCOMPARE(readFile(m_workingCopy), QByteArray("Event.HighSpeed.Threshold = 112.65\r\n"
                                                 "General.TimeZone = \"US/Eastern\"\r\n"
                                                 "Network.Wifi.Configs.0.Password = \"a=b\"\r\n"
                                                 "Servers.Tev.Port = 5601\r\n"
                                                 "System.BacklightHigh = 750\r\n"
                                                 "System.DisplaySpeed = false\r\n"));
    QCOMPARE(bridge->getValue(QStringLiteral("System.DisplaySpeed")), QVariant(false));
    QCOMPARE(bridge->getValue(QStringLiteral("System.BacklightHigh")), QVariant(750));
    QCOMPARE(bridge->getValue(QStringLiteral("Event.HighSpeed.Threshold")), QVariant(112.65f));
    QCOMPARE(bridge->getValue(QStringLiteral("Network.Wifi.Configs.0.Password")), QVariant(QStringLiteral("a=b")));
    // The template itself is untouched.
    QCOMPARE(readFile(m_template), templateContent);
}

void TestSettingsBridge::unknownTextIsKept()
{
    // Apart from the port, these values are bare text: unquoted, and neither a number nor a
    // boolean, so the bridge cannot turn them into a typed value.
    const QString card = writableCard("Servers.Tev.Host = tev.example.com\n"
                                      "Network.Lan.IpAddress = 192.168.1.20\n"
                                      "Network.Lan.Gateway = 192.168.1.1\n"
                                      "Servers.CloudTev.Host = cloud.example.org:5601\n"
                                      "Vendor.Extra = some words here\n"
                                      "Servers.Tev.Port = 5601\n");
    auto bridge = makeBridge();
    QVERIFY(bridge->setFilepath(card));
    // Handed out as absent: the pages show their defaults.
    for (const char* key : {"Servers.Tev.Host", "Network.Lan.IpAddress", "Servers.CloudTev.Host", "Vendor.Extra"})
        QVERIFY2(!bridge->getValue(QString::fromLatin1(key)).isValid(), key);

    // A page closing writes back what it showed: the defaults of those keys.
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Host"), QString()));
    QVERIFY(bridge->setValue(QStringLiteral("Network.Lan.IpAddress"), QStringLiteral("0.0.0.0")));
    QVERIFY(bridge->setValue(QStringLiteral("Servers.CloudTev.Host"), RecorderConfigKeys::cloudHost()));
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Port"), 5602));
    // A value the user typed replaces the kept text.
    QVERIFY(bridge->setValue(QStringLiteral("Network.Lan.Gateway"), QStringLiteral("10.0.0.1")));
    QVERIFY(bridge->saveFile());
    QCOMPARE(readFile(card), QByteArray("Network.Lan.Gateway = \"10.0.0.1\"\r\n"
                                        "Network.Lan.IpAddress = 192.168.1.20\r\n"
                                        "Servers.CloudTev.Host = cloud.example.org:5601\r\n"
                                        "Servers.Tev.Host = tev.example.com\r\n"
                                        "Servers.Tev.Port = 5602\r\n"
                                        "Vendor.Extra = some words here\r\n"));
    // A key the pages do not know has no default to echo: any value replaces it.
    QVERIFY(bridge->setValue(QStringLiteral("Vendor.Extra"), QString()));
    // The key was absent to getValue() before; now it is present and holds an empty string.
    QCOMPARE(bridge->getValue(QStringLiteral("Vendor.Extra")), QVariant(QString()));
}

void TestSettingsBridge::utf8AndLatin1Input()
{
    // One line is UTF-8, one is Latin-1 and the third mixes both, so the encoding must be settled
    // byte by byte: C3 BC is a valid UTF-8 pair, while the lone FC after it is taken as Latin-1,
    // and both give the same letter. The second literal is split because the "e" would otherwise
    // be read as part of the hex escape.
    const QString card = writableCard("IdInfo.DriverName = \"J\xc3\xbcrgen\"\r\n"
                                      "IdInfo.DvrName = \"Stra\xdf" "e 5\"\r\n"
                                      "Event.Sensor.0.Name = \"T\xc3\xbcr \xfc\"\r\n");
    auto bridge = makeBridge();
    QVERIFY(bridge->setFilepath(card));
    QCOMPARE(bridge->getValue(QStringLiteral("IdInfo.DriverName")).toString(), QStringLiteral("J\u00fcrgen"));
    QCOMPARE(bridge->getValue(QStringLiteral("IdInfo.DvrName")).toString(), QStringLiteral("Stra\u00dfe 5"));
    QCOMPARE(bridge->getValue(QStringLiteral("Event.Sensor.0.Name")).toString(), QStringLiteral("T\u00fcr \u00fc"));
    QVERIFY(bridge->setValue(QStringLiteral("IdInfo.DriverId"), QStringLiteral("\u00c5")));
    QVERIFY(bridge->saveFile());
    // Output is UTF-8 throughout, so saving converts the Latin-1 bytes: DF turns into C3 9F and FC
    // into C3 BC.
    QCOMPARE(readFile(card), QByteArray("Event.Sensor.0.Name = \"T\xc3\xbcr \xc3\xbc\"\r\n"
                                        "IdInfo.DriverId = \"\xc3\x85\"\r\n"
                                        "IdInfo.DriverName = \"J\xc3\xbcrgen\"\r\n"
                                        "IdInfo.DvrName = \"Stra\xc3\x9f" "e 5\"\r\n"));
}

void TestSettingsBridge::readOnlyRule_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("readOnly");
    // The test owns the file, so the owner's bit decides.
    QTest::newRow("0644") << 0644 << false;
    QTest::newRow("0600") << 0600 << false;
    QTest::newRow("0444") << 0444 << true;
    // Others may write but the owner may not: 0466 & 0200 is 0, so the file counts as read-only.
    QTest::newRow("0466") << 0466 << true;
    QTest::newRow("0777") << 0777 << false;
    QTest::newRow("0400") << 0400 << true;
}

void TestSettingsBridge::readOnlyRule()
{
    QFETCH(int, mode);
    QFETCH(bool, readOnly);
    const QString card = writableCard();
    QCOMPARE(::chmod(QFile::encodeName(card).constData(), mode_t(mode)), 0);
    auto bridge = makeBridge();
    // The spies are attached after construction, so they count only what setFilepath() emits.
    QSignalSpy readOnlySpy(bridge.get(), &SettingsBridge::readOnlyChanged);
    QSignalSpy pathSpy(bridge.get(), &SettingsBridge::filepathChanged);
    QVERIFY(bridge->setFilepath(card));
    QCOMPARE(bridge->isReadOnly(), readOnly);
    // Exactly one signal is expected in every row, including those where the value was already
    // true for the 0444 template. The signal therefore announces a new evaluation, not necessarily
    // a different value.
    QCOMPARE(readOnlySpy.count(), 1);
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(bridge->filepath(), card);
}

void TestSettingsBridge::savingAReadOnlySourceIsRefused()
{
    const QString card = writableCard();
    QVERIFY(QFile::setPermissions(card, readableOnly));
    auto bridge = makeBridge();
    QVERIFY(bridge->setFilepath(card));
    QVERIFY(bridge->isReadOnly());
    // A read-only source does not block editing, since edits touch the working copy alone.
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Port"), 1234));
    QVERIFY(!bridge->saveFile());
    QCOMPARE(readFile(card), cardContent);
    QVERIFY(logText().contains(QStringLiteral("Recorder configuration %1 is read-only; not saved").arg(card)));
    // Save as to another file is still possible.
    QVERIFY(bridge->saveFile(path(QStringLiteral("copy.txt"))));
    // The refused save did not lose the edit; it went along into the new file.
    QCOMPARE(bridge->getValue(QStringLiteral("Servers.Tev.Port")), QVariant(1234));
}

void TestSettingsBridge::savingReplacesTheSourceAtomically()
{
    const QString card = writableCard();
    auto bridge = makeBridge();
    QVERIFY(bridge->setFilepath(card));
    QVERIFY(!bridge->isReadOnly());
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Port"), 5601));
    const ino_t before = inodeOf(card);
    QVERIFY(bridge->saveFile());
    // The card is rewritten and not patched, so its comment line is gone and its line ends are now
    // CRLF.
    QCOMPARE(readFile(card), QByteArray("General.TimeZone = \"Europe/London\"\r\nServers.Tev.Port = 5601\r\n"));
    QCOMPARE(readFile(card), readFile(m_workingCopy));
    // Written beside it and renamed over it; its mode is kept.
    QVERIFY(inodeOf(card) != before);
    QCOMPARE(modeOf(card), 0666);
    // Hidden files are listed too, so a temporary file left behind by the save would show up.
    QCOMPARE(QDir(QFileInfo(card).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("config.txt")});
    QCOMPARE(bridge->filepath(), card);
}

void TestSettingsBridge::failedSaveLeavesTheDestination()
{
    const QString card = writableCard();
    auto bridge = makeBridge();
    QVERIFY(bridge->setFilepath(card));
    // 20000 characters push the file well past the 4096 bytes allowed below. The edit comes before
    // the limit, because it has to reach the working copy in full.
    QVERIFY(bridge->setValue(QStringLiteral("IdInfo.DvrName"), QString(20000, QLatin1Char('v'))));
    const QByteArray edited = readFile(m_workingCopy);
    {
        // The inner block ends the limit before the remaining steps, so they run under normal
        // conditions.
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        QVERIFY(!bridge->saveFile());
    }
    QCOMPARE(readFile(card), cardContent);
    QCOMPARE(readFile(m_workingCopy), edited);
    QCOMPARE(QDir(QFileInfo(card).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("config.txt")});
    QVERIFY(logText().contains(QStringLiteral("Recorder configuration could not be saved to %1").arg(card)));

    // Saving does not create missing folders, and a failed save under a new name must not make
    // that name the source.
    QVERIFY(!bridge->saveFile(path(QStringLiteral("no/such/folder/config.txt"))));
    QCOMPARE(bridge->filepath(), card);
}

void TestSettingsBridge::templateIsNeverOverwritten()
{
    // With the template writable, isReadOnly() is false, so the refusal below must come from its
    // being the template and not from its mode.
    QVERIFY(QFile::setPermissions(m_template, worldWritable));
    auto bridge = makeBridge();
    QVERIFY(!bridge->isReadOnly());
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Port"), 1));
    QVERIFY(!bridge->saveFile());
    QCOMPARE(readFile(m_template), templateContent);
}

void TestSettingsBridge::failedCopyKeepsTheSource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("working copy cannot be written") << "too large";
}

void TestSettingsBridge::failedCopyKeepsTheSource()
{
    QFETCH(QString, kind);
    const QString card = writableCard();
    auto bridge = makeBridge();
    QVERIFY(bridge->setFilepath(card));
    QVERIFY(bridge->setValue(QStringLiteral("IdInfo.DriverId"), QStringLiteral("kept")));
    const QByteArray workingCopy = readFile(m_workingCopy);
    QSignalSpy readOnlySpy(bridge.get(), &SettingsBridge::readOnlyChanged);
    QSignalSpy pathSpy(bridge.get(), &SettingsBridge::filepathChanged);

    QString other = path(QStringLiteral("other.txt"));
    // Held by pointer so that the limit outlives the branch that sets it and can be lifted right
    // after the call under test.
    std::unique_ptr<FileSizeLimit> limit;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(other));
    } else if (kind == QLatin1String("too large")) {
        // This file can be read; what fails is writing its 20000 bytes to the working copy under a
        // limit of 4096. The "missing" row needs no preparation at all.
        QVERIFY(writeFile(other, QByteArray(20000, 'x'), userWritable));
        limit = std::make_unique<FileSizeLimit>(4096);
        QVERIFY(limit->active());
    }
    QVERIFY(!bridge->changeFilePath(other));
    limit.reset();

    QCOMPARE(bridge->filepath(), card);
    QVERIFY(!bridge->isReadOnly());
    QCOMPARE(readOnlySpy.count(), 0);
    QCOMPARE(pathSpy.count(), 0);
    // The old working copy must survive byte for byte, so the new content cannot be written
    // straight over it.
    QCOMPARE(readFile(m_workingCopy), workingCopy);
    QCOMPARE(bridge->getValue(QStringLiteral("IdInfo.DriverId")), QVariant(QStringLiteral("kept")));
    // The message is the same in all three rows, even where reading worked and writing the working
    // copy failed.
    QVERIFY(logText().contains(QStringLiteral("Recorder configuration %1 could not be read; still editing %2")
                                   .arg(other, card)));
}

void TestSettingsBridge::changeFilePathTakesAFileUrl()
{
    // The space matters: in the encoded URL it becomes %20, which has to be decoded before the
    // file can be found.
    const QString card = path(QStringLiteral("SD card/config.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(card).absolutePath()));
    QVERIFY(writeFile(card, cardContent, worldWritable));
    auto bridge = makeBridge();
    QSignalSpy pathSpy(bridge.get(), &SettingsBridge::filepathChanged);
    QVERIFY(bridge->changeFilePath(QUrl::fromLocalFile(card).toString(QUrl::FullyEncoded)));
    QCOMPARE(bridge->filepath(), card);
    QCOMPARE(pathSpy.count(), 1);
    QVERIFY(!bridge->isReadOnly());
    QCOMPARE(bridge->getValue(QStringLiteral("Servers.Tev.Port")), QVariant(7000));
    // A plain path is accepted by the same call as a URL.
    QVERIFY(bridge->changeFilePath(m_template));
    QCOMPARE(bridge->filepath(), m_template);
}

void TestSettingsBridge::resetDefaultsSavesTheTemplate()
{
    const QString card = writableCard();
    auto bridge = makeBridge();
    QVERIFY(bridge->setFilepath(card));
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Port"), 9));
    QVERIFY(bridge->resetDefaults());
    // The template is copied as it stands, so both the edit to 9 and the card's own values are
    // gone, and the card remains the source.
    QCOMPARE(readFile(m_workingCopy), templateContent);
    QCOMPARE(readFile(card), templateContent);
    QCOMPARE(bridge->filepath(), card);
}

void TestSettingsBridge::resetWithMissingTemplateLeavesTheCard()
{
    const QString card = writableCard();
    auto bridge = makeBridge();
    QVERIFY(bridge->setFilepath(card));
    // Gives the two files different ports, 9 in the working copy and 7000 on the card, so the
    // checks below show that neither was touched or copied over the other.
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Port"), 9));
    const QByteArray edited = readFile(m_workingCopy);
    QVERIFY(QFile::remove(m_template));
    QVERIFY(!bridge->resetDefaults());
    QCOMPARE(readFile(card), cardContent);
    QCOMPARE(readFile(m_workingCopy), edited);
    QCOMPARE(bridge->filepath(), card);
    QVERIFY(logText().contains(
        QStringLiteral("Default settings %1 could not be read; %2 is left as it was").arg(m_template, card)));
}

void TestSettingsBridge::saveAsMakesTheNewFileTheSource()
{
    auto bridge = makeBridge();
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Port"), 42));
    QSignalSpy readOnlySpy(bridge.get(), &SettingsBridge::readOnlyChanged);
    QSignalSpy pathSpy(bridge.get(), &SettingsBridge::filepathChanged);
    const QString target = path(QStringLiteral("saved.txt"));
    QVERIFY(bridge->saveFile(target));
    QCOMPARE(bridge->filepath(), target);
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(readOnlySpy.count(), 1);
    // The mode of a newly created file depends on the umask, so the expected answer is worked out
    // from the owner's write bit (0200) instead of being fixed.
    QCOMPARE(bridge->isReadOnly(), !(modeOf(target) & 0200));
    QCOMPARE(readFile(target), readFile(m_workingCopy));
    QCOMPARE(readFile(m_template), templateContent);
    QCOMPARE(bridge->getValue(QStringLiteral("Servers.Tev.Port")), QVariant(42));

    // Over an existing file, which becomes the source with its own mode.
    const QString card = writableCard();
    QVERIFY(bridge->saveFile(card));
    QCOMPARE(bridge->filepath(), card);
    QVERIFY(!bridge->isReadOnly());
    QCOMPARE(readFile(card), readFile(target));
}

void TestSettingsBridge::saveAsFileDialog()
{
    auto bridge = makeBridge();
    QVERIFY(bridge->setValue(QStringLiteral("Servers.Tev.Port"), 43));

    // Cancelling returns false and leaves the source alone.
    answerNextFileDialog(QString());
    QVERIFY(!bridge->saveAsFileDialog());
    QCOMPARE(bridge->filepath(), m_template);

    const QString target = path(QStringLiteral("chosen.txt"));
    answerNextFileDialog(target);
    QVERIFY(bridge->saveAsFileDialog());
    QCOMPARE(bridge->filepath(), target);
    QCOMPARE(readFile(target), QByteArray("General.TimeZone = \"US/Eastern\"\r\nServers.Tev.Port = 43\r\n"
                                          "System.DisplaySpeed = true\r\n"));
    // The off-screen platform's note on every dialog it shows.
    for (const QString& message : QtMessageGuard::take())
        QCOMPARE(message, QStringLiteral("This plugin does not support propagateSizeHints()"));
}

void TestSettingsBridge::loadFileKeepsTheSource()
{
    const QString card = writableCard();
    auto bridge = makeBridge();
    QSignalSpy pathSpy(bridge.get(), &SettingsBridge::filepathChanged);
    QVERIFY(bridge->loadFile(card));
    QCOMPARE(bridge->filepath(), m_template);
    QCOMPARE(pathSpy.count(), 0);
    // Loading copies the bytes unchanged, comment and LF ends included, but neither changes the
    // source nor signals a new path.
    QCOMPARE(readFile(m_workingCopy), cardContent);
    QVERIFY(!bridge->loadFile(path(QStringLiteral("missing.txt"))));
    // A failed load leaves the content loaded before it in place.
    QCOMPARE(readFile(m_workingCopy), cardContent);
}

void TestSettingsBridge::shippedTemplateHoldsEveryKey()
{
    const QByteArray shipped = readFile(QStringLiteral(QUELLAR_CONFIG_TEMPLATE_SOURCE));
    // The template in the build folder must match the one in the source tree byte for byte.
    QCOMPARE(readFile(QStringLiteral(QUELLAR_CONFIG_TEMPLATE_BUILT)), shipped);
    // Exactly what the writer makes of the factory settings.
    QCOMPARE(shipped, QarnConfigFormat::write(RecorderConfigKeys::factorySettings()));
    const QSettings::SettingsMap read = QarnConfigFormat::read(shipped);
    // Equal counts together with the lookup of each key below mean the template has no key missing
    // and none that the list does not know.
    QCOMPARE(read.size(), RecorderConfigKeys::all().size());
    for (const RecorderConfigKey& entry : RecorderConfigKeys::all()) {
        QVERIFY2(read.contains(entry.key), qPrintable(entry.key));
        // Ties the shipped values to the page defaults that the bridge recognises as echoes, so
        // the two cannot drift apart unnoticed.
        QVERIFY2(RecorderConfigKeys::isPageDefault(entry.key, read.value(entry.key)), qPrintable(entry.key));
    }
    QCOMPARE(read.value(QStringLiteral("General.TimeZone")), QVariant(QStringLiteral("US/Eastern")));
    QCOMPARE(read.value(QStringLiteral("Event.HighSpeed.Threshold")), QVariant(112.65f));
    QCOMPARE(read.value(QStringLiteral("Channels.2.Enabled")), QVariant(false));
}

// Creates a QApplication, which the file dialog test needs for its widgets. The include after it
// brings in the meta-object code, required because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(TestSettingsBridge)
#include "tst_settingsbridge.moc"
