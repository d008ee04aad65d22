// Server recordings served by the test storage server (tevsim) on loopback, read
// through the device factory exactly as local ones.
#include "NetworkFileStream.h"
#include "NvrFileHeader.h"
#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "Qarn4FileParser.h"
#include "QtMessageGuard.h"
#include "RecordingDeviceFactory.h"
#include "ServerRecordingCreator.h"
#include "ServerTestSupport.h"
#include "TevsimProcess.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ServerTestSupport;

namespace {

// At 6 s this gives 150 pictures on each of four channels, plus sound. The tests compare server
// and local reads of the same file, so the picture content doesn't matter.
NvrRecordingPlan fourChannels(double seconds)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(320, 180);
        channel.fps = 25;
        channel.audio = NvrRecordingPlan::AudioCodec::MuLaw;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    return plan;
}

// Joins the parsed fields into one line so that a single comparison covers them and a failure
// prints both sides. Call ParseFileHeader() on the file first.
QString headerSummary(NvrPlaybackFile& file)
{
    NvrFileHeader* header = file.getFileHeader();
    QStringList parts{header->getSerialNumber(), header->getCompanyName(), header->getVehicleNumber(),
                      header->getDriverName(), header->getLongDriverName(), header->getVehicleSerialNumber(),
                      header->getDriverIDNumber(), QString::number(header->getUnitID()),
                      QString::number(header->getVideoWidth()), QString::number(header->getVideoHeight()),
                      QString::number(header->getIsMobileEyeValid()), header->getOriginalFilename(),
                      header->getAppVersion(), header->getClassificationString(),
                      QString::number(header->sensorList().size()),
                      QString::number(header->alarmEventList().size()),
                      file.getStartTime().toString(Qt::ISODateWithMs), file.getEndTime().toString(Qt::ISODateWithMs)};
    return parts.join(QLatin1Char('|'));
}

// Describes a frame by kind, channel, pts, file position and a hash of its data, as in "I 2 40
// 70000" followed by the hash. Two frames with equal text therefore agree in content and in their
// place in the file. Kinds other than video and audio show as "?".
QString frameSummary(NvrGenericFrame* frame)
{
    QString kind = QStringLiteral("?");
    if (auto* video = qobject_cast<NvrVideoFrame*>(frame))
        kind = video->isIFrame ? QStringLiteral("I") : QStringLiteral("P");
    else if (qobject_cast<NvrAudioFrame*>(frame))
        kind = QStringLiteral("A");
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(kind)
        .arg(frame->channel)
        .arg(frame->pts)
        .arg(frame->filePos)
        .arg(QString::fromLatin1(QCryptographicHash::hash(frame->data, QCryptographicHash::Md5).toHex()));
}

// Reads the recording from start to end and returns one line per frame. The frames belong to the
// caller, so each is deleted once it is described.
QStringList scanAll(NvrPlaybackFile::FileSource source, const QString& path, ParseFrameTypes flags)
{
    NvrPlaybackFile file(path, source);
    Qarn4FileParser parser(&file);
    QStringList frames;
    while (NvrGenericFrame* frame = parser.getNextFrame(flags)) {
        frames << frameSummary(frame);
        delete frame;
    }
    // A null frame ends the loop both at the end and on an error. The extra line makes a broken
    // read differ from a complete one, even when the frames before it are the same.
    if (parser.hasReadError())
        frames << QStringLiteral("read error");
    return frames;
}

} // namespace

class TestServerRecordings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void streamMatchesTheLocalFileUnderSeeks();
    void headerAsServerAndLocal();
    void recordStreamAsServerAndLocal_data();
    void recordStreamAsServerAndLocal();
    void seekAndStepBackAsServerAndLocal();
    void refusedShareKey();

private:
    QTemporaryDir m_dir;
    QString m_localPath;
    QString m_serverPath;
    // Holds the running server's port after initTestCase(). Tests that need other values change a
    // copy.
    TevLinkConfig m_config;
    TevsimProcess m_server;
};

// Writes the recording, starts one server on its folder and registers the creator for TEV files.
// The server stays up for all tests.
void TestServerRecordings::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    const QString folder = m_dir.filePath(QStringLiteral("recordings"));
    QVERIFY(QDir().mkpath(folder));
    NvrWriter writer(fourChannels(6.0));
    m_localPath = writer.writeInto(folder);
    QVERIFY2(!m_localPath.isEmpty(), qPrintable(writer.error()));
    // tevsim files recordings under their vehicle, as the storage server does.
    m_serverPath = QStringLiteral("D:\\Recordings\\%1\\%2").arg(writer.plan().header.vehicleNumber, writer.fileName());

    m_config = linkConfig(0);
    QString error;
    QVERIFY2(m_server.start(QStringLiteral(TEVSIM_BINARY), folder, m_config, m_dir.path(), QStringList(), &error),
             qPrintable(error));
    // Replaces the placeholder port 0, which is possible only after the start. The creator below
    // and the streams opened directly in the tests depend on it.
    m_config.port = m_server.port();
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, makeServerRecordingCreator(m_config));
}

void TestServerRecordings::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
}

void TestServerRecordings::cleanupTestCase()
{
    // Unregistered before the server stops, so TEV files no longer open through a server that is
    // gone.
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, RecordingDeviceFactory::Creator());
    m_server.stop();
}

// Compares the network stream with the file's bytes in memory over 300 random turns of an optional
// seek followed by a read.
void TestServerRecordings::streamMatchesTheLocalFileUnderSeeks()
{
    QFile local(m_localPath);
    QVERIFY(local.open(QIODevice::ReadOnly));
    const QByteArray file = local.readAll();
    NetworkFileStream stream(m_serverPath, m_config);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    QCOMPARE(stream.size(), qint64(file.size()));

    // The header's reads, a reader's small reads and frame-sized reads, with jumps
    // back and forth inside and outside the window and to the very end.
    QCOMPARE(stream.read(65536), file.left(65536));
    // The fixed seed gives the same seeks and sizes on every run, so a failure can be repeated.
    QRandomGenerator generator(17);
    // Large enough for the longest read below, which is 399999 bytes.
    QByteArray buffer(400000, '\0');
    for (int turn = 0; turn < 300; ++turn) {
        switch (generator.bounded(5)) {
        case 0:
            // The + 1 makes the position just behind the last byte possible, where a read must
            // return 0 bytes.
            QVERIFY(stream.seek(generator.bounded(file.size() + 1)));
            break;
        case 1:
            // Short jumps of less than 100000 bytes back, or forward in the next case, are cut off
            // at the start and end of the file.
            QVERIFY(stream.seek(qMax<qint64>(0, stream.pos() - generator.bounded(100000))));
            break;
        case 2:
            QVERIFY(stream.seek(qMin<qint64>(file.size(), stream.pos() + generator.bounded(100000))));
            break;
        // Two values in five don't seek, so reads also follow on directly from the one before.
        default:
            break;
        }
        const qint64 at = stream.pos();
        // About one read in three may be as long as 399999 bytes, and may also be 0. The others
        // take 1 to 1099 bytes.
        const qint64 want = generator.bounded(3) == 0 ? generator.bounded(400000) : generator.bounded(1, 1100);
        const qint64 got = stream.read(buffer.data(), want);
        // A read may fall short only at the end of the file: with 100 bytes left, asking for 500
        // must return 100. Anywhere else the stream has to deliver the full amount.
        QCOMPARE(got, qMin<qint64>(want, file.size() - at));
        // A failure reports the offset at which the read began.
        QVERIFY2(buffer.left(int(got)) == file.mid(int(at), int(got)), qPrintable(QStringLiteral("at %1").arg(at)));
        QCOMPARE(stream.bytesAvailable(), file.size() - stream.pos());
    }
    stream.close();
    QVERIFY(!stream.isOpen());
}

void TestServerRecordings::headerAsServerAndLocal()
{
    NvrPlaybackFile local(m_localPath, NvrPlaybackFile::Local);
    NvrPlaybackFile remote(m_serverPath, NvrPlaybackFile::TEV);
    // The raw header bytes are compared before parsing, which separates a transfer error from a
    // parsing one.
    QCOMPARE(remote.ReadHeader(), local.ReadHeader());
    local.ParseFileHeader(false);
    remote.ParseFileHeader(false);
    QVERIFY(remote.getFileHeader()->headerValid);
    QCOMPARE(headerSummary(remote), headerSummary(local));
    // A fixed value, so two headers that are equally empty would not pass.
    QCOMPARE(remote.getFileHeader()->getVehicleNumber(), QStringLiteral("BUS-42"));
}

void TestServerRecordings::recordStreamAsServerAndLocal_data()
{
    QTest::addColumn<int>("flags");
    // The flags travel as an int, which QTest can store, and become ParseFrameTypes again in the
    // test.
    QTest::newRow("every frame") << int(ParseFrameType::Video | ParseFrameType::Audio | ParseFrameType::Metadata);
    QTest::newRow("header only") << int(ParseFrameType::HeaderOnly);
}

void TestServerRecordings::recordStreamAsServerAndLocal()
{
    QFETCH(int, flags);
    const QStringList local = scanAll(NvrPlaybackFile::Local, m_localPath, ParseFrameTypes(flags));
    const QStringList remote = scanAll(NvrPlaybackFile::TEV, m_serverPath, ParseFrameTypes(flags));
    // At least 4 channels * 5 s * 25 fps = 500 frames, below the 600 pictures of the 6 s
    // recording. Without this check two empty lists would count as equal.
    QVERIFY2(local.size() >= 4 * 5 * 25, qPrintable(QString::number(local.size())));
    QCOMPARE(remote, local);
}

// Takes a local and a remote parser through the same calls and compares results and device
// positions after them, so a difference shows at the step that caused it.
void TestServerRecordings::seekAndStepBackAsServerAndLocal()
{
    NvrPlaybackFile localFile(m_localPath, NvrPlaybackFile::Local);
    NvrPlaybackFile remoteFile(m_serverPath, NvrPlaybackFile::TEV);
    Qarn4FileParser local(&localFile);
    Qarn4FileParser remote(&remoteFile);
    // Run on both parsers, so they enter the loop after the same reads.
    local.calculateFps();
    remote.calculateFps();
    QCOMPARE(remote.getChannelFpsHash(), local.getChannelFpsHash());
    // Covers the very start, two places inside and the very end of the recording.
    for (float at : {0.0f, 0.3f, 0.77f, 1.0f}) {
        QCOMPARE(remote.seek(at), local.seek(at));
        // The return values could agree while the devices stand at different places, so the
        // positions are compared too.
        QCOMPARE(remote.device()->pos(), local.device()->pos());
        std::unique_ptr<NvrGenericFrame> a(local.getNextFrame(ParseFrameType::Video, true, 1));
        std::unique_ptr<NvrGenericFrame> b(remote.getNextFrame(ParseFrameType::Video, true, 1));
        // Either both parsers find a picture or neither does. Near the end there may be none left,
        // and then there is nothing to step back from.
        QCOMPARE(bool(b), bool(a));
        if (!a)
            continue;
        QCOMPARE(frameSummary(b.get()), frameSummary(a.get()));
        // Steps back from the picture just read, using its own pts and file position. The remote
        // call uses the values of its own frame, which the comparison above has shown to be equal.
        const qulonglong back = local.stepBack(1, qulonglong(a->pts), qulonglong(a->filePos), false);
        QCOMPARE(remote.stepBack(1, qulonglong(b->pts), qulonglong(b->filePos), false), back);
        QCOMPARE(remote.device()->pos(), local.device()->pos());
    }
}

void TestServerRecordings::refusedShareKey()
{
    // Everything but the share key matches the running server, so the key is what makes the open
    // fail.
    TevLinkConfig wrong = m_config;
    wrong.shareKey = QStringLiteral("not-the-share-key");
    NetworkFileStream stream(m_serverPath, wrong);
    QVERIFY(!stream.open(QIODevice::ReadOnly));
    // A failed open must leave the stream closed as well as return false.
    QVERIFY(!stream.isOpen());

    // A path the server does not list is refused as well.
    NetworkFileStream other(QStringLiteral("D:\\Recordings\\BUS-42\\..\\secret.nvr"), m_config);
    // The key is right this time. The path climbs out of the vehicle's folder with "..", and the
    // open must fail all the same.
    QVERIFY(!other.open(QIODevice::ReadOnly));
    QVERIFY(!other.isOpen());
}

QTEST_GUILESS_MAIN(TestServerRecordings)
#include "tst_serverrecordings.moc"
