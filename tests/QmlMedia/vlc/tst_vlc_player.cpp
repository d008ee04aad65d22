/*
 * Checks the playlist, playback and delay behaviour of vlc::player against a libvlc instance that
 * init() makes for each run of a test and cleanup() destroys. Playlist items are pause MRLs that
 * carry a letter: fill() turns letters into items, while order() and currentMedia() turn MRLs back
 * into letters for comparison. Playback states arrive later from libvlc, so the tests poll for
 * them with a time limit, whereas order and current index are compared right after the call.
 * Players are locals of the tests, so they are gone before cleanup() drops the instance.
 */
#include "player.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <mutex>
#include <vector>

#include "TestInstance.h"
#include "QtMessageGuard.h"

// Test data columns are stored in a QVariant, so the enum needs a metatype before a table can
// carry a playback mode.
Q_DECLARE_METATYPE(vlc::playback_mode_e)

class TestVlcPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closedPlayerAnswersNeutrally_data();
    void closedPlayerAnswersNeutrally();
    void addMedia();
    void advanceItem_data();
    void advanceItem();
    void deleteItem_data();
    void deleteItem();
    void deleteCurrentWhilePlaying_data();
    void deleteCurrentWhilePlaying();
    void nextAndPrev_data();
    void nextAndPrev();
    void playStartsAnewAfterEndOrError_data();
    void playStartsAnewAfterEndOrError();
    void nextExpandsPlaylistFile();
    void delaysInMilliseconds();

private:
    void fill(vlc::player& p, const QString& letters);
    QString order(const vlc::player& p) const;
    QString currentMedia(vlc::player& p) const;

    std::unique_ptr<TestInstance> m_instance;
};

namespace {

// In milliseconds. It bounds the polling: a check passes as soon as its condition holds, so a
// larger value slows failing tests alone.
constexpr int Timeout = 10000;

// An endless input that needs no decoder: the letter picks the pause length, and so the MRL.
QByteArray mrlOf(QChar letter)
{
    return "vlc://pause:" + QByteArray::number(100 + (letter.unicode() - 'A'));
}

// Records event types for a test to count. libvlc raises events on its own threads while the test
// thread reads, so access to the list goes through the mutex.
class EventLog : public vlc::media_player_events_callback
{
public:
    void media_player_event(const libvlc_event_t* e) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_types.push_back(e->type);
    }
    int count(int type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count(m_types.begin(), m_types.end(), type));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_types.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_types;
};

} // namespace

void TestVlcPlayer::initTestCase()
{
    QtMessageGuard::install();
}

void TestVlcPlayer::init()
{
    m_instance = std::make_unique<TestInstance>();
    QVERIFY(m_instance->get());
}

void TestVlcPlayer::cleanup()
{
    // The instance goes first, so messages raised while it is torn down count against this test
    // and not the next one.
    m_instance.reset();
    QCOMPARE(QtMessageGuard::take(), QStringList());
}

// Appends one item per letter, so "ABCD" puts D at index 3 of an empty player. Existing items
// stay, which lets a test place other items between two calls.
void TestVlcPlayer::fill(vlc::player& p, const QString& letters)
{
    for (QChar letter : letters)
        QVERIFY(p.add_media(mrlOf(letter).constData()) >= 0);
}

QString TestVlcPlayer::order(const vlc::player& p) const
{
    QString result;
    for (unsigned i = 0; i < p.item_count(); ++i) {
        const QByteArray mrl = QByteArray::fromStdString(p.get_media(i).mrl());
        result += QChar('A' + (mrl.mid(mrl.lastIndexOf(':') + 1).toInt() - 100));
    }
    return result;
}

// Asks the underlying player for its media, not the playlist for the entry at current_item(). The
// two can differ: after the playing item is deleted, the index moves while the media may stay. No
// media gives an empty string.
QString TestVlcPlayer::currentMedia(vlc::player& p) const
{
    const QByteArray mrl = QByteArray::fromStdString(p.basic_player().current_media().mrl());
    if (mrl.isEmpty())
        return QString();
    return QChar('A' + (mrl.mid(mrl.lastIndexOf(':') + 1).toInt() - 100));
}

void TestVlcPlayer::closedPlayerAnswersNeutrally_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("never opened") << false;
    QTest::newRow("closed after use") << true;
}

// Both rows must end in the same neutral state, so close() has to drop the two items, the current
// index and the playing media.
void TestVlcPlayer::closedPlayerAnswersNeutrally()
{
    QFETCH(bool, openFirst);
    vlc::player p;
    // A null instance is refused and leaves the player closed, which the row that never opens
    // relies on.
    QVERIFY(!p.open(nullptr));
    if (openFirst) {
        QVERIFY(p.open(m_instance->get()));
        fill(p, "AB");
        QVERIFY(p.play(1));
        // Waits for playback to begin, so that close() has a running input to tear down.
        QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), int(libvlc_Playing), Timeout);
        p.close();
    }

    QVERIFY(!p.is_open());
    QCOMPARE(int(p.get_state()), 0);
    QCOMPARE(p.get_rate(), 1.0f);
    QCOMPARE(p.get_position(), 0.0f);
    QCOMPARE(p.get_time(), int64_t(0));
    QCOMPARE(p.get_length(), int64_t(0));
    QCOMPARE(p.get_fps(), 0.0f);
    QCOMPARE(p.item_count(), 0u);
    QCOMPARE(p.current_item(), -1);
    QVERIFY(p.get_instance() == nullptr);
    QVERIFY(p.basic_player().current_media().is_null());
    QCOMPARE(p.add_media(mrlOf('A').constData()), -1);

    vlc::audio& audio = p.audio();
    QCOMPARE(audio.get_volume(), 0u);
    QVERIFY(!audio.is_muted());
    QCOMPARE(audio.track_count(), 0u);
    QCOMPARE(audio.get_track(), -1);
    QCOMPARE(int(audio.get_channel()), -1);
    QCOMPARE(audio.get_delay(), int64_t(0));
    QVERIFY(audio.equalizer_new() == nullptr);
    QVERIFY(audio.equalizer_new_from_preset(0) == nullptr);
    QCOMPARE(audio.set_equalizer(nullptr), -1);

    QVERIFY(!p.video().has_vout());
    // With no player to ask, the value passed in comes back, so it serves as the caller's default.
    QCOMPARE(p.video().get_ajust_filter_var(libvlc_adjust_Contrast, 1.5f), 1.5f);
    QCOMPARE(p.video().track_count(), 0u);
    QCOMPARE(p.video().get_track(), -1);
    QCOMPARE(p.subtitles().track_count(), 0u);
    QCOMPARE(p.subtitles().get_track(), -1);
    QCOMPARE(p.subtitles().get_delay(), int64_t(0));
    QVERIFY(!p.subtitles().load("/nonexistent.srt"));

    // Writes and controls reach no libvlc player and change nothing.
    p.set_rate(2.0f);
    p.set_time(1000);
    p.set_position(0.5f);
    audio.set_volume(50);
    audio.set_mute(true);
    p.video().set_ajust_filter_var(libvlc_adjust_Contrast, 2.0f);
    p.play();
    p.pause();
    p.togglePause();
    p.nextFrame();
    p.next();
    p.prev();
    p.stop();
    // The values written above must not be echoed back: the rate is still 1 after set_rate(2).
    QCOMPARE(p.get_rate(), 1.0f);
    QCOMPARE(audio.get_volume(), 0u);
    QVERIFY(!audio.is_muted());
    QCOMPARE(int(p.get_state()), 0);
}

// add_media() answers with the index of the new item, or -1 when there is no media to add.
void TestVlcPlayer::addMedia()
{
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    QCOMPARE(p.add_media(mrlOf('A').constData()), 0);
    const char* options[] = {":no-audio"};
    const char* trusted[] = {":input-repeat=2"};
    // Each count must match the length of the array after it.
    QCOMPARE(p.add_media(mrlOf('B').constData(), 1, options, 1, trusted), 1);
    // Adding a media that is already listed makes another entry, so one media can stand at two
    // indexes.
    QCOMPARE(p.add_media(p.get_media(0)), 2);
    QCOMPARE(p.add_media(vlc::media()), -1);
    QCOMPARE(p.add_media(nullptr), -1);
    QCOMPARE(order(p), QStringLiteral("ABA"));
    // A copy holds the same libvlc media: the first item holding it is found.
    QCOMPARE(p.find_media_index(p.get_media(2)), 0);
    QCOMPARE(p.find_media_index(vlc::media()), -1);
    QVERIFY(p.get_media(3).is_null());
    QCOMPARE(p.current_item(), -1);

    // Making an item current hands its media to the player without starting it, so the state stays
    // at NothingSpecial.
    p.set_current(1);
    QCOMPARE(p.current_item(), 1);
    QCOMPARE(currentMedia(p), QStringLiteral("B"));
    QCOMPARE(int(p.get_state()), int(libvlc_NothingSpecial));
    // Three items end at index 2. set_current(3) is ignored and leaves item 1 current, while
    // play(3) reports the bad index by returning false.
    p.set_current(3);
    QCOMPARE(p.current_item(), 1);
    QVERIFY(!p.play(3));

    p.disable_item(1, true);
    QVERIFY(p.is_item_disabled(1));
    QVERIFY(!p.is_item_disabled(7));
    // The current index must go with the items, or it would point into an empty list.
    p.clear_items();
    QCOMPARE(p.item_count(), 0u);
    QCOMPARE(p.current_item(), -1);
}

// The item at index moves to index + count, and the current index must follow its own item. In the
// first row A goes from 0 to 2, so B slides from 1 to 0 and takes the current index along. With a
// negative count the items between slide the other way: D going from 3 to 0 pushes B from 1 to 2.
void TestVlcPlayer::advanceItem_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expectedOrder");
    QTest::addColumn<int>("expectedCurrent");
    QTest::newRow("first to last, current follows back") << 1 << 0 << 2 << "BCA" << 0;
    QTest::newRow("moved item is current") << 0 << 0 << 2 << "BCA" << 2;
    QTest::newRow("current outside the range") << 3 << 0 << 2 << "BCAD" << 3;
    QTest::newRow("backwards, current follows forward") << 1 << 3 << -3 << "DABC" << 2;
    QTest::newRow("backwards onto current") << 2 << 3 << -1 << "ABDC" << 3;
    QTest::newRow("no current") << -1 << 1 << 1 << "ACBD" << -1;
    QTest::newRow("zero count") << 1 << 1 << 0 << "ABCD" << 1;
    // 1 + 3 = 4 lies past the last index, 3, so the move is refused and not cut short. The next
    // row does the same for 1 - 2 = -1.
    QTest::newRow("target past the end") << 1 << 1 << 3 << "ABCD" << 1;
    QTest::newRow("target before the start") << 1 << 1 << -2 << "ABCD" << 1;
    // The target 4 - 1 = 3 would be valid, so this row tests the check of the source index by
    // itself.
    QTest::newRow("index past the end") << 1 << 4 << -1 << "ABCD" << 1;
}

void TestVlcPlayer::advanceItem()
{
    QFETCH(int, current);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, expectedOrder);
    QFETCH(int, expectedCurrent);
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    // The length of the expected order decides whether the list starts with three or four items.
    fill(p, expectedOrder.size() == 3 ? "ABC" : "ABCD");
    // -1 means no current item. Cast to unsigned it would be a huge index, so the call is left
    // out.
    if (current >= 0)
        p.set_current(unsigned(current));
    p.advance_item(unsigned(index), count);
    QCOMPARE(order(p), expectedOrder);
    QCOMPARE(p.current_item(), expectedCurrent);
}

// Deleting an item before the current one moves the current index down by one. Deleting the
// current item keeps the index, which then names its successor: C at 1. If it was the last item
// there is no successor, so the index drops from 2 to 1.
void TestVlcPlayer::deleteItem_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("expectedOrder");
    QTest::addColumn<int>("expectedCurrent");
    QTest::newRow("before current") << 2 << 0 << true << "BC" << 1;
    QTest::newRow("after current") << 0 << 1 << true << "AC" << 0;
    QTest::newRow("current, not last") << 1 << 1 << true << "AC" << 1;
    QTest::newRow("current and last") << 2 << 2 << true << "AB" << 1;
    QTest::newRow("no current") << -1 << 0 << true << "BC" << -1;
    QTest::newRow("past the end") << 1 << 3 << false << "ABC" << 1;
}

void TestVlcPlayer::deleteItem()
{
    QFETCH(int, current);
    QFETCH(int, index);
    QFETCH(bool, removed);
    QFETCH(QString, expectedOrder);
    QFETCH(int, expectedCurrent);
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    fill(p, "ABC");
    if (current >= 0)
        p.set_current(unsigned(current));
    QCOMPARE(p.delete_item(unsigned(index)), removed);
    QCOMPARE(order(p), expectedOrder);
    QCOMPARE(p.current_item(), expectedCurrent);

    // Deleting the sole item leaves no neighbour to fall back on, so the current index becomes -1
    // and not 0.
    vlc::player single;
    QVERIFY(single.open(m_instance->get()));
    fill(single, "A");
    single.set_current(0);
    QVERIFY(single.delete_item(0));
    QCOMPARE(single.current_item(), -1);
    QCOMPARE(single.item_count(), 0u);
}

// The playing item C is the last one, so its deletion leaves no successor. In single and normal
// mode C plays on although it has left the list, and the index falls back to 1. In loop mode the
// player wraps round to index 0 and A plays.
void TestVlcPlayer::deleteCurrentWhilePlaying_data()
{
    QTest::addColumn<vlc::playback_mode_e>("mode");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<QString>("expectedMedia");
    QTest::newRow("single") << vlc::mode_single << 1 << "C";
    QTest::newRow("normal") << vlc::mode_normal << 1 << "C";
    QTest::newRow("loop") << vlc::mode_loop << 0 << "A";
}

void TestVlcPlayer::deleteCurrentWhilePlaying()
{
    QFETCH(vlc::playback_mode_e, mode);
    QFETCH(int, expectedCurrent);
    QFETCH(QString, expectedMedia);
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    p.set_playback_mode(mode);
    fill(p, "ABC");
    QVERIFY(p.play(2));
    QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), int(libvlc_Playing), Timeout);

    QVERIFY(p.delete_item(2));
    QCOMPARE(order(p), QStringLiteral("AB"));
    QCOMPARE(p.current_item(), expectedCurrent);
    QCOMPARE(currentMedia(p), expectedMedia);
    // Playback must go on in all three modes, be it the deleted media or the one that replaced it.
    QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), int(libvlc_Playing), Timeout);
    p.stop();
}

// The second column holds the letters of the items to disable, and a current index of -1 means
// that nothing was played before the step.
void TestVlcPlayer::nextAndPrev_data()
{
    QTest::addColumn<vlc::playback_mode_e>("mode");
    QTest::addColumn<QString>("disabled");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<QString>("expectedMedia");
    QTest::newRow("next") << vlc::mode_normal << "" << 1 << true << 2 << "C";
    QTest::newRow("next skips disabled") << vlc::mode_normal << "BC" << 0 << true << 3 << "D";
    QTest::newRow("next without current plays the first") << vlc::mode_normal << "" << -1 << true << 0 << "A";
    // Without looping nothing follows D, so it stays current and keeps playing.
    QTest::newRow("next at the end, normal") << vlc::mode_normal << "" << 3 << true << 3 << "D";
    QTest::newRow("next at the end, single") << vlc::mode_single << "" << 3 << true << 3 << "D";
    // From D at 3 the search wraps to 0, finds A disabled and takes B at 1.
    QTest::newRow("next at the end, loop") << vlc::mode_loop << "A" << 3 << true << 1 << "B";
    QTest::newRow("next, loop, all later disabled") << vlc::mode_loop << "CD" << 1 << true << 0 << "A";
    QTest::newRow("prev") << vlc::mode_normal << "" << 2 << false << 1 << "B";
    QTest::newRow("prev skips disabled") << vlc::mode_normal << "BC" << 3 << false << 0 << "A";
    QTest::newRow("prev at the start, normal") << vlc::mode_normal << "" << 0 << false << 0 << "A";
    // Going back from 0 wraps to 3, where D is disabled, so C at 2 is taken.
    QTest::newRow("prev at the start, loop") << vlc::mode_loop << "D" << 0 << false << 2 << "C";
    QTest::newRow("prev without current, loop") << vlc::mode_loop << "" << -1 << false << 3 << "D";
    // With no enabled item the search has to end after one round without a choice: nothing becomes
    // current and no media is set. In the next row B, already playing, is kept for the same
    // reason.
    QTest::newRow("prev without current, loop, all disabled") << vlc::mode_loop << "ABCD" << -1 << false << -1 << "";
    QTest::newRow("next, loop, all disabled") << vlc::mode_loop << "ABCD" << 1 << true << 1 << "B";
}

void TestVlcPlayer::nextAndPrev()
{
    QFETCH(vlc::playback_mode_e, mode);
    QFETCH(QString, disabled);
    QFETCH(int, current);
    QFETCH(bool, forward);
    QFETCH(int, expectedCurrent);
    QFETCH(QString, expectedMedia);
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    p.set_playback_mode(mode);
    fill(p, "ABCD");
    for (QChar letter : disabled)
        p.disable_item(unsigned(letter.unicode() - 'A'), true);
    if (current >= 0) {
        QVERIFY(p.play(unsigned(current)));
        QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), int(libvlc_Playing), Timeout);
    }

    if (forward)
        p.next();
    else
        p.prev();
    QCOMPARE(p.current_item(), expectedCurrent);
    QCOMPARE(currentMedia(p), expectedMedia);
    // An empty expected media means that nothing was started, so there is no playing state to wait
    // for.
    if (!expectedMedia.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), int(libvlc_Playing), Timeout);
    // next() can change the list when an item has sub-items, so plain items are checked to stay as
    // they were.
    QCOMPARE(order(p), QStringLiteral("ABCD"));
    p.stop();
}

void TestVlcPlayer::playStartsAnewAfterEndOrError_data()
{
    QTest::addColumn<QByteArray>("mrl");
    QTest::addColumn<int>("finalState");
    QTest::newRow("ended") << QByteArray("vlc://nop") << int(libvlc_Ended);
    // libvlc reports the failure, then ends the input.
    QTest::newRow("failed to open") << QByteArray("file:///nonexistent/quellar-missing.mp4") << int(libvlc_Ended);
}

void TestVlcPlayer::playStartsAnewAfterEndOrError()
{
    QFETCH(QByteArray, mrl);
    QFETCH(int, finalState);
    vlc::player p;
    EventLog log;
    // Registered before playback starts, so the first Opening event cannot be missed.
    p.register_callback(&log);
    QVERIFY(p.open(m_instance->get()));
    QCOMPARE(p.add_media(mrl.constData()), 0);
    p.play();
    QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), finalState, Timeout);
    QCOMPARE(log.count(libvlc_MediaPlayerOpening), 1);

    // The input is over: play() sets the media again, so libvlc opens it anew.
    log.clear();
    p.play();
    // The state is still the final one of the first run, so polling it here would pass at once.
    // The new Opening event shows that a second run has begun, and the state check further down
    // then applies to that run.
    QTRY_COMPARE_WITH_TIMEOUT(log.count(libvlc_MediaPlayerOpening), 1, Timeout);
    QCOMPARE(log.count(libvlc_MediaPlayerMediaChanged), 1);
    QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), finalState, Timeout);
    QCOMPARE(p.current_item(), 0);
    // The log was declared after the player and is destroyed before it, so the player must let go
    // of it here.
    p.unregister_callback(&log);
}

// A list file with B and C stands between A and D. next() puts its two sub-items in its place, so
// the order becomes ABCD. The current index stays at 1 but now names B.
void TestVlcPlayer::nextExpandsPlaylistFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.m3u"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The entries are made by mrlOf() so that order() can read them back once they are in the
    // playlist.
    file.write("#EXTM3U\n" + mrlOf('B') + "\n" + mrlOf('C') + "\n");
    // Closing writes out the buffered text before libvlc opens the file.
    file.close();

    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    fill(p, "A");
    QCOMPARE(p.add_media(path.toUtf8().constData(), true), 1);
    fill(p, "D");
    QVERIFY(p.play(1));
    // Playing the list file gives its media two sub-items.
    vlc::media list = p.get_media(1);
    // Waits for the list input to end, so that the sub-items exist before they are counted and
    // before next() uses them.
    QTRY_VERIFY_WITH_TIMEOUT(int(p.get_state()) == libvlc_Ended, Timeout);
    // The returned list carries a reference for the caller, hence the release after counting.
    libvlc_media_list_t* subitems = libvlc_media_subitems(list.get_md());
    QVERIFY(subitems);
    QCOMPARE(libvlc_media_list_count(subitems), 2);
    libvlc_media_list_release(subitems);

    p.next();
    QCOMPARE(order(p), QStringLiteral("ABCD"));
    QCOMPARE(p.current_item(), 1);
    QCOMPARE(currentMedia(p), QStringLiteral("B"));
    QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), int(libvlc_Playing), Timeout);
    p.stop();
}

// The wrapper takes milliseconds while libvlc keeps microseconds: 250 becomes 250000 and -120
// becomes -120000. The direct libvlc calls are needed because a factor missing from both setter
// and getter would cancel out in a round trip.
void TestVlcPlayer::delaysInMilliseconds()
{
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    fill(p, "A");
    p.play();
    // libvlc applies these delays to the running input, so playback has to be under way before
    // they are set.
    QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), int(libvlc_Playing), Timeout);

    p.audio().set_delay(250);
    QCOMPARE(p.audio().get_delay(), int64_t(250));
    QCOMPARE(libvlc_audio_get_delay(p.basic_player().get_mp()), int64_t(250000));
    p.subtitles().set_delay(-120);
    QCOMPARE(p.subtitles().get_delay(), int64_t(-120));
    QCOMPARE(libvlc_video_get_spu_delay(p.basic_player().get_mp()), int64_t(-120000));
    p.stop();
}

QTEST_GUILESS_MAIN(TestVlcPlayer)
#include "tst_vlc_player.moc"
