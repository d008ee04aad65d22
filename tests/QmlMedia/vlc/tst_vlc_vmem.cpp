/*
 * Checks that decoded pictures travel from a vlc::player to an attached memory output, and that
 * they stop once the output is closed. An output is opened on the player's basic_player() after
 * the player itself and before playback, and libvlc then calls it from its own threads. The two
 * output classes here turn those calls into atomic counters, which the test thread polls. The clip
 * is made once for all tests, while the libvlc instance is made anew for each.
 */
#include "basic_vmem_wrapper.h"
#include "player.h"
#include "vmem.h"

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "TestInstance.h"
#include "TestMedia.h"
#include "QtMessageGuard.h"

class TestVlcVmem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deliversPlanarPictures();
    void noCallbackAfterClose();
    void outputDestroyedWhilePlaying();
    void deliversRv32OfRequestedSize();

private:
    void startPlaying(vlc::player& p);

    QTemporaryDir m_dir;
    QString m_clip;
    std::unique_ptr<TestInstance> m_instance;
};

namespace {

constexpr int Timeout = 15000;

// Counts what libvlc hands over; any call once closed counts as late.
class I420Output : public vlc::basic_vmem_wrapper
{
public:
    // Closes while the overrides of this class still exist, since a running player would otherwise
    // call into a half-destroyed object.
    ~I420Output() override { close(); }

    // The mark follows close(), because cleanup callbacks made during closing are legitimate and
    // must not count as late.
    void closeAndMark()
    {
        close();
        m_closed = true;
    }

    std::atomic<int> m_formats{0};
    std::atomic<int> m_displays{0};
    std::atomic<int> m_cleanups{0};
    std::atomic<int> m_lateCalls{0};
    std::atomic<bool> m_closed{false};
    std::atomic<unsigned> m_width{0};
    std::atomic<unsigned> m_height{0};
    std::atomic<int> m_lumaSum{0};

protected:
    unsigned video_format_cb(char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                             unsigned* lines) override
    {
        late();
        // libvlc expects a four-character code without a terminating null, so exactly 4 bytes are
        // written.
        std::memcpy(chroma, "I420", 4);
        m_width = *width;
        m_height = *height;
        pitches[0] = *width;
        // I420 halves the chroma planes both ways, rounded up so that an odd size keeps its last
        // column and row: a width of 321 gives 161.
        pitches[1] = pitches[2] = (*width + 1) / 2;
        lines[0] = *height;
        lines[1] = lines[2] = (*height + 1) / 2;
        for (int i = 0; i < 3; ++i)
            m_planes[i].assign(size_t(pitches[i]) * lines[i], 0);
        ++m_formats;
        // The number of picture buffers set up; 0 would tell libvlc that the format failed.
        return 1;
    }
    void video_cleanup_cb() override
    {
        late();
        ++m_cleanups;
    }
    void* video_lock_cb(void** planes) override
    {
        late();
        for (int i = 0; i < 3; ++i)
            planes[i] = m_planes[i].data();
        // There is one set of planes, so no picture needs telling apart and the unlock and display
        // callbacks ignore the identifier.
        return nullptr;
    }
    void video_unlock_cb(void*, void* const*) override { late(); }
    void video_display_cb(void*) override
    {
        late();
        int sum = 0;
        // A sample of every 97th luma byte is enough to show that a picture was written: a 320 by
        // 240 plane gives 792 samples.
        for (size_t i = 0; i < m_planes[0].size(); i += 97)
            sum += m_planes[0][i];
        m_lumaSum = sum;
        // Counted last, so a test that sees the new count also sees the luma sum of that picture.
        ++m_displays;
    }

private:
    void late()
    {
        if (m_closed)
            ++m_lateCalls;
    }

    std::vector<unsigned char> m_planes[3];
};

class Rv32Output : public vlc::vmem
{
public:
    Rv32Output()
        : vlc::vmem(64, 48)
    {
    }

    std::atomic<int> m_frames{0};
    std::atomic<size_t> m_frameSize{0};
    std::atomic<bool> m_nonBlack{false};

protected:
    void on_frame_ready(const std::vector<char>& frame) override
    {
        m_frameSize = frame.size();
        for (char c : frame) {
            if (c != 0) {
                m_nonBlack = true;
                break;
            }
        }
        // Raised after the size and the non-black flag are stored, so a test that waits for frames
        // can read both.
        ++m_frames;
    }
    void on_frame_cleaned() override {}
};

} // namespace

void TestVlcVmem::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    m_clip = TestMedia::makeH264(m_dir.path(), 20);
    QVERIFY2(!m_clip.isEmpty(), "ffmpeg could not make the test stream");
}

void TestVlcVmem::init()
{
    m_instance = std::make_unique<TestInstance>();
    QVERIFY(m_instance->get());
}

void TestVlcVmem::cleanup()
{
    m_instance.reset();
    QCOMPARE(QtMessageGuard::take(), QStringList());
}

// Expects a player with an empty list, as the clip has to land at index 0.
void TestVlcVmem::startPlaying(vlc::player& p)
{
    QCOMPARE(p.add_media(m_clip.toUtf8().constData(), true), 0);
    p.play();
}

void TestVlcVmem::deliversPlanarPictures()
{
    vlc::player p;
    I420Output output;
    // A player that is not open has no libvlc player to attach to, so open() fails. Once the
    // player is open it succeeds, and a second call on the same player does too.
    QVERIFY(!output.open(&p.basic_player()));
    QVERIFY(!output.is_open());
    QVERIFY(p.open(m_instance->get()));
    QVERIFY(output.open(&p.basic_player()));
    QVERIFY(output.open(&p.basic_player()));
    QVERIFY(output.get_mp() == p.basic_player().get_mp());
    startPlaying(p);
    QTRY_VERIFY_WITH_TIMEOUT(output.m_displays >= 5, Timeout);
    QVERIFY(output.m_formats >= 1);
    // libvlc may hand out a padded size.
    QVERIFY(output.m_width >= 320u);
    QVERIFY(output.m_height >= 240u);
    QVERIFY(output.m_lumaSum > 0);
    QVERIFY(p.video().has_vout());

    output.closeAndMark();
    // Every format libvlc took was cleaned up by the time close() returned.
    QCOMPARE(output.m_cleanups.load(), output.m_formats.load());
    QVERIFY(!output.is_open());
    // Closing the output stops the player as well, which is why playback has to be started again
    // for a later output.
    QCOMPARE(int(p.get_state()), int(libvlc_Stopped));
    p.close();
    QCOMPARE(output.m_lateCalls.load(), 0);
}

// Two outputs follow each other on one player. The first stays alive while the second gets
// pictures, so a callback still bound to the first would show up in its late count.
void TestVlcVmem::noCallbackAfterClose()
{
    vlc::player p;
    I420Output first;
    QVERIFY(p.open(m_instance->get()));
    QVERIFY(first.open(&p.basic_player()));
    startPlaying(p);
    QTRY_VERIFY_WITH_TIMEOUT(first.m_displays >= 2, Timeout);
    first.closeAndMark();

    // The next output of the same player gets the pictures; the closed one gets nothing.
    I420Output second;
    QVERIFY(second.open(&p.basic_player()));
    p.play();
    QTRY_VERIFY_WITH_TIMEOUT(second.m_displays >= 5, Timeout);
    second.close();
    p.close();
    QCOMPARE(first.m_lateCalls.load(), 0);
}

void TestVlcVmem::outputDestroyedWhilePlaying()
{
    auto p = std::make_unique<vlc::player>();
    auto output = std::make_unique<I420Output>();
    QVERIFY(p->open(m_instance->get()));
    QVERIFY(output->open(&p->basic_player()));
    QCOMPARE(p->add_media(m_clip.toUtf8().constData(), true), 0);
    p->play();
    QTRY_VERIFY_WITH_TIMEOUT(output->m_displays >= 2, Timeout);

    // The output holds its own reference: the player may go first.
    libvlc_media_player_t* mp = output->get_mp();
    p.reset();
    QVERIFY(libvlc_media_player_is_playing(mp));
    // Pictures beyond this count prove that playback goes on after the player object is gone.
    const int shown = output->m_displays;
    QTRY_VERIFY_WITH_TIMEOUT(output->m_displays > shown, Timeout);
    output.reset();
}

void TestVlcVmem::deliversRv32OfRequestedSize()
{
    vlc::player p;
    Rv32Output output;
    QVERIFY(p.open(m_instance->get()));
    QVERIFY(output.open(&p.basic_player()));
    startPlaying(p);
    QTRY_VERIFY_WITH_TIMEOUT(output.m_frames >= 3, Timeout);
    // RV32 takes 4 bytes per pixel, so 64 by 48 gives 12288 bytes, whatever the size of the clip.
    QCOMPARE(output.m_frameSize.load(), size_t(64 * 48 * 4));
    QVERIFY(output.m_nonBlack);
    output.close();
    p.close();
}

QTEST_GUILESS_MAIN(TestVlcVmem)
#include "tst_vlc_vmem.moc"
