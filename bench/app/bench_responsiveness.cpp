// How fast the real program answers, seen on the screen: it runs under an X server of
// its own (Xvfb) with a private HOME, and small regions of the screen are read about
// every 2 ms while the pointer is driven through the X test extension.
//
//   launch:  program start to its window, and to a picture on all four channels
//            (a 4-channel 640x360 recording with sound, as the demo plays);
//   seek:    a click on the time bar while a 928 MB 4-channel 1280x720 recording plays,
//            until every channel shows the new position;
//   step:    a Next Frame click while paused, until all four pictures have changed.
//
// The recordings are luma-coded where a frame must be told from the picture (its
// grey level codes the frame index modulo 28) and are written once into the cache
// folder. Each figure is the median and the worst of --runs runs (10).
//
//   bench_responsiveness [--runs=<n>] [--cache=<folder>] [--only=launch|seek|step]
//                        [--program=<quellar>]

#include "NvrWriter.h"
#include "PrivateHome.h"
#include "WindowShots.h"
#include "XTestInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString windowTitle = QStringLiteral("Quellar 5 - " QUELLAR_VERSION);
const int pollMicroseconds = 2000;
const qint64 launchLimitMs = 60000;
const qint64 answerLimitMs = 3000;
const int lumaCycle = 28; // frames until a luma code repeats

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void pollPause(Clock::time_point& next)
{
    next += std::chrono::microseconds(pollMicroseconds);
    std::this_thread::sleep_until(next);
}

// An X server of the bench's own, on the first free display number.
class OwnDisplay
{
public:
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // -br: a black root, the colour of an empty channel as well.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
                   "tcp", "-br", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return false;
        }
        char buffer[32] = {};
        ssize_t got = 0;
        while (got < ssize_t(sizeof buffer) - 1) {
            const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - size_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || std::memchr(buffer, '\n', size_t(got + n)))
                break;
            got += n;
        }
        close(fds[0]);
        const int number = std::atoi(buffer);
        if (buffer[0] < '0' || buffer[0] > '9')
            return false;
        m_name = QStringLiteral(":%1").arg(number);
        qputenv("DISPLAY", m_name.toLatin1());
        return true;
    }
    ~OwnDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    QString name() const { return m_name; }

private:
    pid_t m_pid = -1;
    QString m_name;
};

// Small regions of the screen, read straight from the server.
class Screen
{
public:
    Screen() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Screen() { xcb_disconnect(m_connection); }
    bool isOpen() const { return m_root != 0; }

    struct Patch {
        double r = 0, g = 0, b = 0;
        int brightest = 0; // the highest component of any pixel
        bool valid = false;
        bool isGray() const { return std::max({r, g, b}) - std::min({r, g, b}) < 12; }
        double level() const { return (r + g + b) / 3; }
    };

    /// Reads size x size squares centred on the points, all requests before any reply.
    std::vector<Patch> read(const std::vector<QPoint>& centres, int size = 8)
    {
        std::vector<xcb_get_image_cookie_t> cookies;
        for (const QPoint& c : centres)
            cookies.push_back(xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                            int16_t(c.x() - size / 2), int16_t(c.y() - size / 2),
                                            uint16_t(size), uint16_t(size), ~0u));
        std::vector<Patch> patches;
        for (const xcb_get_image_cookie_t& cookie : cookies) {
            Patch patch;
            xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection, cookie, nullptr);
            if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= size * size * 4) {
                const uint8_t* data = xcb_get_image_data(reply);
                for (int i = 0; i < size * size; ++i) {
                    const int b = data[4 * i], g = data[4 * i + 1], r = data[4 * i + 2];
                    patch.r += r;
                    patch.g += g;
                    patch.b += b;
                    patch.brightest = std::max({patch.brightest, r, g, b});
                }
                patch.r /= size * size;
                patch.g /= size * size;
                patch.b /= size * size;
                patch.valid = true;
            }
            std::free(reply);
            patches.push_back(patch);
        }
        return patches;
    }

    /// The window's place on the screen, empty when it is gone.
    QRect geometry(quint32 window)
    {
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!g)
            return QRect();
        const QSize size(g->width, g->height);
        std::free(g);
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        if (!t)
            return QRect();
        const QPoint origin(t->dst_x, t->dst_y);
        std::free(t);
        return QRect(origin, size);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// Where the main window puts its parts, in screen coordinates, for a window placed at
// frame (its video area, side pane and controls follow the window's size).
struct Layout {
    explicit Layout(const QRect& frame)
    {
        const int w = frame.width();
        const int h = frame.height();
        const int sidePane = std::max(std::min(420, int(0.20 * w)), 384);
        const int fileList = std::min(260, int(0.35 * h));
        const int left = w - sidePane - 2;
        video = QRect(frame.left(), frame.top(), left, h - fileList - 2 - 80);
        sideHeader = QPoint(frame.left() + w - sidePane / 2, frame.top() + 17);
        // The controls: the time bar along their top (8 px margins, a 12 px handle),
        // the button row centred in a 700 px bar below it, 30 px buttons 4 px apart.
        const int controlsWidth = left - 30;
        const int controlsTop = video.bottom() + 1;
        timeBarLeft = frame.left() + 8;
        timeBarWidth = controlsWidth - 16;
        timeBarY = controlsTop + 10;
        const int rowWidth = 18 * 30 - 2 * 30 + 6 + 110 + 46 + 17 * 4;
        rowLeft = frame.left() + (controlsWidth - 700) / 2 + (700 - rowWidth) / 2;
        buttonY = controlsTop + 26 + 15;
    }

    QList<QPoint> quadrants() const { return WindowShots::quadrantCentres(video); }
    /// The centre of the n-th control of the button row (0: Previous File).
    QPoint button(int n) const { return QPoint(rowLeft + n * 34 + 15, buttonY); }
    /// The pixel of the time bar whose click sets its value nearest to value (0 ... 1000).
    QPoint timeBarPoint(double value) const
    {
        const double travel = timeBarWidth - 12;
        return QPoint(timeBarLeft + 6 + int(std::lround(value / 1000 * travel)), timeBarY);
    }

    QRect video;
    QPoint sideHeader;
    int timeBarLeft = 0;
    int timeBarWidth = 0;
    int timeBarY = 0;
    int rowLeft = 0;
    int buttonY = 0;
};

const int pauseButton = 4;
const int nextFrameButton = 7;

struct Figures {
    std::vector<double> values;
    int failed = 0;
    double median() const
    {
        if (values.empty())
            return -1;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double worst() const { return values.empty() ? -1 : *std::max_element(values.begin(), values.end()); }
};

void printFigure(const QString& figure, const QString& goal, const QString& measured, const QString& holds)
{
    std::printf("FIGURE|%s|%s|%s|%s\n", qPrintable(figure), qPrintable(goal), qPrintable(measured),
                qPrintable(holds));
}

// goal in the figure's unit; <= 0: no goal, shown for comparison only.
void printFigures(const QString& what, const Figures& f, int runs, double goal, double worstGoal, bool seconds)
{
    auto text = [&](double value) {
        if (value < 0)
            return QStringLiteral("none");
        return seconds ? QStringLiteral("%1 s").arg(value / 1000, 0, 'f', 2)
                       : QStringLiteral("%1 ms").arg(value, 0, 'f', 0);
    };
    auto goalText = [&](double g) { return g > 0 ? QStringLiteral("<= ") + text(g) : QStringLiteral("-"); };
    auto holds = [&](double value, double g) {
        if (g <= 0)
            return QStringLiteral("-");
        return value >= 0 && value <= g && f.failed == 0 ? QStringLiteral("yes") : QStringLiteral("no");
    };
    const QString failed = f.failed ? QStringLiteral(" (%1 runs failed)").arg(f.failed) : QString();
    printFigure(QStringLiteral("%1, median of %2").arg(what).arg(runs), goalText(goal), text(f.median()) + failed,
                holds(f.median(), goal));
    printFigure(QStringLiteral("%1, worst of %2").arg(what).arg(runs), goalText(worstGoal),
                text(f.worst()) + failed, holds(f.worst(), worstGoal));
}

// The recordings, written once into the cache folder.
QString recording(const QString& cache, const QString& name, const NvrRecordingPlan& plan)
{
    QDir folder(cache + QLatin1Char('/') + name);
    const QStringList made = folder.entryList({QStringLiteral("*.nvr")}, QDir::Files);
    if (!made.isEmpty())
        return folder.filePath(made.first());
    std::printf("Writing the %s recording into %s (once)...\n", qPrintable(name), qPrintable(folder.path()));
    std::fflush(stdout);
    QDir partial(folder.path() + QStringLiteral(".partial"));
    partial.removeRecursively();
    if (!partial.mkpath(QStringLiteral(".")))
        return QString();
    NvrWriter writer(plan);
    const QString path = writer.writeInto(partial.path());
    if (path.isEmpty()) {
        std::fprintf(stderr, "the writer failed: %s\n", qPrintable(writer.error()));
        return QString();
    }
    folder.removeRecursively();
    if (!QDir().rename(partial.path(), folder.path()))
        return QString();
    return folder.filePath(QFileInfo(path).fileName());
}

NvrRecordingPlan launchPlan()
{
    NvrRecordingPlan plan;
    plan.duration = 30;
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.fps = 25;
        channel.audio = c % 2 ? NvrRecordingPlan::AudioCodec::MuLaw : NvrRecordingPlan::AudioCodec::Opus;
        plan.channels.append(channel);
    }
    return plan;
}

NvrRecordingPlan seekPlan()
{
    NvrRecordingPlan plan;
    plan.duration = 2115; // 35 minutes, 928 MB
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(1280, 720);
        channel.fps = 25;
        channel.gop = 25;
        channel.lumaCoded = true;
        // A multiple of the GOP and of the luma cycle: the codes run on across repeats.
        channel.sourceFrames = 25 * lumaCycle;
        plan.channels.append(channel);
    }
    return plan;
}

// The luma code on a channel's patch, -1 when it shows no coded grey.
int frameCode(const Screen::Patch& patch)
{
    if (!patch.valid || !patch.isGray())
        return -1;
    // Limited-range luma comes out as (Y - 16) * 255 / 219.
    const int luma = int(std::lround(16 + patch.level() * 219 / 255));
    return NvrWriter::frameForLuma(luma);
}

class Bench
{
public:
    Bench(const QString& program, const QString& cache, int runs) : m_program(program), m_cache(cache), m_runs(runs)
    {
    }

    bool prepare()
    {
        if (!m_display.start()) {
            std::fprintf(stderr, "Xvfb could not be started (Debian package xvfb)\n");
            return false;
        }
        m_screen.reset(new Screen);
        m_input.reset(new XTestInput);
        if (!m_screen->isOpen() || !m_input->isOpen()) {
            std::fprintf(stderr, "the display %s cannot be reached\n", qPrintable(m_display.name()));
            return false;
        }
        return true;
    }

    bool launch(Figures* window, Figures* pictures)
    {
        const QString file = recording(m_cache, QStringLiteral("launch"), launchPlan());
        if (file.isEmpty())
            return false;
        // The first start makes the settings and fills the caches, as any start after
        // installing does; the runs measure the starts after it.
        std::optional<double> shown, four;
        if (!runOnce(file, &shown, &four, nullptr))
            std::fprintf(stderr, "the first start showed no four pictures\n");
        for (int run = 0; run < m_runs; ++run) {
            shown.reset();
            four.reset();
            runOnce(file, &shown, &four, nullptr);
            if (shown)
                window->values.push_back(*shown);
            else
                ++window->failed;
            if (four)
                pictures->values.push_back(*four);
            else
                ++pictures->failed;
            std::printf("launch %2d: window %7.0f ms, four pictures %7.0f ms\n", run + 1, shown ? *shown : -1.0,
                        four ? *four : -1.0);
            std::fflush(stdout);
        }
        return true;
    }

    bool seekAndStep(Figures* seeks, Figures* steps, bool doSeek, bool doStep)
    {
        const QString file = recording(m_cache, QStringLiteral("seek"), seekPlan());
        if (file.isEmpty())
            return false;
        std::printf("recording %s, %.0f MB\n", qPrintable(QFileInfo(file).fileName()),
                    QFileInfo(file).size() / 1e6);
        std::optional<double> shown, four;
        bool ok = true;
        runOnce(file, &shown, &four, [&](const Layout& layout) {
            if (!four) {
                std::fprintf(stderr, "the recording showed no four pictures\n");
                ok = false;
                return;
            }
            // Well under way before the first seek.
            waitMs(1500);
            if (doSeek)
                measureSeeks(layout, seeks);
            if (doStep)
                measureSteps(layout, steps);
        });
        return ok;
    }

private:
    void waitMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    std::vector<int> codes(const Layout& layout)
    {
        const QList<QPoint> q = layout.quadrants();
        const std::vector<Screen::Patch> patches = m_screen->read({q[0], q[1], q[2], q[3]});
        std::vector<int> result;
        for (const Screen::Patch& p : patches)
            result.push_back(frameCode(p));
        return result;
    }

    // A seek shows as a jump of the code: playing, a channel's code only moves on by
    // one frame (a few when the machine drops some). A seek whose new codes lie just
    // ahead of the old ones cannot be told from playing; it is not counted and the next
    // target is tried.
    void measureSeeks(const Layout& layout, Figures* seeks)
    {
        const double targets[] = {620, 230, 810, 410, 120, 700, 340, 910, 520, 180, 760, 280,
                                  860, 450, 90,  650, 370, 550, 200, 830, 480, 310, 720, 150};
        int attempts = 0;
        int unclear = 0;
        for (double target : targets) {
            if (int(seeks->values.size()) + seeks->failed >= m_runs)
                break;
            ++attempts;
            std::vector<int> last = codes(layout);
            const QPoint point = layout.timeBarPoint(target);
            const Clock::time_point start = Clock::now();
            m_input->click(point, 1);
            std::vector<double> jumped(4, -1);
            Clock::time_point next = Clock::now();
            while (msSince(start) < answerLimitMs
                   && std::any_of(jumped.begin(), jumped.end(), [](double t) { return t < 0; })) {
                pollPause(next);
                const std::vector<int> now = codes(layout);
                const double at = msSince(start);
                for (int c = 0; c < 4; ++c) {
                    if (now[c] < 0 || jumped[c] >= 0)
                        continue;
                    if (last[c] >= 0) {
                        const int step = ((now[c] - last[c]) % lumaCycle + lumaCycle) % lumaCycle;
                        if (step > 3)
                            jumped[c] = at;
                    }
                    last[c] = now[c];
                }
            }
            const double all = *std::max_element(jumped.begin(), jumped.end());
            const bool seen = std::none_of(jumped.begin(), jumped.end(), [](double t) { return t < 0; });
            if (seen) {
                seeks->values.push_back(all);
                std::printf("seek to %4.0f/1000: all four channels in %4.0f ms (%.0f %.0f %.0f %.0f)\n", target, all,
                            jumped[0], jumped[1], jumped[2], jumped[3]);
            } else {
                ++unclear;
                std::printf("seek to %4.0f/1000: not told from playing on every channel; not counted\n", target);
            }
            std::fflush(stdout);
            waitMs(800);
        }
        if (int(seeks->values.size()) < m_runs)
            seeks->failed += m_runs - int(seeks->values.size());
        std::printf("%d seeks tried, %d not told from playing\n", attempts, unclear);
    }

    // Paused, every Next Frame click must change all four pictures.
    void measureSteps(const Layout& layout, Figures* steps)
    {
        m_input->click(layout.button(pauseButton), 1);
        for (int run = 0; run < m_runs; ++run) {
            if (!waitStill(layout, 300, 5000)) {
                std::fprintf(stderr, "the pictures do not stand still after pausing\n");
                steps->failed += m_runs - run;
                return;
            }
            const std::vector<int> before = codes(layout);
            const Clock::time_point start = Clock::now();
            m_input->click(layout.button(nextFrameButton), 1);
            std::vector<double> changed(4, -1);
            Clock::time_point next = Clock::now();
            while (msSince(start) < answerLimitMs
                   && std::any_of(changed.begin(), changed.end(), [](double t) { return t < 0; })) {
                pollPause(next);
                const std::vector<int> now = codes(layout);
                const double at = msSince(start);
                for (int c = 0; c < 4; ++c) {
                    if (changed[c] < 0 && now[c] >= 0 && now[c] != before[c])
                        changed[c] = at;
                }
            }
            if (std::any_of(changed.begin(), changed.end(), [](double t) { return t < 0; })) {
                ++steps->failed;
                std::printf("step %2d: not every picture changed within %lld ms\n", run + 1, answerLimitMs);
            } else {
                const double all = *std::max_element(changed.begin(), changed.end());
                steps->values.push_back(all);
                std::printf("step %2d: all four pictures changed in %4.0f ms\n", run + 1, all);
            }
            std::fflush(stdout);
        }
    }

    bool waitStill(const Layout& layout, int stillMs, int limitMs)
    {
        const Clock::time_point start = Clock::now();
        std::vector<int> last = codes(layout);
        Clock::time_point since = Clock::now();
        Clock::time_point next = Clock::now();
        while (msSince(start) < limitMs) {
            pollPause(next);
            const std::vector<int> now = codes(layout);
            if (now != last || std::count(now.begin(), now.end(), -1)) {
                last = now;
                since = Clock::now();
            } else if (msSince(since) >= stillMs) {
                return true;
            }
        }
        return false;
    }

    // Starts the program on file, times its window and four pictures, runs then (when
    // given) while the program plays, and closes it.
    bool runOnce(const QString& file, std::optional<double>* shown, std::optional<double>* four,
                 const std::function<void(const Layout&)>& then)
    {
        QProcess program;
        program.setProcessEnvironment(m_home.environment());
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        program.setStandardErrorFile(QProcess::nullDevice());
        const Clock::time_point start = Clock::now();
        program.start(m_program, {file});
        if (!program.waitForStarted()) {
            std::fprintf(stderr, "%s\n", qPrintable(program.errorString()));
            return false;
        }
        quint32 window = 0;
        std::optional<Layout> layout;
        Clock::time_point next = Clock::now();
        while (msSince(start) < launchLimitMs && !*four && program.state() == QProcess::Running) {
            pollPause(next);
            if (!window) {
                window = WindowShots::findWindow(windowTitle);
                if (!window)
                    continue;
            }
            if (!layout) {
                const QRect frame = m_screen->geometry(window);
                if (frame.isEmpty())
                    continue;
                layout.emplace(frame);
            }
            const QList<QPoint> q = layout->quadrants();
            const std::vector<Screen::Patch> p = m_screen->read({layout->sideHeader, q[0], q[1], q[2], q[3]});
            const double at = msSince(start);
            if (!*shown) {
                if (p[0].brightest > 20)
                    *shown = at;
                else
                    continue;
            }
            if (std::all_of(p.begin() + 1, p.end(), [](const Screen::Patch& patch) { return patch.brightest > 30; }))
                *four = at;
        }
        if (then && layout && program.state() == QProcess::Running)
            then(*layout);
        const bool pictures = bool(*four);
        if (window)
            WindowShots::requestClose(window);
        WindowShots::finish(program, 30000);
        return pictures;
    }

    QString m_program;
    QString m_cache;
    int m_runs;
    OwnDisplay m_display;
    std::unique_ptr<Screen> m_screen;
    std::unique_ptr<XTestInput> m_input;
    PrivateHome m_home;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 10;
    QString only;
    QString program = QStringLiteral(QUELLAR_BINARY);
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                    + QStringLiteral("/quellar-bench/responsiveness");
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, arg.mid(7).toInt());
        else if (arg.startsWith(QLatin1String("--cache=")))
            cache = arg.mid(8);
        else if (arg.startsWith(QLatin1String("--only=")))
            only = arg.mid(7);
        else if (arg.startsWith(QLatin1String("--program=")))
            program = arg.mid(10);
        else {
            std::fprintf(stderr, "usage: bench_responsiveness [--runs=<n>] [--cache=<folder>] "
                                 "[--only=launch|seek|step] [--program=<quellar>]\n");
            return 2;
        }
    }
    if (!QDir().mkpath(cache)) {
        std::fprintf(stderr, "cannot make the cache folder %s\n", qPrintable(cache));
        return 1;
    }

    Bench bench(program, cache, runs);
    if (!bench.prepare())
        return 1;
    Figures window, pictures, seeks, steps;
    bool ok = true;
    if (only.isEmpty() || only == QLatin1String("launch"))
        ok = bench.launch(&window, &pictures) && ok;
    const bool doSeek = only.isEmpty() || only == QLatin1String("seek");
    const bool doStep = only.isEmpty() || only == QLatin1String("step");
    if (doSeek || doStep)
        ok = bench.seekAndStep(&seeks, &steps, doSeek, doStep) && ok;

    if (only.isEmpty() || only == QLatin1String("launch")) {
        printFigures(QStringLiteral("Launch to the window"), window, runs, -1, -1, true);
        printFigures(QStringLiteral("Launch to four pictures"), pictures, runs, 600, -1, true);
    }
    if (doSeek)
        printFigures(QStringLiteral("Seek while playing 928 MB 1280x720, all four channels"), seeks, runs, -1, 100,
                     false);
    if (doStep)
        printFigures(QStringLiteral("Frame step, all four pictures"), steps, runs, 50, -1, false);
    return ok ? 0 : 1;
}
