/*
 * Checks that NetworkFileStream delivers the bytes of a recording held by a file server, that it
 * asks for them in the expected windows, and that a failed read can be told from the end of the
 * file. Around each test, init() starts a new FileServerPeer and cleanup() drops it; openStream()
 * places a file on that peer and returns a stream connected to it. The peer keeps a list of the
 * requests it received, which describe() turns into one line of text that tests compare with an
 * expected trace. It can also delay, drop, shorten or split its answers, and some tests then read
 * a generated recording through Qarn4FileParser as well.
 */
#include "FileServerPeer.h"
#include "NetworkBuffer.h"
#include "NetworkFileClient.h"
#include "NetworkFileStream.h"
#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "Qarn4FileParser.h"
#include "QtMessageGuard.h"
#include "RecordingDeviceFactory.h"
#include "ServerRecordingCreator.h"
#include "ServerTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace ServerTestSupport;

namespace {
// In the server's own form, with backslashes. The file is registered and opened under this one
// constant, so both sides agree on the name.
const QString FilePath = QStringLiteral("D:\\Recordings\\BUS-42\\test.nvr");

// "seek N", "read N=M" (M bytes returned, or -1), one step per entry.
struct Step {
    // True for a read, where value is the byte count to ask for; false for a seek, where value is
    // the target position.
    bool read;
    qint64 value;
    // For a read, the exact return value. For a seek it serves as a flag: any value but 0 means
    // that seek() must return true.
    qint64 expected;
};

} // namespace

// The macro has to stand at global scope and before the first addColumn or QFETCH of the type,
// which is why the unnamed namespace is closed here and opened again below.
Q_DECLARE_METATYPE(QList<Step>)

namespace {
// A read of length bytes at offset, and the count it returns.
struct OffsetRead {
    qint64 offset;
    qint64 length;
    // Smaller than length where the read runs into the end of the file, and 0 for a read that
    // starts there.
    qint64 expected;
};
} // namespace

Q_DECLARE_METATYPE(QList<OffsetRead>)

namespace {
// Joins the requests, in the order of the list, into text such as "Hello, OpenFile, position
// 150000, read 65536 at 150000". Reads show count and offset and positionings their target;
// anything else appears by name alone. The expected traces in the data tables use exactly this
// wording, so a change here must be made there too.
QString describe(const QList<PeerRequest>& requests)
{
    QStringList parts;
    for (const PeerRequest& request : requests) {
        if (request.name == QLatin1String("ReadFilePayload"))
            parts << QStringLiteral("read %1 at %2").arg(request.count).arg(request.pos);
        else if (request.name == QLatin1String("SetFilePosition"))
            parts << QStringLiteral("position %1").arg(request.position);
        else
            parts << request.name;
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace

class TestNetworkFileStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowRules_data();
    void windowRules();
    void serverPaths_data();
    void serverPaths();
    void requestsPerWindow_data();
    void requestsPerWindow();
    void readsMatchTheFileUnderSeeks();
    void readsAtOffsetsLeaveThePosition_data();
    void readsAtOffsetsLeaveThePosition();
    void unansweredReadAtOffsetIsAnError();
    void shortOrSplitAnswersReadTheWholeRecording_data();
    void shortOrSplitAnswersReadTheWholeRecording();
    void delayedReplyWithinTimeOut();
    void lateReplyNeverCompletesTheNextCall();
    void refusedShareKey();
    void missingFileIsNotOpened();
    void destroyingAnOpenStreamEndsItsThread();
    void closedLinkIsReopenedByTheNextRequest();
    void unansweredReadIsAnErrorNotTheEnd();

private:
    // Returns null if the open fails, so callers check the result with QVERIFY before using it.
    std::unique_ptr<NetworkFileStream> openStream(const QByteArray& file);

    // Replaced for every test and every data row, so request lists, connection counts and reply
    // settings start afresh.
    std::unique_ptr<FileServerPeer> m_peer;
    // Describes the link to the current m_peer. Its port is valid only after init() has filled it
    // in.
    TevLinkConfig m_config;
};

void TestNetworkFileStream::initTestCase()
{
    QtMessageGuard::install();
}

void TestNetworkFileStream::init()
{
    // The port is 0 for now: the real one is known only once the peer has started, and is copied
    // into the configuration afterwards. Peer and streams take their keys from the same m_config,
    // so they match unless a test changes a copy.
    m_config = linkConfig(0);
    m_peer = std::make_unique<FileServerPeer>(m_config.cipherKey, m_config.cipherIv, m_config.shareKey);
    QVERIFY(m_peer->start());
    m_config.port = m_peer->port();
}

void TestNetworkFileStream::cleanup()
{
    // The creator set by some tests was made from this test's m_config, whose port is about to go.
    // An empty one keeps it from reaching the next test.
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, RecordingDeviceFactory::Creator());
    m_peer.reset();
    // Taken after the peer is gone, so that messages from its shutdown count as well. A message
    // still held by the guard fails the test; a test that expects one has to take it first.
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
}

// The file must be on the peer before open(), which asks the server for it. Calling this twice in
// one test makes two streams, each with its own connection.
std::unique_ptr<NetworkFileStream> TestNetworkFileStream::openStream(const QByteArray& file)
{
    m_peer->addFile(FilePath, file);
    auto stream = std::make_unique<NetworkFileStream>(FilePath, m_config);
    if (!stream->open(QIODevice::ReadOnly))
        return nullptr;
    return stream;
}

// Each row fills a window with size bytes from start on, then asks about pos and length. inBuffer
// is about the position alone, canRead about the whole range, and readSize is what read() hands
// out, which may be only part of the range.
void TestNetworkFileStream::windowRules_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("inBuffer");
    QTest::addColumn<bool>("canRead");
    QTest::addColumn<int>("readSize");

    const qint64 far = qint64(5) << 32; // past 32-bit offsets
    QTest::newRow("empty at 0, pos 0") << qint64(0) << 0 << qint64(0) << qint64(0) << true << true << 0;
    // Position 0 belongs to an empty window at 0, as start and end coincide there, but position 1
    // is already outside.
    QTest::newRow("empty at 0, pos 1") << qint64(0) << 0 << qint64(1) << qint64(1) << false << false << 0;
    QTest::newRow("start") << qint64(100) << 50 << qint64(100) << qint64(50) << true << true << 50;
    QTest::newRow("before start") << qint64(100) << 50 << qint64(99) << qint64(1) << false << false << 0;
    // The end counts as inside although no byte lies there: 100 + 50 = 150, so isInBuffer(150) is
    // true while canRead(150, 1) is false. This is what lets a seek to the window's end stay
    // local.
    QTest::newRow("end is inside") << qint64(100) << 50 << qint64(150) << qint64(1) << true << false << 0;
    QTest::newRow("one past end") << qint64(100) << 50 << qint64(151) << qint64(0) << false << false << 0;
    // Bytes 140 to 149 are left, so 10 of the 20 come back even though canRead() refuses the
    // range.
    QTest::newRow("read cut at end") << qint64(100) << 50 << qint64(140) << qint64(20) << true << false << 10;
    // Adding pos and this length would overflow qint64, so the rule has to compare the length with
    // what is left: 150 - 120 = 30 bytes.
    QTest::newRow("huge length") << qint64(100) << 50 << qint64(120) << std::numeric_limits<qint64>::max() << true
                                 << false << 30;
    // Fails if an offset is cut to 32 bits on the way. Of the 64 bytes, 64 - 10 = 54 remain,
    // exactly the length asked for.
    QTest::newRow("64-bit start") << far << 64 << far + 10 << qint64(54) << true << true << 54;
}

void TestNetworkFileStream::windowRules()
{
    QFETCH(qint64, start);
    QFETCH(int, size);
    QFETCH(qint64, pos);
    QFETCH(qint64, length);
    QFETCH(bool, inBuffer);
    QFETCH(bool, canRead);
    QFETCH(int, readSize);

    NetworkBuffer window;
    QCOMPARE(window.start(), qint64(0));
    QCOMPARE(window.size(), qint64(0));
    const QByteArray bytes = randomBytes(size, 7);
    window.refill(start, bytes);
    QCOMPARE(window.isInBuffer(pos), inBuffer);
    QCOMPARE(window.canRead(pos, length), canRead);
    const QByteArray got = window.read(pos, length);
    QCOMPARE(got.size(), readSize);
    // The subtraction is done in 64 bits and only the small difference is cast, so the row with
    // the far start is compared correctly.
    if (readSize > 0)
        QCOMPARE(got, bytes.mid(int(pos - start), readSize));
}

void TestNetworkFileStream::serverPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("serverPath");
    QTest::newRow("from a file list") << QStringLiteral("D:/Recordings/BUS-42/a.nvr")
                                      << QStringLiteral("D:\\Recordings\\BUS-42\\a.nvr");
    // The backslash and the slash that meet here must become one separator, not two.
    QTest::newRow("folder kept with its separator") << QStringLiteral("D:\\Recordings\\BUS-42\\/a.nvr")
                                                    << QStringLiteral("D:\\Recordings\\BUS-42\\a.nvr");
    // The two leading backslashes of a share have to survive, so doubled separators may not be
    // merged at the start of a path.
    QTest::newRow("share") << QStringLiteral("\\\\store\\rec/a.nvr") << QStringLiteral("\\\\store\\rec\\a.nvr");
}

void TestNetworkFileStream::serverPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, serverPath);
    QCOMPARE(serverRecordingPath(path), serverPath);
}

// Each row gives a file size, the steps to run and the complete trace the server must see. As the
// rows show, a window starts at 65536 bytes and doubles as reading goes on, while a seek out of
// the window starts over at 65536.
void TestNetworkFileStream::requestsPerWindow_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("requests");

    QTest::newRow("fresh stream seeks to 0") << 70000 << QList<Step>{{false, 0, 1}} << QString();
    // 10 + 10 + 65516 = 65536: the last read ends exactly at the window's end, and using up the
    // window does not by itself ask for another.
    QTest::newRow("small reads share one window")
        << 70000 << QList<Step>{{true, 10, 10}, {true, 10, 10}, {true, 65516, 65516}}
        << QStringLiteral("read 65536 at 0");
    // 100000 exceeds the first window size, so the request grows to fit. The next window is
    // 131072, twice 65536 and not twice 100000, and reaches past the end of the file, so nothing
    // is read ahead of it.
    QTest::newRow("a large read asks for all of it")
        << 200000 << QList<Step>{{true, 100000, 100000}, {true, 10, 10}}
        << QStringLiteral("read 100000 at 0, read 131072 at 100000");
    // From 65536 on, 70000 - 65536 = 4464 bytes are left. The trace also holds a request at 70000,
    // already at the doubled size, which brings nothing; the last step then returns 0 and not an
    // error.
    QTest::newRow("end of a 70,000-byte file")
        << 70000 << QList<Step>{{false, 65536, 1}, {true, 65536, 4464}, {true, 65536, 0}}
        << QStringLiteral("position 65536, read 65536 at 65536, read 131072 at 70000");
    // Each 10-byte read steps just over a window's end. At 65536 the window of 131072 is needed,
    // and the ones at 196608 and 458752 are asked for ahead of it. Sizes stop growing at 2097152.
    // The steps end at position 12031626, inside the window at 10420224; the one at 12517376 is
    // read ahead and covers the rest of the file, so no request follows.
    QTest::newRow("reading on doubles the window up to 2 MiB, two windows ahead")
        << 13000000
        << QList<Step>{{true, 10, 10}, {true, 65526, 65526}, {true, 10, 10}, {true, 131062, 131062},
                       {true, 10, 10}, {true, 262134, 262134}, {true, 10, 10}, {true, 524278, 524278},
                       {true, 10, 10}, {true, 1048566, 1048566}, {true, 10, 10}, {true, 2000000, 2000000},
                       {true, 8000000, 8000000}}
        << QStringLiteral("read 65536 at 0, read 131072 at 65536, read 262144 at 196608, read 524288 at 458752, "
                          "read 1048576 at 983040, read 2097152 at 2031616, read 2097152 at 4128768, "
                          "read 2097152 at 6225920, read 2097152 at 8323072, read 2097152 at 10420224, "
                          "read 2097152 at 12517376");
    // The last read covers 65546 to 265546. It takes 131062 bytes up to 196608 and the other 68938
    // from the window already asked for, so it adds no request.
    QTest::newRow("a read across the window's end goes on in the window read ahead")
        << 400000 << QList<Step>{{true, 10, 10}, {true, 65526, 65526}, {true, 10, 10}, {true, 200000, 200000}}
        << QStringLiteral("read 65536 at 0, read 131072 at 65536, read 262144 at 196608");
    // Two windows are on their way or held when the seek leaves them behind. The reads after it
    // begin at 65536 bytes again, with nothing read ahead until reading has gone on from there.
    QTest::newRow("a jump starts with a small window again")
        << 4000000 << QList<Step>{{true, 10, 10}, {true, 65526, 65526}, {true, 10, 10}, {false, 1000000, 1}, {true, 10, 10}}
        << QStringLiteral("read 65536 at 0, read 131072 at 65536, read 262144 at 196608, read 524288 at 458752, "
                          "position 1000000, read 65536 at 1000000");
    // 65536 is the window's end and counts as inside, so neither that seek nor the one back to 0
    // reaches the server. 65537 is outside and has to be sent as a position.
    QTest::newRow("seek to the window's end is local, one beyond is not")
        << 200000 << QList<Step>{{true, 10, 10}, {false, 65536, 1}, {false, 0, 1}, {false, 65537, 1}, {true, 10, 10}}
        << QStringLiteral("read 65536 at 0, position 65537, read 65536 at 65537");
    QTest::newRow("seek back into the window is local")
        << 200000 << QList<Step>{{true, 1000, 1000}, {false, 500, 1}, {true, 100, 100}}
        << QStringLiteral("read 65536 at 0");
}

void TestNetworkFileStream::requestsPerWindow()
{
    QFETCH(int, fileSize);
    QFETCH(QList<Step>, steps);
    QFETCH(QString, requests);

    const QByteArray file = randomBytes(fileSize, 11);
    auto stream = openStream(file);
    QVERIFY(stream);
    QCOMPARE(stream->size(), qint64(fileSize));
    // Drops the requests made by opening the stream, so the trace holds only what the steps cause.
    m_peer->clearRequests();

    // Has to hold the largest single read in the table, 8000000 bytes.
    QByteArray buffer(9 * 1024 * 1024, 0);
    for (const Step& step : steps) {
        if (step.read) {
            const qint64 at = stream->pos();
            const qint64 got = stream->read(buffer.data(), step.value);
            QVERIFY2(got == step.expected, qPrintable(QStringLiteral("%1 of %2 at %3 after: %4").arg(got).arg(step.value).arg(at).arg(describe(m_peer->requests()))));
            if (got > 0)
                QCOMPARE(buffer.left(int(got)), file.mid(int(at), int(got)));
        } else {
            QCOMPARE(stream->seek(step.value), step.expected != 0);
            QCOMPARE(stream->pos(), step.value);
        }
    }
    // A window read ahead may still be on its way to the server.
    QTRY_COMPARE_WITH_TIMEOUT(describe(m_peer->requests()), requests, 10000);
}

// A fixed seed gives the same 200 turns in every run, so a failure can be repeated. After each
// read the count, the bytes, the position, bytesAvailable() and atEnd() are all checked against
// the local copy.
void TestNetworkFileStream::readsMatchTheFileUnderSeeks()
{
    const QByteArray file = randomBytes(1500000, 23);
    auto stream = openStream(file);
    QVERIFY(stream);
    QVERIFY(!stream->isSequential());

    // Sequential runs of reader-sized reads between jumps forwards, backwards, into and
    // out of the window, and to the very end.
    QRandomGenerator generator(5);
    QByteArray buffer(300000, '\0');
    for (int turn = 0; turn < 200; ++turn) {
        const int kind = generator.bounded(4);
        if (kind == 0) {
            // The upper bound is exclusive, so the + 1 makes the position right at the end of the
            // file a possible target.
            const qint64 to = generator.bounded(file.size() + 1);
            QVERIFY(stream->seek(to));
        } else if (kind == 1) {
            // Up to 69999 bytes back, more than the first window's 65536, so some of these seeks
            // can stay in the window and others leave it. Clamped at 0 because a negative position
            // is not valid.
            QVERIFY(stream->seek(qMax<qint64>(0, stream->pos() - generator.bounded(70000))));
        }
        const qint64 at = stream->pos();
        // One read in four may be as long as 299999 bytes and so cross windows; the others take 1
        // to 2047. The buffer's 300000 bytes cover both.
        const qint64 want = generator.bounded(4) == 0 ? generator.bounded(300000) : generator.bounded(1, 2048);
        const qint64 expected = qMin<qint64>(want, file.size() - at);
        const qint64 got = stream->read(buffer.data(), want);
        QCOMPARE(got, expected);
        QCOMPARE(buffer.left(int(got)), file.mid(int(at), int(got)));
        QCOMPARE(stream->pos(), at + got);
        QCOMPARE(stream->bytesAvailable(), file.size() - stream->pos());
        QCOMPARE(stream->atEnd(), stream->pos() >= file.size());
    }
    QVERIFY(stream->seek(file.size()));
    QVERIFY(stream->atEnd());
    QCOMPARE(stream->read(buffer.data(), 10), qint64(0));
    QVERIFY(stream->reset());
    QCOMPARE(stream->pos(), qint64(0));
    QCOMPARE(stream->read(16), file.left(16));
    QCOMPARE(stream->bytesToWrite(), qint64(0));
}

// start is the stream's own position, set once before the reads; the reads name offsets
// independent of it. The trace covers that seek and the reads, but not the plain read that ends
// the test.
void TestNetworkFileStream::readsAtOffsetsLeaveThePosition_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QList<OffsetRead>>("reads");
    QTest::addColumn<QString>("requests");

    QTest::newRow("reads inside the window cost one request")
        << 200000 << qint64(0) << QList<OffsetRead>{{0, 10, 10}, {100, 24, 24}, {50, 1000, 1000}, {65000, 536, 536}}
        << QStringLiteral("read 65536 at 0");
    // The first 65526 bytes come from the window, which leaves 1200010 - 65536 = 1134474 to ask
    // for in one request. The growth of the windows takes no notice of that size: the two read
    // ahead are 262144 and 524288, the steps after 131072.
    QTest::newRow("a read across windows comes back whole")
        << 1500000 << qint64(0) << QList<OffsetRead>{{0, 10, 10}, {10, 1200000, 1200000}}
        << QStringLiteral("read 65536 at 0, read 1134474 at 65536, read 262144 at 1200010, read 524288 at 1462154");
    // Only 10 bytes follow 69990. The reply shows where the file ends, so the read at 70000
    // returns 0 from what is known, and the one at 69999 finds its single byte in the window.
    QTest::newRow("at the end a read comes back short, then empty without asking")
        << 70000 << qint64(0) << QList<OffsetRead>{{69990, 100, 10}, {70000, 10, 0}, {69999, 5, 1}}
        << QStringLiteral("position 69990, read 65536 at 69990");
    // Only the move to 1000000 needs a new position. The read at 1000010 carries on in the window
    // filled there, while the stream's own position stays 5.
    QTest::newRow("a jump past the window is positioned as a seek is")
        << 4000000 << qint64(5) << QList<OffsetRead>{{5, 10, 10}, {1000000, 10, 10}, {1000010, 6, 6}}
        << QStringLiteral("position 5, read 65536 at 5, position 1000000, read 65536 at 1000000");
}

// The record scanner reads at offsets of its own and gives the stream its position
// when it is done; in between the stream's position stays, and a plain read still
// starts there.
void TestNetworkFileStream::readsAtOffsetsLeaveThePosition()
{
    QFETCH(int, fileSize);
    QFETCH(qint64, start);
    QFETCH(QList<OffsetRead>, reads);
    QFETCH(QString, requests);

    const QByteArray file = randomBytes(fileSize, 17);
    auto stream = openStream(file);
    QVERIFY(stream);
    m_peer->clearRequests();
    QVERIFY(stream->seek(start));

    QByteArray buffer(2 * 1024 * 1024, 0);
    for (const OffsetRead& read : reads) {
        const qint64 got = stream->readAtOffset(read.offset, buffer.data(), read.length);
        QVERIFY2(got == read.expected,
                 qPrintable(QStringLiteral("%1 of %2 at %3 after: %4")
                                .arg(got)
                                .arg(read.length)
                                .arg(read.offset)
                                .arg(describe(m_peer->requests()))));
        QCOMPARE(buffer.left(int(got)), file.mid(int(read.offset), int(got)));
        QCOMPARE(stream->pos(), start);
    }
    // Compared before the plain read below, which may have to go back to start and would add
    // requests of its own.
    QTRY_COMPARE_WITH_TIMEOUT(describe(m_peer->requests()), requests, 10000);

    const qint64 expected = qMin<qint64>(16, fileSize - start);
    QCOMPARE(stream->read(buffer.data(), 16), expected);
    QCOMPARE(buffer.left(int(expected)), file.mid(int(start), int(expected)));
    QCOMPARE(stream->pos(), start + expected);
}

// An unanswered request fails a read at an offset as it fails a read: -1, never a
// short count that would read as the end; answered again, the same read succeeds.
void TestNetworkFileStream::unansweredReadAtOffsetIsAnError()
{
    const QByteArray file = randomBytes(3000000, 29);
    auto stream = openStream(file);
    QVERIFY(stream);
    QByteArray buffer(200000, 0);
    // Fills the window at 0 while the server still answers, so the failures that follow hit a
    // stream that has already worked.
    QCOMPARE(stream->readAtOffset(0, buffer.data(), 10), qint64(10));

    m_peer->dropReplies(QStringLiteral("ReadFilePayload"), true);
    m_peer->dropReplies(QStringLiteral("SetFilePosition"), true);
    QCOMPARE(stream->readAtOffset(2000000, buffer.data(), 100), qint64(-1));
    // The range runs from 65000 to 165000, and the window filled at 0 ended at 65536. At most 536
    // of the bytes could be at hand, and returning those would look like a short read at the end
    // of the file.
    QCOMPARE(stream->readAtOffset(65000, buffer.data(), 100000), qint64(-1));
    QVERIFY(!stream->errorString().isEmpty());
    QCOMPARE(stream->pos(), qint64(0));

    m_peer->dropReplies(QStringLiteral("ReadFilePayload"), false);
    m_peer->dropReplies(QStringLiteral("SetFilePosition"), false);
    // The very read that failed before, now whole: the failure must leave neither the link nor the
    // window in a state that spoils later reads.
    QCOMPARE(stream->readAtOffset(65000, buffer.data(), 100000), qint64(100000));
    QCOMPARE(buffer.left(100000), file.mid(65000, 100000));
    QCOMPARE(stream->read(buffer.data(), 10), qint64(10));
    QCOMPARE(buffer.left(10), file.left(10));
}

void TestNetworkFileStream::shortOrSplitAnswersReadTheWholeRecording_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("piece");
    // 0 leaves a setting off: this row only shortens answers, the next only splits them. 50000 is
    // below the smallest window of 65536, so even the first answer falls short.
    QTest::newRow("answers shorter than asked before the end") << qint64(50000) << 0;
    QTest::newRow("payloads arriving in pieces") << qint64(0) << 7000;
    QTest::newRow("short answers arriving in pieces") << qint64(30001) << 4096;
}

// A server may answer a read with fewer bytes than asked before the end of the file,
// and a payload may arrive over many segments: neither may lose, repeat or reorder
// bytes, nor end the stream early.
void TestNetworkFileStream::shortOrSplitAnswersReadTheWholeRecording()
{
    QFETCH(qint64, cap);
    QFETCH(int, piece);

    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel channel;
    channel.size = QSize(640, 360);
    plan.channels.append(channel);
    plan.duration = 12.0;
    NvrWriter writer(plan);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString localPath = writer.writeInto(dir.path());
    QVERIFY2(!localPath.isEmpty(), qPrintable(writer.error()));
    QFile local(localPath);
    QVERIFY(local.open(QIODevice::ReadOnly));
    const QByteArray bytes = local.readAll();
    // Makes sure the recording is long enough for many windows, and for at least 20 answers where
    // the cap is 50000.
    QVERIFY(bytes.size() > 1000000);
    const QString serverPath = QStringLiteral("D:\\Recordings\\BUS-42\\") + QFileInfo(localPath).fileName();
    m_peer->addFile(serverPath, bytes);
    m_peer->capReads(cap);
    m_peer->trickleReplies(piece);

    // Reads of reader sizes and of many windows, straight from the stream.
    {
        NetworkFileStream stream(serverPath, m_config);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        QByteArray all;
        QByteArray buffer(3000000, '\0');
        // Used in turn, from a few bytes inside a window to more than any one window holds. The
        // buffer must be larger than the biggest of them.
        const qint64 sizes[] = {7, 24, 1024, 100000, 2500000};
        for (int i = 0; all.size() < bytes.size(); ++i) {
            // The loop runs only while bytes are missing, so a 0 here would mean an early end and
            // -1 an error; both fail the test. A short count is fine, as the next read goes on
            // behind it.
            const qint64 got = stream.read(buffer.data(), sizes[i % 5]);
            QVERIFY2(got > 0, qPrintable(QStringLiteral("%1 at %2").arg(got).arg(all.size())));
            all.append(buffer.constData(), int(got));
        }
        QVERIFY(all == bytes);
        QCOMPARE(stream.read(buffer.data(), 10), qint64(0));
    }

    // The record reader finds every frame it finds in the local file.
    auto frames = [](const QString& path, NvrPlaybackFile::FileSource source, qint64* payload) {
        NvrPlaybackFile recording(path, source);
        Qarn4FileParser parser(&recording);
        int count = 0;
        *payload = 0;
        // Each frame returned belongs to the caller, so its size is added up before it is deleted.
        while (NvrGenericFrame* frame = parser.getNextFrame(ParseFrameType::Video | ParseFrameType::Audio)) {
            ++count;
            *payload += frame->data.size();
            delete frame;
        }
        // -1 can't equal the local count, which is checked to be above 0, so a remote read error
        // can't pass as a match. The payload total also catches frames that are found but cut
        // short.
        return parser.hasReadError() ? -1 : count;
    };
    // Must be set before a recording with the TEV source is read, as this creator is what connects
    // that source to the peer.
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, makeServerRecordingCreator(m_config));
    qint64 localPayload = 0;
    qint64 remotePayload = 0;
    const int localFrames = frames(localPath, NvrPlaybackFile::Local, &localPayload);
    QVERIFY(localFrames > 0);
    QCOMPARE(frames(serverPath, NvrPlaybackFile::TEV, &remotePayload), localFrames);
    QCOMPARE(remotePayload, localPayload);
}

void TestNetworkFileStream::delayedReplyWithinTimeOut()
{
    const QByteArray file = randomBytes(100000, 3);
    auto stream = openStream(file);
    QVERIFY(stream);
    // Slow, but short of the time-out: the call has to keep waiting and return the data rather
    // than give up.
    m_peer->delayReplies(QStringLiteral("ReadFilePayload"), {1200});
    QCOMPARE(stream->read(10), file.left(10));
}

// Works only while the request time-out lies between the two delays: 3000 must be too long for the
// first call and 1500 short enough for the second. If the time-out in the link configuration
// changes, these numbers have to follow.
void TestNetworkFileStream::lateReplyNeverCompletesTheNextCall()
{
    const QByteArray file = randomBytes(400000, 4);
    auto stream = openStream(file);
    QVERIFY(stream);
    // The first answer comes after its call gave up, while the next call waits for its
    // own (slower) answer: taking the late one would return the bytes at 0.
    m_peer->delayReplies(QStringLiteral("ReadFilePayload"), {3000, 1500});
    char buffer[10];
    QCOMPARE(stream->read(buffer, 10), qint64(-1));
    QVERIFY(!stream->errorString().isEmpty());
    // A failed read may not move the position, or a retry would skip bytes.
    QCOMPARE(stream->pos(), qint64(0));
    QVERIFY(stream->seek(200000));
    QCOMPARE(stream->read(10), file.mid(200000, 10));
    // Exactly two reads show that the one that failed was not quietly sent again. Their tokens
    // differ, and that is what allows a late answer to be matched to its own request and not to
    // the one now waiting.
    const QList<PeerRequest> reads = m_peer->requests(QStringLiteral("ReadFilePayload"));
    QCOMPARE(reads.size(), 2);
    QVERIFY(reads.at(0).token != reads.at(1).token);
}

void TestNetworkFileStream::refusedShareKey()
{
    m_peer->addFile(FilePath, randomBytes(1000, 1));
    TevLinkConfig wrong = m_config;
    // Only the share key differs; the cipher key and IV still match the peer's, so the peer can
    // read the Hello and turn it down.
    wrong.shareKey += QLatin1Char('x');
    NetworkFileStream stream(FilePath, wrong);
    QVERIFY(!stream.open(QIODevice::ReadOnly));
    QVERIFY(!stream.isOpen());
    QCOMPARE(stream.size(), qint64(0));
    QVERIFY(stream.atEnd());
    // The refusal ends the exchange: no OpenFile may follow the Hello.
    QCOMPARE(describe(m_peer->requests()), QStringLiteral("Hello"));
    // The peer notices a closed connection with some delay, hence the wait instead of a plain
    // comparison.
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->openLinks(), 0, 10000);
}

void TestNetworkFileStream::missingFileIsNotOpened()
{
    NetworkFileStream stream(QStringLiteral("D:\\Recordings\\none.nvr"), m_config);
    QVERIFY(!stream.open(QIODevice::ReadOnly));
    QVERIFY(!stream.isOpen());
    // Even a seek to 0, which needs no request on an open stream, has to fail on one that is not
    // open.
    QVERIFY(!stream.seek(0));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->openLinks(), 0, 10000);

    // Nobody listening: refused at once, well within the connection time-out.
    TevLinkConfig closed = m_config;
    m_peer.reset();
    NetworkFileStream nowhere(FilePath, closed);
    QVERIFY(!nowhere.open(QIODevice::ReadOnly));
    m_peer = std::make_unique<FileServerPeer>(m_config.cipherKey, m_config.cipherIv, m_config.shareKey);
}

void TestNetworkFileStream::destroyingAnOpenStreamEndsItsThread()
{
    auto stream = openStream(randomBytes(1000, 2));
    QVERIFY(stream);
    // Fetched while the stream exists, since the client can't be reached through it afterwards.
    QThread* thread = stream->client()->linkThread();
    QVERIFY(thread->isRunning());
    bool finished = false;
    // With a direct connection the lambda runs in the thread that emits the signal, so no event
    // loop is needed here. The plain bool is enough only because destroying the stream has to wait
    // for the thread: if it returned earlier, the flag could still be false below.
    connect(thread, &QThread::finished, thread, [&finished] { finished = true; }, Qt::DirectConnection);
    stream.reset();
    QVERIFY(finished);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->openLinks(), 0, 10000);
    // Read after the link is gone, when the peer has taken in everything sent on it. The last
    // request must be CloseFile, so the file is released on the server and not merely cut off.
    QCOMPARE(m_peer->requests().last().name, QStringLiteral("CloseFile"));

    // A stream may be opened again after it was closed, on a new link.
    auto again = openStream(randomBytes(1000, 2));
    QVERIFY(again);
    again->close();
    QVERIFY(!again->isOpen());
    QVERIFY(again->open(QIODevice::ReadOnly));
    QCOMPARE(again->read(4).size(), 4);
    // One connection for the first stream, one for the second and one for its second open().
    QCOMPARE(m_peer->connectionCount(), 3);
}

void TestNetworkFileStream::closedLinkIsReopenedByTheNextRequest()
{
    const QByteArray file = randomBytes(300000, 9);
    auto stream = openStream(file);
    QVERIFY(stream);
    QCOMPARE(stream->read(10), file.left(10));
    m_peer->closeLinks();
    // The client learns of the closed link only as events arrive. Without this wait the seek could
    // still go out on the dead link, and the trace would depend on timing.
    QTRY_VERIFY_WITH_TIMEOUT(!stream->client()->isConnected(), 10000);
    m_peer->clearRequests();

    // Outside the window of 65536 bytes at 0, so the seek can't be met locally and needs the
    // server.
    QVERIFY(stream->seek(150000));
    QCOMPARE(stream->read(10), file.mid(150000, 10));
    QCOMPARE(m_peer->connectionCount(), 2);
    // A new link knows nothing of the old one, so the greeting and the opening of the file come
    // again before the position and the read. The caller sees none of this: seek() and read()
    // simply succeed.
    QCOMPARE(describe(m_peer->requests()),
             QStringLiteral("Hello, OpenFile, position 150000, read 65536 at 150000"));
    QVERIFY(stream->client()->isConnected());
}

void TestNetworkFileStream::unansweredReadIsAnErrorNotTheEnd()
{
    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel channel;
    channel.size = QSize(640, 360);
    plan.channels.append(channel);
    plan.duration = 20.0;
    NvrWriter writer(plan);
    QVERIFY2(writer.build(), qPrintable(writer.error()));
    const QByteArray bytes = writer.bytes();
    // Far more than the windows asked for (and read ahead) before the server falls
    // silent, so that reading on needs the server again.
    QVERIFY2(bytes.size() > 2000000, qPrintable(QString::number(bytes.size())));
    const QString serverPath = QStringLiteral("D:\\Recordings\\BUS-42\\") + writer.fileName();
    m_peer->addFile(serverPath, bytes);
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, makeServerRecordingCreator(m_config));

    NvrPlaybackFile recording(serverPath, NvrPlaybackFile::TEV);
    Qarn4FileParser parser(&recording);
    QVERIFY(parser.device());
    // Read while the server still answers, so that the later failure strikes in the middle of a
    // recording and not while it is being opened.
    std::unique_ptr<NvrGenericFrame> first(parser.getNextFrame(ParseFrameType::Video));
    QVERIFY(first);
    QVERIFY(!parser.hasReadError());

    m_peer->dropReplies(QStringLiteral("ReadFilePayload"), true);
    m_peer->dropReplies(QStringLiteral("SetFilePosition"), true);
    // Frames sent out by newFrame belong to the receiver, so each is deleted on arrival.
    connect(&parser, &Qarn4FileParser::newFrame, this, [](NvrGenericFrame* frame) { delete frame; });
    QSignalSpy finished(&parser, &Qarn4FileParser::fileFinished);
    QSignalSpy failed(&parser, &Qarn4FileParser::readError);
    parser.startRead();
    // wait() runs the event loop that delivers the parser's signals. Its limit is generous, as the
    // windows already held are used up first and a request then has to time out.
    QVERIFY(failed.wait(30000));
    QCOMPARE(finished.count(), 0);
    QVERIFY(parser.hasReadError());
    QVERIFY(!parser.isReading());
    // Takes the one message expected here, which would otherwise make cleanup() fail the test.
    const QStringList messages = QtMessageGuard::take();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QLatin1String("reading the recording failed")), qPrintable(messages.first()));

    // Answered again: reading goes on from where it stopped, to the real end.
    m_peer->dropReplies(QStringLiteral("ReadFilePayload"), false);
    m_peer->dropReplies(QStringLiteral("SetFilePosition"), false);
    int frames = 0;
    // The same parser goes on without being reopened. A null frame ends the loop both at the end
    // and on an error, so hasReadError() is checked afterwards to tell the two apart.
    while (NvrGenericFrame* frame = parser.getNextFrame(ParseFrameType::Video | ParseFrameType::Audio)) {
        ++frames;
        delete frame;
    }
    QVERIFY(frames > 0);
    QVERIFY(!parser.hasReadError());
}

// Runs the tests under a QCoreApplication, which needs no display yet offers the event loop that
// the waits rely on. The moc output is included last because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestNetworkFileStream)
#include "tst_networkfilestream.moc"
