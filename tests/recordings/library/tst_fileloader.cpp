/*
 * Checks FileLoader's asynchronous folder scan against real files written into temporary folders.
 * A test builds a tree, puts signal spies on a loader, calls loadFilesAsync and runs the event
 * loop until filesLoaded brings the list, which the test then owns and deletes. The tests on
 * overlapping and destroyed scans also put DeviceGate into RecordingDeviceFactory, so that a
 * background read stops at a known point while the test makes its next call. That creator is
 * shared by the whole process, so cleanup() resets it after each test, and there the message guard
 * also fails a test that left unexpected Qt messages.
 */
#include "FileLoader.h"
#include "FileSearchFilter.h"
#include "LibraryTestSupport.h"
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "QtMessageGuard.h"
#include "RecordingDeviceFactory.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace LibraryTestSupport;

namespace {
// Three recordings of one morning that differ in their start and end times. Expected lists rely on
// the names sorting in the order of those starts: 08:15, 08:30, 09:00.
const QString A0815 = nameOf(Name());
const QString B0830 = nameOf({local(2019, 3, 5, 8, 30, 0), local(2019, 3, 5, 8, 35, 0)});
const QString C0900 = nameOf({local(2019, 3, 5, 9, 0, 0), local(2019, 3, 5, 9, 5, 0)});

// Keeps the order of the list, so a comparison with expected names also checks how the loader
// sorted them. Every object has to be an NvrPlaybackFile, as the result of the cast is used
// directly.
QStringList fileNames(const QList<QObject*>& list)
{
    QStringList names;
    for (QObject* object : list)
        names.append(qobject_cast<NvrPlaybackFile*>(object)->FileName());
    return names;
}

// Builds one entry of a scan tree. kind: rec (a recording under its own name), as:<name>
// (a recording stored under another name, header keeps its name), bare:<name> (the same
// with an empty header name), garbage, badsig, oldversion, empty, dir, fifo.
void makeEntry(const QString& root, const QString& entry)
{
    // An entry reads "relative path|kind" and is split at its first bar: "2019/a.nvr|rec" gives
    // the path "2019/a.nvr" and the kind "rec". Folders in the path are created along the way.
    const int bar = entry.indexOf(QLatin1Char('|'));
    const QString relative = entry.left(bar);
    const QString kind = entry.mid(bar + 1);
    const QString path = QDir(root).filePath(relative);
    const QString folder = QFileInfo(path).absolutePath();
    const QString name = QFileInfo(path).fileName();
    bool ok = false;
    if (kind == QLatin1String("rec")) {
        // The content is the same default recording whatever the entry is called, so a file stored
        // as the 08:30 recording still has the 08:15 name in its header.
        ok = !writeRecording(folder, Name(), name).isEmpty();
    } else if (kind == QLatin1String("bare")) {
        ok = !writeRecording(folder, Name(), name, false).isEmpty();
    } else if (kind == QLatin1String("garbage")) {
        QByteArray bytes(70000, '\0');
        // A fixed pattern (0, 131, 6, 137 and so on, repeating after 256 bytes) makes the bad file
        // the same in every run.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131) & 0xff);
        ok = writeBytes(path, bytes);
    } else if (kind == QLatin1String("badsig")) {
        ok = writeBytes(path, wrongSignatureHeader(name));
    } else if (kind == QLatin1String("oldversion")) {
        ok = writeBytes(path, oldVersionHeader(name));
    } else if (kind == QLatin1String("empty")) {
        ok = writeBytes(path, QByteArray());
    } else if (kind == QLatin1String("dir")) {
        ok = QDir().mkpath(path);
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading blocks until a writer comes, and none does here. A loader
        // that tried to open it would hang, and the wait for filesLoaded would run out.
        ok = makeFifo(path);
    }
    // An unknown kind leaves ok false and is reported here with its entry. The macro returns from
    // this helper alone: the test is marked as failed, but the caller goes on to its next entry.
    QVERIFY2(ok, qPrintable(entry));
}

/// Holds every header read of one folder at a gate until the test opens it.
class DeviceGate
{
public:
    // The creator runs on whichever thread opens the file, hence the semaphores and atomics. It
    // captures this, so the gate must live until the last reader has left it. Paths outside the
    // folder go straight to a plain QFile.
    explicit DeviceGate(const QString& folder)
        : m_folder(folder)
    {
        RecordingDeviceFactory::setCreator(NvrPlaybackFile::Local,
                                           [this](const QString& path) -> QIODevice* {
                                               if (path.startsWith(m_folder)) {
                                                   // Counted before the release below, so whoever
                                                   // waitHeld() wakes already finds this reader in
                                                   // entered().
                                                   ++m_enteredCount;
                                                   m_entered.release();
                                                   // Each reader takes the permit and puts it back, so
                                                   // a single open() lets through everyone waiting and
                                                   // everyone who comes later. With three readers held,
                                                   // the one permit passes from one to the next and is
                                                   // still there at the end.
                                                   m_gate.acquire();
                                                   m_gate.release();
                                                   ++m_left;
                                               }
                                               return new QFile(path);
                                           });
    }
    // Opens the gate before removing the creator, so no reader stays blocked on a semaphore that
    // is about to go. A repeated open() just adds a permit and changes nothing for the readers.
    ~DeviceGate()
    {
        open();
        RecordingDeviceFactory::setCreator(NvrPlaybackFile::Local, {});
    }
    /// Waits until a reader of the folder is held at the gate. The event loop runs
    /// meanwhile: the header job starts from there.
    bool waitHeld()
    {
        QElapsedTimer timer;
        timer.start();
        // Waits in steps of 10 ms so that events are handled in between; one long blocking wait
        // would keep the scan from reaching its header job. After 10 seconds it gives up and
        // returns false.
        while (!m_entered.tryAcquire(1, 10)) {
            if (timer.hasExpired(10000))
                return false;
            QCoreApplication::processEvents();
        }
        return true;
    }
    void open() { m_gate.release(); }
    int left() const { return m_left.load(); }
    int entered() const { return m_enteredCount.load(); }

private:
    QString m_folder;
    QSemaphore m_entered;
    QSemaphore m_gate;
    // entered() minus left() is the number of readers held at the moment.
    std::atomic_int m_enteredCount{0};
    std::atomic_int m_left{0};
};
}

class TestFileLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void scanTree_data();
    void scanTree();
    void dayWindow_data();
    void dayWindow();
    void progressCountsDoneOfTotal();
    void recordingsLiveOnTheLoadersThread();
    void emptyOrMissingFolder();
    void overlappingScans_data();
    void overlappingScans();
    void destructionWaitsForTheScan();

private:
    // Parent of every scan folder. It is removed together with the test object, and each test
    // makes its own subfolder so that no files carry over.
    QTemporaryDir m_dir;
};

void TestFileLoader::initTestCase()
{
    fixTimeZoneAndLocale();
    QVERIFY(m_dir.isValid());
    QtMessageGuard::install();
}

void TestFileLoader::cleanup()
{
    // An empty creator takes out whatever a test installed, also when the test stopped at a failed
    // check.
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::Local, {});
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestFileLoader::scanTree_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("loadHeaders");
    QTest::addColumn<QStringList>("expected"); // names, sorted when headers are read

    // The two variants differ from a normal name in the case of the extension alone, so the case
    // must be the reason they are left out.
    const QString upper = QString(A0815).replace(QStringLiteral(".nvr"), QStringLiteral(".NVR"));
    const QString mixed = QString(B0830).replace(QStringLiteral(".nvr"), QStringLiteral(".Nvr"));
    QTest::newRow("only a lower-case extension") << QStringList{A0815 + "|rec", upper + "|rec", mixed + "|rec"}
                                                 << true << QStringList{A0815};

    QTest::newRow("invalid headers are left out")
        << QStringList{A0815 + "|rec", "garbage.nvr|garbage", "signature.nvr|badsig", "old.nvr|oldversion",
                       "empty.nvr|empty"}
        << true << QStringList{A0815};
    // With no header read, nothing tells these files from recordings, and even a file of zero
    // bytes stays in the list.
    QTest::newRow("without headers invalid ones stay")
        << QStringList{"garbage.nvr|garbage", "empty.nvr|empty"} << false
        << QStringList{"empty.nvr", "garbage.nvr"};

    QTest::newRow("nested folders, sorted by name")
        << QStringList{"2019/03/05/" + C0900 + "|rec", A0815 + "|rec", "2019/" + B0830 + "|rec"} << true
        << QStringList{A0815, B0830, C0900};

    QTest::newRow("directories and FIFOs are no recordings")
        << QStringList{A0815 + "|rec", "folder.nvr|dir", "pipe.nvr|fifo"} << true << QStringList{A0815};
    QTest::newRow("FIFO without header reading") << QStringList{"pipe.nvr|fifo"} << false << QStringList{};

    // 53 characters: a 15-digit channel field; 55: one code character too many.
    const QString name53 = A0815.mid(1);
    // The extra character goes in at index 49, five before the end of the 54, so the extension
    // stays whole and the length is the one thing wrong.
    const QString name55 = A0815.left(49) + QLatin1Char('1') + A0815.mid(49);
    // The shorter name lost its first channel digit, so its channel number starts one place
    // earlier and it sorts after the longer one.
    QTest::newRow("53- and 55-character names") << QStringList{name53 + "|bare", name55 + "|rec"} << true
                                                << QStringList{name55, name53};
}

void TestFileLoader::scanTree()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, loadHeaders);
    QFETCH(QStringList, expected);

    QTemporaryDir root(m_dir.filePath(QStringLiteral("scanXXXXXX")));
    for (const QString& entry : qAsConst(entries))
        makeEntry(root.path(), entry);

    FileLoader loader;
    // The spies must be in place before the call, or an early signal would be missed.
    QSignalSpy started(&loader, &FileLoader::fileLoadingStarted);
    QSignalSpy loaded(&loader, &FileLoader::filesLoaded);
    const QUrl url = QUrl::fromLocalFile(root.path());
    loader.loadFilesAsync(url, nullptr, loadHeaders);
    // wait() looks for a new emission while it runs the event loop. A loader that delivered the
    // list from inside loadFilesAsync would fail here, so this also checks that delivery is
    // asynchronous.
    QVERIFY(loaded.wait(10000));
    QCOMPARE(started.count(), 1);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toString(), url.toString());
    const auto list = loaded.at(0).at(1).value<QList<QObject*>>();
    QStringList names = fileNames(list);
    // Without headers the order of the list is not part of the check, so both sides are compared
    // sorted.
    if (!loadHeaders)
        names.sort();
    QCOMPARE(names, expected);

    for (QObject* object : list) {
        auto* file = qobject_cast<NvrPlaybackFile*>(object);
        // Without a parent nothing else deletes the recording; whoever receives the list owns it.
        QVERIFY(!file->parent());
        if (loadHeaders) {
            QVERIFY(file->getFileHeader()->headerValid);
            // Names outside the convention decode from the header's name, or not at all.
            if (file->FileName().size() == 55)
                QCOMPARE(file->getStartTime(), local(2019, 3, 5, 8, 15, 0));
            // This file was written with an empty name in its header, so the 08:15 start cannot
            // come from there.
            if (file->FileName().size() == 53)
                QCOMPARE(file->getStartTime(), local(2019, 3, 5, 8, 15, 0));
        }
    }
    qDeleteAll(list);
}

void TestFileLoader::dayWindow_data()
{
    QTest::addColumn<QList<QDateTime>>("starts");
    QTest::addColumn<QDateTime>("windowStart");
    QTest::addColumn<QDateTime>("windowEnd");
    QTest::addColumn<QList<int>>("kept"); // indexes into starts

    // Two pairs of neighbouring seconds, one around each midnight of 5 March, so an end that is
    // wrong by one second changes the result.
    const QList<QDateTime> boundaries{local(2019, 3, 4, 23, 59, 59), local(2019, 3, 5, 0, 0, 0),
                                      local(2019, 3, 5, 23, 59, 59), local(2019, 3, 6, 0, 0, 0)};
    // The window runs from 00:00:00 to 23:59:59 on 5 March. Indexes 1 and 2 lie exactly on its
    // ends and are kept; 0 and 3 are one second outside.
    QTest::newRow("both ends included") << boundaries << local(2019, 3, 5, 0, 0, 0)
                                        << local(2019, 3, 5, 23, 59, 59) << QList<int>{1, 2};
    // This window crosses midnight, from 23:59:59 to 00:00:00 of the next day, and keeps the
    // recording on either side of it.
    QTest::newRow("a window of one second") << boundaries << local(2019, 3, 5, 23, 59, 59)
                                            << local(2019, 3, 6, 0, 0, 0) << QList<int>{2, 3};
    QTest::newRow("an end before the start keeps nothing") << boundaries << local(2019, 3, 6, 0, 0, 0)
                                                           << local(2019, 3, 5, 0, 0, 0) << QList<int>{};
}

void TestFileLoader::dayWindow()
{
    QFETCH(QList<QDateTime>, starts);
    QFETCH(QDateTime, windowStart);
    QFETCH(QDateTime, windowEnd);
    QFETCH(QList<int>, kept);

    QTemporaryDir root(m_dir.filePath(QStringLiteral("dayXXXXXX")));
    QStringList names;
    for (const QDateTime& start : qAsConst(starts)) {
        // Start and end are the same moment, so a recording cannot reach into the window with just
        // a part of its length.
        const QString path = writeRecording(root.path(), {start, start});
        QVERIFY(!path.isEmpty());
        names.append(QFileInfo(path).fileName());
    }
    // A recording without a readable start time is never in a window, and one inside
    // it whose header is not valid is left out after the header is read.
    QVERIFY(!writeRecording(root.path(), Name(), QStringLiteral("clip.nvr"), false).isEmpty());
    // Its name says 12:00 on 5 March, which is inside the window of the first row alone. There the
    // name passes and the wrong signature has to drop it.
    QVERIFY(writeBytes(root.filePath(nameOf({local(2019, 3, 5, 12, 0, 0), local(2019, 3, 5, 12, 5, 0)})),
                       wrongSignatureHeader(QString())));

    QStringList expected;
    for (int index : qAsConst(kept))
        expected.append(names.at(index));
    // The loader is expected to sort by name, so the returned list is compared as it comes.
    expected.sort();

    FileLoader loader;
    QSignalSpy loaded(&loader, &FileLoader::filesLoaded);
    {
        FileSearchFilter filter;
        filter.setStartTime(windowStart);
        filter.setEndTime(windowEnd);
        // The window is taken at the call: the filter may go at once.
        loader.loadFilesAsync(QUrl::fromLocalFile(root.path()), &filter);
    }
    QVERIFY(loaded.wait(10000));
    const auto list = loaded.at(0).at(1).value<QList<QObject*>>();
    QCOMPARE(fileNames(list), expected);
    qDeleteAll(list);
}

void TestFileLoader::progressCountsDoneOfTotal()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("progressXXXXXX")));
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        // One start per minute from 10:00 to 10:39 gives 40 different names, so no file overwrites
        // another.
        const QDateTime start = local(2019, 3, 5, 10, 0, 0).addSecs(60 * i);
        QVERIFY(!writeRecording(root.path(), {start, start.addSecs(30)}).isEmpty());
    }
    // Fifteen bytes of text can hold no header, yet the name has the right extension: the walk
    // finds 41 files and 40 reach the list.
    QVERIFY(writeBytes(root.filePath(QStringLiteral("broken.nvr")), QByteArray("not a recording")));

    FileLoader loader;
    QSignalSpy progress(&loader, &FileLoader::fileLoadingProgress);
    QSignalSpy loaded(&loader, &FileLoader::filesLoaded);
    loader.loadFilesAsync(QUrl::fromLocalFile(root.path()));
    QVERIFY(loaded.wait(20000));
    const auto list = loaded.at(0).at(1).value<QList<QObject*>>();
    QCOMPARE(list.size(), count);
    qDeleteAll(list);

    // Every recording of the walk counts, the one dropped for its header too.
    QVERIFY(!progress.isEmpty());
    int previous = 0;
    // Argument 0 is the number done, argument 1 the total. The total must be 41 from the first
    // signal on. The number done may repeat but not fall, and it must end at 41.
    for (const QList<QVariant>& step : qAsConst(progress)) {
        QCOMPARE(step.at(1).toInt(), count + 1);
        QVERIFY(step.at(0).toInt() >= previous);
        previous = step.at(0).toInt();
    }
    QCOMPARE(previous, count + 1);
}

void TestFileLoader::recordingsLiveOnTheLoadersThread()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("threadXXXXXX")));
    QVERIFY(!writeRecording(root.path()).isEmpty());
    QVERIFY(!writeRecording(root.path(), Name(), QStringLiteral("clip.nvr")).isEmpty());

    // Both modes are checked, since the objects may be created on another thread with or without
    // header reading.
    for (bool loadHeaders : {true, false}) {
        FileLoader loader;
        QSignalSpy loaded(&loader, &FileLoader::filesLoaded);
        loader.loadFilesAsync(QUrl::fromLocalFile(root.path()), nullptr, loadHeaders);
        QVERIFY(loaded.wait(10000));
        const auto list = loaded.at(0).at(1).value<QList<QObject*>>();
        QCOMPARE(list.size(), 2);
        for (QObject* object : list) {
            auto* file = qobject_cast<NvrPlaybackFile*>(object);
            QCOMPARE(file->thread(), QThread::currentThread());
            // QML binds to the header and its sensors: they must not stay on a pool thread.
            QCOMPARE(file->getFileHeader()->thread(), QThread::currentThread());
            // The sensors are expected once a header was read. Without one the list may be empty,
            // and the loop below then checks nothing.
            if (loadHeaders)
                QCOMPARE(file->getFileHeader()->sensorList().size(), 4);
            for (SensorInfo* sensor : file->getFileHeader()->sensorList())
                QCOMPARE(sensor->thread(), QThread::currentThread());
        }
        qDeleteAll(list);
    }
}

void TestFileLoader::emptyOrMissingFolder()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("emptyXXXXXX")));
    // An empty folder, one that does not exist and a URL that is no local file must all still give
    // one start and an empty list, so that a caller waiting for the result is not left hanging.
    // The last has no local path, and QDir would take an empty path as the current directory.
    for (const QUrl& url : {QUrl::fromLocalFile(root.path()), QUrl::fromLocalFile(root.filePath("missing")),
                            QUrl(QStringLiteral("http://example.invalid/recordings"))}) {
        FileLoader loader;
        QSignalSpy started(&loader, &FileLoader::fileLoadingStarted);
        QSignalSpy loaded(&loader, &FileLoader::filesLoaded);
        loader.loadFilesAsync(url);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(started.count(), 1);
        QVERIFY(loaded.at(0).at(1).value<QList<QObject*>>().isEmpty());
    }
}

void TestFileLoader::overlappingScans_data()
{
    QTest::addColumn<bool>("firstHeaders");
    QTest::addColumn<bool>("secondHeaders");
    QTest::addColumn<bool>("holdWalk"); // hold the first scan in its walk, else in its header job

    // The first flag pair says which scan reads headers; the last flag picks the place where the
    // first scan is stopped. In the row without headers it has to be the walk, as there is no
    // header job to stop.
    QTest::newRow("second call during the walk") << true << true << true;
    QTest::newRow("second call during the header job") << true << true << false;
    QTest::newRow("second scan without headers") << true << false << false;
    QTest::newRow("neither reads headers") << false << false << true;
}

// Stops a scan of the first folder at the gate, starts one of the second and expects the second
// list alone. Then it lets the old scan go and runs a third, to show that the late results neither
// reach the caller nor disturb a new scan.
void TestFileLoader::overlappingScans()
{
    QFETCH(bool, firstHeaders);
    QFETCH(bool, secondHeaders);
    QFETCH(bool, holdWalk);

    QTemporaryDir first(m_dir.filePath(QStringLiteral("firstXXXXXX")));
    QTemporaryDir second(m_dir.filePath(QStringLiteral("secondXXXXXX")));
    QVERIFY(!writeRecording(first.path(), Name()).isEmpty());
    // Two or three recordings here against one in the second folder, so the size of the list
    // already shows a mix-up.
    QVERIFY(!writeRecording(first.path(), {local(2019, 3, 5, 8, 30, 0), local(2019, 3, 5, 8, 35, 0)}).isEmpty());
    // A name outside the convention makes the walk read a header, where the gate holds it.
    if (holdWalk)
        QVERIFY(!writeRecording(first.path(), Name(), QStringLiteral("clip.nvr")).isEmpty());
    QVERIFY(!writeRecording(second.path(), {local(2019, 3, 6, 9, 0, 0), local(2019, 3, 6, 9, 5, 0)}).isEmpty());

    const QUrl firstUrl = QUrl::fromLocalFile(first.path());
    const QUrl secondUrl = QUrl::fromLocalFile(second.path());
    // The gate outlives the loader: a held reader leaves it only after the test opened it.
    DeviceGate gate(first.path());
    // Locals are destroyed in reverse order: the guard below opens the gate first, then the loader
    // can finish waiting for its scan, and the gate goes last.
    auto loader = std::make_unique<FileLoader>();
    // Should a check fail, the loader's destructor must not wait on a closed gate.
    const auto openOnExit = qScopeGuard([&gate] { gate.open(); });
    QSignalSpy loaded(loader.get(), &FileLoader::filesLoaded);
    QStringList events;
    // Both signals go into one list because the order between them matters, which two separate
    // spies would not show.
    connect(loader.get(), &FileLoader::fileLoadingStarted, this, [&events] { events.append(QStringLiteral("started")); });
    connect(loader.get(), &FileLoader::filesLoaded, this,
            [&events](const QString& path) { events.append(QStringLiteral("loaded ") + path); });
    loader->loadFilesAsync(firstUrl, nullptr, firstHeaders);
    // The second call must not come before a reader is really held, or the first scan might
    // already be over and nothing would overlap.
    QVERIFY(gate.waitHeld());
    loader->loadFilesAsync(secondUrl, nullptr, secondHeaders);
    // The first scan is still held at this point, so the second must finish without waiting for
    // it.
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toString(), secondUrl.toString());
    const auto list = loaded.at(0).at(1).value<QList<QObject*>>();
    QCOMPARE(list.size(), 1);
    QCOMPARE(qobject_cast<NvrPlaybackFile*>(list.first())->Path(), QFileInfo(second.path()).absoluteFilePath());
    qDeleteAll(list);
    // Sets the old scan free just before the third starts, so its results arrive while a new scan
    // is running.
    gate.open();

    // The older scan ends on its own and is dropped: a third scan still delivers alone.
    loader->loadFilesAsync(secondUrl, nullptr, true);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(loaded.at(1).at(0).toString(), secondUrl.toString());
    qDeleteAll(loaded.at(1).at(1).value<QList<QObject*>>());
    // The older scan's start is never announced once it was replaced, so every start
    // announced after the first list belongs to a list that follows.
    const QString loadedSecond = QStringLiteral("loaded ") + secondUrl.toString();
    // A typical record is started, loaded, started, loaded. What follows the first loaded must be
    // exactly one start and one list, so a start from the old scan would show up as an extra
    // entry.
    QCOMPARE(events.mid(events.indexOf(loadedSecond) + 1), (QStringList{QStringLiteral("started"), loadedSecond}));
    // Whatever of the older scan is still on its way is released here (the sanitizer
    // build reports a recording that is not).
    loader.reset();
    // Destroying the loader must not send out a list that was still pending.
    QCOMPARE(loaded.count(), 2);
}

// Deletes a loader while its header reads are held, and checks that the destructor returns after
// they have ended and that no list is delivered.
void TestFileLoader::destructionWaitsForTheScan()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("destroyXXXXXX")));
    for (int i = 0; i < 4; ++i) {
        const QDateTime start = local(2019, 3, 5, 11, 0, 0).addSecs(60 * i);
        QVERIFY(!writeRecording(root.path(), {start, start.addSecs(30)}).isEmpty());
    }

    DeviceGate gate(root.path());
    auto* loader = new FileLoader;
    QSignalSpy loaded(loader, &FileLoader::filesLoaded);
    loader->loadFilesAsync(QUrl::fromLocalFile(root.path()));
    QVERIFY(gate.waitHeld());

    std::atomic_bool deleting{false};
    // The gate has to be opened from another thread, because this one is blocked inside the
    // destructor. Without the helper the delete and the held reader would wait for each other
    // forever.
    std::thread opener([&] {
        while (!deleting.load())
            std::this_thread::yield();
        // Give the destructor time to be inside its wait; the check below holds either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.open();
    });
    deleting.store(true);
    delete loader;
    // Every header read that had begun has ended before the destructor returned.
    const int left = gate.left();
    const int entered = gate.entered();
    opener.join();
    QVERIFY(left >= 1);
    QCOMPARE(left, entered);
    // Compares with the count from right after the delete: no further read may have begun while
    // the opener thread ended.
    QCOMPARE(gate.entered(), entered);
    QCOMPARE(loaded.count(), 0);
}

// Gives the tests a QCoreApplication without a GUI. The event loop is needed, as the spies' wait()
// and waitHeld() depend on it.
QTEST_GUILESS_MAIN(TestFileLoader)
#include "tst_fileloader.moc"
