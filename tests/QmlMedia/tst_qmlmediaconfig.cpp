/*
 * Checks how the player configuration turns its settings into libVLC arguments, which options it
 * accepts, and how its C callbacks reach Qt objects. The first three groups are tables; the bridge
 * tests call the static callbacks directly, with no player running. LogReceiver and FixedSource
 * are the objects at the far end of those callbacks and keep what arrives for comparison. cleanup
 * fails a test on any Qt warning left over, so a test that provokes one has to take it itself.
 */
#include "ImemFrameSource.h"
#include "ImemPlayer.h"
#include "QtMessageGuard.h"
#include "QmlMediaConfig.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstdarg>

namespace {

// Receives the log hook's posts the way the log manager does.
class LogReceiver : public QObject
{
    Q_OBJECT

public:
    QList<QPair<int, QString>> messages;

public slots:
    // The hook knows its logger only as a QObject, so it can reach this slot only through the
    // meta-object; the name and the parameter types have to match.
    void writeVlcMessage(int level, const QString& message)
    {
        // Stored before the signal goes out, so whoever waits for received finds the message in
        // the list.
        messages.append({level, message});
        emit received();
    }

signals:
    void received();
};

// Answers the bridge with fixed values and records what it was given.
class FixedSource : public ImemFrameSource
{
    Q_OBJECT

public:
    // The source owns these bytes and getFrame lends out their address. It stays valid while the
    // source lives and the payload is not changed, which the pointer comparisons in the bridge
    // test depend on.
    QByteArray payload = QByteArrayLiteral("frame");
    int answer = 0;
    void* released = nullptr;
    size_t releasedSize = 0;

    int getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer) override
    {
        *dts = 1000;
        *pts = 2000;
        *bufferSize = size_t(payload.size());
        *buffer = payload.data();
        // The outputs are filled in whatever the answer is, so a test can change the answer alone.
        return answer;
    }

    int releaseFrame(size_t bufferSize, void* buffer) override
    {
        releasedSize = bufferSize;
        released = buffer;
        return 0;
    }
};

// Packs its variable arguments into a va_list, the form in which libVLC passes them to a log
// callback. The list is valid only until va_end, so the hook has to format the text before it
// returns.
void logThroughHook(QObject* logger, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    QmlMediaConfig::handleLog(logger, level, nullptr, format, arguments);
    va_end(arguments);
}

} // namespace

class TestQmlMediaConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void libvlcArguments_data();
    void libvlcArguments();
    void isOptionTrusted_data();
    void isOptionTrusted();
    void logHookPostsQueuedAndCuts_data();
    void logHookPostsQueuedAndCuts();
    void bridgeCallsSourceByName();
    void bridgeWithoutMatchingSlotEndsInput();
};

void TestQmlMediaConfig::initTestCase()
{
    QtMessageGuard::install();
}

void TestQmlMediaConfig::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestQmlMediaConfig::libvlcArguments_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<int>("codec");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("marquee");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<int>("networkCache");
    QTest::addColumn<bool>("hardware");
    QTest::addColumn<bool>("adjust");
    QTest::addColumn<QStringList>("expected");

    // %get, %release and %data stand for the callbacks' and the source's addresses.
    const QStringList imem = {"--imem-get=%get", "--imem-release=%release", "--imem-data=%data",
                              "--file-caching=0", "--no-drop-late-frames"};
    // The adjust filter is never listed: the player switches it on at run time only.
    const QString noTitle = "--no-video-title-show";
    // The order counts, since the whole list is compared entry by entry.
    const QStringList video = {"--imem-codec=H264", "--imem-cat=2", "--no-osd", "--avcodec-threads=1",
                               "--no-spu", "--no-stats"};

    QTest::newRow("H264 video") << true << 0 << false << false << false << -1 << false << true
                                << QStringList{noTitle} + imem + video;
    // Debug output adds one entry at the very front and changes nothing after it.
    QTest::newRow("H264 video with debug") << true << 0 << true << false << false << -1 << false << true
                                           << QStringList{"-vvv", noTitle} + imem + video;
    QTest::newRow("mu-law audio") << true << 1 << false << false << false << -1 << false << true
                                  << QStringList{noTitle} + imem
                                         + QStringList{"--imem-codec=mlaw", "--imem-cat=1",
                                                       "--imem-samplerate=8000", "--imem-channels=1", "--no-stats"};
    QTest::newRow("PCM audio") << true << 2 << false << false << false << -1 << false << true
                               << QStringList{noTitle} + imem
                                      + QStringList{"--imem-codec=s16l", "--imem-cat=1",
                                                    "--imem-samplerate=48000", "--imem-channels=1", "--no-stats"};
    QTest::newRow("AAC audio") << true << 3 << false << false << false << -1 << false << true
                               << QStringList{noTitle} + imem
                                      + QStringList{"--imem-codec=mp4a", "--imem-cat=1", "--no-stats"};
    // A codec number without options of its own still gets the callbacks and the caching options,
    // but no codec or category.
    QTest::newRow("unknown codec") << true << 7 << false << false << false << -1 << false << true
                                   << QStringList{noTitle} + imem;
    // A codec is set here too, yet without a source none of the input options may appear.
    QTest::newRow("no frame source") << false << 2 << false << false << false << -1 << false << true
                                     << QStringList{noTitle};
    // Same as the plain video list except that --no-spu is missing: it would switch off the
    // sub-pictures, and the marquee is drawn as one.
    QTest::newRow("H264 video with a marquee keeps sub-pictures")
        << true << 0 << false << true << false << -1 << false << true
        << QStringList{"--sub-filter=marq", noTitle} + imem
               + QStringList{"--imem-codec=H264", "--imem-cat=2", "--no-osd", "--avcodec-threads=1", "--no-stats"};
    // Two filters share a single option, joined by a colon with the marquee first; a second
    // --sub-filter entry would not match.
    QTest::newRow("marquee and logo") << false << 0 << false << true << true << -1 << false << true
                                      << QStringList{"--sub-filter=marq:logo", noTitle};
    QTest::newRow("logo only") << false << 0 << false << false << true << -1 << false << true
                               << QStringList{"--sub-filter=logo", noTitle};
    QTest::newRow("marquee only") << false << 0 << false << true << false << -1 << false << true
                                  << QStringList{"--sub-filter=marq", noTitle};
    // Zero is a real cache time and produces the option, whereas the -1 of the other rows leaves
    // it out. The option and its number are two separate entries.
    QTest::newRow("network cache 0 and hardware") << false << 0 << false << false << false << 0 << true << false
                                                  << QStringList{"--network-caching", "0", noTitle,
                                                                 "--ffmpeg-hw", "--avcodec-hw=any"};
    QTest::newRow("network cache 300") << false << 0 << false << false << false << 300 << false << true
                                       << QStringList{"--network-caching", "300", noTitle};
}

void TestQmlMediaConfig::libvlcArguments()
{
    QFETCH(bool, withSource);
    QFETCH(int, codec);
    QFETCH(bool, debug);
    QFETCH(bool, marquee);
    QFETCH(bool, logo);
    QFETCH(int, networkCache);
    QFETCH(bool, hardware);
    QFETCH(bool, adjust);
    QFETCH(QStringList, expected);

    // Declared before the configuration that keeps its address, so it is destroyed after it. A
    // plain QObject is enough, as only the address is used and no callback runs.
    QObject source;
    QmlMediaConfig config;
    if (withSource)
        config.setImemFrameSource(&source);
    // The cast lets a row pass a number outside the known codecs, such as 7.
    config.setImemCodec(QmlMediaConfig::ImemCodec(codec));
    config.enableDebug(debug);
    config.enableMarqueeFilter(marquee);
    config.enableLogoFilter(logo);
    config.setNetworkCacheTime(networkCache);
    config.enableHardwareAcceleration(hardware);
    config.enableAdjustFilter(adjust);

    // The addresses are known only at run time, so the table holds markers and the decimal numbers
    // are put in here. Entries without a marker stay as they are.
    const QString get = QString::number(reinterpret_cast<quintptr>(&ImemPlayer::ImemGetCallback));
    const QString release = QString::number(reinterpret_cast<quintptr>(&ImemPlayer::ImemReleaseCallback));
    const QString data = QString::number(reinterpret_cast<quintptr>(&source));
    for (QString& argument : expected) {
        argument.replace("%get", get);
        argument.replace("%release", release);
        argument.replace("%data", data);
    }
    QCOMPARE(config.libvlcArguments(), expected);
}

void TestQmlMediaConfig::isOptionTrusted_data()
{
    QTest::addColumn<bool>("trustedEnvironment");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("trusted");
    // Outside a trusted environment the rows expect exactly one equals sign, whatever stands on
    // either side: ":a=" and "=b" pass, while ":no-audio" with none and ":a=b=c" with two do not.
    QTest::newRow("name=value") << false << ":network-caching=300" << true;
    QTest::newRow("empty value") << false << ":a=" << true;
    QTest::newRow("empty name") << false << "=b" << true;
    QTest::newRow("no value") << false << ":no-audio" << false;
    QTest::newRow("two equals signs") << false << ":a=b=c" << false;
    QTest::newRow("empty") << false << "" << false;
    // The same ":no-audio" that is refused above passes once the environment is set as trusted.
    QTest::newRow("trusted environment") << true << ":no-audio" << true;
}

void TestQmlMediaConfig::isOptionTrusted()
{
    QFETCH(bool, trustedEnvironment);
    QFETCH(QString, option);
    QFETCH(bool, trusted);
    QmlMediaConfig config;
    config.setTrustedEnvironment(trustedEnvironment);
    QCOMPARE(config.trustedEnvironment(), trustedEnvironment);
    QCOMPARE(config.isOptionTrusted(option), trusted);
}

void TestQmlMediaConfig::logHookPostsQueuedAndCuts_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expectedLength");
    // A message keeps at most 1023 characters: 1023 arrive whole, 1024 lose one and 5000 lose
    // 3977.
    QTest::newRow("short") << 10 << 10;
    QTest::newRow("exactly 1023") << 1023 << 1023;
    QTest::newRow("1024 cut") << 1024 << 1023;
    QTest::newRow("much longer cut") << 5000 << 1023;
}

void TestQmlMediaConfig::logHookPostsQueuedAndCuts()
{
    QFETCH(int, length);
    QFETCH(int, expectedLength);
    LogReceiver receiver;
    const QByteArray text(length, 'x');
    logThroughHook(&receiver, 3, "%s", text.constData());
    // Posted, never called on the logging thread.
    QVERIFY(receiver.messages.isEmpty());
    // Attaching the spy after the call misses nothing, because the queued post is delivered only
    // once wait runs the event loop.
    QSignalSpy spy(&receiver, &LogReceiver::received);
    QVERIFY(spy.wait(30000));
    QCOMPARE(receiver.messages.size(), 1);
    QCOMPARE(receiver.messages.at(0).first, 3);
    QCOMPARE(receiver.messages.at(0).second, QString(expectedLength, QLatin1Char('x')));

    // A second post shows that several arguments are formatted and that level 0 gets through. The
    // wait below needs a new signal; the one already counted does not satisfy it.
    logThroughHook(&receiver, 0, "%s %d", "value", 42);
    QVERIFY(spy.wait(30000));
    QCOMPARE(receiver.messages.at(1), qMakePair(0, QStringLiteral("value 42")));
}

void TestQmlMediaConfig::bridgeCallsSourceByName()
{
    FixedSource source;
    int64_t dts = 0;
    int64_t pts = 0;
    // Starts at a value other than zero, so that the check below can tell untouched flags from
    // cleared ones.
    unsigned flags = 5;
    size_t size = 0;
    void* buffer = nullptr;
    // The source gives 1000 and 2000 for the two times, so swapped outputs would show. The size is
    // 5, the length of "frame".
    QCOMPARE(ImemPlayer::ImemGetCallback(&source, "cookie", &dts, &pts, &flags, &size, &buffer), 0);
    QCOMPARE(dts, int64_t(1000));
    QCOMPARE(pts, int64_t(2000));
    QCOMPARE(size, size_t(5));
    QCOMPARE(buffer, static_cast<void*>(source.payload.data()));
    QCOMPARE(flags, 5u);

    // The source's own answer has to come back as the callback's result.
    source.answer = -1;
    QCOMPARE(ImemPlayer::ImemGetCallback(&source, nullptr, &dts, &pts, &flags, &size, &buffer), -1);

    // Size and address must reach the source unchanged, since the address is how a source
    // recognises the buffer it lent.
    ImemPlayer::ImemReleaseCallback(&source, nullptr, 5, buffer);
    QCOMPARE(source.released, buffer);
    QCOMPARE(source.releasedSize, size_t(5));
}

void TestQmlMediaConfig::bridgeWithoutMatchingSlotEndsInput()
{
    // A plain QObject has no getFrame slot, so the call by name fails; Qt logs one warning and the
    // callback answers -1, which ends the input.
    QObject notASource;
    int64_t dts = 0;
    int64_t pts = 0;
    unsigned flags = 0;
    size_t size = 0;
    void* buffer = nullptr;
    QCOMPARE(ImemPlayer::ImemGetCallback(&notASource, nullptr, &dts, &pts, &flags, &size, &buffer), -1);
    // Takes the expected warning out of the guard, as cleanup would otherwise fail the test for
    // it. The null source below comes after this, so it has to give -1 without any warning.
    const QStringList messages = QtMessageGuard::take();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains("No such method"), qPrintable(messages.at(0)));
    QCOMPARE(ImemPlayer::ImemGetCallback(nullptr, nullptr, &dts, &pts, &flags, &size, &buffer), -1);
}

// Runs under a core application without a display; its event loop is all that the queued posts and
// the spy need.
QTEST_GUILESS_MAIN(TestQmlMediaConfig)
#include "tst_qmlmediaconfig.moc"
