#include "AudioEqualizer.h"
#include "FrameInbox.h"
#include "FrameManagerFactory.h"
#include "MetadataAdapter.h"
#include "NvrPlaybackFile.h"
#include "NvrVideoFrame.h"
#include "NvrWriter.h"
#include "PlaybackTestSupport.h"
#include "Qarn4FileParser.h"
#include "Qarn4AudioFrameSource.h"
#include "Qarn4FrameManager.h"
#include "Qarn4FrameSource.h"
#include "QmlMediaPlayer.h"
#include "QtMessageGuard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <array>
#include <memory>

using namespace PlaybackTestSupport;

namespace {

constexpr int fps = 25;
// A key frame every 28 pictures: exactly the pictures whose luma code is 0.
constexpr int gop = 28;
const QDateTime recordingStart(QDate(2019, 3, 5), QTime(8, 15, 0));

NvrRecordingPlan lumaPlan(int channels, double seconds)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < channels; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(320, 180);
        channel.fps = fps;
        channel.gop = gop;
        channel.lumaCoded = true;
        channel.audio = NvrRecordingPlan::AudioCodec::MuLaw;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    plan.startTime = recordingStart;
    return plan;
}

/// What a source handed to its player: frame index (from the metadata time stamp) and key flag.
struct Taken {
    int index;
    bool key;
};

/// One engine with a picture watcher and a record of the frames taken per channel.
struct Playback {
    // Receives the sources' queued reports; goes last, taking reports still on their way.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::unique_ptr<Qarn4FrameManager> engine;
    std::array<std::unique_ptr<PictureWatcher>, 4> watchers;
    std::array<QVector<Taken>, 4> taken;

    Qarn4FrameSource* video(int channel) const
    {
        return static_cast<Qarn4FrameSource*>(engine->videoSource(channel));
    }
    int shown(int channel) const { return watchers[size_t(channel)]->last(); }
    int pictures(int channel) const { return watchers[size_t(channel)]->codes.size(); }
    int allPictures() const
    {
        int total = 0;
        for (int c = 0; c < 4; ++c)
            total += pictures(c);
        return total;
    }
    /// Every video player has reported the state.
    bool playersIn(QmlMediaPlayerProxy::State state) const
    {
        for (int c = 0; c < 4; ++c) {
            if (engine->getVlcPlayer(c)->get_state() != state)
                return false;
        }
        return true;
    }
    /// Waits until no channel has shown a new picture for quietMs, within a generous
    /// limit: a picture still on its way after a pause or a repositioning has arrived.
    bool settle(int quietMs = 1000, int limitMs = 20000) const
    {
        QDeadlineTimer deadline(limitMs);
        int seen = allPictures();
        QElapsedTimer quiet;
        quiet.start();
        while (!deadline.hasExpired()) {
            QTest::qWait(20);
            if (allPictures() != seen) {
                seen = allPictures();
                quiet.restart();
            } else if (quiet.elapsed() >= quietMs) {
                return true;
            }
        }
        return false;
    }
};

std::unique_ptr<Playback> openPlayback(const QString& path)
{
    auto playback = std::make_unique<Playback>();
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    FrameManagerFactory factory(MetadataAdapter::currentMetadata(), nullptr);
    playback->engine.reset(static_cast<Qarn4FrameManager*>(factory.getQarn4FrameManager(&file)));
    Playback* raw = playback.get();
    for (int c = 0; c < 4; ++c) {
        playback->watchers[size_t(c)] = std::make_unique<PictureWatcher>();
        playback->watchers[size_t(c)]->setSource(playback->engine->getVlcPlayer(c));
        // Queued: the source emits on its player's input thread.
        QObject::connect(playback->video(c), &Qarn4FrameSource::metadataReceived, playback->context.get(),
                         [raw, c](QSharedPointer<NvrMetadataPoint> point, bool) {
                             const QDateTime ts = point->getValue(QStringLiteral("meta.ts")).toDateTime();
                             const qint64 ms = NvrWriter::clockReading(recordingStart).msecsTo(ts);
                             const int index = int(std::lround(ms * fps / 1000.0));
                             raw->taken[size_t(c)].append({index, point->isIFrame});
                         },
                         Qt::QueuedConnection);
    }
    return playback;
}

/// The distance of two luma codes, which wrap at 28.
int codeDistance(int a, int b)
{
    const int d = ((a - b) % 28 + 28) % 28;
    return std::min(d, 28 - d);
}

/// Four luma-coded channels with a key frame every second.
NvrRecordingPlan keyEverySecondPlan(double seconds)
{
    NvrRecordingPlan plan = lumaPlan(4, seconds);
    for (NvrRecordingPlan::Channel& channel : plan.channels)
        channel.gop = fps;
    return plan;
}

/// Where in the record area (0..1) the records of one time stamp's key frames lie:
/// between the first two of them, or right after the last.
float keyGroupPosition(NvrWriter& writer, int frameIndex, bool after)
{
    QVector<NvrWrittenRecord> group;
    for (const NvrWrittenRecord& record : writer.records()) {
        if (record.kind == NvrWrittenRecord::Video && record.key && record.frameIndex == frameIndex)
            group.append(record);
    }
    if (group.size() < 2)
        return -1.0f;
    const qint64 offset = after ? group.last().offset + group.last().size : group.at(1).offset;
    const qint64 span = writer.bytes().size() - NvrWriter::HeaderAreaSize;
    return float(double(offset - NvrWriter::HeaderAreaSize) / double(span));
}

QString describe(const QVector<int>& values)
{
    QStringList parts;
    for (int value : values)
        parts << QString::number(value);
    return parts.join(' ');
}

} // namespace

class TestQarn4FrameManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void playsEveryChannelInOrder();
    void seekStepsAndStepBack();
    void rateTwoPlaysInAboutHalfTheTime();
    void stepBackLimitAndNowhereToGo();
    void lostCameraDoesNotReadAhead();
    void destroyWhilePlayersWait();
    void readerThatDoesNotStopIsLeftToFinish();
    void oneFpsChannelRepeatsFrames();
    void controlsReachThePlayers();
    void audioCodecFromFirstAudioRecord_data();
    void audioCodecFromFirstAudioRecord();
    void seekKeepsChannelsInStep_data();
    void seekKeepsChannelsInStep();
    void previousFrameLandsOnKeyFrame();
    void stepAfterPauseWithNothingQueued();
    void metadataFollowsThePictureOnShow_data();
    void metadataFollowsThePictureOnShow();

private:
    QString recording(const QString& name, const NvrRecordingPlan& plan);

    QTemporaryDir m_dir;
};

void TestQarn4FrameManager::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    QVERIFY(useNullAudioDevice());
}

void TestQarn4FrameManager::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
}

QString TestQarn4FrameManager::recording(const QString& name, const NvrRecordingPlan& plan)
{
    QDir dir(m_dir.filePath(name));
    dir.mkpath(QStringLiteral("."));
    NvrWriter writer(plan);
    const QString path = writer.writeInto(dir.path());
    if (path.isEmpty())
        qWarning("writer: %s", qPrintable(writer.error()));
    return path;
}

void TestQarn4FrameManager::playsEveryChannelInOrder()
{
    const int frames = 8 * fps;
    const QString path = recording(QStringLiteral("inorder"), lumaPlan(4, 8.0));
    QVERIFY(!path.isEmpty());
    std::unique_ptr<Playback> playback = openPlayback(path);
    Qarn4FrameManager* engine = playback->engine.get();
    QSignalSpy finished(engine, &FrameManager::onFileFinished);

    // Flow control, seen from the sources' signals after the engine has handled them.
    int maxQueue = 0;
    int stopsWhenFull = 0, restartsWhenLow = 0;
    QStringList flowFaults;
    for (int c = 0; c < 4; ++c) {
        Qarn4FrameSource* source = playback->video(c);
        connect(source, &Qarn4FrameSource::bufferFull, this, [&, c] {
            bool allFull = true;
            for (int each = 0; each < 4; ++each)
                allFull = allFull && playback->video(each)->getIsBufferFull();
            if (allFull && !engine->isReading())
                ++stopsWhenFull;
            else if (allFull)
                flowFaults << QStringLiteral("channel %1 full, all full, still reading").arg(c);
        });
        connect(source, &Qarn4FrameSource::bufferLow, this, [&, c] {
            if (engine->isReading() || engine->isFileFinished())
                ++restartsWhenLow;
            else
                flowFaults << QStringLiteral("channel %1 low, reader not restarted").arg(c);
        });
        connect(playback->watchers[size_t(c)].get(), &PictureWatcher::picture, this, [&] {
            for (int each = 0; each < 4; ++each)
                maxQueue = std::max(maxQueue, playback->video(each)->queueLength());
        });
    }

    engine->play();
    QVERIFY(finished.wait(40000));
    QVERIFY2(flowFaults.isEmpty(), qPrintable(flowFaults.join('\n')));
    QVERIFY2(stopsWhenFull >= 2, qPrintable(QString::number(stopsWhenFull)));
    QVERIFY2(restartsWhenLow >= 2, qPrintable(QString::number(restartsWhenLow)));
    QVERIFY2(maxQueue <= Qarn4FrameSource::fullThreshold + FrameInbox::maxPending, qPrintable(QString::number(maxQueue)));

    for (int c = 0; c < 4; ++c) {
        // The end is announced once the input has ended; the last pictures may still be
        // on their way through the player.
        QTRY_COMPARE_WITH_TIMEOUT(playback->shown(c), (frames - 1) % 28, 30000);
        const QVector<int>& codes = playback->watchers[size_t(c)]->codes;
        const QVector<int> steps = codeSteps(codes);
        QVERIFY2(codes.size() >= frames * 9 / 10, qPrintable(QStringLiteral("channel %1: %2 pictures").arg(c).arg(codes.size())));
        // The first picture may be replaced by the second before the surface sees it.
        QVERIFY(codes.first() <= 1);
        QCOMPARE(codes.last(), (frames - 1) % 28);
        QVERIFY2(std::all_of(steps.begin(), steps.end(), [](int step) { return step <= 2; }),
                 qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(describe(steps))));
        QVERIFY(playback->video(c)->getIsClosed());
    }
    QVERIFY(MetadataAdapter::currentMetadata()->timeStampValid());

    // Announced once: not again later, nor after seeking back and reaching the end again.
    QVERIFY(!finished.wait(1500));
    for (auto& taken : playback->taken)
        taken.clear();
    engine->seek(0.8f);
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(playback->video(0)->getIsClosed() && playback->taken[0].size() > 10, 20000);
    QVERIFY(!finished.wait(2000));
    QCOMPARE(finished.count(), 1);

    // Nothing read before the seek reached a player after it: the frames taken start
    // on a key frame near 80 % and follow one another.
    const QVector<Taken>& after = playback->taken[0];
    QVERIFY(after.first().key);
    QVERIFY2(qAbs(after.first().index - frames * 8 / 10) <= 2 * gop, qPrintable(QString::number(after.first().index)));
    for (int i = 1; i < after.size(); ++i)
        QCOMPARE(after.at(i).index, after.at(i - 1).index + 1);
}

void TestQarn4FrameManager::seekStepsAndStepBack()
{
    const int frames = 12 * fps;
    const QString path = recording(QStringLiteral("steps"), lumaPlan(4, 12.0));
    QVERIFY(!path.isEmpty());
    std::unique_ptr<Playback> playback = openPlayback(path);
    Qarn4FrameManager* engine = playback->engine.get();
    auto clearTaken = [&] {
        for (auto& taken : playback->taken)
            taken.clear();
    };
    // Each frame step shows exactly the next picture on every channel.
    auto stepExactlyOne = [&] {
        std::array<int, 4> count{}, code{};
        for (int c = 0; c < 4; ++c) {
            count[size_t(c)] = playback->pictures(c);
            code[size_t(c)] = playback->shown(c);
        }
        engine->stepForward();
        for (int c = 0; c < 4; ++c)
            QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(c) > count[size_t(c)], 30000);
        QTest::qWait(300); // and no further picture follows
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(playback->pictures(c), count[size_t(c)] + 1);
            QCOMPARE(playback->shown(c), (code[size_t(c)] + 1) % 28);
        }
    };
    // Paused, a repositioned channel is fed from a key frame and shows it by itself once
    // libvlc has buffered (libvlc 3.0 may show the picture after it instead). After a
    // repositioning libvlc may also take a frame step without moving on; a step never
    // moves more than one picture.
    std::array<int, 4> shownIndex{};
    auto settleOnKeyFrame = [&] {
        for (int c = 0; c < 4; ++c) {
            QTRY_VERIFY_WITH_TIMEOUT(!playback->taken[size_t(c)].isEmpty(), 10000);
            const Taken key = playback->taken[size_t(c)].first();
            QVERIFY(key.key);
            QTRY_VERIFY_WITH_TIMEOUT(playback->shown(c) == key.index % 28 || playback->shown(c) == (key.index + 1) % 28,
                                     10000);
        }
        QVERIFY(playback->settle()); // the picture after the key frame may still follow
        for (int c = 0; c < 4; ++c) {
            const Taken key = playback->taken[size_t(c)].first();
            QVERIFY(playback->shown(c) == key.index % 28 || playback->shown(c) == (key.index + 1) % 28);
            shownIndex[size_t(c)] = key.index + (playback->shown(c) == key.index % 28 ? 0 : 1);
        }
    };
    auto stepAtMostOne = [&] {
        std::array<int, 4> count{};
        for (int c = 0; c < 4; ++c)
            count[size_t(c)] = playback->pictures(c);
        engine->stepForward();
        // Either every channel moves on, or libvlc takes the step without moving.
        const bool allMoved = QTest::qWaitFor([&] {
            for (int c = 0; c < 4; ++c) {
                if (playback->pictures(c) == count[size_t(c)])
                    return false;
            }
            return true;
        }, 5000);
        Q_UNUSED(allMoved)
        QVERIFY(playback->settle());
        for (int c = 0; c < 4; ++c) {
            const int moved = playback->pictures(c) - count[size_t(c)];
            QVERIFY2(moved <= 1, qPrintable(QStringLiteral("channel %1 moved %2 pictures").arg(c).arg(moved)));
            shownIndex[size_t(c)] += moved;
            QCOMPARE(playback->shown(c), shownIndex[size_t(c)] % 28);
        }
    };

    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(0) >= 10, 10000);
    // Frames queued on every channel: the steps below each show exactly one picture
    // straight away.
    QTRY_VERIFY_WITH_TIMEOUT(playback->video(0)->queueLength() >= 10 && playback->video(1)->queueLength() >= 10
                                 && playback->video(2)->queueLength() >= 10 && playback->video(3)->queueLength() >= 10,
                             10000);
    engine->pause();
    QVERIFY(engine->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(playback->playersIn(QmlMediaPlayerProxy::Paused), 20000);
    QVERIFY(playback->settle());
    for (int step = 0; step < 3; ++step)
        stepExactlyOne();

    // Seek while paused: every channel is fed from the key frame found near the middle.
    clearTaken();
    engine->seek(0.5f);
    QVERIFY(engine->isPaused());
    settleOnKeyFrame();
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(playback->taken[size_t(c)].first().index % gop, 0);
        QVERIFY2(qAbs(playback->taken[size_t(c)].first().index - frames / 2) <= 2 * gop,
                 qPrintable(QString::number(playback->taken[size_t(c)].first().index)));
    }
    for (int step = 0; step < 2; ++step)
        stepAtMostOne();

    // Step back: fed from a key frame before the picture on show. A second one within
    // a second is ignored: the frames taken show one step back only.
    const std::array<int, 4> fromIndex = shownIndex;
    clearTaken();
    QVERIFY(engine->stepBackward(false));
    QVERIFY(engine->isPaused());
    QVERIFY(engine->stepBackward(false));
    settleOnKeyFrame();
    for (int c = 0; c < 4; ++c) {
        const QVector<Taken>& taken = playback->taken[size_t(c)];
        QVERIFY2(taken.first().index < fromIndex[size_t(c)] && taken.first().index >= fromIndex[size_t(c)] - 2 * gop,
                 qPrintable(QStringLiteral("%1 from %2").arg(taken.first().index).arg(fromIndex[size_t(c)])));
        for (int i = 1; i < taken.size(); ++i)
            QCOMPARE(taken.at(i).index, taken.at(i - 1).index + 1);
    }
    for (int step = 0; step < 2; ++step)
        stepAtMostOne();

    // Then play: libvlc drops what it had buffered, so the channels are fed again from
    // a key frame at or before the picture on show, and play on in order.
    std::array<int, 4> resumeAt{};
    for (int c = 0; c < 4; ++c)
        resumeAt[size_t(c)] = playback->pictures(c);
    clearTaken();
    engine->play();
    QVERIFY(!engine->isPaused());
    for (int c = 0; c < 4; ++c) {
        QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(c) >= resumeAt[size_t(c)] + 40, 10000);
        const QVector<Taken>& taken = playback->taken[size_t(c)];
        QVERIFY(taken.first().key);
        QVERIFY2(taken.first().index <= shownIndex[size_t(c)],
                 qPrintable(QStringLiteral("%1 after %2").arg(taken.first().index).arg(shownIndex[size_t(c)])));
        for (int i = 1; i < taken.size(); ++i)
            QCOMPARE(taken.at(i).index, taken.at(i - 1).index + 1);
        // libvlc may show the key frame once before it catches up with where it was;
        // from there on the pictures only move forward.
        const QVector<int> codes = playback->watchers[size_t(c)]->codes.mid(resumeAt[size_t(c)]);
        const QVector<int> steps = codeSteps(codes);
        QVERIFY2(std::all_of(steps.begin(), steps.end(), [](int step) { return step <= gop / 2; }),
                 qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(describe(codes))));
    }
}

void TestQarn4FrameManager::rateTwoPlaysInAboutHalfTheTime()
{
    const QString path = recording(QStringLiteral("rate"), lumaPlan(4, 6.0));
    QVERIFY(!path.isEmpty());
    qint64 elapsed[2] = {0, 0};
    const double rates[2] = {1.0, 2.0};
    for (int run = 0; run < 2; ++run) {
        std::unique_ptr<Playback> playback = openPlayback(path);
        QSignalSpy finished(playback->engine.get(), &FrameManager::onFileFinished);
        playback->engine->setRate(rates[run]);
        QElapsedTimer timer;
        playback->engine->play();
        QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(0) >= 1, 10000);
        timer.start();
        QVERIFY(finished.wait(30000));
        elapsed[run] = timer.elapsed();
    }
    const double ratio = double(elapsed[1]) / double(elapsed[0]);
    QVERIFY2(ratio > 0.3 && ratio < 0.75, qPrintable(QStringLiteral("%1 ms at rate 1, %2 ms at rate 2").arg(elapsed[0]).arg(elapsed[1])));
}

void TestQarn4FrameManager::stepBackLimitAndNowhereToGo()
{
    const QString path = recording(QStringLiteral("nowhere"), lumaPlan(4, 4.0));
    QVERIFY(!path.isEmpty());
    std::unique_ptr<Playback> playback = openPlayback(path);
    Qarn4FrameManager* engine = playback->engine.get();

    // Within a second of construction a step back is ignored.
    QVERIFY(engine->stepBackward(false));
    QVERIFY(!engine->isPaused());

    QTest::qWait(int(Qarn4FrameManager::stepBackIntervalMs) + 100);
    engine->play();
    QVERIFY(!engine->isPaused());
    // Nothing has reached a player yet: nowhere to go; the engine is paused like its
    // sources, with the reader stopped.
    QVERIFY(!engine->stepBackward(false));
    QVERIFY(engine->isPaused());
    QVERIFY(!engine->isReading());

    // Paused, a seek does not set the players going again; play() does.
    engine->seek(0.0f);
    QTest::qWait(2000);
    QVERIFY2(playback->pictures(0) <= 1, qPrintable(QString::number(playback->pictures(0))));
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(0) >= 10, 10000);
}

void TestQarn4FrameManager::lostCameraDoesNotReadAhead()
{
    // Channel 1's camera is lost after 2 s of a 30 s recording.
    const int frames = 30 * fps;
    NvrRecordingPlan plan = lumaPlan(4, 30.0);
    NvrWriter writer(plan);
    QByteArray bytes = writer.bytes();
    QVERIFY(!bytes.isEmpty());
    QList<NvrWrittenRecord> records = writer.records();
    std::reverse(records.begin(), records.end());
    for (const NvrWrittenRecord& record : qAsConst(records)) {
        if (record.kind == NvrWrittenRecord::Video && record.channel == 1 && record.frameIndex >= 2 * fps)
            bytes.remove(int(record.offset), int(record.size));
    }
    QDir dir(m_dir.filePath(QStringLiteral("lost")));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(writer.fileName());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    std::unique_ptr<Playback> playback = openPlayback(path);
    Qarn4FrameManager* engine = playback->engine.get();
    engine->play();
    // The behaviour under test is what the reader does over time.
    int maxQueue = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QTest::qWait(50);
        for (int c = 0; c < 4; ++c)
            maxQueue = std::max(maxQueue, playback->video(c)->queueLength());
    }
    QVERIFY2(maxQueue < frames / 2, qPrintable(QString::number(maxQueue)));
    QVERIFY2(maxQueue >= Qarn4FrameSource::fullThreshold, qPrintable(QString::number(maxQueue)));
    // The channels that still deliver play on.
    const int shown = playback->pictures(0);
    QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(0) > shown + 20, 30000);
    QVERIFY(playback->pictures(1) <= 2 * fps);
}

void TestQarn4FrameManager::destroyWhilePlayersWait()
{
    // Channels 1 to 3 have no video and no channel has audio: seven players wait for
    // frames that never come.
    NvrRecordingPlan plan = lumaPlan(1, 4.0);
    plan.channels[0].audio = NvrRecordingPlan::AudioCodec::None;
    const QString path = recording(QStringLiteral("waiting"), plan);
    QVERIFY(!path.isEmpty());
    std::unique_ptr<Playback> playback = openPlayback(path);
    QSignalSpy inUse(playback->engine.get(), &FrameManager::onSourceInUseUpdate);
    playback->engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(0) >= 5, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(inUse.count(), 4, 30000);
    for (const QList<QVariant>& report : qAsConst(inUse))
        QCOMPARE(report.at(1).toBool(), report.at(0).toInt() == 0);

    QElapsedTimer timer;
    timer.start();
    playback->engine.reset();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestQarn4FrameManager::readerThatDoesNotStopIsLeftToFinish()
{
    const QString path = recording(QStringLiteral("stuck"), lumaPlan(1, 2.0));
    QVERIFY(!path.isEmpty());
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    auto* engine = new Qarn4FrameManager(&file);
    QPointer<QThread> thread = engine->readerThread();

    // The reader's thread is kept busy, as in a read that does not return.
    QSemaphore entered, release;
    auto* blocker = new QObject;
    blocker->moveToThread(thread);
    QMetaObject::invokeMethod(blocker, [&] {
        entered.release();
        release.acquire();
    }, Qt::QueuedConnection);
    entered.acquire();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("recording reader did not stop"));
    QElapsedTimer timer;
    timer.start();
    delete engine;
    QVERIFY(timer.elapsed() >= qint64(Qarn4FrameManager::readerStopTimeoutMs) - 500);
    const QStringList messages = QtMessageGuard::take();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().contains(QLatin1String("recording reader did not stop")));
    QVERIFY(thread);
    QVERIFY(thread->isRunning());

    // Once the read returns, the thread ends and takes the reader with it.
    release.release();
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);
    delete blocker;
}

void TestQarn4FrameManager::oneFpsChannelRepeatsFrames()
{
    NvrRecordingPlan plan = lumaPlan(1, 4.0);
    plan.channels[0].fps = 1;
    plan.channels[0].gop = 1;
    plan.channels[0].audio = NvrRecordingPlan::AudioCodec::None;
    plan.duration = 14.0;
    const QString path = recording(QStringLiteral("onefps"), plan);
    QVERIFY(!path.isEmpty());
    std::unique_ptr<Playback> playback = openPlayback(path);
    QCOMPARE(playback->video(0)->getFps(), 1);
    QSignalSpy full(playback->video(0), &Qarn4FrameSource::bufferFull);
    playback->engine->play();
    // Nine copies follow every recorded frame: nine recorded frames fill the queue.
    QVERIFY(full.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!playback->engine->isReading(), 30000);
    QCOMPARE(playback->video(0)->queueLength() % 10, 0);

    // The player takes each recorded frame ten times in a row.
    QTRY_VERIFY_WITH_TIMEOUT(playback->taken[0].size() >= 30, 10000);
    const QVector<Taken> taken = playback->taken[0].mid(0, 30);
    for (int i = 0; i < taken.size(); ++i)
        QCOMPARE(taken.at(i).index, taken.at(i - i % 10).index);
    QVERIFY(taken.at(10).index > taken.at(0).index);
}

void TestQarn4FrameManager::controlsReachThePlayers()
{
    const QString path = recording(QStringLiteral("controls"), lumaPlan(2, 2.0));
    QVERIFY(!path.isEmpty());
    std::unique_ptr<Playback> playback = openPlayback(path);
    Qarn4FrameManager* engine = playback->engine.get();
    auto audioPlayer = [&](int channel) { return engine->audioSource(channel)->player(); };

    QVERIFY(engine->getVlcPlayer(0) && engine->getVlcPlayer(3));
    QVERIFY(!engine->getVlcPlayer(4));
    QVERIFY(!engine->getVlcPlayer(-1));

    // A volume before any audio channel is chosen is only kept.
    QVector<unsigned> before;
    for (int c = 0; c < 4; ++c)
        before << audioPlayer(c)->get_volume();
    engine->setVolume(80);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(audioPlayer(c)->get_volume(), before.at(c));
    engine->setAudioChannel(1);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(audioPlayer(c)->get_volume(), c == 1 ? 80u : 0u);
    engine->setVolume(30);
    QCOMPARE(audioPlayer(1)->get_volume(), 30u);
    QCOMPARE(audioPlayer(2)->get_volume(), 0u);

    engine->setBrightness(2, 1.5f);
    engine->setContrast(2, 0.5f);
    QCOMPARE(engine->getBrightness(2), 1.5f);
    QCOMPARE(engine->getContrast(2), 0.5f);
    QCOMPARE(engine->getBrightness(9), 0.0f);
    QCOMPARE(engine->getContrast(9), 0.0f);
    engine->setBrightness(9, 2.0f); // no such channel: nothing

    engine->setRate(2.0);
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(engine->getVlcPlayer(c)->get_input()->get_rate(), 2.0);
        QCOMPARE(audioPlayer(c)->get_input()->get_rate(), 2.0);
    }

    AudioEqualizer equalizer;
    QVERIFY(!equalizer.bandList().isEmpty());
    equalizer.preAmp()->setValue(6.0);
    equalizer.bandList().at(2)->setValue(-4.5);
    engine->enableEqualizer(&equalizer);
    for (int c = 0; c < 4; ++c) {
        QmlMediaAudio* audio = audioPlayer(c)->get_audio();
        QVERIFY(audio->get_equalizer_enabled());
        QCOMPARE(audio->get_equalizer_preamp(), 6.0);
        QCOMPARE(audio->get_equalizer_amp_at_index(2), -4.5);
    }
    engine->setEqualizerPreampValue(-3.0);
    engine->setEqualizerAmpValue(4, 7.0);
    QCOMPARE(audioPlayer(3)->get_audio()->get_equalizer_preamp(), -3.0);
    QCOMPARE(audioPlayer(3)->get_audio()->get_equalizer_amp_at_index(4), 7.0);
    engine->disableEqualizer();
    for (int c = 0; c < 4; ++c)
        QVERIFY(!audioPlayer(c)->get_audio()->get_equalizer_enabled());

    // Deinitialize acts once; the engine stays usable for its owner to delete.
    engine->deinitialize();
    engine->deinitialize();
    QVERIFY(!engine->isReading());
}

void TestQarn4FrameManager::audioCodecFromFirstAudioRecord_data()
{
    QTest::addColumn<int>("codec");     // NvrRecordingPlan::AudioCodec
    QTest::addColumn<int>("channel");   // the only channel with audio
    QTest::addColumn<int>("expected");  // QmlMediaConfig::ImemCodec
    QTest::newRow("Opus on channel 2 is played as PCM")
        << int(NvrRecordingPlan::AudioCodec::Opus) << 2 << int(QmlMediaConfig::S16l);
    QTest::newRow("AAC") << int(NvrRecordingPlan::AudioCodec::Aac) << 0 << int(QmlMediaConfig::Mp4a);
    QTest::newRow("mu-law") << int(NvrRecordingPlan::AudioCodec::MuLaw) << 1 << int(QmlMediaConfig::Mlaw);
    QTest::newRow("no audio") << int(NvrRecordingPlan::AudioCodec::None) << 0 << int(QmlMediaConfig::Mlaw);
}

void TestQarn4FrameManager::audioCodecFromFirstAudioRecord()
{
    QFETCH(int, codec);
    QFETCH(int, channel);
    QFETCH(int, expected);
    // Three key frames: two intervals for the frame-rate estimate.
    NvrRecordingPlan plan = lumaPlan(4, 3.0);
    for (int c = 0; c < 4; ++c)
        plan.channels[c].audio = c == channel ? NvrRecordingPlan::AudioCodec(codec) : NvrRecordingPlan::AudioCodec::None;
    const QString path = recording(QStringLiteral("codec%1").arg(codec), plan);
    QVERIFY(!path.isEmpty());
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    Qarn4FrameManager engine(&file);
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(int(engine.audioSource(c)->codec()), expected);
        QCOMPARE(int(engine.videoSource(c)->codec()), int(QmlMediaConfig::H264));
    }
    QVERIFY(static_cast<Qarn4FrameSource*>(engine.videoSource(0))->getIsMainChannel());
    QVERIFY(!static_cast<Qarn4FrameSource*>(engine.videoSource(1))->getIsMainChannel());
    QCOMPARE(static_cast<Qarn4FrameSource*>(engine.videoSource(0))->getFps(), gop);
}

void TestQarn4FrameManager::seekKeepsChannelsInStep_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("where");   // "fraction", "inside" or "after" a group of key records
    QTest::addColumn<double>("value");    // the fraction, or the second of the key records
    for (int seconds : {20, 40}) {
        for (double fraction : {0.5, 0.6, 0.75, 0.9}) {
            QTest::addRow("%d s, %d %%", seconds, int(fraction * 100))
                << seconds << QStringLiteral("fraction") << fraction;
        }
    }
    QTest::addRow("20 s, 97 %%") << 20 << QStringLiteral("fraction") << 0.97;
    QTest::addRow("20 s, inside the key records at 10 s") << 20 << QStringLiteral("inside") << 10.0;
    QTest::addRow("20 s, right after the key records at 10 s") << 20 << QStringLiteral("after") << 10.0;
    QTest::addRow("40 s, inside the key records at 30 s") << 40 << QStringLiteral("inside") << 30.0;
    QTest::addRow("40 s, right after the key records at 31 s") << 40 << QStringLiteral("after") << 31.0;
}

void TestQarn4FrameManager::seekKeepsChannelsInStep()
{
    QFETCH(int, seconds);
    QFETCH(QString, where);
    QFETCH(double, value);
    const int frames = seconds * fps;
    NvrWriter writer(keyEverySecondPlan(seconds));
    const QString path = m_dir.filePath(QStringLiteral("instep%1.nvr").arg(seconds));
    if (!QFile::exists(path))
        QVERIFY(writer.writeTo(path));
    const float position = where == QLatin1String("fraction")
                               ? float(value)
                               : keyGroupPosition(writer, int(value) * fps, where == QLatin1String("after"));
    QVERIFY(position >= 0.0f);

    std::unique_ptr<Playback> playback = openPlayback(path);
    Qarn4FrameManager* engine = playback->engine.get();
    engine->play();
    for (int c = 0; c < 4; ++c)
        QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(c) >= 10, 20000);

    std::array<int, 4> lastBefore{};
    for (int c = 0; c < 4; ++c) {
        lastBefore[size_t(c)] = playback->taken[size_t(c)].last().index;
        playback->taken[size_t(c)].clear();
    }
    engine->seek(position);
    // Pictures from before the seek may still go up until libvlc has dropped them.
    auto fromNewPosition = [&](int c) {
        QVector<Taken>& taken = playback->taken[size_t(c)];
        while (!taken.isEmpty() && taken.first().index == lastBefore[size_t(c)] + 1) {
            lastBefore[size_t(c)] = taken.first().index;
            taken.removeFirst();
        }
        return taken.size();
    };
    // Every channel shows pictures from the new position, or has reached the end.
    for (int c = 0; c < 4; ++c) {
        QTRY_VERIFY_WITH_TIMEOUT(fromNewPosition(c) >= 5 || (fromNewPosition(c) > 0 && playback->video(c)->getIsClosed()),
                                 20000);
    }

    // Every channel starts from the key frame of one time stamp, the last at or
    // before the point, and plays on from there.
    const int first = playback->taken[0].first().index;
    for (int c = 0; c < 4; ++c) {
        const QVector<Taken>& taken = playback->taken[size_t(c)];
        QVERIFY2(taken.first().key && taken.first().index == first,
                 qPrintable(QStringLiteral("channel %1 starts at %2%3, channel 0 at %4")
                                .arg(c).arg(taken.first().index).arg(taken.first().key ? "" : " (no key frame)").arg(first)));
        for (int i = 1; i < taken.size(); ++i)
            QCOMPARE(taken.at(i).index, taken.at(i - 1).index + 1);
    }
    if (where == QLatin1String("fraction")) {
        const int target = int(value * frames);
        QVERIFY2(first <= target + 1 && first >= target - 2 * fps,
                 qPrintable(QStringLiteral("starts at %1 for %2").arg(first).arg(target)));
    } else {
        QCOMPARE(first, int(value) * fps);
    }

    // And the pictures on show stay within two frames of each other.
    for (int sample = 0; sample < 10; ++sample) {
        QTest::qWait(50);
        for (int c = 1; c < 4; ++c) {
            QVERIFY2(codeDistance(playback->shown(c), playback->shown(0)) <= 2,
                     qPrintable(QStringLiteral("channel %1 shows %2, channel 0 %3")
                                    .arg(c).arg(playback->shown(c)).arg(playback->shown(0))));
        }
    }
}

void TestQarn4FrameManager::previousFrameLandsOnKeyFrame()
{
    const QString path = recording(QStringLiteral("previous"), keyEverySecondPlan(12.0));
    QVERIFY(!path.isEmpty());
    NvrWriter writer(keyEverySecondPlan(12.0));
    std::unique_ptr<Playback> playback = openPlayback(path);
    QElapsedTimer sinceOpened;
    sinceOpened.start();
    Qarn4FrameManager* engine = playback->engine.get();
    auto clearTaken = [&] {
        for (auto& taken : playback->taken)
            taken.clear();
    };
    auto allShow = [&](int index) {
        for (int c = 0; c < 4; ++c) {
            if (playback->shown(c) != index % 28)
                return false;
        }
        return true;
    };
    auto stepBackTo = [&](int index) {
        clearTaken();
        QVERIFY(engine->stepBackward(false));
        for (int c = 0; c < 4; ++c) {
            QTRY_VERIFY_WITH_TIMEOUT(!playback->taken[size_t(c)].isEmpty(), 20000);
            QCOMPARE(playback->taken[size_t(c)].first().index, index);
        }
        QTRY_VERIFY_WITH_TIMEOUT(allShow(index), 20000);
        QVERIFY(playback->settle());
        QVERIFY(allShow(index));
    };

    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(0) >= 10, 20000);
    engine->pause();
    QTRY_VERIFY_WITH_TIMEOUT(playback->playersIn(QmlMediaPlayerProxy::Paused), 20000);
    QVERIFY(playback->settle());

    // Paused on the key frame at 5.000 s, three frames on.
    engine->seek(keyGroupPosition(writer, 5 * fps, false));
    QTRY_VERIFY_WITH_TIMEOUT(allShow(5 * fps), 20000);
    QVERIFY(playback->settle());
    // Steps a user's clicks apart: a step taken while libvlc still decodes the
    // picture for it can show nothing on a busy machine.
    for (int step = 1; step <= 3; ++step) {
        engine->stepForward();
        QTRY_VERIFY_WITH_TIMEOUT(allShow(5 * fps + step), 20000);
        for (int c = 0; c < 4; ++c)
            QTRY_COMPARE_WITH_TIMEOUT(playback->taken[size_t(c)].last().index, 5 * fps + step, 20000);
        QVERIFY(playback->settle(300));
    }
    QVERIFY(allShow(5 * fps + 3));

    // Previous Frame goes back to that key frame, the next one to the key frame before.
    if (sinceOpened.elapsed() < Qarn4FrameManager::stepBackIntervalMs + 100)
        QTest::qWait(int(Qarn4FrameManager::stepBackIntervalMs + 100 - sinceOpened.elapsed()));
    stepBackTo(5 * fps);
    QTest::qWait(int(Qarn4FrameManager::stepBackIntervalMs) + 100);
    stepBackTo(4 * fps);
}

void TestQarn4FrameManager::stepAfterPauseWithNothingQueued()
{
    // A channel whose frames come slowly (a storage server): the player has taken every
    // frame when it is paused. Once the next frames are there, each step shows the next
    // picture.
    const QString path = recording(QStringLiteral("slowsource"), lumaPlan(1, 2.0));
    QVERIFY(!path.isEmpty());
    QList<NvrVideoFrame*> frames;
    {
        NvrPlaybackFile file(path, NvrPlaybackFile::Local);
        Qarn4FileParser parser(&file);
        while (NvrGenericFrame* frame = parser.getNextFrame(ParseFrameType::Video)) {
            auto* video = qobject_cast<NvrVideoFrame*>(frame);
            if (video && video->channel == 0 && frames.size() < 26)
                frames.append(video);
            else
                delete frame;
        }
    }
    QCOMPARE(frames.size(), 26);
    Qarn4FrameSource source(QmlMediaConfig::H264, 0);
    source.setFps(fps);
    PictureWatcher watcher;
    watcher.setSource(source.player());
    auto settled = [&] {
        QElapsedTimer quiet;
        quiet.start();
        int seen = watcher.codes.size();
        return QTest::qWaitFor([&] {
            if (watcher.codes.size() != seen) {
                seen = watcher.codes.size();
                quiet.restart();
            }
            return quiet.elapsed() >= 1000;
        }, 20000);
    };

    // More than the player buffers before it plays.
    for (int i = 0; i < 20; ++i)
        source.enqueue(frames.takeFirst());
    source.play();
    QTRY_COMPARE_WITH_TIMEOUT(watcher.last(), 19, 20000);
    source.pause();
    QTRY_COMPARE_WITH_TIMEOUT(source.player()->get_state(), QmlMediaPlayerProxy::Paused, 20000);
    QVERIFY(settled());
    QCOMPARE(watcher.last(), 19);
    QVERIFY(!source.getIsClosed());

    const int before = watcher.codes.size();
    while (!frames.isEmpty())
        source.enqueue(frames.takeFirst());
    for (int code = 20; code <= 22; ++code) {
        source.step();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.last(), code, 20000);
    }
    QVERIFY(settled());
    QCOMPARE(watcher.last(), 22);
    QCOMPARE(watcher.codes.size(), before + 3);
}

void TestQarn4FrameManager::metadataFollowsThePictureOnShow_data()
{
    QTest::addColumn<int>("channelFps");
    QTest::newRow("25 fps") << 25;
    QTest::newRow("1 fps") << 1;
}

void TestQarn4FrameManager::metadataFollowsThePictureOnShow()
{
    QFETCH(int, channelFps);
    NvrRecordingPlan plan = lumaPlan(2, channelFps == 1 ? 20.0 : 8.0);
    for (NvrRecordingPlan::Channel& channel : plan.channels) {
        channel.fps = channelFps;
        channel.gop = channelFps == 1 ? 1 : fps;
    }
    const QString path = recording(QStringLiteral("follows%1").arg(channelFps), plan);
    QVERIFY(!path.isEmpty());
    std::unique_ptr<Playback> playback = openPlayback(path);
    MetadataAdapter* metadata = MetadataAdapter::currentMetadata();
    playback->engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(0) >= 3 && !playback->taken[0].isEmpty(), 20000);

    // The behaviour under test is how the two keep pace over time: the metadata of
    // channel 0, and the time stamp it gives the pane, belong to the picture on show.
    const int framesPerIndex = fps / channelFps;
    qint64 offset = 0;
    bool offsetKnown = false;
    int samples = 0;
    int apart = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 4000 && !playback->video(0)->getIsClosed()) {
        QTest::qWait(7);
        const int index = playback->taken[0].last().index / framesPerIndex;
        const int shown = playback->shown(0);
        // Within a frame at any time, and, at one frame a second, the same frame but
        // for the moment between the two reports.
        QVERIFY2(codeDistance(shown, index % 28) <= 1,
                 qPrintable(QStringLiteral("picture %1 on show, metadata of frame %2").arg(shown).arg(index)));
        if (shown != index % 28)
            ++apart;
        // The pane's time stamp moves with the frames: a fixed distance from them.
        const qint64 distance = metadata->timeStamp().toMSecsSinceEpoch() - qint64(index) * 1000 / channelFps;
        if (!offsetKnown) {
            offset = distance;
            offsetKnown = true;
        }
        QCOMPARE(distance, offset);
        ++samples;
    }
    QVERIFY(samples > 50);
    if (channelFps == 1)
        QVERIFY2(apart * 10 <= samples, qPrintable(QStringLiteral("%1 of %2 samples apart").arg(apart).arg(samples)));
}

QTEST_MAIN(TestQarn4FrameManager)
#include "tst_qarn4framemanager.moc"
