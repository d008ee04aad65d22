#pragma once

// What the end-to-end tests against the test server share: the server with its keys,
// the program's settings written by tevsetup, the program under X, its windows read
// from screenshots (ImageMagick's import, tesseract) and driven with a pointer and a
// keyboard through the X server's test extension, and the restart of the test inside
// a private Secret Service that holds the share key.

#include "PrivateHome.h"
#include "WindowShots.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace ServerSession {

const QString cipherKey = QStringLiteral("8f3c2a915be07d46a1c9e2f0553b7d18");
const QString cipherIv = QStringLiteral("2e9d41c7f0a35b6682d4e1f9c07a3b5d");
const QString serverId = QStringLiteral("qsrv");
const QString shareKey = QStringLiteral("storage-e2e-share-key");
const QString mainWindowTitle = QStringLiteral("Quellar 5 - " QUELLAR_VERSION);
// Generous limits for a busy machine: each phase has its own, and so has each
// screenshot and each reading of a window.
const int PhaseLimitMs = 120000;
const int ScreenshotLimitMs = 60000;
const int ReadingLimitMs = 120000;

// Where the parts of the main window lie in a window of size w x h.
struct MainLayout {
    explicit MainLayout(const QSize& size)
    {
        const int w = size.width();
        const int h = size.height();
        const int sidePaneWidth = std::max(std::min(420, int(0.20 * w)), 384);
        const int fileListHeight = std::min(260, int(0.35 * h));
        video = QRect(0, 0, w - sidePaneWidth - 2, h - fileListHeight - 2 - 80);
        fileList = QRect(0, h - fileListHeight, w - sidePaneWidth, fileListHeight);
        // The top of the command column (120 wide, 4 from the edges), the whole column,
        // and the table beside it, below the 33 high source bar and the 22 high header.
        commands = QRect(fileList.right() - 4 - 140, fileList.top(), 150, 120);
        commandColumn = QRect(commands.left(), fileList.top(), commands.width(), fileList.height());
        table = QRect(fileList.left() + 4, fileList.top() + 4 + 33, fileList.width() - 8 - 128,
                      fileList.height() - 8 - 33);
        firstRow = QRect(table.left() + 2, table.top() + 22 + 2, table.width() - 24, 18);
        secondRow = firstRow.translated(0, firstRow.height() + 1);
        sourceBar = QRect(fileList.left(), fileList.top(), fileList.width() - 128, 33);
        // "TEV connection status: ..." at the right of the source bar.
        linkStatus = QRect(fileList.left() + fileList.width() / 2, fileList.top(), fileList.width() / 2 - 128, 33);
        // The side pane: its 34 high header with the tabs, and the pane below.
        sideHeader = QRect(w - sidePaneWidth, 0, sidePaneWidth, 34);
        sidePane = QRect(w - sidePaneWidth, 34, sidePaneWidth, h - 34);
    }
    QRect video;
    QRect fileList;
    QRect commands;
    QRect commandColumn;
    QRect table;
    QRect firstRow;
    QRect secondRow;
    QRect sourceBar;
    QRect linkStatus;
    QRect sideHeader;
    QRect sidePane;
};

/// The pixels of an area bright enough to be a table's white text.
inline int textPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200)
                ++count;
        }
    }
    return count;
}

/// The pointer, the keyboard and the screen, driven through the X server's test
/// extension as a user's would be.
class Display
{
public:
    Display() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        if (m_root != 0)
            readKeyboard();
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool isOpen() const { return m_root != 0 && !m_keys.empty(); }

    /// Where a point of the window lies on the screen.
    QPoint toScreen(quint32 window, const QPoint& point)
    {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            m_connection,
            xcb_translate_coordinates(m_connection, window, m_root, int16_t(point.x()), int16_t(point.y())),
            nullptr);
        if (!reply)
            return QPoint(-1, -1);
        const QPoint screen(reply->dst_x, reply->dst_y);
        std::free(reply);
        return screen;
    }

    /// Moves the pointer there and presses the left button clicks times.
    bool click(const QPoint& screen, int clicks)
    {
        move(screen);
        for (int i = 0; i < clicks; ++i) {
            xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        return sync();
    }

    bool clickIn(quint32 window, const QPoint& point, int clicks = 1) { return click(toScreen(window, point), clicks); }

    /// Presses and releases the key of an X key symbol (X11/keysymdef.h), with the
    /// control key held when control is set.
    bool key(quint32 keysym, bool control = false)
    {
        const Key k = keyFor(keysym);
        if (k.code == 0)
            return false;
        if (control)
            press(keyFor(0xffe3 /* Control_L */).code, true);
        if (k.shifted)
            press(keyFor(0xffe1 /* Shift_L */).code, true);
        press(k.code, true);
        press(k.code, false);
        if (k.shifted)
            press(keyFor(0xffe1).code, false);
        if (control)
            press(keyFor(0xffe3).code, false);
        return sync();
    }

    /// Types Latin-1 text key by key.
    bool type(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() > 0xff || !key(c.unicode()))
                return false;
        }
        return true;
    }

    static constexpr quint32 Return = 0xff0d;
    static constexpr quint32 Escape = 0xff1b;
    static constexpr quint32 Tab = 0xff09;
    static constexpr quint32 Down = 0xff54;

private:
    struct Key {
        xcb_keycode_t code = 0;
        bool shifted = false;
    };

    void move(const QPoint& screen)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(screen.x()),
                            int16_t(screen.y()), 0);
    }

    void press(xcb_keycode_t code, bool down)
    {
        xcb_test_fake_input(m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
    }

    /// A round trip: the server has taken every event once it answers.
    bool sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return !xcb_connection_has_error(m_connection);
    }

    void readKeyboard()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_firstCode = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
        if (!reply)
            return;
        m_perCode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        m_keys.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }

    /// The key that gives the symbol, unshifted where one does.
    Key keyFor(quint32 keysym) const
    {
        for (int column = 0; column < 2 && column < m_perCode; ++column) {
            for (size_t code = 0; code * m_perCode < m_keys.size(); ++code) {
                if (m_keys[code * m_perCode + size_t(column)] == keysym)
                    return {xcb_keycode_t(m_firstCode + code), column == 1};
            }
        }
        return {};
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::vector<xcb_keysym_t> m_keys;
    int m_perCode = 0;
    int m_firstCode = 0;
};

/// One word tesseract read, with its place in the screenshot and its line.
struct Word {
    QString text;
    QRect box;
    QString line;   ///< block, paragraph and line numbers: words of one line share it
};

/// Screenshots of windows kept in a folder, and the text read from them.
class ScreenReader
{
public:
    enum class Text { LightOnDark, DarkOnLight };

    /// Empty the folder; false with a reason when a tool is missing.
    bool setUp(const QString& folder, QString* error)
    {
        m_import = QStandardPaths::findExecutable(QStringLiteral("import"));
        m_tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
        if (m_import.isEmpty()) {
            *error = QStringLiteral("ImageMagick's import takes the screenshots (Debian package imagemagick)");
            return false;
        }
        if (m_tesseract.isEmpty()) {
            *error = QStringLiteral("tesseract reads the windows (Debian packages tesseract-ocr, tesseract-ocr-eng)");
            return false;
        }
        m_shots.setPath(folder);
        if (!(m_shots.removeRecursively() || !m_shots.exists()) || !m_shots.mkpath(QStringLiteral("."))) {
            *error = QStringLiteral("cannot empty %1").arg(folder);
            return false;
        }
        return true;
    }

    QString path(const QString& name) const { return m_shots.filePath(name + QStringLiteral(".png")); }

    /// A screenshot of a window, kept as name.png; null when it fails.
    QImage grab(quint32 window, const QString& name)
    {
        QProcess import;
        // PNG24: ImageMagick writes a grey picture as a grey PNG with an RGB profile.
        import.start(m_import, {QStringLiteral("-window"), QString::number(window), QStringLiteral("PNG24:") + path(name)});
        if (!WindowShots::finish(import, ScreenshotLimitMs) || import.exitStatus() != QProcess::NormalExit
            || import.exitCode() != 0)
            return QImage();
        return QImage(path(name)).convertToFormat(QImage::Format_RGB32);
    }

    /// The words tesseract reads in an area of image, placed in the image; the
    /// prepared picture is kept as name.png.
    QList<Word> read(const QImage& image, const QRect& area, const QString& name, Text text = Text::LightOnDark)
    {
        const QRect within = area.intersected(image.rect());
        if (within.isEmpty())
            return {};
        QImage source = image.copy(within).convertToFormat(QImage::Format_RGB32);
        if (text == Text::LightOnDark)
            blankLightBoxes(source);
        // Enlarged and made black on white for the reader: it misses light text on the
        // buttons' grey.
        const int scale = 3;
        QImage crop = source.scaled(within.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < crop.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(crop.scanLine(y));
            for (int x = 0; x < crop.width(); ++x) {
                const int gray = qGray(line[x]);
                const bool ink = text == Text::LightOnDark ? gray > 165 : gray < 128;
                line[x] = ink ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            }
        }
        if (!crop.save(path(name)))
            return {};
        QProcess reader;
        // One thread: tesseract's OpenMP threads spin on a busy machine and make it
        // slower by far, not faster.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        reader.setProcessEnvironment(environment);
        reader.start(m_tesseract, {path(name), QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("11"),
                                   QStringLiteral("tsv")});
        if (!WindowShots::finish(reader, ReadingLimitMs))
            return {};
        // level page block paragraph line word left top width height confidence text
        QList<Word> words;
        const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 12 || fields.at(0) != "5")
                continue;
            const QString word = QString::fromUtf8(fields.at(11)).trimmed();
            if (word.isEmpty())
                continue;
            const QRect box(fields.at(6).toInt() / scale, fields.at(7).toInt() / scale, fields.at(8).toInt() / scale,
                            fields.at(9).toInt() / scale);
            words.append({word, box.translated(within.topLeft()),
                          QString::fromLatin1(fields.at(2) + '.' + fields.at(3) + '.' + fields.at(4))});
        }
        return words;
    }

    /// The centre of the first place tesseract reads word in an area of image, or a
    /// null point.
    QPoint findWord(const QImage& image, const QRect& area, const QString& word, const QString& name,
                    Text text = Text::LightOnDark)
    {
        for (const Word& w : read(image, area, name, text)) {
            if (w.text == word)
                return w.box.center();
        }
        return QPoint();
    }

private:
    /// Paints the white boxes (fields, choices) dark, with their text: turned black,
    /// they make the reader skip the light words beside them. A box is light between
    /// light rows longer than any stroke of a letter.
    static void blankLightBoxes(QImage& image)
    {
        const int w = image.width();
        const int h = image.height();
        const int longRun = 40;
        const int reach = 30;
        const auto light = [&](int x, int y) { return qGray(image.pixel(x, y)) > 200; };
        std::vector<char> edge(size_t(w) * size_t(h), 0);
        for (int y = 0; y < h; ++y) {
            int x = 0;
            while (x < w) {
                if (!light(x, y)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < w && light(end, y))
                    ++end;
                if (end - x >= longRun)
                    std::fill(edge.begin() + y * w + x, edge.begin() + y * w + end, 1);
                x = end;
            }
        }
        QImage out = image;
        for (int x = 0; x < w; ++x) {
            int lastEdge = -1000;
            std::vector<int> sinceEdge(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y) {
                if (edge[size_t(y) * w + x])
                    lastEdge = y;
                sinceEdge[size_t(y)] = y - lastEdge;
            }
            int nextEdge = 1000000;
            for (int y = h - 1; y >= 0; --y) {
                if (edge[size_t(y) * w + x])
                    nextEdge = y;
                const bool inBox = edge[size_t(y) * w + x] || (sinceEdge[size_t(y)] <= reach && nextEdge - y <= reach);
                if (inBox && light(x, y))
                    out.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
        image = out;
    }

    QString m_import;
    QString m_tesseract;
    QDir m_shots;
};

/// The test server as a child process with the session's keys, serving a folder, with
/// its request log beside the share key. Killed with the object.
class StorageServer
{
public:
    ~StorageServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    /// workFolder receives the share key, the request log and the uploads. The port,
    /// or 0 when the server did not start.
    int start(const QString& binary, const QString& folder, const QString& workFolder)
    {
        const QString keyFile = QDir(workFolder).filePath(QStringLiteral("share.key"));
        QFile key(keyFile);
        if (!QDir().mkpath(workFolder) || !key.open(QIODevice::WriteOnly) || key.write(shareKey.toUtf8() + '\n') < 0)
            return 0;
        key.close();
        m_logPath = QDir(workFolder).filePath(QStringLiteral("requests.log"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(binary, {QStringLiteral("--folder"), folder, QStringLiteral("--key"), cipherKey,
                                 QStringLiteral("--iv"), cipherIv, QStringLiteral("--id"), serverId,
                                 QStringLiteral("--share-key-file"), keyFile, QStringLiteral("--upload-folder"),
                                 QDir(workFolder).filePath(QStringLiteral("uploads")), QStringLiteral("--log"),
                                 m_logPath});
        if (!m_process.waitForStarted(20000))
            return 0;
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(60000))
            out += m_process.readAllStandardOutput();
        const QByteArray prefix = "tevsim listening on 127.0.0.1:";
        if (!out.startsWith(prefix))
            return 0;
        return out.mid(prefix.size()).trimmed().toInt();
    }

    /// The lines of the request log.
    QStringList log() const
    {
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QString m_logPath;
};

/// The program's own settings and credential store pointed at the server, written as
/// scripts/run does; false with a reason.
inline bool writeProgramSettings(const QString& tevsetup, const PrivateHome& home, int port, QString* error)
{
    QProcess setup;
    setup.setProcessEnvironment(home.environment());
    setup.setProcessChannelMode(QProcess::ForwardedChannels);
    setup.start(tevsetup, {QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                           QString::number(port), QStringLiteral("--cipher-key"), cipherKey,
                           QStringLiteral("--cipher-iv"), cipherIv, QStringLiteral("--server-id"), serverId});
    if (!setup.waitForStarted(20000)) {
        *error = QStringLiteral("tevsetup did not start");
        return false;
    }
    setup.write(shareKey.toUtf8() + '\n');
    setup.closeWriteChannel();
    if (!WindowShots::finish(setup, 60000) || setup.exitStatus() != QProcess::NormalExit || setup.exitCode() != 0) {
        *error = QStringLiteral("tevsetup failed");
        return false;
    }
    return true;
}

/// Waits up to PhaseLimitMs for a top-level window with that title while the program
/// runs; 0 when none shows.
inline quint32 waitForWindow(const QString& title, const QProcess& program)
{
    QDeadlineTimer deadline(PhaseLimitMs);
    quint32 window = 0;
    while ((window = WindowShots::findWindow(title)) == 0 && !deadline.hasExpired()
           && program.state() == QProcess::Running)
        QTest::qWait(100);
    return window;
}

/// Unless already inside one, starts this test again inside a D-Bus session of its own
/// with a Secret Service for the share key (wrapper: run-with-secret-service.sh) and
/// does not return; a failure to do so ends the process with 1.
inline void runInsideSecretService(int argc, char** argv, const char* wrapper)
{
    if (!qEnvironmentVariableIsEmpty("QUELLAR_SECRET_SERVICE"))
        return;
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0) {
        std::perror("readlink /proc/self/exe");
        std::exit(1);
    }
    program[length] = '\0';
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>("sh"));
    arguments.push_back(const_cast<char*>(wrapper));
    arguments.push_back(program);
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execv("/bin/sh", arguments.data());
    std::perror("execv /bin/sh");
    std::exit(1);
}

} // namespace ServerSession
