/*
 * Checks how a recording reader finds key frames, steps back, measures frame rates and delivers
 * records, also from damaged files and failing devices. The tests write a recording whose records
 * they know, open it through parserFor() and compare returned times, device positions and frames
 * with what was written. Written records and delivered frames are both reduced to Seen, so they
 * can be compared directly. Threaded tests move the parser to a ReaderThread, gather its signals
 * in a Collector on the main thread and call flush() before they judge the result. cleanup() then
 * drops a replaced device creator and fails on log messages that a test did not take.
 */
#include "NvrFileHeader.h"
#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "Qarn4FileParser.h"
#include "ReaderTestSupport.h"
#include "RecordingDeviceFactory.h"
#include "RecordingFileDevice.h"
#include "QtMessageGuard.h"

#include <QAtomicInt>
#include <QEvent>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace ReaderTestSupport;

namespace {

// Typed qint64 so that products such as 12 * MiB are qint64 too. Qt Test wants the type of a data
// value to match its column exactly, and the distance column is qint64.
constexpr qint64 MiB = 1024 * 1024;

// What a frame from the reader or a written record says about its record.
struct Seen {
    bool video = true;
    int channel = 0;
    qint64 pts = 0;
    qint64 offset = 0;
    bool key = false;
    QByteArray data;
    bool operator==(const Seen& o) const
    {
        return video == o.video && channel == o.channel && pts == o.pts && offset == o.offset && key == o.key
            && data == o.data;
    }
};

// Copies the fields out and leaves ownership of the frame with the caller. Whatever is not a video
// frame ends up with video and key both false, which is the form expectedOf() gives to such
// records.
Seen seenOf(const NvrGenericFrame* frame)
{
    Seen s;
    auto* video = dynamic_cast<const NvrVideoFrame*>(frame);
    s.video = video != nullptr;
    s.channel = frame->channel;
    s.pts = frame->pts;
    s.offset = frame->filePos;
    s.key = video && video->isIFrame;
    s.data = frame->data;
    return s;
}

// Garbage records are left out because the reader is expected to skip them. With from set, a
// record counts by where it starts: one that begins before from but reaches past it is dropped, as
// a reader placed in its middle cannot return it.
QList<Seen> expectedOf(const QList<NvrWrittenRecord>& records, qint64 from = 0)
{
    QList<Seen> list;
    for (const NvrWrittenRecord& r : records) {
        if (r.kind == NvrWrittenRecord::Garbage || r.offset < from)
            continue;
        Seen s;
        s.video = r.kind == NvrWrittenRecord::Video;
        s.channel = r.channel;
        s.pts = r.pts;
        s.offset = r.offset;
        // The key flag is forced to false for other kinds, since seenOf() can report it for video
        // alone and operator== compares it.
        s.key = s.video && r.key;
        s.data = r.payload;
        list.append(s);
    }
    return list;
}

// Counts the queued calls a reader receives: each read-loop turn is one.
class TurnCounter : public QObject
{
public:
    using QObject::QObject;
    // Atomic because the filter counts in the reader's thread while the test reads the total from
    // the main thread.
    QAtomicInt calls;

protected:
    // Returning false lets the event go on to the reader. Returning true would swallow the call
    // and the read loop would stand still.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            calls.fetchAndAddOrdered(1);
        return false;
    }
};

// Collects on the main thread what a threaded reader emits.
class Collector : public QObject
{
public:
    // With this object as context, a signal emitted in another thread is queued to the thread the
    // collector lives in, so frames and finished need no lock. The slot takes over the frame and
    // deletes it, so another slot on the same signal must not delete it as well.
    explicit Collector(Qarn4FileParser* parser)
    {
        connect(parser, &Qarn4FileParser::newFrame, this, [this](NvrGenericFrame* frame) {
            frames.append(seenOf(frame));
            delete frame;
        });
        connect(parser, &Qarn4FileParser::fileFinished, this, [this] { ++finished; });
    }
    QList<Seen> frames;
    int finished = 0;
};

// A reader thread that is always ended, also when a check fails half-way.
class ReaderThread : public QThread
{
public:
    // Destroying a QThread that still runs aborts the program, so the loop is told to quit and is
    // waited for. Tests declare the thread after the parser and the collector: locals are
    // destroyed in reverse order, so the thread has ended before the objects it uses go away. For
    // a thread that was never started, wait() returns at once.
    ~ReaderThread() override
    {
        quit();
        wait();
    }
};

// Runs everything the reader's thread has queued so far.
void flush(QObject* reader)
{
    QVERIFY(QMetaObject::invokeMethod(reader, [] {}, Qt::BlockingQueuedConnection));
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. A test with rows writes its file again for each
// row.
class TestQarn4FileParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void seek_data();
    void seek();
    void seekToKeyGroup_data();
    void seekToKeyGroup();
    void keyGroupFarBack_data();
    void keyGroupFarBack();
    void filePosition();
    void stepBack_data();
    void stepBack();
    void stepBackAcrossWindows_data();
    void stepBackAcrossWindows();
    void frameRates();
    void readLoopEmitsEveryRecordOnce();
    void readLoopAfterStopStartSeekAndClose();
    void crossThreadCallIntoStoppedThread();
    void shortReadDevice();
    void failingDeviceIsAnError();
    void damagedRecordings_data();
    void damagedRecordings();
    void localDeviceReads();

private:
    QString writeRecording(NvrWriter& writer);
    std::unique_ptr<Qarn4FileParser> parserFor(const QString& path);

    // Holds the recordings of all tests and is deleted with its contents when the test object
    // goes.
    QTemporaryDir m_dir;
    // Number of the last subdirectory handed out by writeRecording(); it is raised before use, so
    // the first one is "1".
    int m_files = 0;
};

void TestQarn4FileParser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QtMessageGuard::install();
}

// Runs after each test and each data row, also after a failed one. The creators installed by some
// tests capture local variables by reference, so they must be gone before another test opens a
// device. A test that provokes messages has to fetch them with QtMessageGuard::take() before it
// ends, or the check here fails.
void TestQarn4FileParser::cleanup()
{
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::Local, {});
    QTMESSAGEGUARD_VERIFY_NONE();
}

// Each recording gets a directory of its own, so two of them cannot overwrite each other whatever
// file name the writer picks. On failure the path is empty and the warning carries the writer's
// reason; callers check for the empty path.
QString TestQarn4FileParser::writeRecording(NvrWriter& writer)
{
    const QString dir = m_dir.filePath(QString::number(++m_files));
    QDir().mkpath(dir);
    const QString path = writer.writeInto(dir);
    if (path.isEmpty())
        qWarning("writer failed: %s", qPrintable(writer.error()));
    return path;
}

// The device is made through RecordingDeviceFactory, so a test that wants a special device must
// set its creator before calling this. The caller owns the parser.
std::unique_ptr<Qarn4FileParser> TestQarn4FileParser::parserFor(const QString& path)
{
    // The recording goes away at once: the reader must not need it afterwards.
    auto file = std::make_unique<NvrPlaybackFile>(path, NvrPlaybackFile::Local);
    return std::make_unique<Qarn4FileParser>(file.get());
}

void TestQarn4FileParser::seek_data()
{
    QTest::addColumn<float>("fraction");
    QTest::addColumn<qulonglong>("pts");
    QTest::addColumn<qint64>("position");

    // 1,065,536 bytes: records at the start, zeros after them.
    const qint64 size = 1065536;
    QTest::newRow("0.0: first key frame") << 0.0f << qulonglong(1000000) << qint64(65536);
    QTest::newRow("inside the first record: next key frame") << 0.00005f << qulonglong(1000001) << qint64(65586);
    QTest::newRow("0.5: no key frame after it") << 0.5f << qulonglong(0) << qint64(565536);
    QTest::newRow("1.0") << 1.0f << qulonglong(0) << size;
    QTest::newRow("below 0 clamps to 0") << -3.0f << qulonglong(1000000) << qint64(65536);
    QTest::newRow("above 1 clamps to 1") << 7.5f << qulonglong(0) << size;
    // NaN compares false with everything, so clamping by comparisons alone could let it through;
    // it is expected to act like 0.
    QTest::newRow("NaN reads as 0") << std::numeric_limits<float>::quiet_NaN() << qulonglong(1000000) << qint64(65536);
}

void TestQarn4FileParser::seek()
{
    QFETCH(float, fraction);
    QFETCH(qulonglong, pts);
    QFETCH(qint64, position);

    // The times of channel 1 are one higher than those of channel 0, so the returned time tells
    // which channel's key frame was found. From offset 65586 the first record's start has been
    // passed, and the answer is 1000001 from the second record.
    QList<VideoRecord> records = {{'0', true, 1000000}, {'1', true, 1000001}, {'0', false, 1040000},
                                  {'1', false, 1040001}, {'0', true, 1080000}};
    const QString path = m_dir.filePath(QStringLiteral("seek.nvr"));
    QVERIFY(writeFile(path, buildFile(records, 1065536)));

    auto parser = parserFor(path);
    QCOMPARE(parser->seek(fraction), pts);
    // The device stays at the offset the fraction names, not at the key frame whose time was
    // returned. With no key frame ahead the time is 0, yet the position has still moved.
    QCOMPARE(parser->device()->pos(), position);
}

void TestQarn4FileParser::seekToKeyGroup_data()
{
    QTest::addColumn<int>("record");        // the point: this record's offset; -1: the fraction below
    QTest::addColumn<float>("fraction");
    QTest::addColumn<int>("expected");      // the record the reader is left at
    QTest::addColumn<qulonglong>("pts");

    // Three channels, key frames at 1.00 s (records 0-2) and 1.08 s (6-8).
    QTest::newRow("at the first key frames") << 0 << 0.0f << 0 << qulonglong(1000000);
    QTest::newRow("inside a group of key frames") << 1 << 0.0f << 0 << qulonglong(1000000);
    QTest::newRow("right after a group of key frames") << 3 << 0.0f << 0 << qulonglong(1000000);
    QTest::newRow("between groups") << 5 << 0.0f << 0 << qulonglong(1000000);
    QTest::newRow("inside the next group") << 8 << 0.0f << 6 << qulonglong(1080000);
    QTest::newRow("after the last record") << -1 << 0.9f << 6 << qulonglong(1080000);
    QTest::newRow("at the end") << -1 << 1.0f << 6 << qulonglong(1080000);
}

void TestQarn4FileParser::seekToKeyGroup()
{
    QFETCH(int, record);
    QFETCH(float, fraction);
    QFETCH(int, expected);
    QFETCH(qulonglong, pts);

    QList<VideoRecord> records = {{'0', true, 1000000}, {'1', true, 1000000}, {'2', true, 1000000},
                                  {'0', false, 1040000}, {'1', false, 1040000}, {'2', false, 1040000},
                                  {'0', true, 1080000}, {'1', true, 1080000}, {'2', true, 1080000},
                                  {'0', false, 1120000}, {'1', false, 1120000}, {'2', false, 1120000}};
    const QString path = m_dir.filePath(QStringLiteral("keygroup.nvr"));
    const qint64 size = 1065536;
    QVERIFY(writeFile(path, buildFile(records, size)));

    auto parser = parserFor(path);
    if (record >= 0)
        fraction = float(double(records.at(record).offset - 65536) / double(size - 65536));
    QCOMPARE(parser->seekToKeyGroup(fraction), pts);
    // The reader must stand at the first record of the group, so that reading on yields the key
    // frame of every channel. For the row with record 8, the third key frame at 1.08 s, that means
    // going back to record 6.
    QCOMPARE(parser->device()->pos(), records.at(expected).offset);

    // From a key frame's record, its own group: every channel's key frame of that time.
    QCOMPARE(parser->positionAtKeyGroup(1080000, qulonglong(records.at(7).offset)), qulonglong(1080000));
    QCOMPARE(parser->device()->pos(), records.at(6).offset);
    // None at or before the time: the position is kept.
    QVERIFY(parser->device()->seek(records.at(4).offset));
    QCOMPARE(parser->positionAtKeyGroup(900000, qulonglong(records.at(1).offset)), qulonglong(0));
    QCOMPARE(parser->device()->pos(), records.at(4).offset);
}

void TestQarn4FileParser::keyGroupFarBack_data()
{
    QTest::addColumn<bool>("channelsKnown"); // the frame-rate scan ran first, as the engine does

    QTest::newRow("channels known from the frame-rate scan") << true;
    QTest::newRow("no channel known yet") << false;
}

// A channel whose last key frame lies further back than the short reaches the search
// starts with is still found, and every channel starts from it.
void TestQarn4FileParser::keyGroupFarBack()
{
    QFETCH(bool, channelsKnown);

    // Channel 0 has one key frame at 1.00 s; channel 1 fills 3 MiB after it and has
    // its next key frame at 1.60 s.
    QList<VideoRecord> records = {{'0', true, 1000000}, {'1', true, 1000000}};
    // The 15 fillers carry 200 KiB each, 3000 KiB together, and end at the time of the late key
    // frame: 1000000 + 15 * 40000 = 1600000. They are not key frames, so channel 1 has none
    // between its two.
    for (int i = 1; i <= 15; ++i)
        records.append({'1', false, 1000000 + i * 40000, 200 * 1024});
    records.append({'1', true, 1600000});
    records.append({'1', false, 1640000});
    // One delta frame follows the late key frame, so the key frame is the last record but one.
    const int lateKey = records.size() - 2;
    const QString path = m_dir.filePath(QStringLiteral("farback.nvr"));
    QVERIFY(writeFile(path, buildFile(records)));
    // Both checks guard the premise of the test. The gap must exceed four short reaches, or the
    // first tries would already find channel 0; it must stay below StepBackWindow, or the case
    // would be a different one. If either constant is changed, the test fails here instead of
    // passing without covering anything.
    QVERIFY(records.at(lateKey).offset - records.at(1).offset > 4 * Qarn4FileParser::ShortReach);
    QVERIFY(records.at(lateKey).offset - records.at(0).offset < Qarn4FileParser::StepBackWindow);

    auto parser = parserFor(path);
    if (channelsKnown)
        parser->calculateFps();
    // Channel 1 has a key frame right at the search point, but the latest one of channel 0 is at
    // 1.00 s. The earlier of the two decides, so that both channels can be decoded from the
    // returned position.
    QCOMPARE(parser->positionAtKeyGroup(1600000, qulonglong(records.at(lateKey).offset)), qulonglong(1000000));
    QCOMPARE(parser->device()->pos(), records.at(0).offset);
    // Once more, with the channels known from the search before.
    QCOMPARE(parser->positionAtKeyGroup(1600000, qulonglong(records.at(lateKey).offset)), qulonglong(1000000));
    QCOMPARE(parser->device()->pos(), records.at(0).offset);
}

void TestQarn4FileParser::filePosition()
{
    QList<VideoRecord> records = {{'0', true, 1000000}};
    const QString path = m_dir.filePath(QStringLiteral("position.nvr"));
    QVERIFY(writeFile(path, buildFile(records, 1065536)));

    auto parser = parserFor(path);
    QVERIFY(parser->device()->seek(65536));
    QCOMPARE(parser->getFilePosition(), 0.0);
    // Moves the device to 65536 + 500000, and getFilePosition() has to give back the same
    // fraction.
    parser->seek(0.5f);
    QCOMPARE(parser->getFilePosition(), 0.5);
    QVERIFY(parser->device()->seek(parser->device()->size()));
    QCOMPARE(parser->getFilePosition(), 1.0);

    // A file no longer than its header area has no stream to be a fraction of.
    const QString shortPath = m_dir.filePath(QStringLiteral("headeronly.nvr"));
    QVERIFY(writeFile(shortPath, QByteArray(65536, '\0')));
    auto shortParser = parserFor(shortPath);
    QCOMPARE(shortParser->getFilePosition(), 0.0);
    QCOMPARE(shortParser->seek(0.5f), qulonglong(0));
}

void TestQarn4FileParser::stepBack_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("keyIndex"); // which key frame of the channel is current; -1: no match
    QTest::addColumn<bool>("doubleStep");
    QTest::addColumn<int>("expectedKey"); // -1: none

    QTest::newRow("second key frame") << 0 << 1 << false << 0;
    QTest::newRow("third key frame") << 0 << 2 << false << 1;
    QTest::newRow("first key frame: none before") << 0 << 0 << false << -1;
    QTest::newRow("double step from the second: none") << 0 << 1 << true << -1;
    QTest::newRow("double step from the third") << 0 << 2 << true << 0;
    QTest::newRow("1-fps channel, every frame a key") << 1 << 3 << false << 2;
    QTest::newRow("1-fps channel, double step") << 1 << 3 << true << 1;
    QTest::newRow("time that matches no key frame") << 0 << -1 << false << -1;
    QTest::newRow("channel without records") << 7 << -1 << false << -1;
}

void TestQarn4FileParser::stepBack()
{
    QFETCH(int, channel);
    QFETCH(int, keyIndex);
    QFETCH(bool, doubleStep);
    QFETCH(int, expectedKey);

    // Channel 0: a key frame every 5 frames at 25 fps; channel 1: one key frame a second.
    QList<VideoRecord> records;
    // Channel 0 gets key frames at n = 0, 5, 10 and so on, channel 1 at n = 0, 25, 50 and 75. The
    // extra 7 keeps the times of channel 1 apart from those of channel 0. For the row with channel
    // 1 and key index 3, the current time is 4000007 and one step back gives 3000007, two steps
    // 2000007.
    for (int n = 0; n < 100; ++n) {
        records.append({'0', n % 5 == 0, 1000000 + n * 40000, 500});
        if (n % 25 == 0)
            records.append({'1', true, 1000000 + n * 40000 + 7, 300});
    }
    const QString path = m_dir.filePath(QStringLiteral("stepback.nvr"));
    QVERIFY(writeFile(path, buildFile(records)));

    QList<VideoRecord> keys;
    for (const VideoRecord& r : qAsConst(records)) {
        if (r.key && r.idChar == char('0' + channel))
            keys.append(r);
    }
    // The time 999 lies before every record, so it matches no key frame. The search then starts at
    // the last record and has nearly the whole file to go through.
    const qulonglong seekPts = keyIndex >= 0 ? qulonglong(keys.at(keyIndex).pts) : 999;
    const qulonglong filePosition = keyIndex >= 0 ? qulonglong(keys.at(keyIndex).offset) : qulonglong(records.last().offset);

    auto parser = parserFor(path);
    const qint64 before = records.at(40).offset; // where playback stood
    QVERIFY(parser->device()->seek(before));
    const qulonglong pts = parser->stepBack(channel, seekPts, filePosition, doubleStep);
    if (expectedKey < 0) {
        QCOMPARE(pts, qulonglong(0));
        QCOMPARE(parser->device()->pos(), before); // nothing found: reading goes on where it was
    } else {
        QCOMPARE(pts, qulonglong(keys.at(expectedKey).pts));
        QCOMPARE(parser->device()->pos(), keys.at(expectedKey).offset);
        // Reading the next frame proves that the position is the start of a record, and that
        // playback would go on with the key frame whose time was returned.
        std::unique_ptr<NvrGenericFrame> next(parser->getNextFrame(ParseFrameType::HeaderOnly));
        QVERIFY(next);
        QCOMPARE(next->pts, keys.at(expectedKey).pts);
    }
}

void TestQarn4FileParser::stepBackAcrossWindows_data()
{
    QTest::addColumn<qint64>("distance"); // bytes from the previous key frame to the current one
    QTest::addColumn<bool>("doubleStep");
    QTest::addColumn<bool>("match");

    QTest::newRow("previous key frame exactly at the window start") << qint64(0x500000) << false << true;
    QTest::newRow("previous key frame one byte before the window") << qint64(0x500001) << false << true;
    QTest::newRow("previous key frame 12 MiB back") << 12 * MiB << false << true;
    QTest::newRow("double step over two wide gaps") << 7 * MiB << true << true;
    QTest::newRow("no match: every window searched, position kept") << 7 * MiB << false << false;
}

void TestQarn4FileParser::stepBackAcrossWindows()
{
    QFETCH(qint64, distance);
    QFETCH(bool, doubleStep);
    QFETCH(bool, match);

    // Channel 2 has one key frame a second, channel 0 fills the space between them
    // with one large record each.
    const int filler = 24;
    QList<VideoRecord> records;
    records.append({'0', true, 1000000, 1000});
    for (int k = 0; k < 4; ++k) {
        records.append({'2', true, 2000000 + k * 1000000, 100});
        // From one key frame to the next lie the key record of 24 + 100 bytes and one filler
        // record. For a distance of 0x500000, which is 5242880, the filler payload is 5242880 -
        // 124 - 24 = 5242732 bytes.
        const qint64 fillerData = distance - (24 + 100) - filler;
        records.append({'0', false, 2000000 + k * 1000000 + 5, int(fillerData)});
    }
    const QString path = m_dir.filePath(QStringLiteral("windows.nvr"));
    QVERIFY(writeFile(path, buildFile(records)));
    QList<VideoRecord> keys;
    for (const VideoRecord& r : qAsConst(records)) {
        if (r.idChar == '2')
            keys.append(r);
    }
    // Proves the size arithmetic above. The rows at the window's edge differ by a single byte, so
    // a small error in it would make them test something else.
    QCOMPARE(keys.at(2).offset - keys.at(1).offset, distance);

    auto parser = parserFor(path);
    const qint64 before = records.last().offset;
    QVERIFY(parser->device()->seek(before));
    const VideoRecord& current = keys.at(3);
    // Both the time and the offset of the current key frame are given. The time 42 occurs in no
    // record, so without a match the search has to run back to the start of the file and then give
    // up.
    const qulonglong pts = parser->stepBack(2, match ? qulonglong(current.pts) : 42, qulonglong(current.offset),
                                            doubleStep);
    if (!match) {
        QCOMPARE(pts, qulonglong(0));
        QCOMPARE(parser->device()->pos(), before);
        return;
    }
    // The current key frame is number 3, so one step ends at number 2 and a double step at number
    // 1.
    const VideoRecord& expected = keys.at(doubleStep ? 1 : 2);
    QCOMPARE(pts, qulonglong(expected.pts));
    QCOMPARE(parser->device()->pos(), expected.offset);
}

void TestQarn4FileParser::frameRates()
{
    // Key-frame patterns per channel, interleaved frame by frame as a recorder writes.
    QMap<char, QList<bool>> patterns;
    // The one extra frame is a closing key frame, which completes the last interval. gop(25, 14)
    // gives 351 frames with keys at 0, 25, up to 350: 15 key frames and 14 full intervals.
    auto gop = [](int length, int count) {
        QList<bool> keys;
        for (int n = 0; n < length * count + 1; ++n)
            keys.append(n % length == 0);
        return keys;
    };
    patterns['0'] = gop(25, 14);  // more than 11 intervals: the channel is done after 11
    patterns['1'] = gop(30, 4);
    patterns['3'] = {true, false, false, false}; // a single key frame: no estimate
    patterns['5'] = gop(1, 20);   // one frame a second, each a key frame
    // Sorted, the intervals are 20, 22, 26, 28. With an even count there are two middle values,
    // and index 4 / 2 = 2 picks 26. A mean would give 24, so the expected value tells the two
    // methods apart.
    QList<bool> uneven;           // intervals 20, 28, 22, 26: upper middle after sorting is 26
    for (int length : {20, 28, 22, 26}) {
        uneven.append(true);
        for (int n = 1; n < length; ++n)
            uneven.append(false);
    }
    uneven.append(true);
    patterns['4'] = uneven;

    QList<VideoRecord> records;
    // 400 is more than the longest pattern, 351 frames, so every pattern is written to its end;
    // shorter channels simply stop earlier. All frames are 40 ms apart whatever the channel, so
    // the expected 30 and 26 must come from counting frames between key frames, not from the
    // times.
    for (int n = 0; n < 400; ++n) {
        for (auto it = patterns.cbegin(); it != patterns.cend(); ++it) {
            if (n < it.value().size())
                records.append({it.key(), it.value().at(n), 1000000 + n * 40000, 16});
        }
    }
    const QString path = m_dir.filePath(QStringLiteral("fps.nvr"));
    QVERIFY(writeFile(path, buildFile(records)));

    auto parser = parserFor(path);
    // -1 stands for an unknown rate: before the scan for all channels, and after it for a channel
    // without records (2) or with a single key frame (3).
    QCOMPARE(parser->getChannelFps(0), -1);
    // Puts the device in the middle of the stream, so that the comparison after the scan shows
    // whether calculateFps() restores the position.
    QVERIFY(parser->device()->seek(records.at(10).offset));
    parser->calculateFps();
    QCOMPARE(parser->device()->pos(), records.at(10).offset);

    QHash<int, int> expected{{0, 25}, {1, 30}, {4, 26}, {5, 1}};
    QCOMPARE(parser->getChannelFpsHash(), expected);
    QCOMPARE(parser->getChannelFps(0), 25);
    QCOMPARE(parser->getChannelFps(1), 30);
    QCOMPARE(parser->getChannelFps(2), -1);
    QCOMPARE(parser->getChannelFps(3), -1);

    // The recording computes its table once through its own reader.
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    QCOMPARE(file.getChannelFpsHash(), expected);
    // With the file gone it cannot be opened again, so the second call has to answer from the
    // table kept by the first.
    QVERIFY(QFile::remove(path));
    QCOMPARE(file.getChannelFpsHash(), expected);
}

void TestQarn4FileParser::readLoopEmitsEveryRecordOnce()
{
    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel first;
    first.channel = 0;
    first.size = QSize(160, 96);
    first.audio = NvrRecordingPlan::AudioCodec::MuLaw;
    NvrRecordingPlan::Channel second;
    second.channel = 1;
    second.size = QSize(160, 96);
    second.fps = 30;
    second.audio = NvrRecordingPlan::AudioCodec::Opus;
    plan.channels = {first, second};
    plan.duration = 3.0;
    NvrWriter writer(plan);
    const QString path = writeRecording(writer);
    QVERIFY(!path.isEmpty());
    const QList<Seen> expected = expectedOf(writer.records());
    // Makes sure that the recording is long enough for a duplicated or lost record to have room to
    // show.
    QVERIFY(expected.size() > 300);

    auto parser = parserFor(path);
    // A child of the parser on purpose: moveToThread() takes children along, and Qt calls an event
    // filter only if it lives in the same thread as the object it watches.
    auto* turns = new TurnCounter(parser.get());
    parser->installEventFilter(turns);
    Collector collector(parser.get());
    ReaderThread thread;
    parser->moveToThread(&thread);

    // Started twice before the thread runs: still one chain of turns.
    parser->startRead();
    parser->startRead();
    thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(collector.finished, 1, 30000);
    flush(parser.get());

    QCOMPARE(collector.finished, 1); // announced once, not once per turn
    // Every record and the end, RecordsPerTurn to a turn.
    const int perTurn = Qarn4FileParser::RecordsPerTurn;
    // The call subtracted is the one flush() itself posted. The rest is a division rounded up,
    // with the end counted as one more item: at 10 per turn, 305 records would need (306 + 9) / 10
    // = 31 turns. A second chain from the double start would raise the count.
    QCOMPARE(turns->calls.loadAcquire() - 1, (expected.size() + 1 + perTurn - 1) / perTurn);
    QCOMPARE(collector.frames.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(collector.frames.at(i) == expected.at(i), qPrintable(QStringLiteral("record %1").arg(i)));

}

void TestQarn4FileParser::readLoopAfterStopStartSeekAndClose()
{
    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel first;
    first.size = QSize(160, 96);
    first.audio = NvrRecordingPlan::AudioCodec::MuLaw;
    NvrRecordingPlan::Channel second = first;
    second.channel = 1;
    second.audio = NvrRecordingPlan::AudioCodec::None;
    plan.channels = {first, second};
    plan.duration = 4.0;
    NvrWriter writer(plan);
    const QString path = writeRecording(writer);
    QVERIFY(!path.isEmpty());
    const QList<Seen> expected = expectedOf(writer.records());

    auto parser = parserFor(path);
    Collector collector(parser.get());
    Qarn4FileParser* reader = parser.get();
    // Stopped from the reader's own thread after the 25th record, so that the stop
    // lands at a known record however fast the reader runs.
    int emitted = 0;
    // The direct connection runs this inside the emit, so no further record can slip out before
    // the stop. The counter is touched by the reader's thread alone and keeps rising after the
    // restart, so the test for exactly 25 does not stop the reader a second time. The frame is
    // left to the collector.
    connect(reader, &Qarn4FileParser::newFrame, reader, [reader, &emitted] {
        if (++emitted == 25)
            reader->stopRead();
    }, Qt::DirectConnection);
    ReaderThread thread;
    parser->moveToThread(&thread);
    thread.start();

    parser->startRead();
    QTRY_COMPARE_WITH_TIMEOUT(collector.frames.size(), 25, 30000);
    flush(reader);
    QCOMPARE(collector.frames.size(), 25); // stopped, not spinning
    QCOMPARE(collector.finished, 0);

    // Restarted while the reader's thread is held, so all four calls land before any
    // turn runs: one chain must come of them.
    QSemaphore held;
    QSemaphore release;
    QVERIFY(QMetaObject::invokeMethod(reader, [&] {
        held.release();
        release.acquire();
    }, Qt::QueuedConnection));
    held.acquire();
    parser->startRead();
    parser->stopRead();
    parser->startRead();
    parser->startRead();
    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(collector.finished, 1, 30000);
    flush(reader);
    QCOMPARE(collector.finished, 1);
    // The collector was not cleared, so the list holds the 25 records from before the stop and
    // those after the restart. Equality means that the restart went on with record 26, with
    // nothing lost or repeated.
    QCOMPARE(collector.frames, expected);

    // Seek from the main thread: the blocking call must arrive and report the time.
    const qint64 size = QFileInfo(path).size();
    // Calculated in float, the type in which seek() receives its fraction, and cut to a whole
    // byte: 200001 stream bytes would give 65536 + 100000.
    const qint64 target = 65536 + qint64(float(size - 65536) * 0.5f);
    const QList<Seen> tail = expectedOf(writer.records(), target);
    qulonglong firstKey = 0;
    for (const Seen& s : tail) {
        if (s.video && s.key) {
            firstKey = qulonglong(s.pts);
            break;
        }
    }
    QVERIFY(firstKey > 0);
    // The expected value is the first video key frame at or after the target. Reading afterwards
    // still starts with the first record of any kind from the target on, which is why the
    // comparison below uses the whole tail.
    QCOMPARE(parser->seek(0.5f), firstKey);

    collector.frames.clear();
    collector.finished = 0;
    parser->startRead();
    QTRY_COMPARE_WITH_TIMEOUT(collector.finished, 1, 30000);
    QCOMPARE(collector.frames, tail);

    // Step back from the main thread, from the third key frame of channel 0.
    QList<Seen> keys;
    for (const Seen& s : expected) {
        if (s.video && s.key && s.channel == 0)
            keys.append(s);
    }
    QVERIFY(keys.size() >= 3);
    QCOMPARE(parser->stepBack(0, qulonglong(keys.at(2).pts), qulonglong(keys.at(2).offset), false),
             qulonglong(keys.at(1).pts));
    QCOMPARE(parser->stepBack(0, qulonglong(keys.at(2).pts), qulonglong(keys.at(2).offset), true),
             qulonglong(keys.at(0).pts));

    // Closing from the main thread returns at once; the reader's thread closes the device.
    parser->closeFile();
    flush(reader); // runs the forwarded close, which queues the device's close
    flush(reader);
    QVERIFY(!parser->device()->isOpen());
    // Starting on a closed device must end with one fileFinished instead of hanging or turning
    // forever.
    collector.finished = 0;
    parser->startRead();
    QTRY_COMPARE_WITH_TIMEOUT(collector.finished, 1, 10000);

}

void TestQarn4FileParser::crossThreadCallIntoStoppedThread()
{
    QList<VideoRecord> records = {{'0', true, 1000000}, {'0', true, 2000000}};
    const QString path = m_dir.filePath(QStringLiteral("stopped.nvr"));
    QVERIFY(writeFile(path, buildFile(records)));

    auto parser = parserFor(path);
    ReaderThread thread;
    parser->moveToThread(&thread);
    // The thread never ran: a blocking call would wait forever; it is refused instead.
    QCOMPARE(parser->seek(0.0f), qulonglong(0));
    QCOMPARE(parser->stepBack(0, 2000000, qulonglong(records.at(1).offset), false), qulonglong(0));
    // One message for each of the two refused calls. Taking them here also keeps cleanup() from
    // failing the test.
    QCOMPARE(QtMessageGuard::take().size(), 2);
    // Nothing runs the reader, so closing is done at once.
    parser->closeFile();
    QVERIFY(!parser->device()->isOpen());
}

void TestQarn4FileParser::shortReadDevice()
{
    NvrRecordingPlan plan;
    plan.channels = {NvrRecordingPlan::Channel()};
    plan.channels[0].size = QSize(160, 96);
    plan.channels[0].audio = NvrRecordingPlan::AudioCodec::MuLaw;
    NvrWriter writer(plan);
    const QString path = writeRecording(writer);
    QVERIFY(!path.isEmpty());
    const QByteArray bytes = writer.bytes();

    // Set by the creator to the newest device, which the parser made below reads from. The test
    // does not own it, so it is used while the parser is still alive.
    ShortReadDevice* last = nullptr;
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::Local,
                                       [&bytes, &last](const QString&) {
                                           last = new ShortReadDevice(bytes, 7);
                                           return last;
                                       });

    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    // The header has to arrive whole although it comes in many small pieces: a read that returns
    // less than was asked is not the end of the file.
    QCOMPARE(file.ReadHeader().size(), 65536);
    file.ParseFileHeader(false);
    QVERIFY(file.getFileHeader()->headerValid);

    auto parser = parserFor(path);
    QVERIFY(last);
    QList<Seen> frames;
    while (NvrGenericFrame* frame = parser->getNextFrame(ParseFrameType::Video | ParseFrameType::Audio)) {
        frames.append(seenOf(frame));
        delete frame;
    }
    // Shows that the frames really came through the short reads and not from some other device.
    QVERIFY(last->reads() > 1000);
    QCOMPARE(frames, expectedOf(writer.records()));
}

void TestQarn4FileParser::failingDeviceIsAnError()
{
    NvrRecordingPlan plan;
    plan.channels = {NvrRecordingPlan::Channel()};
    plan.channels[0].size = QSize(160, 96);
    NvrWriter writer(plan);
    const QString path = writeRecording(writer);
    QVERIFY(!path.isEmpty());
    const QByteArray bytes = writer.bytes();
    // Captured by reference and copied into a device when that device is made. Changing it later
    // affects the next device opened, not one already in use.
    qint64 failFrom = -1;
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::Local,
                                       [&bytes, &failFrom](const QString&) {
                                           auto* device = new ShortReadDevice(bytes, 1000);
                                           device->failFrom = failFrom;
                                           return device;
                                       });

    // A header that cannot be read is reported, not taken for an empty file.
    failFrom = 30000;
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    QVERIFY(file.ReadHeader().isEmpty());
    QStringList messages = QtMessageGuard::take();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QLatin1String("cannot read the header")), qPrintable(messages.first()));

    // A read loop that meets a failing device stops with an error, not with the end.
    failFrom = 65536 + (bytes.size() - 65536) / 2;
    auto parser = parserFor(path);
    QSignalSpy finished(parser.get(), &Qarn4FileParser::fileFinished);
    QSignalSpy failed(parser.get(), &Qarn4FileParser::readError);
    int frames = 0;
    connect(parser.get(), &Qarn4FileParser::newFrame, this, [&frames](NvrGenericFrame* frame) {
        ++frames;
        delete frame;
    });
    parser->startRead();
    // The parser stays in the main thread here, so its turns run in the event loop of this wait.
    QVERIFY(failed.wait(10000));
    QCOMPARE(finished.count(), 0);
    QVERIFY(frames > 0);
    QVERIFY(parser->hasReadError());
    messages = QtMessageGuard::take();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QLatin1String("no answer")), qPrintable(messages.first()));

    // The same recording read whole ends as usual.
    failFrom = -1;
    auto whole = parserFor(path);
    QSignalSpy wholeFinished(whole.get(), &Qarn4FileParser::fileFinished);
    connect(whole.get(), &Qarn4FileParser::newFrame, this, [](NvrGenericFrame* frame) { delete frame; });
    whole->startRead();
    QVERIFY(wholeFinished.wait(10000));
    QVERIFY(!whole->hasReadError());
}

void TestQarn4FileParser::damagedRecordings_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("video");  // which kind of record is damaged
    QTest::addColumn<bool>("endsAtDamage"); // the stream ends right before the damaged record

    using D = NvrRecordingPlan::Damage;
    QTest::newRow("negative data size") << int(D::NegativeDataSize) << qint64(0) << true << true;
    QTest::newRow("data size of -1") << int(D::NegativeDataSize) << qint64(-1) << true << true;
    QTest::newRow("data size past the end") << int(D::HugeDataSize) << qint64(0) << true << true;
    QTest::newRow("metadata size 0xffff") << int(D::HugeMetadataSize) << qint64(0) << true << false;
    QTest::newRow("metadata document length too large") << int(D::BadMetadataDocument) << qint64(0) << true << false;
    QTest::newRow("record cut in half") << int(D::TruncatedRecord) << qint64(0) << true << false;
    QTest::newRow("audio payload length past the end") << int(D::AudioLength) << qint64(0xfff8fff0) << false << false;
    QTest::newRow("file cut inside a record") << int(D::TruncateFile) << qint64(-3000) << true << false;
    QTest::newRow("file cut to the header area") << int(D::TruncateFile) << qint64(70000) << true << false;
}

void TestQarn4FileParser::damagedRecordings()
{
    QFETCH(int, kind);
    QFETCH(qint64, value);
    QFETCH(bool, video);
    QFETCH(bool, endsAtDamage);

    NvrRecordingPlan plan;
    plan.channels = {NvrRecordingPlan::Channel()};
    plan.channels[0].size = QSize(160, 96);
    plan.channels[0].audio = NvrRecordingPlan::AudioCodec::MuLaw;
    plan.duration = 3.0;
    // Index of the record to damage. It is found in an undamaged recording made from the same
    // plan, because the damage has to name its record before the real file is written.
    int damaged = -1;
    {
        NvrWriter plain(plan);
        QVERIFY(plain.build());
        int seenOfKind = 0;
        for (int i = 0; i < plain.records().size(); ++i) {
            const bool isVideo = plain.records().at(i).kind == NvrWrittenRecord::Video;
            // The counter rises for records of the wanted kind alone, so this stops at the 20th of
            // them. That leaves intact records before the damage, which the reader must still
            // return.
            if (isVideo == video && ++seenOfKind == 20) {
                damaged = i;
                break;
            }
        }
    }
    QVERIFY(damaged > 0);
    NvrRecordingPlan::Damage damage;
    damage.kind = NvrRecordingPlan::Damage::Kind(kind);
    damage.record = damaged;
    damage.value = value;
    plan.damages = {damage};
    NvrWriter writer(plan);
    const QString path = writeRecording(writer);
    QVERIFY(!path.isEmpty());
    const QList<Seen> written = expectedOf(writer.records());
    const qint64 damagedOffset = writer.records().at(damaged).offset;

    QList<Seen> frames;
    // A bad size could make a scan go round in circles, and the watchdog guards against a test
    // that never ends. The results of the three calls after the loop are not compared; they have
    // to return on such a file. Time 42 matches no key frame, which makes stepBack() search as far
    // as it can.
    runWithWatchdog("scan of a damaged recording", [&] {
        auto parser = parserFor(path);
        while (NvrGenericFrame* frame =
                   parser->getNextFrame(ParseFrameType::Video | ParseFrameType::Audio | ParseFrameType::Metadata)) {
            frames.append(seenOf(frame));
            delete frame;
        }
        parser->seek(0.5f);
        parser->stepBack(0, 42, qulonglong(QFileInfo(path).size()), true);
        parser->calculateFps();
    });

    // Whatever was returned is a written record, in file order, unchanged.
    qint64 lastOffset = -1;
    for (const Seen& frame : qAsConst(frames)) {
        // Strictly rising offsets rule out a record returned twice and a jump back, as a negative
        // size might cause.
        QVERIFY(frame.offset > lastOffset);
        lastOffset = frame.offset;
        if (frame.offset == damagedOffset)
            continue; // its bytes were changed on purpose
        const auto match = std::find_if(written.cbegin(), written.cend(),
                                        [&frame](const Seen& w) { return w.offset == frame.offset; });
        QVERIFY2(match != written.cend(), qPrintable(QStringLiteral("no record at %1").arg(frame.offset)));
        QVERIFY(*match == frame);
    }
    // Here the exact stopping point is known: if 31 written records start before the damaged one,
    // the reader must return just those 31. The other kinds of damage are held to the general
    // checks above.
    if (endsAtDamage) {
        QCOMPARE(frames, expectedOf(writer.records()).mid(0, int(std::count_if(
                             written.cbegin(), written.cend(),
                             [damagedOffset](const Seen& w) { return w.offset < damagedOffset; }))));
    }

    // The read loop announces the end once and stops.
    auto parser = parserFor(path);
    Collector collector(parser.get());
    ReaderThread thread;
    parser->moveToThread(&thread);
    thread.start();
    parser->startRead();
    QTRY_COMPARE_WITH_TIMEOUT(collector.finished, 1, 30000);
    flush(parser.get());
    QCOMPARE(collector.finished, 1);
    // The threaded loop has to deliver the same frames as the direct calls to getNextFrame() did,
    // so both paths treat the damage alike.
    QCOMPARE(collector.frames, frames);
}

void TestQarn4FileParser::localDeviceReads()
{
    // Every byte tells its offset, so a byte from the wrong place shows.
    const qint64 size = 3 * MiB + 123;
    QByteArray bytes(int(size), Qt::Uninitialized);
    // The first term repeats every 256 bytes; the second shifts the pattern every 4093 bytes.
    // Without it, bytes 0 and 4096 would both be 0; with it, byte 4096 is 1, so a read that is off
    // by one 4096-byte block shows.
    for (qint64 i = 0; i < size; ++i)
        bytes[int(i)] = char((i * 7 + i / 4093) & 0xff);
    const QString path = m_dir.filePath(QStringLiteral("pattern.bin"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), size);
    out.close();

    // Reads as the scanner makes them: runs of small reads, jumps far past the block
    // (which shrink it), reads across a block's end, payloads straight to the caller,
    // a jump back, and reads at and past the end.
    struct Read {
        qint64 offset;
        qint64 length;
    };
    QList<Read> reads;
    for (qint64 at = 5; at < 600 * 1024; at += 3000)
        reads.append({at, 64});
    for (qint64 at = 700 * 1024; at < 2 * MiB; at += 90 * 1024 + 17)
        reads.append({at, 1024});
    reads.append({2 * MiB + 8000, 40 * 1024});
    // Begins exactly where the read before it ended, so a large read follows on without a gap.
    reads.append({2 * MiB + 8000 + 40 * 1024, 300 * 1024});
    reads.append({100, 16});
    reads.append({4096 - 3, 9000});
    // Asks for 64 bytes with 10 left, so 10 are expected. The two reads after it start at and past
    // the end and must return 0, not an error.
    reads.append({size - 10, 64});
    reads.append({size, 16});
    reads.append({size + 5000, 16});

    RecordingFileDevice device(path);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QCOMPARE(device.size(), size);
    for (const Read& read : qAsConst(reads)) {
        // Limiting the offset to size makes mid() give an empty array for reads past the end, so
        // the expected length is then 0.
        const QByteArray expected = bytes.mid(int(qMin(read.offset, size)), int(read.length));
        QByteArray got(int(read.length), '\0');
        QCOMPARE(device.readAtOffset(read.offset, got.data(), read.length), qint64(expected.size()));
        got.truncate(expected.size());
        QVERIFY2(got == expected, qPrintable(QStringLiteral("at %1").arg(read.offset)));

        // Through QIODevice, the position moves by what was read.
        QVERIFY(device.seek(read.offset));
        // The buffer was cut to the bytes received, so it is brought back to full length and
        // cleared. Otherwise the second read could overrun it, or pass on bytes left from the
        // first.
        got.fill('\0', int(read.length));
        QCOMPARE(device.read(got.data(), read.length), qint64(expected.size()));
        got.truncate(expected.size());
        QVERIFY2(got == expected, qPrintable(QStringLiteral("at %1").arg(read.offset)));
        // For the read at size + 5000 nothing is returned and the position stays where the seek
        // put it, past the end.
        QCOMPARE(device.pos(), read.offset + expected.size());
    }
    device.close();
    char byte = 0;
    // A closed device reports -1, which keeps it apart from the 0 for a read at the end of the
    // file.
    QCOMPARE(device.readAtOffset(0, &byte, 1), qint64(-1));
}

// Provides main() with a QCoreApplication, which the queued calls and timed waits need, but no
// GUI. The moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestQarn4FileParser)
#include "tst_qarn4fileparser.moc"
