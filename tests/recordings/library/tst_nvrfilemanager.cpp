/*
 * Runs the recording file manager through QtTest against small recordings written under one
 * temporary folder, and through emitted signals for the server side. Local lists load
 * asynchronously, so a test sets up its signal spy first, starts the load and then waits, while
 * server lists, play lists and dates are checked right after the call. The time zone and locale
 * are fixed before any test data is built, since file names and expected values are both in local
 * time. Data-driven tests pair a table of rows with a method that runs once per row, and after
 * each run the static volume provider is reset and the message guard checked.
 */
#include "FileLoader.h"
#include "FileSearchFilter.h"
#include "GpsLocation.h"
#include "LibraryTestSupport.h"
#include "NvrFileHeader.h"
#include "NvrFileManager.h"
#include "NvrPlaybackFile.h"
#include "QtMessageGuard.h"
#include "TevManager.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace LibraryTestSupport;

namespace {
// Starts a load and blocks until the manager announces the list, for at most 10 seconds. A timeout
// returns an empty list, just like a folder without recordings, so callers check the size or the
// loading signals as well. The recordings returned are for the caller to release, through
// deleteFiles or directly.
QList<QObject*> loadLocal(NvrFileManager& manager, const QUrl& url, const QDateTime& date = QDateTime())
{
    // The spy has to exist before the load starts, or an early signal would go uncounted and the
    // wait would run into its timeout.
    QSignalSpy loaded(&manager, &NvrFileManager::localFilesLoaded);
    // The default date is invalid and picks the overload without a day, which applies no day
    // filter.
    if (date.isValid())
        manager.loadLocalFiles(url, date);
    else
        manager.loadLocalFiles(url);
    if (!loaded.wait(10000))
        return {};
    return manager.getLocalFiles();
}

// Keeps the order of the list, so comparing the result also checks the manager's sorting. The cast
// is used unchecked: each object must be a recording.
QStringList fileNames(const QList<QObject*>& list)
{
    QStringList names;
    for (QObject* object : list)
        names.append(qobject_cast<NvrPlaybackFile*>(object)->FileName());
    return names;
}

// Drops the folder, whose random part differs on each run, so that expected play lists can be
// written as bare names.
QStringList fileNamesOf(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

int gpsCount(NvrFileManager& manager)
{
    // The list property carries its own count function, which takes a pointer to the property. The
    // returned value therefore needs a local variable whose address can be passed.
    QQmlListProperty<GpsLocation> list = manager.getGpsList();
    return list.count(&list);
}

// Recordings of a server list: children of the object standing in for the protocol.
NvrPlaybackFile* serverRecording(QObject* owner, const QString& name)
{
    auto* file = new NvrPlaybackFile(QStringLiteral("\\\\srv\\share\\2019\\") + name, NvrPlaybackFile::TEV);
    // The parent decides the lifetime: deleting the owner deletes the recording with it, which
    // serverList relies on when it deletes its protocol object.
    file->setParent(owner);
    return file;
}
}

class TestNvrFileManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void localDay_data();
    void localDay();
    void reloadWithoutDateLoadsEverything();
    void localListSignalsAndFlags();
    void missingFolderStillEndsLoading();
    void localDates();
    void playList_data();
    void playList();
    void playListOfAServerRecording_data();
    void playListOfAServerRecording();
    void playingFileUrl_data();
    void playingFileUrl();
    void replacingThePlayingFile();
    void gpsTrackOfThePlayingFile();
    void fileTimeString_data();
    void fileTimeString();
    void recorderCards_data();
    void recorderCards();
    void serverList();
    void deleteFilesReleasesOnlyLocalRecordings();
    void pathHelpers();

private:
    // Parent folder of everything the tests write. Most tests make their own uniquely named folder
    // in it, so that a search of the whole tree finds no recordings of another test. It is removed
    // with the test object.
    QTemporaryDir m_dir;
};

void TestNvrFileManager::initTestCase()
{
    // Must come first: QtTest calls this method before the data methods, and those already build
    // local times. The rows with 23-hour and 25-hour days only make sense in the fixed zone.
    fixTimeZoneAndLocale();
    QVERIFY(m_dir.isValid());
    QtMessageGuard::install();
}

void TestNvrFileManager::cleanup()
{
    // The provider is static and would outlive the test that set it, leaving later tests with
    // volume roots whose temporary folder is gone.
    NvrFileManager::setVolumeRootsProvider({});
    QTMESSAGEGUARD_VERIFY_NONE();
}

// The numbers in "kept" are indexes into "starts", naming the recordings that should pass the
// filter for "day". The time of day in "day" varies on purpose, as only its date may count.
void TestNvrFileManager::localDay_data()
{
    QTest::addColumn<QDateTime>("day");
    QTest::addColumn<QList<QDateTime>>("starts");
    QTest::addColumn<QList<int>>("kept");

    // Indexes 1 and 2 are 00:00:00 and 23:59:59 on 5 March. One second earlier (index 0) and one
    // second later (index 3) already belong to other days, so both ends of the filter are
    // inclusive.
    QTest::newRow("midnight and 23:59:59 of the day, not the next midnight")
        << local(2019, 3, 5, 14, 30, 0)
        << QList<QDateTime>{local(2019, 3, 4, 23, 59, 59), local(2019, 3, 5, 0, 0, 0), local(2019, 3, 5, 23, 59, 59),
                            local(2019, 3, 6, 0, 0, 0)}
        << QList<int>{1, 2};
    // Europe/Amsterdam: 23 hours on 31 March 2019, 25 on 27 October 2019.
    QTest::newRow("a 23-hour day") << local(2019, 3, 31, 0, 0, 0)
                                   << QList<QDateTime>{local(2019, 3, 31, 0, 0, 0), local(2019, 3, 31, 23, 59, 59),
                                                       local(2019, 4, 1, 0, 0, 0)}
                                   << QList<int>{0, 1};
    // These two days catch an end computed as midnight plus 86399 seconds. On the 23-hour day that
    // gives 00:59:59 on 1 April and lets the next midnight in; on the 25-hour day it gives
    // 22:59:59 and loses the recording at 23:59:59.
    QTest::newRow("a 25-hour day") << local(2019, 10, 27, 23, 0, 0)
                                   << QList<QDateTime>{local(2019, 10, 27, 0, 0, 0), local(2019, 10, 27, 23, 59, 59),
                                                       local(2019, 10, 28, 0, 0, 0)}
                                   << QList<int>{0, 1};
}

void TestNvrFileManager::localDay()
{
    QFETCH(QDateTime, day);
    QFETCH(QList<QDateTime>, starts);
    QFETCH(QList<int>, kept);

    QTemporaryDir root(m_dir.filePath(QStringLiteral("dayXXXXXX")));
    QStringList names;
    for (int i = 0; i < starts.size(); ++i) {
        // Spread over subfolders: the whole tree counts.
        const QString folder = root.filePath(QString::number(i % 2));
        // Start and end are equal, so each recording is a single moment and only its start can
        // decide whether it is kept. The name is taken from the path that writeRecording returns.
        names.append(QFileInfo(writeRecording(folder, {starts.at(i), starts.at(i)})).fileName());
    }
    QStringList expected;
    for (int index : qAsConst(kept))
        expected.append(names.at(index));
    // The loaded list is compared as it comes, so the manager has to return its recordings in name
    // order even though they lie in two subfolders.
    expected.sort();

    NvrFileManager manager;
    const QList<QObject*> list = loadLocal(manager, QUrl::fromLocalFile(root.path()), day);
    QCOMPARE(fileNames(list), expected);
    QVERIFY(manager.getLocalDayFilter());
    // Both ends are built from the date and a wall-clock time, not by adding a duration, so they
    // hold on days when the clock changes too.
    QCOMPARE(manager.getLocalDayFilter()->getStartTime(), QDateTime(day.date(), QTime(0, 0), Qt::LocalTime));
    QCOMPARE(manager.getLocalDayFilter()->getEndTime(), QDateTime(day.date(), QTime(23, 59, 59), Qt::LocalTime));
    qDeleteAll(list);
}

void TestNvrFileManager::reloadWithoutDateLoadsEverything()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("reloadXXXXXX")));
    QVERIFY(!writeRecording(root.path(), {local(2019, 3, 5, 8, 0, 0), local(2019, 3, 5, 8, 5, 0)}).isEmpty());
    QVERIFY(!writeRecording(root.filePath("b"), {local(2019, 3, 7, 8, 0, 0), local(2019, 3, 7, 8, 5, 0)}).isEmpty());

    NvrFileManager manager;
    const QUrl url = QUrl::fromLocalFile(root.path());
    // The day filter leaves one of the two recordings. This sets up the next step: a reload that
    // kept the filter would find one again instead of two.
    QList<QObject*> day = loadLocal(manager, url, local(2019, 3, 7, 12, 0, 0));
    QCOMPARE(day.size(), 1);
    manager.deleteFiles(day);

    QSignalSpy loaded(&manager, &NvrFileManager::localFilesLoaded);
    // Takes no folder and no date: the folder comes from the previous load, while the day filter
    // of that load must be dropped.
    manager.reloadLocalFiles();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(manager.getLocalFiles().size(), 2);
    QCOMPARE(manager.getCurrentLocalFilePath(), root.path());
    manager.deleteFiles(manager.getLocalFiles());

    // The same spy serves again, because wait() returns true only for a signal that arrives after
    // it is called. The earlier signal cannot satisfy it.
    manager.reloadLocalFiles(local(2019, 3, 5, 0, 0, 0));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(manager.getLocalFiles().size(), 1);
    QCOMPARE(qobject_cast<NvrPlaybackFile*>(manager.getLocalFiles().first())->getStartTime(),
             local(2019, 3, 5, 8, 0, 0));
    manager.deleteFiles(manager.getLocalFiles());
    // Recordings are released with a deferred delete, which normally waits for an event loop.
    // Sending those events by hand destroys them before the manager and the temporary folder go
    // out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestNvrFileManager::localListSignalsAndFlags()
{
    QTemporaryDir plain(m_dir.filePath(QStringLiteral("plainXXXXXX")));
    QTemporaryDir flagged(m_dir.filePath(QStringLiteral("flaggedXXXXXX")));
    QVERIFY(!writeRecording(plain.path()).isEmpty());
    QVERIFY(!writeRecording(flagged.path()).isEmpty());
    // The two events go into separate recordings, so each flag has to be gathered over the whole
    // list and not read from one file. The different start hours keep the names apart from the
    // default recording at 08:15.
    Name sensor;
    sensor.start = local(2019, 3, 5, 9, 0, 0);
    sensor.inputs = 0x01;
    QVERIFY(!writeRecording(flagged.path(), sensor).isEmpty());
    Name mobileye;
    mobileye.start = local(2019, 3, 5, 10, 0, 0);
    mobileye.mobileyeFlags = 0x02;
    QVERIFY(!writeRecording(flagged.path(), mobileye).isEmpty());

    NvrFileManager manager;
    QSignalSpy loadingChanged(&manager, &NvrFileManager::loadingLocalFilesChanged);
    QSignalSpy started(&manager, &NvrFileManager::localFileLoadingStarted);
    QSignalSpy progress(&manager, &NvrFileManager::localFileLoadingProgress);
    QSignalSpy sensorChanged(&manager, &NvrFileManager::localHasSensorEventChanged);
    QSignalSpy mobileyeChanged(&manager, &NvrFileManager::localHasMobileyeEventChanged);

    QList<QObject*> list = loadLocal(manager, QUrl::fromLocalFile(flagged.path()));
    QCOMPARE(list.size(), 3);
    QCOMPARE(started.count(), 1);
    // One change when loading begins and one when it ends, which is why the flag must be false
    // again on the next line.
    QCOMPARE(loadingChanged.count(), 2);
    QVERIFY(!manager.getIsLoadingLocalFiles());
    QVERIFY(!progress.isEmpty());
    // The last progress signal has to report 3 of 3. How many signals come before it is left open.
    QCOMPARE(progress.last().at(0).toInt(), 3);
    QCOMPARE(progress.last().at(1).toInt(), 3);
    QVERIFY(manager.getLocalHasSensorEvent());
    QVERIFY(manager.getLocalHasMobileyeEvent());
    manager.deleteFiles(list);

    // Each change signal follows every list, changed or not.
    list = loadLocal(manager, QUrl::fromLocalFile(plain.path()));
    QCOMPARE(list.size(), 1);
    // The new list has no events, so flags left over from the previous folder would show up here.
    QVERIFY(!manager.getLocalHasSensorEvent());
    QVERIFY(!manager.getLocalHasMobileyeEvent());
    QCOMPARE(sensorChanged.count(), 2);
    QCOMPARE(mobileyeChanged.count(), 2);
    manager.deleteFiles(list);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestNvrFileManager::missingFolderStillEndsLoading()
{
    NvrFileManager manager;
    QSignalSpy loadingChanged(&manager, &NvrFileManager::loadingLocalFilesChanged);
    const QList<QObject*> list = loadLocal(manager, QUrl::fromLocalFile(m_dir.filePath("no/such/folder")));
    QVERIFY(list.isEmpty());
    // An empty list could also mean that the wait timed out. The second change signal and the
    // cleared flag are what prove that loading ended; otherwise a view would show a busy state for
    // good.
    QCOMPARE(loadingChanged.count(), 2);
    QVERIFY(!manager.getIsLoadingLocalFiles());
}

void TestNvrFileManager::localDates()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("datesXXXXXX")));
    // Two recordings on 7 March, at 08:00:00 and 23:59:59, must give one entry, set to midnight.
    // The one on 5 March lies two folders deep and is written later, yet has to come before it, so
    // the search is recursive and the result sorted.
    QVERIFY(!writeRecording(root.path(), {local(2019, 3, 7, 8, 0, 0), local(2019, 3, 7, 8, 5, 0)}).isEmpty());
    QVERIFY(!writeRecording(root.path(), {local(2019, 3, 7, 23, 59, 59), local(2019, 3, 7, 23, 59, 59)}).isEmpty());
    QVERIFY(!writeRecording(root.filePath("a/b"), {local(2019, 3, 5, 0, 0, 0), local(2019, 3, 5, 0, 5, 0)}).isEmpty());
    // Not counted: a capital extension. Counted once, first: a start that cannot be read.
    QVERIFY(!writeRecording(root.path(), {local(2019, 3, 1, 8, 0, 0), local(2019, 3, 1, 8, 5, 0)},
                            nameOf({local(2019, 3, 1, 8, 0, 0), local(2019, 3, 1, 8, 5, 0)}).replace(QLatin1String(".nvr"), QLatin1String(".NVR")))
                 .isEmpty());
    // Neither name holds a date, so both give the same invalid date and share one entry. With 5
    // and 7 March that makes the three entries expected below.
    QVERIFY(!writeRecording(root.path(), Name(), QStringLiteral("clip.nvr"), false).isEmpty());
    QVERIFY(!writeRecording(root.path(), Name(), QStringLiteral("other.nvr"), false).isEmpty());

    NvrFileManager manager;
    // This call returns its result directly, without a signal to wait for.
    const QVariantList dates = manager.getLocalDates(QUrl::fromLocalFile(root.path()));
    QCOMPARE(dates.size(), 3);
    QVERIFY(!dates.at(0).toDateTime().isValid());
    QCOMPARE(dates.at(1).toDateTime(), local(2019, 3, 5, 0, 0, 0));
    QCOMPARE(dates.at(2).toDateTime(), local(2019, 3, 7, 0, 0, 0));
    QVERIFY(manager.getLocalDates(QUrl::fromLocalFile(m_dir.filePath("missing"))).isEmpty());
}

// Each row names the file to play and the files that should play with it. The folder is the same
// for every row and is filled in playList, so the names built here must match the ones written
// there.
void TestNvrFileManager::playList_data()
{
    QTest::addColumn<QString>("playing"); // file name in the folder
    QTest::addColumn<bool>("playAll");
    QTest::addColumn<QStringList>("expected"); // file names, in play-list order

    const QDateTime start = local(2019, 3, 5, 8, 15, 0);
    const QDateTime end = local(2019, 3, 5, 8, 20, 0);
    const QString main = nameOf({start, end, "1"});
    const QString second = nameOf({start.addSecs(2), end.addSecs(-2), "2"});
    // The last value is the video source. Such a file joins the list of another channel but
    // gathers no others when it is the one being played, as the row "video source 2 plays alone"
    // shows.
    const QString alone = nameOf({start, end, "4", 0, 0, 2});
    const QString upper = QString(nameOf({start, end, "5"})).replace(QLatin1String(".nvr"), QLatin1String(".NVR"));
    const QString badTime = QStringLiteral("0000000000000006-190305-251500-082000-1HA201000001.nvr");

    // File 2 starts 2 seconds later and ends 2 seconds earlier, so it is just within the limit at
    // both ends. Files 3 and 7 are 3 seconds off at one end, and that is enough to leave them out.
    QTest::newRow("the other channels within 2 seconds, in name order")
        << main << true << QStringList{main, second, alone};
    // Its own window: the file 3 seconds after the first one is 1 second after it.
    const QString third = nameOf({start.addSecs(3), end, "3"});
    // File 2 runs from 08:15:02 to 08:19:58. File 3 is 1 second off at the start and 2 at the end,
    // so it joins; file 7 ends at 08:20:03, which is 5 seconds off, and stays out. The window is
    // measured from the file being played, so two files can have different lists.
    QTest::newRow("from another channel's file") << second << true << QStringList{main, second, third, alone};
    QTest::newRow("without playAll only the file") << main << false << QStringList{main};
    QTest::newRow("video source 2 plays alone") << alone << true << QStringList{alone};
    QTest::newRow("a capital extension plays alone") << upper << true << QStringList{upper};
    QTest::newRow("an invalid time in its own name plays alone") << badTime << true << QStringList{badTime};
}

// Writes one folder with files that should join and near misses that should not, then plays the
// file of the row. Each near miss breaks a single condition, so a wrong list points to the rule
// that failed.
void TestNvrFileManager::playList()
{
    QFETCH(QString, playing);
    QFETCH(bool, playAll);
    QFETCH(QStringList, expected);

    const QDateTime start = local(2019, 3, 5, 8, 15, 0);
    const QDateTime end = local(2019, 3, 5, 8, 20, 0);
    QTemporaryDir root(m_dir.filePath(QStringLiteral("playXXXXXX")));
    const QString folder = root.path();
    QVERIFY(!writeRecording(folder, {start, end, "1"}).isEmpty());
    QVERIFY(!writeRecording(folder, {start.addSecs(2), end.addSecs(-2), "2"}).isEmpty());
    QVERIFY(!writeRecording(folder, {start.addSecs(3), end, "3"}).isEmpty()); // 3 s off
    QVERIFY(!writeRecording(folder, {start, end.addSecs(3), "7"}).isEmpty()); // 3 s off at the end
    QVERIFY(!writeRecording(folder, {start, end, "4", 0, 0, 2}).isEmpty());   // video source 2 still joins others
    QVERIFY(!writeRecording(folder, {start, end, "5"}, nameOf({start, end, "5"}).replace(QLatin1String(".nvr"), QLatin1String(".NVR"))).isEmpty());
    // An hour 25 gives no time: never in a play list, whatever it is compared with.
    QVERIFY(!writeRecording(folder, Name(), QStringLiteral("0000000000000006-190305-251500-082000-1HA201000001.nvr"),
                            false)
                 .isEmpty());
    // A full name has 54 characters. Without its first digit it still ends in ".nvr" and contains
    // the same times, but it must not join a play list.
    QVERIFY(!writeRecording(folder, {start, end, "8"}, nameOf({start, end, "8"}).mid(1)).isEmpty()); // 53 characters
    QVERIFY(!writeRecording(folder + "/sub", {start, end, "9"}).isEmpty()); // another folder

    NvrFileManager manager;
    // A local object is enough here, because the manager plays a copy of its own and does not take
    // this one over.
    NvrPlaybackFile file(QDir(folder).filePath(playing), NvrPlaybackFile::Local);
    QSignalSpy changed(&manager, &NvrFileManager::playingFileChanged);
    manager.setPlayingFile(&file, playAll);
    // The play list is complete when the call returns, and the change is announced once however
    // many files join.
    QCOMPARE(changed.count(), 1);
    QVERIFY(manager.getPlayingFile());
    QVERIFY(manager.getIsNvrFile());
    QCOMPARE(fileNamesOf(manager.getPlayingFiles()), expected);
    QCOMPARE(manager.getPlayingFileCount(), expected.size());
    for (const QString& path : manager.getPlayingFiles())
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
}

// The paths name no files on this machine, so the list and the URLs have to come from the path
// text alone.
void TestNvrFileManager::playListOfAServerRecording_data()
{
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QString>("urlStart");
    QTest::addColumn<QString>("localPrefix"); // what the URL's local path has before the server path

    const QString name = QStringLiteral("0000000000000001-190305-081500-082000-1HA201000001.nvr");
    // A share path already begins with two separators, so the local path read back from the URL
    // equals the server path. In the drive letter row the URL path is "/D:/Videos/...", one
    // character longer than the server path, and the prefix column accounts for that.
    QTest::newRow("network share") << QStringLiteral("\\\\srv\\share\\2019\\") + name << QStringLiteral("file:") << QString();
    // A drive letter gets a "/" in front of it.
    QTest::newRow("drive letter") << QStringLiteral("D:/Videos/2019\\") + name << QStringLiteral("file:///D:/Videos/")
                                  << QStringLiteral("/");
}

void TestNvrFileManager::playListOfAServerRecording()
{
    QFETCH(QString, serverPath);
    QFETCH(QString, urlStart);
    QFETCH(QString, localPrefix);

    NvrFileManager manager;
    // The new recording has no parent, so the caller must delete it. The smart pointer does so
    // even when a check below leaves the method early.
    std::unique_ptr<NvrPlaybackFile> file(manager.createTevFile(serverPath));
    QCOMPARE(file->getFileSource(), NvrPlaybackFile::TEV);
    QVERIFY(!file->parent());
    QCOMPARE(file->getStartTime(), local(2019, 3, 5, 8, 15, 0));
    manager.setPlayingFile(file.get(), true);
    QVERIFY(manager.getPlayingFile());
    QCOMPARE(manager.getPlayingFile()->getFileSource(), NvrPlaybackFile::TEV);
    // Although all channels are asked for, a server recording plays alone.
    QCOMPARE(manager.getPlayingFiles(), QStringList{file->FilePath()});
    QVERIFY(manager.getPlayingFileUrl(0).startsWith(urlStart));
    QCOMPARE(QUrl(manager.getPlayingFileUrl(0)).toLocalFile(), localPrefix + file->FilePath());
}

// Folder names with characters that have a meaning in a URL. Unescaped, "#" would start a fragment
// and "?" a query, so "bus #12" would be cut to "bus ".
void TestNvrFileManager::playingFileUrl_data()
{
    QTest::addColumn<QString>("folder");

    QTest::newRow("plain") << QStringLiteral("plain");
    QTest::newRow("hash") << QStringLiteral("bus #12");
    QTest::newRow("percent") << QStringLiteral("100% done");
    QTest::newRow("question mark") << QStringLiteral("why?");
    // The percent sign itself has to be escaped. Otherwise reading the URL back would turn "a%20b"
    // into "a b", which is a different folder.
    QTest::newRow("percent escape lookalike") << QStringLiteral("a%20b");
}

void TestNvrFileManager::playingFileUrl()
{
    QFETCH(QString, folder);

    const QString dir = m_dir.filePath(QStringLiteral("url/") + folder);
    const QString path = writeRecording(dir);
    QVERIFY(!path.isEmpty());
    NvrFileManager manager;
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    manager.setPlayingFile(&file, true);
    QCOMPARE(manager.getPlayingFileCount(), 1);

    const QString url = manager.getPlayingFileUrl(0);
    QVERIFY(url.startsWith(QLatin1String("file:///")));
    // Reading the URL back must give the exact path on disk, so this checks the escaping without
    // fixing how each character is written.
    QCOMPARE(QUrl(url).toLocalFile(), QFileInfo(path).absoluteFilePath());
    // With one file in the list, 0 is the only valid index. The index past the end and a negative
    // one both give an empty string.
    QVERIFY(manager.getPlayingFileUrl(1).isEmpty());
    QVERIFY(manager.getPlayingFileUrl(-1).isEmpty());
}

void TestNvrFileManager::replacingThePlayingFile()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("replaceXXXXXX")));
    const QString path = writeRecording(root.path());
    QVERIFY(!path.isEmpty());
    QVERIFY(writeBytes(root.filePath("notes.txt"), "text"));

    NvrFileManager manager;
    QSignalSpy changed(&manager, &NvrFileManager::playingFileChanged);
    // Before anything is played, the start time is invalid and the track is empty, so a view can
    // read both at any time.
    QVERIFY(!manager.getPlayingFileStartTime().isValid());
    QCOMPARE(gpsCount(manager), 0);

    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    manager.setPlayingFile(&file);
    QCOMPARE(changed.count(), 1);
    // A guarded pointer becomes null when its object is destroyed, so the lifetime of the
    // manager's copy can be followed below.
    QPointer<NvrPlaybackFile> first = manager.getPlayingFile();
    QVERIFY(first && first != &file);
    // The copy has its full header read; the original is left as it was.
    QVERIFY(first->getFileHeader()->headerValid);
    // The sensor list is part of what the header read brings in, so its four entries show that
    // more than the file name was used.
    QCOMPARE(first->getFileHeader()->sensorList().size(), 4);
    QCOMPARE(manager.getPlayingFileStartTime(), local(2019, 3, 5, 8, 15, 0));

    // QML may hand the playing file itself back in.
    manager.setPlayingFile(manager.getPlayingFile(), true);
    QCOMPARE(changed.count(), 2);
    // The old copy is gone as soon as the call returns, and it was also the argument. The manager
    // therefore has to make its new copy before it destroys the old one, or it would read a
    // deleted object.
    QVERIFY(!first);
    QVERIFY(manager.getPlayingFile());
    QCOMPARE(manager.getPlayingFile()->FilePath(), file.FilePath());

    // Something that is no recording leaves no playing file, and QML hears of it.
    NvrPlaybackFile text(root.filePath("notes.txt"), NvrPlaybackFile::Local);
    manager.setPlayingFile(&text, true);
    QVERIFY(!manager.getPlayingFile());
    QVERIFY(!manager.getIsNvrFile());
    QCOMPARE(changed.count(), 3);
    // The play list still holds the path of the text file, although there is no playing file. The
    // two must not be assumed to be empty together.
    QCOMPARE(manager.getPlayingFiles(), QStringList{text.FilePath()});
    QCOMPARE(gpsCount(manager), 0);
    // Null empties the play list. There was no playing file left to lose, so the change count
    // stays at 3.
    manager.setPlayingFile(nullptr);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(manager.getPlayingFileCount(), 0);
}

void TestNvrFileManager::gpsTrackOfThePlayingFile()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("gpsXXXXXX")));
    const QString path = writeRecording(root.path());
    QVERIFY(!path.isEmpty());

    NvrFileManager manager;
    QSignalSpy received(&manager, &NvrFileManager::gpsListReceived);
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    manager.setPlayingFile(&file);
    // The track is not ready when setPlayingFile returns; it arrives later with this signal, and
    // only an event loop can deliver it.
    QVERIFY(received.wait(10000));
    // One second at 10 frames per second, a key frame every 10 frames: one point.
    const auto points = received.at(0).at(0).value<QList<GpsLocation*>>();
    QCOMPARE(points.size(), 1);
    QCOMPARE(gpsCount(manager), 1);
    QQmlListProperty<GpsLocation> list = manager.getGpsList();
    // The list property hands out the same objects as the signal, not copies. The pointers are
    // therefore valid only as long as the playing file that holds them.
    QCOMPARE(list.at(&list, 0), points.first());
    QCOMPARE(list.at(&list, 0)->getLatitude(), 52.0);

    // A playing file replaced before its track is announced never announces it.
    received.clear();
    // No event loop runs between the two calls, so the first track cannot be announced before its
    // file is replaced.
    manager.setPlayingFile(&file);
    manager.setPlayingFile(&file);
    QVERIFY(received.wait(10000));
    QCOMPARE(received.count(), 1);
    // Comparing the pointers shows that the one signal carries the track of the current playing
    // file and not that of the replaced one.
    QCOMPARE(received.at(0).at(0).value<QList<GpsLocation*>>(), manager.getPlayingFile()->getGpsList());
}

void TestNvrFileManager::fileTimeString_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Fills in the date as year, month and day and the times as hours, minutes and seconds, two
    // digits each. "190305" with "132000" reads as 5 March 2019, 1:20:00 PM.
    const auto name = [](const QString& date, const QString& start, const QString& end) {
        return QStringLiteral("0000000000001234-%1-%2-%3-1HU70C000001.nvr").arg(date, start, end);
    };
    QTest::newRow("morning to afternoon") << name("190305", "081500", "132000")
                                          << "03/05/2019 8:15:00 AM - 03/05/2019 1:20:00 PM";
    // The hour after midnight is written as 0 and not as 12, so "000500" gives 0:05:00 AM. Noon
    // does keep its 12, as the next row shows.
    QTest::newRow("after midnight") << name("190305", "000500", "001000")
                                    << "03/05/2019 0:05:00 AM - 03/05/2019 0:10:00 AM";
    QTest::newRow("noon") << name("190305", "120000", "125959") << "03/05/2019 12:00:00 PM - 03/05/2019 12:59:59 PM";
    QTest::newRow("last second of the day") << name("191231", "235959", "235959")
                                            << "12/31/2019 11:59:59 PM - 12/31/2019 11:59:59 PM";
    // The name holds a single date, which is used for both times. A recording from 23:00 to 01:00
    // therefore shows the same day twice, here a leap day.
    QTest::newRow("end before start keeps the date") << name("200229", "230000", "010000")
                                                     << "02/29/2020 11:00:00 PM - 02/29/2020 1:00:00 AM";
    // Case does not matter for this text, unlike in the list of dates and in the play lists, where
    // ".NVR" is left out.
    QTest::newRow("capital extension") << QString(name("190305", "081500", "082000")).replace(QLatin1String(".nvr"), QLatin1String(".NVR"))
                                       << "03/05/2019 8:15:00 AM - 03/05/2019 8:20:00 AM";
    // Only the extension differs from a valid name, and the text comes back unchanged.
    QTest::newRow("not a recording") << "0000000000001234-190305-081500-082000-1HU70C000001.mp4"
                                     << "0000000000001234-190305-081500-082000-1HU70C000001.mp4";
    QTest::newRow("empty") << QString() << QString();
}

void TestNvrFileManager::fileTimeString()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(NvrFileManager::getFileTimeString(name), expected);
}

// A card needs both files in the root of its volume, while the configuration file is looked up on
// its own. The two results can therefore point to different volumes.
void TestNvrFileManager::recorderCards_data()
{
    QTest::addColumn<QStringList>("volumes"); // per volume: the files in its root, comma-separated
    QTest::addColumn<QList<int>>("cards");
    QTest::addColumn<int>("configVolume"); // -1: none

    QTest::newRow("a card") << QStringList{"version.txt,config.txt"} << QList<int>{0} << 0;
    QTest::newRow("a boot partition is no card") << QStringList{"config.txt"} << QList<int>{} << 0;
    QTest::newRow("version.txt alone") << QStringList{"version.txt"} << QList<int>{} << -1;
    QTest::newRow("a folder named config.txt") << QStringList{"version.txt,config.txt/"} << QList<int>{} << -1;
    // Volumes 2 and 3 have both files and are cards, in that order. Volume 1 has only config.txt,
    // yet it is the first volume with one, so the configuration file comes from there and not from
    // a card.
    QTest::newRow("in the order of the volumes")
        << QStringList{"", "config.txt", "version.txt,config.txt", "config.txt,version.txt,DCIM/"}
        << QList<int>{2, 3} << 1;
    QTest::newRow("no volumes") << QStringList{} << QList<int>{} << -1;
}

void TestNvrFileManager::recorderCards()
{
    QFETCH(QStringList, volumes);
    QFETCH(QList<int>, cards);
    QFETCH(int, configVolume);

    QTemporaryDir root(m_dir.filePath(QStringLiteral("volumesXXXXXX")));
    QStringList roots;
    for (int i = 0; i < volumes.size(); ++i) {
        const QString volume = root.filePath(QStringLiteral("volume%1").arg(i));
        QVERIFY(QDir().mkpath(volume));
        // Skipping empty parts turns the entry "" into a volume without files. A trailing "/"
        // makes a folder, which must not pass for a file of the same name.
        for (const QString& entry : volumes.at(i).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (entry.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(volume).mkpath(entry));
            else
                QVERIFY(writeBytes(QDir(volume).filePath(entry), "x"));
        }
        roots.append(volume);
    }
    // The function keeps its own copy of the list and replaces the real volumes of the machine. It
    // has to be set before the two static lookups below.
    NvrFileManager::setVolumeRootsProvider([roots] { return roots; });

    QStringList expected;
    for (int index : qAsConst(cards))
        expected.append(roots.at(index));
    QCOMPARE(NvrFileManager::getQarnDrives(), expected);
    QCOMPARE(NvrFileManager::getConfigFile(),
             configVolume < 0 ? QString() : QDir(roots.at(configVolume)).filePath(QStringLiteral("config.txt")));
}

// Plays the server's part by emitting its signals. They reach the manager within the emit, so
// every check can follow at once without waiting.
void TestNvrFileManager::serverList()
{
    TevManager server;
    TevManager* tev = &server;
    NvrFileManager manager(tev);
    QSignalSpy loadingChanged(&manager, &NvrFileManager::loadingTevFilesChanged);
    // The signal has more than one overload; this picks the one without arguments.
    QSignalSpy loaded(&manager, qOverload<>(&NvrFileManager::tevFilesLoaded));
    QSignalSpy sensorChanged(&manager, &NvrFileManager::tevHasSensorEventChanged);
    QSignalSpy mobileyeChanged(&manager, &NvrFileManager::tevHasMobileyeEventChanged);

    auto* protocol = new QObject;
    // No recordings are written for these paths, so the sensor flag checked below can come only
    // from the names.
    QList<QObject*> list{serverRecording(protocol, "0000000000000001-190305-081500-082000-1HA201000001.nvr"),
                         serverRecording(protocol, "0000000000000001-190305-082000-082500-1HA201001001.nvr")};
    // Taken before the list is handed over, these pointers show at each later step whether the
    // recordings are still alive.
    QList<QPointer<QObject>> guards;
    for (QObject* file : list)
        guards.append(file);

    emit tev->fileListStartReceived();
    QVERIFY(manager.getIsLoadingTevFiles());
    emit tev->fileListReceived(list);
    QVERIFY(!manager.getIsLoadingTevFiles());
    QCOMPARE(loadingChanged.count(), 2);
    QCOMPARE(loaded.count(), 1);
    // The same pointers are expected back: the manager shows the server's objects and makes no
    // copies.
    QCOMPARE(manager.getTevFiles(), list);
    QVERIFY(manager.getTevHasSensorEvent());
    QVERIFY(!manager.getTevHasMobileyeEvent());

    // QML gives the server table back; the protocol still owns its recordings, also
    // one it keeps without being its parent.
    auto* unparented = new NvrPlaybackFile(QStringLiteral("\\\\srv\\share\\x.nvr"), NvrPlaybackFile::TEV);
    const QPointer<QObject> unparentedGuard = unparented;
    // A missing parent is not enough to make a recording releasable: the unparented one comes from
    // the server too and must survive. Deleting it here would leave its owner with a dead pointer
    // or a second delete.
    manager.deleteFiles(list + QList<QObject*>{unparented});
    // Run before the guards are checked, because a wrongly posted deferred delete would only take
    // effect now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QObject>& guard : qAsConst(guards))
        QVERIFY(guard);
    QVERIFY(unparentedGuard);
    delete unparented;

    // The next list starts with an empty one, then the protocol releases the old list once.
    emit tev->fileListStartReceived();
    emit tev->fileListReceived({});
    QVERIFY(manager.getTevFiles().isEmpty());
    QVERIFY(!manager.getTevHasSensorEvent());
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(sensorChanged.count(), 2);
    // The Mobileye flag was false for both lists and is still announced twice, so the signal
    // follows each list and not a change of value.
    QCOMPARE(mobileyeChanged.count(), 2);
    // By now the manager's list is empty, so no pointer to a recording is left in it when the
    // parent deletes them both.
    delete protocol;
    for (const QPointer<QObject>& guard : qAsConst(guards))
        QVERIFY(!guard);
}

void TestNvrFileManager::deleteFilesReleasesOnlyLocalRecordings()
{
    QTemporaryDir root(m_dir.filePath(QStringLiteral("deleteXXXXXX")));
    QVERIFY(!writeRecording(root.path()).isEmpty());
    QVERIFY(!writeRecording(root.path(), {local(2019, 3, 5, 9, 0, 0), local(2019, 3, 5, 9, 5, 0)}).isEmpty());

    NvrFileManager manager;
    const QList<QObject*> list = loadLocal(manager, QUrl::fromLocalFile(root.path()));
    QCOMPARE(list.size(), 2);
    QStringList paths;
    // From here on this name hides the local() date helper, so dates have to be built above this
    // line.
    QList<QPointer<QObject>> local;
    for (QObject* object : list) {
        paths.append(qobject_cast<NvrPlaybackFile*>(object)->FilePath());
        local.append(object);
    }
    // The playing file is a copy, so releasing the whole list, including the recording it was made
    // from, must leave it alive.
    manager.setPlayingFile(qobject_cast<NvrPlaybackFile*>(list.first()));
    QPointer<NvrPlaybackFile> playing = manager.getPlayingFile();
    QObject owner;
    // A local recording that has a parent: the source alone would allow its release, but the
    // parent already owns it.
    auto* owned = new NvrPlaybackFile(paths.first(), NvrPlaybackFile::Local);
    owned->setParent(&owner);
    QPointer<NvrPlaybackFile> ownedGuard = owned;
    QObject other;
    QPointer<QObject> otherGuard = &other;

    QList<QObject*> handedBack = list;
    // Everything a caller might hand back: a duplicate, which must be released once, a null, the
    // manager's own playing file, an owned recording and an object that is no recording. That last
    // one lives on the stack and would crash if deleted.
    handedBack << list.first() << nullptr << playing.data() << owned << &other;
    manager.deleteFiles(handedBack);
    // The list on show no longer names what was released.
    QVERIFY(manager.getLocalFiles().isEmpty());
    // Needed before the checks, as the released recordings live on until their deferred deletes
    // are sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    for (const QPointer<QObject>& guard : qAsConst(local))
        QVERIFY(!guard);
    QVERIFY(playing);
    QVERIFY(ownedGuard);
    QVERIFY(otherGuard);
    // Releasing recordings never touches the files.
    for (const QString& path : qAsConst(paths))
        QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QDir(root.path()).entryList(QDir::Files).size(), 2);
}

void TestNvrFileManager::pathHelpers()
{
    NvrFileManager manager;
    QCOMPARE(NvrFileManager::getFileNameFromPath("/a/b/c.nvr"), QStringLiteral("c.nvr"));
    QCOMPARE(NvrFileManager::getFileNameFromPath("c.nvr"), QStringLiteral("c.nvr"));
    // A path that ends in a separator has no file name, so the last folder is not returned in its
    // place.
    QCOMPARE(NvrFileManager::getFileNameFromPath("/a/b/"), QString());
    // Null is accepted by both helpers and gives an empty path and an invalid time.
    QVERIFY(manager.getPathFromFile(nullptr).isEmpty());
    QVERIFY(!manager.getStartTimeFromFile(nullptr).isValid());

    const QString path = writeRecording(m_dir.filePath(QStringLiteral("helpers/bus #3")));
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    // The path of a file is its folder, without the file name.
    QCOMPARE(manager.getPathFromFile(&file), QFileInfo(path).absolutePath());
    QCOMPARE(manager.getStartTimeFromFile(&file), local(2019, 3, 5, 8, 15, 0));

    // A folder with "#" survives the round trip through its URL.
    QSignalSpy loaded(&manager, &NvrFileManager::localFilesLoaded);
    // The folder given is the recording's own and not the shared parent, so files left by other
    // tests are not searched and one result is expected.
    manager.loadLocalFiles(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(manager.getCurrentLocalFilePath(), QFileInfo(path).absolutePath());
    QCOMPARE(manager.getLocalFiles().size(), 1);
    manager.deleteFiles(manager.getLocalFiles());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Starts a core application without a GUI, so no display is needed while the waits still have an
// event loop. The generated file is included below because the test class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestNvrFileManager)
#include "tst_nvrfilemanager.moc"
