/*
 * Drives a video and an audio frame source through short command strings and checks the state each
 * one ends in. The data function pairs a string with an expected state, the test function builds a
 * source for the row, and run() turns the letters into calls on it, left to right. As the source
 * is made anew per row, no state carries over, and the string is the whole history behind its
 * result.
 */
#include "NvrAudioFrame.h"
#include "NvrVideoFrame.h"
#include "PlaybackTestSupport.h"
#include "Qarn4AudioFrameSource.h"
#include "Qarn4FrameSource.h"
#include "QtMessageGuard.h"

#include <QtTest>

#include <memory>

// addColumn() and QFETCH() need the state type declared as a metatype. The declaration has to stay
// at global scope and ahead of their use.
Q_DECLARE_METATYPE(FrameSource::State)

namespace {
// Commands of a source, one letter each: p play, a pause, s step, k seek, x stop,
// f queue a frame.
void run(FrameSource* source, const QString& commands, bool video)
{
    // The frame made for 'f' is handed over and not deleted here. An unknown letter makes QFAIL()
    // leave run() alone: the caller still goes on to its own comparison, but the row is already
    // marked as failed.
    for (const QChar command : commands) {
        switch (command.toLatin1()) {
        case 'p': source->play(); break;
        case 'a': source->pause(); break;
        case 's': source->step(); break;
        case 'k': source->seek(2000000); break;
        case 'x': source->stop(); break;
        case 'f':
            if (video) {
                auto* frame = new NvrVideoFrame;
                frame->pts = 1000000;
                frame->isIFrame = true;
                frame->data = QByteArray("h264 access unit");
                source->enqueue(frame);
            } else {
                auto* frame = new NvrAudioFrame;
                frame->pts = 1000000;
                frame->codecDigit = 7;
                frame->data = QByteArray(160, '\x55');
                source->enqueue(frame);
            }
            break;
        default: QFAIL("unknown command");
        }
    }
}
}

class TestFrameSourceState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void transitions_data();
    void transitions();
};

void TestFrameSourceState::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(PlaybackTestSupport::useNullAudioDevice());
}

void TestFrameSourceState::cleanup()
{
    // QtTest calls this after each data row, so the check covers one command string at a time.
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestFrameSourceState::transitions_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<FrameSource::State>("state");

    using State = FrameSource::State;
    for (const bool video : {true, false}) {
        const char* kind = video ? "video" : "audio";
        auto row = [kind](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(kind), QLatin1String(name))));
        };
        row("new") << video << "" << State::Playing;
        row("paused") << video << "fa" << State::Paused;
        row("paused, then played") << video << "fap" << State::Playing;
        row("stepped while paused") << video << "fas" << State::Stepping;
        row("stepped while playing") << video << "fps" << State::Stepping;
        row("paused after a step") << video << "fasa" << State::Paused;
        // The two kinds differ here: after "fak" a video source is Stepping, while an audio source
        // is still Paused.
        row("seek while paused waits like a step") << video << "fak" << (video ? State::Stepping : State::Paused);
        row("seek while stepping keeps stepping") << video << "fask" << State::Stepping;
        row("seek while playing plays on") << video << "fpk" << State::Playing;
        row("stopped") << video << "fx" << State::Stopped;
        row("stop is final") << video << "fxpask" << State::Stopped;
    }
    // A video channel that has never received a frame takes no step.
    QTest::newRow("video: no step before a frame") << true << "as" << State::Paused;
}

void TestFrameSourceState::transitions()
{
    QFETCH(bool, video);
    QFETCH(QString, commands);
    QFETCH(FrameSource::State, state);

    std::unique_ptr<FrameSource> source;
    if (video)
        source = std::make_unique<Qarn4FrameSource>(QmlMediaConfig::H264, 0);
    else
        source = std::make_unique<Qarn4AudioFrameSource>(QmlMediaConfig::Mlaw);
    run(source.get(), commands, video);
    QCOMPARE(source->state(), state);
}

QTEST_MAIN(TestFrameSourceState)
#include "tst_framesourcestate.moc"
