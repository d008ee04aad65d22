/*
 * Checks that listeners registered on a vlc::player hear its libvlc events, and that none arrive
 * once they are unregistered, across re-open, swap and events from a second thread. Listener
 * records event type and sender under a mutex, so tests can tell which media player an event came
 * from. Selecting an item or setting a media makes libvlc send its media-changed event within the
 * call, so those counts are read at once, while play and stop events are awaited. Tests set m_gone
 * after unregistering and keep the Listener object alive, so a late call is counted rather than
 * reaching freed memory.
 */
#include "basic_vmem_wrapper.h"
#include "player.h"

#include <QtTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TestInstance.h"
#include "QtMessageGuard.h"

class TestVlcEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void attachedWhileOpenWithListeners();
    void duplicateRegistrationIsIgnored();
    void reopenLeavesNoHandlerOnTheOldPlayer();
    void swapKeepsListenersWithTheirPlayers();
    void unregisterWhileEventsArrive();
    void audioListenersHearMuteAndVolume();

private:
    std::unique_ptr<TestInstance> m_instance;
};

namespace {

constexpr int Timeout = 10000;

// Records events; an event after it was marked gone is a fault of the player.
class Listener : public vlc::media_player_events_callback
{
public:
    // Can run on a libvlc thread. Type and sender are copied because the event is valid only
    // during the call.
    void media_player_event(const libvlc_event_t* e) override
    {
        if (m_gone)
            ++m_lateCalls;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({e->type, e->p_obj});
    }
    int count(int type, const void* from = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        // Adds 1 for each match. A null sender accepts events from any media player.
        for (const auto& e : m_events)
            n += e.first == type && (!from || e.second == from);
        return n;
    }
    int total()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_events.size());
    }

    std::atomic<bool> m_gone{false};
    std::atomic<int> m_lateCalls{0};

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, const void*>> m_events;
};

class AudioListener : public vlc::audio_events_callback
{
public:
    // Takes no lock, so it suits events delivered on the thread that reads m_events.
    void audio_event(vlc::audio_event_e event) override { m_events.push_back(event); }
    std::vector<vlc::audio_event_e> m_events;
};

// Makes libvlc send a media-changed event from the calling thread, past the wrapper.
void sendMediaChanged(libvlc_media_player_t* mp, libvlc_media_t* md)
{
    libvlc_media_player_set_media(mp, md);
}

} // namespace

void TestVlcEvents::initTestCase()
{
    QtMessageGuard::install();
}

void TestVlcEvents::init()
{
    m_instance = std::make_unique<TestInstance>();
    QVERIFY(m_instance->get());
}

void TestVlcEvents::cleanup()
{
    m_instance.reset();
    QCOMPARE(QtMessageGuard::take(), QStringList());
}

void TestVlcEvents::attachedWhileOpenWithListeners()
{
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    QCOMPARE(p.add_media("vlc://pause:100"), 0);
    Listener first;
    Listener second;

    p.register_callback(&first);
    QVERIFY(p.has_callbacks());
    p.set_current(0);
    QCOMPARE(first.count(libvlc_MediaPlayerMediaChanged), 1);

    p.register_callback(&second);
    // Selecting the item that is already current still sets the media again and so sends another
    // event.
    p.set_current(0);
    QCOMPARE(first.count(libvlc_MediaPlayerMediaChanged), 2);
    QCOMPARE(second.count(libvlc_MediaPlayerMediaChanged), 1);

    p.unregister_callback(&first);
    p.set_current(0);
    // The removed listener stays at 2 while the remaining one goes on counting.
    QCOMPARE(first.count(libvlc_MediaPlayerMediaChanged), 2);
    QCOMPARE(second.count(libvlc_MediaPlayerMediaChanged), 2);

    p.unregister_callback(&second);
    p.unregister_callback(&second);  // not registered: nothing
    QVERIFY(!p.has_callbacks());
    p.set_current(0);
    QCOMPARE(second.count(libvlc_MediaPlayerMediaChanged), 2);
    p.close();

    // Registered while closed: nothing to attach to until the player opens.
    vlc::player late;
    Listener early;
    late.register_callback(&early);
    late.unregister_callback(&early);
    // Register, unregister and register again must leave one entry; a leftover would raise the
    // count below to 2.
    late.register_callback(&early);
    QVERIFY(late.open(m_instance->get()));
    QCOMPARE(late.add_media("vlc://pause:100"), 0);
    late.set_current(0);
    QCOMPARE(early.count(libvlc_MediaPlayerMediaChanged), 1);
    late.play();
    // Playback starts on libvlc's own threads, so this event has to be awaited.
    QTRY_VERIFY_WITH_TIMEOUT(early.count(libvlc_MediaPlayerPlaying) == 1, Timeout);
    late.stop();
    QTRY_VERIFY_WITH_TIMEOUT(early.count(libvlc_MediaPlayerStopped) == 1, Timeout);
    late.unregister_callback(&early);
    late.close();
}

void TestVlcEvents::duplicateRegistrationIsIgnored()
{
#ifndef NDEBUG
    QSKIP("a second registration is asserted as a caller error in debug builds");
#endif
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    QCOMPARE(p.add_media("vlc://pause:100"), 0);
    Listener listener;
    p.register_callback(&listener);
    p.register_callback(&listener);
    p.set_current(0);
    QCOMPARE(listener.count(libvlc_MediaPlayerMediaChanged), 1);

    // One removal is enough: a second copy left behind would outlive the listener.
    p.unregister_callback(&listener);
    QVERIFY(!p.has_callbacks());
    p.set_current(0);
    // The total is still the single event from before the removal.
    QCOMPARE(listener.total(), 1);
}

void TestVlcEvents::reopenLeavesNoHandlerOnTheOldPlayer()
{
    vlc::basic_vmem_wrapper output;
    // Held by pointer so it can be destroyed midway while the old media player lives on.
    auto p = std::make_unique<vlc::player>();
    Listener listener;
    p->register_callback(&listener);
    QVERIFY(p->open(m_instance->get()));
    // The output keeps the first media player alive past the re-open.
    QVERIFY(output.open(&p->basic_player()));
    // Borrowed from output and valid until output.close(), which gives up the reference.
    libvlc_media_player_t* old = output.get_mp();

    QVERIFY(p->open(m_instance->get()));
    // The old media player is still alive, so its address cannot have been reused and the
    // comparison is reliable.
    QVERIFY(p->basic_player().get_mp() != old);
    QCOMPARE(p->add_media("vlc://pause:100"), 0);
    p->set_current(0);
    QCOMPARE(listener.count(libvlc_MediaPlayerMediaChanged, p->basic_player().get_mp()), 1);

    p->unregister_callback(&listener);
    p.reset();
    listener.m_gone = true;
    // Stopping the old media player sends an event, which must find no handler of the gone player.
    libvlc_media_t* md = libvlc_media_new_location(m_instance->get(), "vlc://pause:100");
    // The event is sent on this thread, so a leftover handler would have been called by the time
    // this returns. The media player holds its own reference to md.
    sendMediaChanged(old, md);
    libvlc_media_release(md);
    output.close();
    QCOMPARE(listener.m_lateCalls.load(), 0);
    QCOMPARE(listener.count(libvlc_MediaPlayerMediaChanged, old), 0);
}

void TestVlcEvents::swapKeepsListenersWithTheirPlayers()
{
    vlc::player a;
    vlc::player b;
    vlc::player closed;
    Listener la;
    Listener lb;
    Listener lc;
    QVERIFY(a.open(m_instance->get()));
    QVERIFY(b.open(m_instance->get()));
    a.set_playback_mode(vlc::mode_loop);
    QCOMPARE(a.add_media("vlc://pause:100"), 0);
    QCOMPARE(a.add_media("vlc://pause:101"), 1);
    a.set_current(1);
    a.register_callback(&la);
    b.register_callback(&lb);
    closed.register_callback(&lc);
    libvlc_media_player_t* mpA = a.basic_player().get_mp();
    libvlc_media_player_t* mpB = b.basic_player().get_mp();

    // Media player, items, current item and playback mode change sides; the listeners stay with
    // the object they were registered on.
    a.swap(b);
    QVERIFY(a.basic_player().get_mp() == mpB);
    QVERIFY(b.basic_player().get_mp() == mpA);
    QCOMPARE(b.item_count(), 2u);
    QCOMPARE(b.current_item(), 1);
    QCOMPARE(int(b.get_playback_mode()), int(vlc::mode_loop));
    QCOMPARE(a.item_count(), 0u);
    QCOMPARE(a.current_item(), -1);

    b.set_current(0);
    // b now drives mpA, so its listener hears that sender and a's listener hears nothing.
    QCOMPARE(lb.count(libvlc_MediaPlayerMediaChanged, mpA), 1);
    QCOMPARE(la.total(), 0);
    QCOMPARE(a.add_media("vlc://pause:102"), 0);
    a.set_current(0);
    QCOMPARE(la.count(libvlc_MediaPlayerMediaChanged, mpB), 1);

    // A closed player with listeners takes an open stream and starts hearing it.
    b.swap(closed);
    QVERIFY(!b.is_open());
    closed.set_current(0);
    QCOMPARE(lc.count(libvlc_MediaPlayerMediaChanged, mpA), 1);
    // b is closed after the swap, so its listener keeps its earlier count of 1.
    QCOMPARE(lb.count(libvlc_MediaPlayerMediaChanged), 1);
    // Swapping with itself must neither close nor lose the media player.
    a.swap(a);
    QVERIFY(a.basic_player().get_mp() == mpB);

    a.unregister_callback(&la);
    b.unregister_callback(&lb);
    closed.unregister_callback(&lc);
}

void TestVlcEvents::unregisterWhileEventsArrive()
{
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    // In even rounds this listener keeps the list filled, so those rounds add and remove an entry
    // without detaching the handler.
    Listener steady;
    p.register_callback(&steady);

    // libvlc sends these from another thread while holding its own event lock.
    std::atomic<bool> stop{false};
    libvlc_media_player_t* mp = p.basic_player().get_mp();
    libvlc_media_t* md = libvlc_media_new_location(m_instance->get(), "vlc://pause:100");
    std::thread sender([&] {
        while (!stop)
            sendMediaChanged(mp, md);
    });

    constexpr int Rounds = 300;
    // Listeners are kept until the end, so a call arriving rounds later still finds its counter.
    std::vector<std::unique_ptr<Listener>> listeners;
    int heard = 0;
    for (int round = 0; round < Rounds; ++round) {
        listeners.push_back(std::make_unique<Listener>());
        Listener* listener = listeners.back().get();
        // Alternating: half the rounds empty the list, which detaches libvlc's handler.
        if (round % 2)
            p.unregister_callback(&steady);
        p.register_callback(listener);
        QDeadlineTimer deadline(Timeout);
        // Waits for a first event so that the removal happens while the sender is known to be
        // reaching this listener.
        while (listener->total() == 0 && !deadline.hasExpired())
            std::this_thread::yield();
        heard += listener->total() > 0;
        // Must neither wait for the sender in a way that deadlocks nor return while a call is
        // still to come: from the next line on, an event counts as late.
        p.unregister_callback(listener);
        listener->m_gone = true;
        if (round % 2)
            p.register_callback(&steady);
    }
    stop = true;
    // The thread uses both mp and md, so it has to end before the media is released and the player
    // goes.
    sender.join();
    libvlc_media_release(md);
    p.unregister_callback(&steady);

    QCOMPARE(heard, Rounds);
    int late = 0;
    for (const auto& listener : listeners)
        late += listener->m_lateCalls;
    QCOMPARE(late, 0);
}

void TestVlcEvents::audioListenersHearMuteAndVolume()
{
    vlc::player p;
    AudioListener listener;
    p.audio().register_callback(&listener);
    p.audio().set_mute(true);
    p.audio().set_volume(10);
    // A closed player has no audio to change, so no event is sent.
    QVERIFY(listener.m_events.empty());

    QVERIFY(p.open(m_instance->get()));
    p.audio().set_mute(true);
    p.audio().toggle_mute();
    p.audio().set_volume(40);
    // Muting and toggling back give two mute events, then the volume gives one, in call order.
    const std::vector<vlc::audio_event_e> expected{vlc::mute_changed, vlc::mute_changed,
                                                   vlc::volume_changed};
    QVERIFY(listener.m_events == expected);
    p.audio().unregister_callback(&listener);
    p.audio().set_volume(60);
    // The change to 60 comes after the removal and must not add a fourth event.
    QCOMPARE(listener.m_events.size(), expected.size());
}

QTEST_GUILESS_MAIN(TestVlcEvents)
#include "tst_vlc_events.moc"
