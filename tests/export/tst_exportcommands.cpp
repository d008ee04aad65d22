// Argument lists of every ffmpeg command form, ffmpeg output parsing, the rate
// formulas, the set progress arithmetic and the file-name rules of the export.
#include "ExportNames.h"
#include "ExportProgress.h"
#include "FfmpegCommands.h"
#include "FfmpegJob.h"
#include "FfmpegOutput.h"
#include "RawStreamTiming.h"
#include "QtMessageGuard.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Checks the export helpers without starting ffmpeg: inputs go in, and the returned argument
// lists, numbers or names are compared with exact expected text or values. Most checks come as a
// pair, where a _data method fills a table and the method of the same name runs once per row and
// fetches the columns by name. Argument lists are joined with blanks before comparing, so the
// order of options is pinned as well as their content. The rows share no state, since each one
// builds its own inputs, and the few checks that need files work in a temporary directory.
class TestExportCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the guard is in place for every row that
    // follows.
    void initTestCase() { QtMessageGuard::install(); }
    // Qt Test calls this after each test function, and for data-driven ones after each row, so a
    // failure here is reported against the row that caused it.
    void cleanup()
    {
        QTMESSAGEGUARD_VERIFY_NONE();
    }

    void toMp4Args_data();
    void toMp4Args();
    void combineArgs_data();
    void combineArgs();
    void concatAndProbeArgs();
    void commandLine();
    void progressTime_data();
    void progressTime();
    void fileInfo();
    void rates_data();
    void rates();
    void ptsListSorted();
    void progress_data();
    void progress();
    void safeName_data();
    void safeName();
    void concatLine_data();
    void concatLine();
    void freeFileName();
};

// Codecs 4 and 7 give a mulaw input, 9 gives s16le, and 8 gives no format, channel or rate options
// at all. An empty encoder means the video stream is copied, and then no output -r appears. With
// an encoder set, -r occurs twice: before -i it is the measured rate of the raw input, after it
// the whole-number output rate.
void TestExportCommands::toMp4Args_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<int>("codec");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mu-law and encode") << true << true << 7 << "libx264"
        << "-f mulaw -ac 1 -ar 7953 -i T/X.1.audio -r 14.9853 -i T/X.1.video -c:a aac -b:a 32k "
           "-video_track_timescale 500 -r 15 -c:v libx264 -crf:v 17 -y T/X.1.mp4";
    QTest::newRow("mu-law digit 4") << false << true << 4 << "libx264"
        << "-f mulaw -ac 1 -ar 7953 -i T/X.1.audio -c:a aac -b:a 32k -y T/X.1.mp4";
    QTest::newRow("opus as pcm") << false << true << 9 << ""
        << "-f s16le -ac 1 -ar 7953 -i T/X.1.audio -c:a aac -b:a 32k -y T/X.1.mp4";
    QTest::newRow("aac recognised") << true << true << 8 << ""
        << "-i T/X.1.audio -r 14.9853 -i T/X.1.video -c:a aac -b:a 32k -video_track_timescale 500 -c:v copy -y T/X.1.mp4";
    QTest::newRow("video copied") << true << false << 0 << ""
        << "-r 14.9853 -i T/X.1.video -video_track_timescale 500 -c:v copy -y T/X.1.mp4";
    QTest::newRow("videotoolbox") << true << false << 0 << "h264_videotoolbox"
        << "-r 14.9853 -i T/X.1.video -video_track_timescale 500 -r 15 -c:v h264_videotoolbox -allow_sw 1 -y T/X.1.mp4";
}

void TestExportCommands::toMp4Args()
{
    QFETCH(bool, video);
    QFETCH(bool, audio);
    QFETCH(int, codec);
    QFETCH(QString, encoder);
    QFETCH(QString, expected);
    // The rate 14.98534 is expected as 14.9853 in the arguments, so the text carries six
    // significant digits. The part number 1 ends up in X.1.audio, X.1.video and X.1.mp4.
    const QStringList args = FfmpegCommands::toMp4Args("T/", "X", 1, ExportSettings{video, audio}, codec, 15,
                                                       14.98534, 7953, encoder);
    QCOMPARE(args.join(' '), expected);
}

// Tiles are 944x480 in two columns, so the canvas is always 1888 wide and grows by 480 per row:
// four pictures need 1888x960, one needs 1888x480. Each overlay reads the previous [tmpN] and
// writes the next, and the last one is what -map takes.
void TestExportCommands::combineArgs_data()
{
    QTest::addColumn<QList<int>>("videoChannels");
    QTest::addColumn<QList<int>>("audioChannels");
    QTest::addColumn<QString>("expected");
    const QString tail = QStringLiteral(" -threads 7 -max_muxing_queue_size 8192 -y T/S.mp4");
    QTest::newRow("four with audio")
        << QList<int>{0, 1, 2, 3} << QList<int>{1, 2, 3}
        << "-i T/S-CH1.mp4 -i T/S-CH2.mp4 -i T/S-CH3.mp4 -i T/S-CH4.mp4 -filter_complex "
           "color=s=1888x960:c=black [tmp0];[0:v] setpts=PTS-STARTPTS, scale=944x480 [pos0];"
           "[1:v] setpts=PTS-STARTPTS, scale=944x480 [pos1];[2:v] setpts=PTS-STARTPTS, scale=944x480 [pos2];"
           "[3:v] setpts=PTS-STARTPTS, scale=944x480 [pos3];"
           "[tmp0][pos0] overlay=shortest=1:x=0:y=0 [tmp1];[tmp1][pos1] overlay=shortest=1:x=944:y=0 [tmp2];"
           "[tmp2][pos2] overlay=shortest=1:x=0:y=480 [tmp3];[tmp3][pos3] overlay=shortest=1:x=944:y=480 [tmp4]"
           " -r 15 -c:v libx264 -crf:v 17 -b:v 8000k -c:a copy -map [tmp4] -map 1:a:0 -map 2:a:0 -map 3:a:0"
            + tail;
    // Channel 2 is the only input, so it is file CH3 but stream [0:v]. Filter labels and -map
    // count inputs, not channels.
    QTest::newRow("one picture fills the left half")
        << QList<int>{2} << QList<int>{}
        << "-i T/S-CH3.mp4 -filter_complex color=s=1888x480:c=black [tmp0];"
           "[0:v] setpts=PTS-STARTPTS, scale=944x480 [pos0];[tmp0][pos0] overlay=shortest=1:x=0:y=0 [tmp1]"
           " -r 15 -c:v libx264 -crf:v 17 -b:v 8000k -map [tmp1]" + tail;
    // Without video there is no filter graph and no encoder option. Channels 1 and 3 are inputs 0
    // and 1, hence -map 0:a:0 and 1:a:0.
    QTest::newRow("audio alone") << QList<int>{} << QList<int>{1, 3}
        << "-i T/S-CH2.mp4 -i T/S-CH4.mp4 -c:a copy -map 0:a:0 -map 1:a:0" + tail;
}

void TestExportCommands::combineArgs()
{
    QFETCH(QList<int>, videoChannels);
    QFETCH(QList<int>, audioChannels);
    QFETCH(QString, expected);
    // A channel in both lists gets one entry with both flags set, and its file must appear as an
    // input only once.
    ExportChannelMap settings;
    for (int c : videoChannels)
        settings[c].video = true;
    for (int c : audioChannels)
        settings[c].audio = true;
    // Channel 1 is slower at 14.6, yet the four-picture row still expects an output rate of 15.
    // The 8 passed below turns up as -threads 7 in the shared tail.
    QMap<int, double> rates;
    for (int c = 0; c < 4; ++c)
        rates[c] = c == 1 ? 14.6 : 15;
    QCOMPARE(FfmpegCommands::combineArgs("T/", "S", settings, rates, "libx264", 8).join(' '), expected);
}

void TestExportCommands::concatAndProbeArgs()
{
    // Joining copies both streams instead of encoding them, and reads the list of parts from
    // ffmpeg.cat in the same directory as the output.
    QCOMPARE(FfmpegCommands::concatArgs("T/", "S-CH2.mp4").join(' '),
             QStringLiteral("-f concat -safe 0 -i T/ffmpeg.cat -c:v copy -c:a copy -y T/S-CH2.mp4"));
    // Channels count from 0 in the code but from 1 in file names, and the recording's extension is
    // dropped before -CH1.mp4 is added.
    QCOMPARE(FfmpegCommands::channelExportName("12-170102-101500-104500.nvr", 0),
             QStringLiteral("12-170102-101500-104500-CH1.mp4"));
    // Only the part from -c:v onwards is compared, so the probe's test input can change without
    // breaking this check.
    const QStringList probe = FfmpegCommands::probeArgs("/t/sample.mp4", "libx264");
    QCOMPARE(probe.mid(probe.indexOf("-c:v")).join(' '), QStringLiteral("-c:v libx264 -crf:v 17 -y /t/sample.mp4"));
    QCOMPARE(FfmpegCommands::encoderArgs("h264_nvenc", "8000k").join(' '),
             QStringLiteral("-rc:v vbr_hq -cq:v 19 -b:v 8000k"));
    // An encoder with no tuning of its own must yield an empty list, not an empty string that
    // ffmpeg would take for an argument.
    QCOMPARE(FfmpegCommands::encoderArgs("mpeg4", QString()), QStringList());
}

void TestExportCommands::commandLine()
{
    // Only the argument with a blank is quoted, so the printed line can be pasted into a shell.
    QCOMPARE(FfmpegJob::commandLine({"-i", "/tmp/a b.mp4", "-y"}), QStringLiteral("ffmpeg -i \"/tmp/a b.mp4\" -y"));
}

// 00:01:05.43 is 65 s plus 43 hundredths, which makes 65430 ms. Both time=N/A and a line with no
// time give -1, which keeps them apart from a real position of 0. The qint64 casts are needed
// because a value's type must match its column exactly.
void TestExportCommands::progressTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("progress line")
        << "frame=  150 fps=0.0 q=-1.0 size=     256kB time=00:01:05.43 bitrate= 123.4kbits/s speed=20x" << qint64(65430);
    QTest::newRow("hours") << "size=1kB time=01:00:00.00 bitrate" << qint64(3600000);
    QTest::newRow("not yet") << "size=0kB time=N/A bitrate=N/A" << qint64(-1);
    QTest::newRow("no time") << "Input #0, h264, from 'x':" << qint64(-1);
}

void TestExportCommands::progressTime()
{
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    QCOMPARE(FfmpegOutput::progressTimeMs(text), ms);
}

void TestExportCommands::fileInfo()
{
    const QString text = QStringLiteral(
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/t/S-CH1.mp4':\n"
        "  Duration: 00:00:29.97, start: 0.000000, bitrate: 411 kb/s\n"
        "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 640x360, 400 kb/s, "
        "14.99 fps, 15 tbr, 500 tbn (default)\n"
        "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 8000 Hz, mono, fltp, 31 kb/s (default)\n");
    // Start values that cannot occur in the text show that both results were really written.
    // Expected are 00:00:29.97 as 29970 ms, and 14.99 from the fps field rather than 15 from the
    // tbr next to it.
    int durationMs = -1;
    double fps = -1;
    FfmpegOutput::fileInfo(text, durationMs, fps);
    QCOMPARE(durationMs, 29970);
    QCOMPARE(fps, 14.99);
    // Missing markers leave the values as they were.
    durationMs = 7;
    fps = 3;
    FfmpegOutput::fileInfo(QStringLiteral("/t/x.mp4: No such file or directory"), durationMs, fps);
    QCOMPARE(durationMs, 7);
    QCOMPARE(fps, 3.0);
}

// The frame rate is frames over the common duration, while the whole fps fits the channel's own
// span. In the Opus row 10 frames over 1000 ms give 10.0, but over 900 ms they give 11.1, hence
// 11. The audio rate is samples over the duration: 96000 bytes are 48000 samples of two bytes, so
// 48000 in one second. With no audio the duration falls back to the video span, 15900 - 1000 =
// 14900 ms.
void TestExportCommands::rates_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<quint64>("firstMs");
    QTest::addColumn<quint64>("lastMs");
    QTest::addColumn<qint64>("audioBytes");
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("fallbackFps");
    QTest::addColumn<quint64>("durationMs");
    QTest::addColumn<int>("fps");
    QTest::addColumn<double>("framerate");
    QTest::addColumn<unsigned>("audioRate");
    QTest::addColumn<bool>("videoUsable");
    // 300 frames from 0 to 29.9 s and 30 s of mu-law.
    QTest::newRow("mu-law") << 300 << quint64(0) << quint64(29900) << qint64(240000) << 7 << 10 << quint64(30000)
                            << 10 << 10.0 << 8000u << true;
    // 1 s of decoded Opus: 96000 bytes of 16-bit samples at 48 kHz.
    QTest::newRow("opus") << 10 << quint64(0) << quint64(900) << qint64(96000) << 9 << 10 << quint64(1000) << 11
                          << 10.0 << 48000u << true;
    QTest::newRow("no audio: video span") << 150 << quint64(1000) << quint64(15900) << qint64(0) << 8 << 10
                                          << quint64(14900) << 10 << 150 / 14.9 << 0u << true;
    // A single frame has no span: the recording's rate stands in, never an infinite one.
    QTest::newRow("one frame") << 1 << quint64(500) << quint64(500) << qint64(8000) << 7 << 12 << quint64(1000)
                               << 12 << 1.0 << 8000u << true;
    // Nothing to measure: neither rate may be zero or infinite, the video is not usable.
    QTest::newRow("nothing") << 0 << quint64(0) << quint64(0) << qint64(0) << 7 << 0 << quint64(0) << 0 << 0.0 << 0u
                             << false;
}

void TestExportCommands::rates()
{
    QFETCH(int, frames);
    QFETCH(quint64, firstMs);
    QFETCH(quint64, lastMs);
    QFETCH(qint64, audioBytes);
    QFETCH(int, codec);
    QFETCH(int, fallbackFps);
    QFETCH(quint64, durationMs);
    QFETCH(int, fps);
    QFETCH(double, framerate);
    QFETCH(unsigned, audioRate);
    QFETCH(bool, videoUsable);
    PtsInfo pts;
    pts.firstVideoPts = firstMs;
    pts.lastVideoPts = lastMs;
    pts.videoFrameCount = frames;
    const quint64 common = RawStreamTiming::commonDurationMs({{1, pts}}, {{1, audioBytes}}, codec);
    // The one-frame row is the only one that skips this comparison; the Opus row also lasts 1000
    // ms but has 10 frames.
    if (durationMs != 1000 || frames != 1)
        QCOMPARE(common, durationMs);
    // The duration comes from the table and not from common, so the rates are tested independently
    // of the duration formula.
    const ChannelRates rates = RawStreamTiming::channelRates(pts, ExportSettings{true, true}, audioBytes, codec,
                                                             durationMs, fallbackFps);
    QCOMPARE(rates.videoUsable, videoUsable);
    QCOMPARE(rates.fps, fps);
    QVERIFY(std::isfinite(rates.framerate));
    // A tolerance is used because a quotient such as 150 / 14.9 has no exact binary value.
    QVERIFY(qAbs(rates.framerate - framerate) < 1e-9);
    QCOMPARE(rates.audioRate, audioRate);
    if (rates.videoUsable)
        QVERIFY(rates.fps > 0 && rates.framerate > 0);
}

void TestExportCommands::ptsListSorted()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("x.pts"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The lines are deliberately out of order: the first value must be the smallest, 1000000, and
    // not the top line. Values are divided by 1000 on reading, giving 1000 and 3000.
    file.write("2000999\n1000000\n3000000\n");
    file.close();
    quint64 first = 0, last = 0;
    qint32 count = 0;
    RawStreamTiming::readPtsList(file.fileName(), first, last, count);
    QCOMPARE(first, quint64(1000));
    QCOMPARE(last, quint64(3000));
    QCOMPARE(count, 3);
    // A missing file must leave the count as it was, so it is preset to a value the earlier read
    // did not produce.
    first = last = 9;
    count = 9;
    RawStreamTiming::readPtsList(dir.filePath("missing.pts"), first, last, count);
    QCOMPARE(count, 9);
}

// Steps are (task, kind, key, value); emitted lists the totals reported, -1 for none.
void TestExportCommands::progress_data()
{
    QTest::addColumn<bool>("combine");
    QTest::addColumn<QVariantList>("steps");
    QTest::addColumn<QVariantList>("emitted");
    // Wrapping the inner list in a QVariant keeps each step a single element of the outer list.
    auto step = [](int task, int kind, const char* key, double value) {
        return QVariant(QVariantList{task, kind, QString::fromLatin1(key), value});
    };
    // Two recordings (a, b) of one channel: frame keys a, b; convert keys a.0.mp4, b.0.mp4, S-CH1.mp4.
    QTest::newRow("first report of a step always")
        << false
        << QVariantList{step(2, ExportProgress::Frames, "a", 0), step(2, ExportProgress::Frames, "a", 0.5),
                        step(2, ExportProgress::Frames, "a", 0.52), step(3, ExportProgress::Convert, "a.0.mp4", 0)}
        << QVariantList{0.0, 0.125, -1, 0.13};
    // One of two frame keys at 0.04 gives a total of 0.01, which is not enough. The next rise is
    // measured from the last reported total, 0, so 0.0801 / 4 = 0.020025 is reported.
    QTest::newRow("a rise of exactly 0.01 is not reported")
        << false
        << QVariantList{step(2, ExportProgress::Frames, "a", 0), step(2, ExportProgress::Frames, "a", 0.04),
                        step(2, ExportProgress::Frames, "a", 0.0801)}
        << QVariantList{0.0, -1, 0.020025};
    // With tiling the earlier stages shrink to a quarter each: both frame keys done give 0.25, and
    // half of the tiling adds 0.5 * 0.5 to reach 0.5.
    QTest::newRow("tiling weighs half")
        << true
        << QVariantList{step(2, ExportProgress::Frames, "a", 1), step(2, ExportProgress::Frames, "b", 1),
                        step(5, ExportProgress::Combine, "", 0.5)}
        << QVariantList{0.125, 0.25, 0.5};
    // Convert values above 1 are not capped: 1.2 / 3 * 0.5 = 0.2. Falling back to 0.3 would give
    // 0.05, which is below the reported total.
    QTest::newRow("a fall is not reported")
        << false
        << QVariantList{step(3, ExportProgress::Convert, "a.0.mp4", 1.2), step(3, ExportProgress::Convert, "a.0.mp4", 0.3)}
        << QVariantList{0.2, -1};
}

void TestExportCommands::progress()
{
    QFETCH(bool, combine);
    QFETCH(QVariantList, steps);
    QFETCH(QVariantList, emitted);
    ExportProgress progress;
    progress.reset(combine);
    for (const char* key : {"a", "b"})
        progress.addFrameKey(key);
    // S-CH1.mp4 is added twice on purpose and must count once. With four keys instead of three,
    // the 1.2 step would give 0.15 and not 0.2.
    for (const char* key : {"a.0.mp4", "b.0.mp4", "S-CH1.mp4", "S-CH1.mp4"})
        progress.addConvertKey(key);
    // The steps run in order on one object, because whether an update is due depends on what was
    // reported before.
    for (int i = 0; i < steps.size(); ++i) {
        const QVariantList s = steps[i].toList();
        const bool due = progress.update(s[0].toInt(), ExportProgress::Kind(s[1].toInt()), s[2].toString(),
                                         s[3].toDouble());
        const double expected = emitted[i].toDouble();
        QCOMPARE(due, expected >= 0);
        if (due)
            QVERIFY2(qAbs(progress.total() - expected) < 1e-9, qPrintable(QString::number(progress.total())));
    }
}

// Separators and control characters become one underscore each, and so does a pair of dots:
// ../../etc has two pairs and two slashes, hence four underscores. An empty name also becomes an
// underscore, so a file name can always be built from the result.
void TestExportCommands::safeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "Truck 12 #3 'A'" << "Truck 12 #3 'A'";
    QTest::newRow("separators") << "a/b\\c" << "a_b_c";
    QTest::newRow("parent") << "../../etc" << "____etc";
    QTest::newRow("control") << QString("a\nb\tc") << "a_b_c";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("dots only") << ".." << "_";
}

void TestExportCommands::safeName()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(ExportNames::safeName(name), safe);
    // Checked apart from the exact text, so every row, including ones added later, must keep
    // parent references out of the name.
    QVERIFY(!ExportNames::safeName(name).contains(".."));
}

void TestExportCommands::concatLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << "X.0.mp4" << "file 'X.0.mp4'\r\n";
    QTest::newRow("blank and hash") << "a b #1.0.mp4" << "file 'a b #1.0.mp4'\r\n";
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote is
    // added and the string is opened again: 'it'\''s.0.mp4'. Blanks and hashes need no escape, as
    // the quotes already protect them.
    QTest::newRow("quote") << "it's.0.mp4" << "file 'it'\\''s.0.mp4'\r\n";
}

void TestExportCommands::concatLine()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    QCOMPARE(ExportNames::concatLine(name), line);
}

void TestExportCommands::freeFileName()
{
    QTemporaryDir dir;
    QCOMPARE(ExportNames::freeFileName(dir.path(), "a.mp4"), QStringLiteral("a.mp4"));
    // Numbering starts at 2 and goes before the extension. With the plain name and (2) both taken,
    // the search must go on to (3). Empty files are enough, since only their existence matters.
    for (const char* name : {"a.mp4", "a (2).mp4"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(ExportNames::freeFileName(dir.path(), "a.mp4"), QStringLiteral("a (3).mp4"));
}

// The guiless main creates no GUI application, so the tests run without a display. The moc include
// below is needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExportCommands)
#include "tst_exportcommands.moc"
