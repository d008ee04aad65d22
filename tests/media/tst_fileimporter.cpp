// The card import to the local library: the selection, the layout below the import
// location, targets that exist already, vehicle numbers that try to leave the
// location, a copy killed half-way, cancel, and jobs that outlive their importer.

#include "BusyTasks.h"
#include "CredentialStore.h"
#include "FileImportFilter.h"
#include "FileImporter.h"
#include "ImportTestSupport.h"
#include "LocalImportLayout.h"
#include "MemoryCredentialStore.h"
#include "QtMessageGuard.h"
#include "SafeFileCopy.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtQml>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace ImportTestSupport;

namespace {

// Local midnights that the recordings and the time windows count from. Recording uses local time
// as well, so names, folders and windows agree in any time zone.
const QDateTime day6(QDate(2024, 5, 6), QTime(0, 0), Qt::LocalTime);
const QDateTime day7(QDate(2024, 5, 7), QTime(0, 0), Qt::LocalTime);

// Bytes the killed child may write to any one file before it stops for good.
constexpr rlim_t childFileLimit = 4 * 1024 * 1024;

// Has to be called before importFilesAsync(): a job keeps the location it was started with, as
// jobOutlivesImporterAndFilter() checks.
void setImportLocation(const QString& location)
{
    SettingsManager::settingsManager()->persistantSettings()->setValue(QStringLiteral("importLocation"), location);
}

/// Keeps every pool thread busy until released, so that a job started meanwhile
/// has certainly not begun.
class PoolBlocker
{
public:
    // Returns once all pool threads are held, or after 60 seconds. Callers must check blocking()
    // before they rely on it.
    PoolBlocker()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        // One task per thread. With a single task fewer, a thread would stay free and could begin
        // the import at once.
        m_threads = pool->maxThreadCount();
        // Shared with the tasks, which may still be leaving acquire() when this goes.
        auto running = m_running;
        auto release = m_release;
        for (int i = 0; i < m_threads; ++i)
            pool->start([running, release]() {
                // Reports that this thread is taken, then holds it until release() hands out a
                // permit.
                running->release();
                release->acquire();
            });
        // Needs one permit from every task: with 4 threads it succeeds after the fourth has
        // started, and not while one is still queued.
        m_blocking = m_running->tryAcquire(m_threads, 60000);
    }
    // A failed QVERIFY leaves the test function early. Releasing here keeps the pool from staying
    // blocked for the tests that follow.
    ~PoolBlocker() { release(); }
    bool blocking() const { return m_blocking; }
    void release()
    {
        if (m_threads > 0)
            m_release->release(m_threads);
        // Makes a second call harmless, so release() can be called by hand and again by the
        // destructor without handing out extra permits.
        m_threads = 0;
    }

private:
    int m_threads = 0;
    bool m_blocking = false;
    std::shared_ptr<QSemaphore> m_running = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

// The child of killMidCopy: the first write past the file-size limit raises
// SIGXFSZ, and the copying thread stays in the handler until it is killed.
extern "C" void stopForever(int)
{
    // Returning from the handler would let the write fail normally, and the copy would then remove
    // its temporary file. pause() comes back after a handled signal, hence the loop.
    for (;;)
        pause();
}

// The body of the second process that killMidCopy() starts: argv[2] is the card, argv[3] the
// import location. It ends with 2 if the setup fails and with 3 if the import finishes, though the
// parent expects neither and kills it while it hangs.
int runImportChild(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    // The child shares no memory with the test, so it repeats the setup of initTestCase() before
    // it touches the settings.
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    QStandardPaths::setTestModeEnabled(true);
    setImportLocation(QString::fromLocal8Bit(argv[3]));
    struct sigaction action;
    // Clears the flags and the signal mask, which would otherwise hold whatever was on the stack.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = stopForever;
    // Installed before the limit is set. By default SIGXFSZ ends the process, and the parent would
    // find it gone instead of stopped.
    sigaction(SIGXFSZ, &action, nullptr);
    // The limit applies to each file separately, not to the sum of what is written. Soft and hard
    // limit are both lowered, as this process never needs to raise them again.
    rlimit limit{childFileLimit, childFileLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    FileImporter importer;
    FileImportFilter filter;
    filter.importPath = QString::fromLocal8Bit(argv[2]);
    // Connected before the start so that a finished import cannot go unnoticed; the parent then
    // sees the process end instead of waiting for its timeout.
    QObject::connect(&importer, &FileImporter::filesImported, &app, [&app]() { app.exit(3); });
    importer.importFilesAsync(&filter, FileImporter::Local);
    return app.exec();
}

} // namespace

// One card is built for the whole class and is only read afterwards, since several tests depend on
// its exact contents. What a test writes goes to folders from freshFolder().
class TestFileImporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void selection_data();
    void selection();
    void noFolderNoFilter_data();
    void noFolderNoFilter();
    void localLayout();
    void vehicleFolderNames_data();
    void vehicleFolderNames();
    void vehicleNumberCannotLeaveTheLocation_data();
    void vehicleNumberCannotLeaveTheLocation();
    void existingTargets_data();
    void existingTargets();
    void invalidHeaderCopiesNothing();
    void failedCopyLeavesNothing();
    void killMidCopy();
    void cancelBeforeTheJobBegins();
    void jobOutlivesImporterAndFilter();
    void qmlTypes();

private:
    QString freshFolder(const QString& name);
    Outcome import(FileImportFilter& filter, const QString& location);

    QTemporaryDir m_dir;
    QString m_card;
    // Besides the letters it holds "53", "55" and "caps", names of files on the card that no
    // import may take.
    QMap<QString, QString> m_names;   // letter -> file name
    // Counts across all tests, so two folders never share a name even when they are asked for with
    // the same word.
    int m_folders = 0;
};

// Builds the shared card: thirteen recordings that differ in the properties the filter looks at,
// then a duplicate, a link and some names that must not match.
void TestFileImporter::initTestCase()
{
    // Credentials stay in memory and the standard paths point to test folders, so the user's own
    // settings are left alone. Both are set before any importer exists.
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    QStandardPaths::setTestModeEnabled(true);
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    m_card = m_dir.filePath(QStringLiteral("card"));

    struct Entry {
        const char* letter;
        const char* folder;
        Recording recording;
    };
    auto at = [](const QDateTime& day, int h, int m, int s) { return day.addSecs(h * 3600 + m * 60 + s); };
    Recording plain;
    // Starts from an ordinary recording and applies one change, so an entry shows just what makes
    // it special.
    const auto with = [&](std::function<void(Recording&)> change) {
        Recording r = plain;
        change(r);
        return r;
    };
    const QList<Entry> entries{
        {"A", "", with([&](Recording& r) { r.start = at(day6, 10, 0, 0); })},
        {"B", "", with([&](Recording& r) { r.start = at(day6, 11, 0, 0); r.ignitionOn = false; })},
        {"C", "DCIM", with([&](Recording& r) { r.start = at(day6, 12, 0, 0); r.eventFlags = 1 << 2; })},
        {"D", "DCIM", with([&](Recording& r) { r.start = at(day6, 13, 0, 0); r.inputs = 1 << 4; })},
        {"E", "DCIM", with([&](Recording& r) { r.start = at(day6, 14, 0, 0); r.inputs = 1 << 0; })},
        {"F", "DCIM", with([&](Recording& r) { r.start = at(day6, 15, 0, 0); r.eventFlags = 1 << 1; })},
        {"G", "DCIM", with([&](Recording& r) { r.start = at(day6, 16, 0, 0); r.eventFlags = 1 << 2; r.ignitionOn = false; })},
        {"H", "", with([&](Recording& r) { r.start = at(day7, 8, 0, 0); })},
        {"I", "", with([&](Recording& r) { r.start = at(day7, 6, 59, 59); r.seconds = 1801; })},
        {"J", "", with([&](Recording& r) { r.start = at(day6, 17, 0, 0); })},
        {"K", ".hidden", with([&](Recording& r) { r.start = at(day6, 19, 0, 0); })},
        {"L", "../elsewhere", with([&](Recording& r) { r.start = at(day6, 20, 0, 0); })},
        {"M", "dup1", with([&](Recording& r) { r.start = at(day6, 18, 0, 0); })},
    };
    for (const Entry& entry : entries) {
        const QString path = entry.recording.writeInto(QDir(m_card).filePath(QString::fromLatin1(entry.folder)));
        // An empty path means the recording was not written; the letter in the message tells which
        // one.
        QVERIFY2(!path.isEmpty(), entry.letter);
        m_names.insert(QString::fromLatin1(entry.letter), QFileInfo(path).fileName());
    }
    // The same recording in a second folder.
    QVERIFY(QDir().mkpath(QDir(m_card).filePath(QStringLiteral("dup2"))));
    // Both copies keep the same name and date, so they lead to the same target in the library.
    QVERIFY(QFile::copy(QDir(m_card).filePath(QStringLiteral("dup1/") + m_names["M"]),
                        QDir(m_card).filePath(QStringLiteral("dup2/") + m_names["M"])));
    // A link to a folder elsewhere is not followed.
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("elsewhere")), QDir(m_card).filePath(QStringLiteral("linked"))));
    // Names of 53 and 55 characters, and the extension in capitals, are never taken.
    const QString a = m_names["A"];
    // Dropping the first character of a 54-character name gives 53, and a leading zero gives 55.
    // The contents stay valid, so the name alone must keep these files out.
    QVERIFY(QFile::copy(QDir(m_card).filePath(a), QDir(m_card).filePath(a.mid(1))));
    QVERIFY(QFile::copy(QDir(m_card).filePath(a), QDir(m_card).filePath(QLatin1Char('0') + a)));
    const QString j = m_names["J"];
    // The first 50 characters plus ".NVR" keep the right length, leaving the capitals as the sole
    // difference. It is a rename, so J no longer exists under its proper name.
    QVERIFY(QFile::rename(QDir(m_card).filePath(j), QDir(m_card).filePath(j.left(50) + QStringLiteral(".NVR"))));
    // Registered so that a row can ask for these files by their exact name and still expect
    // nothing.
    m_names.insert(QStringLiteral("53"), a.mid(1));
    m_names.insert(QStringLiteral("55"), QLatin1Char('0') + a);
    m_names.insert(QStringLiteral("caps"), j.left(50) + QStringLiteral(".NVR"));
}

void TestFileImporter::cleanup()
{
    // Comes before the message check, so warnings from a job that was still running are counted
    // for this test, and no job writes into the next one.
    QVERIFY(waitUntilIdle());
    QTMESSAGEGUARD_VERIFY_NONE();
}

// The counter goes up before use, giving for example "library-1" and later "library-2". The folder
// exists when the path is returned.
QString TestFileImporter::freshFolder(const QString& name)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(name).arg(++m_folders));
    QDir().mkpath(path);
    return path;
}

// Runs one complete import and returns once its files are in place and its job is gone. The
// recorder is connected before the start, or it could miss the first signals.
Outcome TestFileImporter::import(FileImportFilter& filter, const QString& location)
{
    setImportLocation(location);
    FileImporter importer;
    OutcomeRecorder recorder(&importer);
    importer.importFilesAsync(&filter, FileImporter::Local);
    // On a timeout the result is an empty Outcome. Its finished count of 0 fails the callers that
    // compare it with 1.
    if (!recorder.wait())
        return Outcome();
    return recorder.outcome();
}

// Rows name files by letter. A letter listed twice in the expected column means the recording is
// found in two folders and counted twice in the progress.
void TestFileImporter::selection_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("switches");   // accel, driver, sensor, speed, parking
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("fileList");   // letters
    QTest::addColumn<QStringList>("expected");   // letters, each time it is taken

    const QDateTime none;
    // The window is 07:00 to 08:00 on the second day, chosen around H and I.
    const QDateTime windowStart = day7.addSecs(7 * 3600);
    const QDateTime windowEnd = day7.addSecs(8 * 3600);
    // B and G are missing because their ignition is off, J for its capitals, K for the hidden
    // folder and L because the link is not followed. M stands twice, for dup1 and dup2, which
    // makes nine.
    const QStringList ignitionOn{"A", "C", "D", "E", "F", "H", "I", "M", "M"};
    const QStringList parking{"parking"};
    QTest::newRow("all, ignition on only") << int(FileImportFilter::All) << QStringList() << none << none
                                           << QStringList() << ignitionOn;
    // The parking switch adds files to the ordinary ones instead of replacing them: B and G join,
    // eleven in all.
    QTest::newRow("all with parking") << int(FileImportFilter::All) << parking << none << none << QStringList()
                                      << (ignitionOn + QStringList{"B", "G"});
    // G has the same acceleration bit as C but the ignition off, so it appears only in the next
    // row, together with the parking switch.
    QTest::newRow("events: acceleration") << int(FileImportFilter::EventFiles) << QStringList{"accel"} << none << none
                                          << QStringList() << QStringList{"C"};
    QTest::newRow("events: acceleration with parking")
        << int(FileImportFilter::EventFiles) << QStringList{"accel", "parking"} << none << none << QStringList()
        << QStringList{"C", "G"};
    QTest::newRow("events: driver") << int(FileImportFilter::EventFiles) << QStringList{"driver"} << none << none
                                    << QStringList() << QStringList{"D"};
    QTest::newRow("events: sensor") << int(FileImportFilter::EventFiles) << QStringList{"sensor"} << none << none
                                    << QStringList() << QStringList{"E"};
    QTest::newRow("events: speed") << int(FileImportFilter::EventFiles) << QStringList{"speed"} << none << none
                                   << QStringList() << QStringList{"F"};
    // Switches widen the selection: a file needs one of the chosen events, not all of them.
    QTest::newRow("events: driver and speed")
        << int(FileImportFilter::EventFiles) << QStringList{"driver", "speed"} << none << none << QStringList()
        << QStringList{"D", "F"};
    // Parking by itself is no event, so an event import with just that switch takes nothing.
    QTest::newRow("events: every switch off") << int(FileImportFilter::EventFiles) << parking << none << none
                                              << QStringList() << QStringList();
    QTest::newRow("time window: start at the end taken, one second early not")
        << int(FileImportFilter::All) << QStringList() << windowStart << windowEnd << QStringList()
        << QStringList{"H"};
    // An invalid date at either end switches the time test off, so the result equals that of the
    // first row.
    QTest::newRow("time window with one end only: no time test")
        << int(FileImportFilter::All) << QStringList() << windowStart << none << QStringList() << ignitionOn;
    // B is taken without the parking switch, and neither B nor M starts inside the window. The
    // other names fail even when asked for exactly, because the search never offers them.
    QTest::newRow("selections: by exact name, twice when found twice, parking and windows ignored")
        << int(FileImportFilter::PreviewFiles) << QStringList() << windowStart << windowEnd
        << QStringList{"B", "M", "K", "L", "53", "55", "caps"} << QStringList{"B", "M", "M"};
    // An empty list means nothing was chosen, not that there is no restriction.
    QTest::newRow("selections: none") << int(FileImportFilter::PreviewFiles) << QStringList() << none << none
                                      << QStringList() << QStringList();
}

void TestFileImporter::selection()
{
    QFETCH(int, type);
    QFETCH(QStringList, switches);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QStringList, fileList);
    QFETCH(QStringList, expected);

    FileImportFilter filter;
    filter.importType = FileImportFilter::ImportType(type);
    filter.importPath = m_card;
    filter.startTime = start;
    filter.endTime = end;
    for (const QString& letter : fileList)
        filter.fileList << m_names.value(letter);
    filter.importAccelEvents = switches.contains(QStringLiteral("accel"));
    filter.importDriverEvents = switches.contains(QStringLiteral("driver"));
    filter.importSensorEvents = switches.contains(QStringLiteral("sensor"));
    filter.importSpeedEvents = switches.contains(QStringLiteral("speed"));
    filter.includeParkingFiles = switches.contains(QStringLiteral("parking"));

    const QString location = freshFolder(QStringLiteral("library"));
    const Outcome outcome = import(filter, location);
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.started, 1);
    QVERIFY(outcome.failed.isEmpty());
    QVERIFY(!outcome.isTev);
    // With nothing selected no progress is reported, and total() then gives 0, which fits an empty
    // expectation.
    QCOMPARE(outcome.total(), expected.size());
    // Progress has to climb in steps of one against a constant total: (1,9), (2,9) and so on up to
    // (9,9) for the first row. Duplicates count as steps too.
    for (int i = 0; i < outcome.progress.size(); ++i)
        QCOMPARE(outcome.progress.at(i), qMakePair(i + 1, expected.size()));

    // Compares bare file names; where they are placed is the subject of localLayout().
    QStringList saved;
    for (const QString& path : filesBelow(location))
        saved << QFileInfo(path).fileName();
    saved.sort();
    QStringList wanted;
    for (const QString& letter : expected)
        wanted << m_names.value(letter);
    // Both copies of M go to the same target, where the second finds the first already saved. The
    // progress therefore counts two while the library holds one file.
    wanted.removeDuplicates();
    wanted.sort();
    QCOMPARE(saved, wanted);
}

void TestFileImporter::noFolderNoFilter_data()
{
    QTest::addColumn<QString>("importPath");
    QTest::addColumn<bool>("withFilter");
    QTest::newRow("missing folder") << QStringLiteral("no-such-folder") << true;
    QTest::newRow("empty path, not the working folder") << QString() << true;
    QTest::newRow("no filter") << QString() << false;
}

void TestFileImporter::noFolderNoFilter()
{
    QFETCH(QString, importPath);
    QFETCH(bool, withFilter);
    const QString location = freshFolder(QStringLiteral("library"));
    setImportLocation(location);
    // Recordings in the working folder must not be found through an empty path.
    const QString previous = QDir::currentPath();
    // Makes the working folder one that is full of recordings, so an empty path mistaken for
    // "here" would copy something and fail the test.
    QVERIFY(QDir::setCurrent(m_card));
    FileImportFilter filter;
    // An empty path is passed on as it is; m_dir.filePath() would turn it into the temporary
    // folder, which does exist.
    filter.importPath = importPath.isEmpty() ? QString() : m_dir.filePath(importPath);
    FileImporter importer;
    OutcomeRecorder recorder(&importer);
    // The destination is left out in both calls, and in the second one the filter as well, so the
    // default arguments are tested here too.
    if (withFilter)
        importer.importFilesAsync(&filter);
    else
        importer.importFilesAsync();
    // The result is kept and checked after the working folder is restored. A failing QVERIFY
    // returns at once and would leave later tests inside the card.
    const bool waited = recorder.wait();
    QDir::setCurrent(previous);
    QVERIFY(waited);
    // An import with nothing to do still reports its start and its end, so a window waiting for
    // the end does not hang.
    QCOMPARE(recorder.outcome().started, 1);
    QVERIFY(recorder.outcome().progress.isEmpty());
    QVERIFY(recorder.outcome().failed.isEmpty());
    QVERIFY(filesBelow(location).isEmpty());
}

void TestFileImporter::localLayout()
{
    const QString card = freshFolder(QStringLiteral("card"));
    Recording withVehicle;
    // Lasts the default 60 seconds and so ends in the next year. The folder has to follow the
    // start: 2023/12/31.
    withVehicle.start = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 30), Qt::LocalTime);
    withVehicle.vehicle = QStringLiteral("Truck 7");
    Recording withoutVehicle;
    // Month and day have one digit, which checks the padding: 2024/02/09.
    withoutVehicle.start = QDateTime(QDate(2024, 2, 9), QTime(1, 2, 3), Qt::LocalTime);
    // Without a vehicle number the year stands directly below the import location.
    withoutVehicle.vehicle = QString();
    const QString first = withVehicle.writeInto(card);
    // Lies in a subfolder of the card, and that folder must not reappear in the library.
    const QString second = withoutVehicle.writeInto(QDir(card).filePath(QStringLiteral("sub")));
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    FileImportFilter filter;
    filter.importPath = card;
    const QString location = freshFolder(QStringLiteral("library"));
    const Outcome outcome = import(filter, location);
    QCOMPARE(outcome.finished, 1);
    QVERIFY(outcome.failed.isEmpty());
    // In sorted order, as filesBelow() returns it: "2024" comes before "Truck 7", so the second
    // recording is at index 0.
    const QStringList expected{QStringLiteral("2024/02/09/") + QFileInfo(second).fileName(),
                               QStringLiteral("Truck 7/2023/12/31/") + QFileInfo(first).fileName()};
    QCOMPARE(filesBelow(location), expected);
    QCOMPARE(sha256(QDir(location).filePath(expected.at(1))), sha256(first));
    QCOMPARE(sha256(QDir(location).filePath(expected.at(0))), sha256(second));
}

// An empty result means no vehicle folder at all. Otherwise the name must stay one single path
// component: separators and leading dots become underscores, and harmless characters are kept.
void TestFileImporter::vehicleFolderNames_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << QStringLiteral("BUS-42") << QStringLiteral("BUS-42");
    QTest::newRow("spaces inside kept, around dropped") << QStringLiteral("  Truck 7 ") << QStringLiteral("Truck 7");
    QTest::newRow("empty") << QString() << QString();
    // Nothing is left after trimming, so a blank number is treated like a missing one.
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("_");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("__");
    QTest::newRow("hidden") << QStringLiteral(".cfg") << QStringLiteral("_cfg");
    QTest::newRow("dots inside kept") << QStringLiteral("A.B..C") << QStringLiteral("A.B..C");
    // The two leading dots give "__", the slash "_", the inner dots stay because they no longer
    // form a component of their own, and the second slash gives "_": "___.._x".
    QTest::newRow("climbing") << QStringLiteral("../../x") << QStringLiteral("___.._x");
    QTest::newRow("absolute") << QStringLiteral("/etc/cron.d") << QStringLiteral("_etc_cron.d");
    // Backslashes are replaced like slashes, although they separate nothing on this platform.
    QTest::newRow("backslashes") << QStringLiteral("..\\..\\x") << QStringLiteral("___.._x");
    QTest::newRow("drive") << QStringLiteral("C:x") << QStringLiteral("C_x");
    // The literal is split after \x01 because the "d" would otherwise be read as another hex
    // digit. Tab, newline, \x01 and \x7f each become one underscore.
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x01" "d\x7f") << QStringLiteral("a_b_c_d_");
    // U+2028 lies far outside the control characters, but it breaks a line just the same and is
    // replaced too.
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028b") << QStringLiteral("a_b");
    QTest::newRow("non-Latin kept") << QString::fromUtf8("Bus \u00e9\u4e2d") << QString::fromUtf8("Bus \u00e9\u4e2d");
}

void TestFileImporter::vehicleFolderNames()
{
    QFETCH(QString, vehicle);
    QFETCH(QString, folder);
    QCOMPARE(LocalImportLayout::vehicleFolderName(vehicle), folder);
}

// Repeats the dangerous names through a whole import, to show that the cleaned name is really the
// one used for writing.
void TestFileImporter::vehicleNumberCannotLeaveTheLocation_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<QString>("folder");
    QTest::newRow("climbing out") << QStringLiteral("../../../escaped") << QStringLiteral("___.._.._escaped");
    QTest::newRow("absolute") << QStringLiteral("/tmp/escaped") << QStringLiteral("_tmp_escaped");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("__");
}

void TestFileImporter::vehicleNumberCannotLeaveTheLocation()
{
    QFETCH(QString, vehicle);
    QFETCH(QString, folder);
    const QString root = freshFolder(QStringLiteral("root"));
    const QString card = QDir(root).filePath(QStringLiteral("card"));
    // Three levels below the root, so that "../../../escaped" would end in the root itself, where
    // the last check would find it.
    const QString location = QDir(root).filePath(QStringLiteral("a/b/library"));
    QVERIFY(QDir().mkpath(location));
    Recording recording;
    recording.vehicle = vehicle;
    const QString source = recording.writeInto(card);
    QVERIFY(!source.isEmpty());

    FileImportFilter filter;
    filter.importPath = card;
    const Outcome outcome = import(filter, location);
    QCOMPARE(outcome.finished, 1);
    QVERIFY(outcome.failed.isEmpty());
    const QString name = QFileInfo(source).fileName();
    // The date comes from the default start of Recording, 6 May 2024.
    QCOMPARE(filesBelow(location), QStringList{folder + QStringLiteral("/2024/05/06/") + name});
    // Nothing anywhere else below the root.
    QCOMPARE(filesBelow(root), (QStringList{QStringLiteral("a/b/library/") + folder + QStringLiteral("/2024/05/06/") + name,
                                            QStringLiteral("card/") + name}));
}

void TestFileImporter::existingTargets_data()
{
    QTest::addColumn<QString>("present");   // "same size", "other size", "folder"
    QTest::addColumn<bool>("saved");
    QTest::newRow("same size, other bytes: counts as saved, left as it is") << QStringLiteral("same size") << true;
    QTest::newRow("other size: fails, never overwritten") << QStringLiteral("other size") << false;
    QTest::newRow("a folder of that name: fails") << QStringLiteral("folder") << false;
}

// Prepares something at exactly the path the import will want, then checks that it survives
// unchanged.
void TestFileImporter::existingTargets()
{
    QFETCH(QString, present);
    QFETCH(bool, saved);
    const QString card = freshFolder(QStringLiteral("card"));
    const QString source = Recording().writeInto(card);
    QVERIFY(!source.isEmpty());
    const QString name = QFileInfo(source).fileName();
    const QByteArray sourceHash = sha256(source);
    const QString location = freshFolder(QStringLiteral("library"));
    // Must match the layout for the default vehicle and start date of Recording; otherwise the
    // import would write elsewhere and never meet the prepared target.
    const QString folder = QDir(location).filePath(QStringLiteral("BUS-42/2024/05/06"));
    const QString target = QDir(folder).filePath(name);
    QVERIFY(QDir().mkpath(folder));
    QByteArray bytes;
    if (present == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else {
        // Filled with "x" and so different from the recording, which makes any overwriting
        // visible. 17 bytes more give the differing size; with equal size the contents are not
        // compared, and the file counts as saved.
        bytes = QByteArray(int(QFileInfo(source).size()) + (present == QLatin1String("same size") ? 0 : 17), 'x');
        // The file is closed at the end of this block, so its full size is on disk before the
        // import looks at it.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    FileImportFilter filter;
    filter.importPath = card;
    const Outcome outcome = import(filter, location);
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.total(), 1);
    // A failure is reported by its file name, without the folder.
    QCOMPARE(outcome.failed, saved ? QStringList() : QStringList{name});
    if (present != QLatin1String("folder")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    } else {
        // filesBelow() lists no folders, so this check is needed to see that the folder is still
        // there; the count below is 0 in this case.
        QVERIFY(QFileInfo(target).isDir());
    }
    // No temporary file stays behind; the card is untouched.
    QCOMPARE(filesBelow(location).size(), present == QLatin1String("folder") ? 0 : 1);
    QCOMPARE(sha256(source), sourceHash);
}

void TestFileImporter::invalidHeaderCopiesNothing()
{
    const QString card = freshFolder(QStringLiteral("card"));
    Recording broken;
    broken.validHeader = false;
    const QString source = broken.writeInto(card);
    Recording fine;
    // Ten minutes later gives the second recording a name of its own; with equal start times the
    // two would share one file on the card.
    fine.start = fine.start.addSecs(600);
    const QString good = fine.writeInto(card);
    QVERIFY(!source.isEmpty() && !good.isEmpty());
    FileImportFilter filter;
    filter.importPath = card;
    const QString location = freshFolder(QStringLiteral("library"));
    const Outcome outcome = import(filter, location);
    QCOMPARE(outcome.failed, QStringList{QFileInfo(source).fileName()});
    // The broken file has a proper name and is therefore selected and counted. Its header is what
    // fails, and the other recording is still imported.
    QCOMPARE(outcome.total(), 2);
    QCOMPARE(filesBelow(location), QStringList{QStringLiteral("BUS-42/2024/05/06/") + QFileInfo(good).fileName()});
}

// Tests SafeFileCopy directly: after a failure the target folder must be empty, and the same copy
// must then succeed.
void TestFileImporter::failedCopyLeavesNothing()
{
    const QString card = freshFolder(QStringLiteral("card"));
    Recording big;
    // Three full chunks and five bytes, so the successful copy also has to handle a short last
    // piece.
    big.padToSize = 3 * SafeFileCopy::ChunkSize + 5;
    const QString source = big.writeInto(card);
    QVERIFY(!source.isEmpty());
    const QString folder = freshFolder(QStringLiteral("target"));
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());

    // A write that fails half-way: the file-size limit, with its signal ignored.
    struct sigaction ignore;
    struct sigaction previousAction;
    std::memset(&ignore, 0, sizeof ignore);
    // With the signal ignored a write past the limit returns an error. Left at the default, it
    // would end the test program.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limit = previous;
    // One chunk fits and the copy fails in the middle. Just the soft limit is lowered, because an
    // ordinary process could not raise the hard one again.
    limit.rlim_cur = rlim_t(SafeFileCopy::ChunkSize + 100);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QString why;
    const SafeFileCopy::Result result = SafeFileCopy::copy(source, target, &why);
    // The limit holds for the whole process. It is lifted before any check, since a failing one
    // returns early and would leave it in force for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    QCOMPARE(result, SafeFileCopy::Failed);
    QVERIFY(why.contains(QLatin1String("cannot write")));
    QVERIFY(filesBelow(folder).isEmpty());
    QCOMPARE(SafeFileCopy::copy(QDir(card).filePath(QStringLiteral("missing.nvr")), target), SafeFileCopy::Failed);
    // copy() does not create a missing target folder; it reports a failure.
    QCOMPARE(SafeFileCopy::copy(source, QDir(folder).filePath(QStringLiteral("no-such-folder/x.nvr"))),
             SafeFileCopy::Failed);
    QVERIFY(filesBelow(folder).isEmpty());
    // And the same copy without the limit.
    QCOMPARE(SafeFileCopy::copy(source, target), SafeFileCopy::Copied);
    QCOMPARE(sha256(target), sha256(source));
    QCOMPARE(filesBelow(folder), QStringList{QFileInfo(source).fileName()});
    // The target now has the size of the source, so a repeated copy recognises it and writes
    // nothing.
    QCOMPARE(SafeFileCopy::copy(source, target), SafeFileCopy::AlreadyPresent);
}

// A killed import must leave neither a half file under the final name nor a changed card. The
// process is really killed, as no cleanup code may get the chance to run.
void TestFileImporter::killMidCopy()
{
    const QString card = freshFolder(QStringLiteral("card"));
    Recording big;
    // 24 MiB, six times what the child may write, so it is certain to stop before the end.
    big.padToSize = 6 * qint64(childFileLimit);
    const QString source = big.writeInto(card);
    QVERIFY(!source.isEmpty());
    const QString name = QFileInfo(source).fileName();
    const QByteArray sourceHash = sha256(source);
    const QDateTime sourceModified = QFileInfo(source).lastModified();
    const QString location = freshFolder(QStringLiteral("library"));
    const QString folder = QDir(location).filePath(QStringLiteral("BUS-42/2024/05/06"));

    QProcess child;
    // Messages of the child appear in the output of the test, and no pipe has to be emptied while
    // waiting.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this same program again; main() recognises the first argument and takes the import
    // path instead of the tests.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import-child"), card, location});
    QVERIFY(child.waitForStarted(30000));
    // The child stops for good at its first write past the limit: the temporary
    // file then holds exactly that many bytes.
    QString partial;
    // Polls until one file has reached 4 MiB. It also ends when the child does, so an early exit
    // is noticed at once instead of after two minutes.
    const bool stopped = QTest::qWaitFor([&]() {
        const QStringList files = filesBelow(folder);
        if (files.size() == 1 && QFileInfo(QDir(folder).filePath(files.first())).size() >= qint64(childFileLimit))
            partial = files.first();
        return !partial.isEmpty() || child.state() == QProcess::NotRunning;
    }, 120000);
    QVERIFY(stopped);
    // The wait can end for two reasons, and the rest of the test makes sense only if the child is
    // still hanging in its write.
    QVERIFY2(child.state() == QProcess::Running, "the child ended before it was killed");
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    // Death by a signal is reported as a crash. A normal exit would mean that the child got past
    // the point where it was to be killed.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The unfinished copy goes under a name with a leading dot, so it cannot be taken for a
    // recording, and the final name does not exist yet.
    QVERIFY2(partial.startsWith(QLatin1Char('.')), qPrintable(partial));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(name)));
    QCOMPARE(filesBelow(location), QStringList{QStringLiteral("BUS-42/2024/05/06/") + partial});
    QCOMPARE(sha256(source), sourceHash);
    // Together with the hash this shows that the import did not write to the card.
    QCOMPARE(QFileInfo(source).lastModified(), sourceModified);

    // The next import writes the whole file; what the killed one left stays hidden.
    FileImportFilter filter;
    filter.importPath = card;
    const Outcome outcome = import(filter, location);
    QVERIFY(outcome.failed.isEmpty());
    // The leftover must not stand in the way: the second import produces the complete file beside
    // it.
    QCOMPARE(sha256(QDir(folder).filePath(name)), sourceHash);
}

// A job cancelled while still queued must copy nothing and yet report its end, because wait()
// depends on that signal.
void TestFileImporter::cancelBeforeTheJobBegins()
{
    const QString location = freshFolder(QStringLiteral("library"));
    setImportLocation(location);
    FileImportFilter filter;
    filter.importPath = m_card;
    FileImporter importer;
    OutcomeRecorder recorder(&importer);
    {
        PoolBlocker blocker;
        QVERIFY(blocker.blocking());
        importer.importFilesAsync(&filter);
        // The import counts as running from the moment it is queued, so nothing can mistake the
        // program for idle before a thread picks it up.
        QVERIFY(BusyTasks::busyTasks()->running().contains(QStringLiteral("import")));
        importer.cancel();
    }
    // Waiting has to come after the block: the job gets a thread only once the blocker is gone.
    QVERIFY(recorder.wait());
    QCOMPARE(recorder.outcome().started, 1);
    QVERIFY(recorder.outcome().progress.isEmpty());
    QVERIFY(recorder.outcome().failed.isEmpty());
    QVERIFY(filesBelow(location).isEmpty());
}

// The job has to work from its own copy of the filter and the location, since both objects are
// deleted before it reads anything.
void TestFileImporter::jobOutlivesImporterAndFilter()
{
    const QString location = freshFolder(QStringLiteral("library"));
    setImportLocation(location);
    // On the heap, so that they can be deleted at a chosen moment while the job is still queued.
    auto* importer = new FileImporter;
    auto* filter = new FileImportFilter;
    filter->importPath = m_card;
    filter->includeParkingFiles = true;
    {
        PoolBlocker blocker;
        QVERIFY(blocker.blocking());
        importer->importFilesAsync(filter);
        // The window closes: both objects go before the job has begun.
        delete filter;
        delete importer;
        // Deleting the importer neither cancels the job nor ends its entry in BusyTasks.
        QVERIFY(BusyTasks::busyTasks()->isBusy());
        // Settings changed afterwards do not reach the job.
        setImportLocation(freshFolder(QStringLiteral("elsewhere")));
    }
    // The signals went with the importer, so BusyTasks is the remaining way to learn that the job
    // is done.
    QVERIFY(waitUntilIdle());
    QStringList saved;
    for (const QString& path : filesBelow(location))
        saved << QFileInfo(path).fileName();
    saved.sort();
    QStringList wanted;
    // The ten recordings the parking switch allows; M stands once because both copies share a
    // target. Finding them at the old location proves that the later setting had no effect.
    for (const char* letter : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "M"})
        wanted << m_names.value(QString::fromLatin1(letter));
    wanted.sort();
    QCOMPARE(saved, wanted);
}

// Uses both types the way a window in QML does: set properties, push names to the list, start the
// import with enum values.
void TestFileImporter::qmlTypes()
{
    // Has to happen before the component is created, or its import statement finds no such module.
    qmlRegisterType<FileImportFilter>("net.varnetsoftware.nvr", 1, 0, "FileImportFilter");
    qmlRegisterType<FileImporter>("net.varnetsoftware.nvr", 1, 0, "FileImporter");
    const QString location = freshFolder(QStringLiteral("library"));
    setImportLocation(location);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\n"
                      "import net.varnetsoftware.nvr 1.0\n"
                      "QtObject {\n"
                      "    property var filter: FileImportFilter { importType: FileImportFilter.PreviewFiles }\n"
                      "    property var importer: FileImporter {}\n"
                      "    property int destination: FileImporter.TEV\n"
                      "    function start(path, names) {\n"
                      "        filter.importPath = path\n"
                      "        for (var i = 0; i < names.length; ++i)\n"
                      "            filter.fileList.push(names[i])\n"
                      "        importer.importFilesAsync(filter, FileImporter.Local)\n"
                      "    }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/ImportWindowStandIn.qml")));
    // Gives null when the QML does not compile, and errorString() then holds the reason. The
    // engine is declared earlier, so it outlives this object.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // Shows that the enum of FileImporter can be read from QML and that TEV has the value 1.
    QCOMPARE(root->property("destination").toInt(), 1);
    auto* importer = qvariant_cast<FileImporter*>(root->property("importer"));
    auto* filter = qvariant_cast<FileImportFilter*>(root->property("filter"));
    // The casts give null if a property holds some other type, so this check comes before either
    // pointer is used.
    QVERIFY(importer && filter);
    OutcomeRecorder recorder(importer);
    // Functions written in QML take their arguments as QVariant, hence the wrapping of the path
    // and the list.
    QMetaObject::invokeMethod(root.get(), "start", Q_ARG(QVariant, QVariant(m_card)),
                              Q_ARG(QVariant, QVariant(QStringList{m_names["B"], m_names["A"]})));
    // push() must reach the C++ property itself; if it changed a temporary copy, the list here
    // would still be empty.
    QCOMPARE(filter->fileList, (QStringList{m_names["B"], m_names["A"]}));
    QCOMPARE(filter->importType, FileImportFilter::PreviewFiles);
    QVERIFY(recorder.wait());
    // B is among the two although its ignition is off, since chosen files skip the parking test.
    QCOMPARE(recorder.outcome().total(), 2);
    QCOMPARE(filesBelow(location).size(), 2);
}

// Written out instead of using a Qt Test macro because the program has two roles. The choice is
// made before an application object exists, as runImportChild() creates its own and a process may
// have just one.
int main(int argc, char* argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "--import-child") == 0)
        return runImportChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestFileImporter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileimporter.moc"
