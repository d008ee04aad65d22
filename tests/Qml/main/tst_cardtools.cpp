// Starts the real program under X with a private HOME on a recorder card and uses its
// card tools as a user would: loads the card, saves all its recordings to the local
// import folder, then edits the card's configuration and saves it. The card is a
// tmpfs mounted in a mount namespace of the test's own (entered before any thread
// starts), which the program inherits, so it sees a mounted volume whose root holds
// "version.txt" and "config.txt". Buttons are found in screenshots by the text
// tesseract reads there and clicked through the X test extension. The screenshots
// of the run stay in the build folder.
#include "NvrRecordingPlan.h"
#include "NvrWriter.h"

#include "PrivateHome.h"
#include "WindowShots.h"
#include "XTestInput.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace WindowShots;

const QString mainTitle = QStringLiteral("Quellar 5 - " QUELLAR_VERSION);
const QString importTitle = QStringLiteral("Save To Local");
// The recorder settings window bears the product name.
const QString settingsTitle = QStringLiteral("Quellar");
const QString savedTitle = QStringLiteral("Settings saved");
const char* const cardRoot = "/media/QUELLAR_SD";
const QString cardVehicle = QStringLiteral("BUS-17");
const QString newVehicle = QStringLiteral("TRAM-77");
// Generous limits for a busy machine: each phase has its own, and so has each
// screenshot and each reading of a window.
const int PhaseLimitMs = 120000;
const int ScreenshotLimitMs = 60000;
const int ReadingLimitMs = 120000;

// Why the card is not mounted; empty once it is. Set by main() before any thread
// starts, since a mount namespace is entered by the calling thread only.
QString cardProblem = QStringLiteral("the card was not mounted");

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

QString mountCard()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return systemError("unshare(CLONE_NEWNS)");
    // Nothing mounted here reaches the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError("making / private");
    // A /media of this namespace only, so that the card's mount point is not made on
    // the machine's own file system.
    if (::mount("quellar-media", "/media", "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=755") != 0)
        return systemError("mounting a tmpfs on /media");
    if (::mkdir(cardRoot, 0755) != 0)
        return systemError("making the card's mount point");
    if (::mount("quellar-card", cardRoot, "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=755") != 0)
        return systemError("mounting the card's tmpfs");
    return QString();
}

// Where the parts of the main window lie in a window of size w x h.
struct MainLayout {
    explicit MainLayout(const QSize& size)
    {
        const int w = size.width();
        const int h = size.height();
        const int sidePane = std::max(std::min(420, int(0.20 * w)), 384);
        const int fileListHeight = std::min(260, int(0.35 * h));
        const QRect fileList(0, h - fileListHeight, w - sidePane, fileListHeight);
        // The command column (120 wide, 4 from the edges) and the table beside it,
        // below the 33 high source bar and the 22 high header.
        commands = QRect(fileList.right() - 4 - 140, fileList.top(), 150, fileList.height());
        const QRect table(fileList.left() + 4, fileList.top() + 4 + 33, fileList.width() - 8 - 128,
                          fileList.height() - 8 - 33);
        firstRow = QRect(table.left() + 2, table.top() + 22 + 2, table.width() - 24, 18);
    }
    QRect commands;
    QRect firstRow;
};

/// The pixels of an area bright enough to be the table's white text.
int textPixels(const QImage& image, const QRect& area)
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

// A word tesseract read, with its box in the screenshot.
struct Word {
    QString text;
    QRect box;
};

/// The box around the first place where the words of phrase follow one another on
/// one row; with notBefore, a place whose next word is that word does not count.
/// Null when there is none.
QRect findPhrase(const QList<Word>& words, const QStringList& phrase, const QString& notBefore = QString())
{
    const auto sameRow = [](const QRect& a, const QRect& b) {
        return std::abs(a.center().y() - b.center().y()) < std::max(a.height(), b.height());
    };
    for (int i = 0; i + phrase.size() <= words.size(); ++i) {
        QRect box = words.at(i).box;
        bool match = true;
        for (int j = 0; j < phrase.size() && match; ++j) {
            const Word& word = words.at(i + j);
            match = word.text == phrase.at(j) && sameRow(word.box, words.at(i).box);
            box |= word.box;
        }
        if (!match)
            continue;
        const int next = i + phrase.size();
        if (!notBefore.isEmpty() && next < words.size() && words.at(next).text == notBefore
            && sameRow(words.at(next).box, box))
            continue;
        return box;
    }
    return QRect();
}

QString wordsText(const QList<Word>& words)
{
    QStringList texts;
    for (const Word& word : words)
        texts.append(word.text);
    return texts.join(QLatin1Char(' '));
}

/// "key = value" lines of a recorder configuration, the value as written.
QMap<QString, QString> configLines(const QByteArray& content)
{
    QMap<QString, QString> lines;
    for (const QByteArray& line : content.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            lines.insert(QString::fromUtf8(line.left(equals)).trimmed(), QString::fromUtf8(line.mid(equals + 1)).trimmed());
    }
    return lines;
}

QString differences(const QMap<QString, QString>& expected, const QMap<QString, QString>& actual)
{
    QStringList out;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            out.append(QStringLiteral("%1 lost (was %2)").arg(it.key(), it.value()));
        else if (actual.value(it.key()) != it.value())
            out.append(QStringLiteral("%1: %2, expected %3").arg(it.key(), actual.value(it.key()), it.value()));
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            out.append(QStringLiteral("%1 added (%2)").arg(it.key(), it.value()));
    }
    return out.join(QStringLiteral("; "));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

/// Every regular file below folder, hidden ones included, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TestCardTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void savesAllCardFilesToLocalFolder();
    void savesEditedCardConfiguration();
    void cleanupTestCase();

private:
    /// A screenshot of window, kept as name.png; null when it fails.
    QImage grab(quint32 window, const QString& name);
    /// A screenshot of the whole screen, kept as name.png.
    void grabScreen(const QString& name);
    /// The words tesseract reads in an area of image (boxes in the image); the
    /// reader's picture is kept as name.png.
    QList<Word> readWords(const QImage& image, const QRect& area, const QString& name, bool singleLine = false);
    /// Screenshots of the shown window titled title (kept as name.png) until the
    /// words read in area(size of the screenshot) hold phrase (see findPhrase); the
    /// phrase's box, or a null one when the phase's deadline passed first. The last
    /// reading stays in m_lastReading. singleLine: the area holds one line of text.
    QRect waitForPhrase(const QString& title, const std::function<QRect(const QSize&)>& area,
                        const QStringList& phrase, const QString& name, const QString& notBefore = QString(),
                        bool singleLine = false);
    /// Waits for the window titled title to be shown (or, with shown false, to be
    /// gone from the screen) within the phase's deadline.
    bool waitForWindow(const QString& title, bool shown);
    bool clickIn(const QString& title, const QPoint& point, int clicks = 1);
    bool programRunning() const { return m_program.state() == QProcess::Running; }

    QString m_import;
    QString m_tesseract;
    QDir m_shots;
    PrivateHome m_home;
    QString m_importLocation;
    QStringList m_cardFiles;
    QStringList m_expectedImports;
    QByteArray m_cardConfig;
    QProcess m_program;
    XTestInput m_input;
    QImage m_shot;
    quint32 m_window = 0;
    QList<Word> m_lastReading;
};

void TestCardTools::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/test runs the tests under xvfb-run)");
    if (!cardProblem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the card cannot be mounted in a mount namespace of the test's own (%1)")
                             .arg(cardProblem)));
    m_import = QStandardPaths::findExecutable(QStringLiteral("import"));
    QVERIFY2(!m_import.isEmpty(), "ImageMagick's import takes the screenshots (Debian package imagemagick)");
    m_tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QVERIFY2(!m_tesseract.isEmpty(), "tesseract finds the buttons (Debian packages tesseract-ocr, tesseract-ocr-eng)");
    QVERIFY2(m_input.isOpen(), "no connection to the X display");
    m_shots.setPath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(m_shots.removeRecursively() || !m_shots.exists());
    QVERIFY(m_shots.mkpath(QStringLiteral(".")));

    // The card: the recorder's version and configuration files in its root and three
    // recordings of its vehicle over two days.
    const QDir card(QString::fromLatin1(cardRoot));
    QVERIFY(writeFile(card.filePath(QStringLiteral("version.txt")), "4.2.17\n"));
    QByteArray config = readFile(QStringLiteral(CONFIG_TEMPLATE));
    QVERIFY2(!config.isEmpty(), CONFIG_TEMPLATE);
    const QList<QPair<QByteArray, QByteArray>> changes = {
        {"IdInfo.DvrName", '"' + cardVehicle.toUtf8() + '"'},
        {"IdInfo.DriverName", "\"A. Smit\""},
        {"General.TimeZone", "\"Europe/Amsterdam\""},
        {"General.IgnitionShutdownDelay", "30"},
        // Unquoted text the format cannot type: kept as it stands.
        {"Servers.KestrowLive.Host", "gw1.fleet.example.net"},
    };
    for (const auto& change : changes) {
        const QRegularExpression line(QStringLiteral("^%1 = .*$").arg(QRegularExpression::escape(QString::fromUtf8(change.first))),
                                      QRegularExpression::MultilineOption);
        QString text = QString::fromUtf8(config);
        QVERIFY2(line.match(text).hasMatch(), change.first.constData());
        text.replace(line, QString::fromUtf8(change.first + " = " + change.second));
        config = text.toUtf8();
    }
    m_cardConfig = config;
    QVERIFY(writeFile(card.filePath(QStringLiteral("config.txt")), config));

    m_importLocation = m_home.path() + QStringLiteral("/imported");
    QVERIFY(QDir().mkpath(m_importLocation));
    const QList<QDateTime> starts = {QDateTime(QDate(2019, 3, 5), QTime(8, 15, 0)),
                                     QDateTime(QDate(2019, 3, 5), QTime(9, 30, 0)),
                                     QDateTime(QDate(2019, 3, 6), QTime(14, 0, 0))};
    for (const QDateTime& start : starts) {
        NvrRecordingPlan plan;
        plan.duration = 2;
        plan.startTime = start;
        plan.header.vehicleNumber = cardVehicle;
        NvrRecordingPlan::Channel channel;
        channel.size = QSize(320, 180);
        channel.fps = 10;
        plan.channels = {channel};
        NvrWriter writer(plan);
        const QString path = writer.writeInto(card.path());
        QVERIFY2(!path.isEmpty(), qPrintable(writer.error()));
        m_cardFiles.append(path);
        m_expectedImports.append(cardVehicle + start.toString(QStringLiteral("/yyyy/MM/dd/"))
                                 + QFileInfo(path).fileName());
    }
    m_expectedImports.sort();

    // The program's settings: the import folder. The storage link stays unconfigured,
    // so the file list offers the local tools ("Load SD", "Save To Local").
    QVERIFY(QDir().mkpath(m_home.appDataPath()));
    QVERIFY(writeFile(m_home.settingsPath(), "[General]\nimportLocation=" + m_importLocation.toUtf8() + '\n'));

    m_program.setProcessEnvironment(m_home.environment());
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(QStringLiteral(QUELLAR_BINARY), QStringList());
    QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));
    QVERIFY2(waitForWindow(mainTitle, true), "no window titled " + mainTitle.toUtf8());
}

QImage TestCardTools::grab(quint32 window, const QString& name)
{
    const QString path = m_shots.filePath(name + QStringLiteral(".png"));
    QProcess import;
    // PNG24: ImageMagick writes a grey picture as a grey PNG with an RGB profile.
    import.start(m_import, {QStringLiteral("-window"), QString::number(window), QStringLiteral("PNG24:") + path});
    if (!finish(import, ScreenshotLimitMs) || import.exitStatus() != QProcess::NormalExit || import.exitCode() != 0)
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QList<Word> TestCardTools::readWords(const QImage& image, const QRect& area, const QString& name, bool singleLine)
{
    // Enlarged, and light text on a dark window turned dark on light for the reader
    // (a text field's dark text on white stays as it is).
    const int scale = 3;
    QImage crop = image.copy(area)
                       .scaled(area.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    qint64 level = 0;
    for (int y = 0; y < crop.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(crop.constScanLine(y));
        for (int x = 0; x < crop.width(); ++x)
            level += qGray(line[x]);
    }
    if (level < 128 * qint64(crop.width()) * crop.height())
        crop.invertPixels();
    // Black and white: the reader misses light text on the buttons' grey.
    for (int y = 0; y < crop.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(crop.scanLine(y));
        for (int x = 0; x < crop.width(); ++x)
            line[x] = qGray(line[x]) < 90 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    const QString path = m_shots.filePath(name + QStringLiteral(".png"));
    if (!crop.save(path))
        return {};
    QProcess reader;
    // One thread: tesseract's OpenMP threads spin on a busy machine and make it slower
    // by far, not faster.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    reader.setProcessEnvironment(environment);
    // Sparse text for a window; a single line for a field, which sparse reading misses.
    reader.start(m_tesseract, {path, QStringLiteral("stdout"), QStringLiteral("--psm"),
                               singleLine ? QStringLiteral("7") : QStringLiteral("11"), QStringLiteral("tsv")});
    if (!finish(reader, ReadingLimitMs))
        return {};
    // level page block paragraph line word left top width height confidence text
    QList<Word> words;
    const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 12 || fields.at(0) != "5")
            continue;
        const QString text = QString::fromUtf8(fields.at(11)).trimmed();
        if (text.isEmpty())
            continue;
        const QRect box(fields.at(6).toInt() / scale, fields.at(7).toInt() / scale, fields.at(8).toInt() / scale,
                        fields.at(9).toInt() / scale);
        words.append({text, box.translated(area.topLeft())});
    }
    return words;
}

QRect TestCardTools::waitForPhrase(const QString& title, const std::function<QRect(const QSize&)>& area,
                                   const QStringList& phrase, const QString& name, const QString& notBefore,
                                   bool singleLine)
{
    QDeadlineTimer deadline(PhaseLimitMs);
    m_lastReading.clear();
    while (!deadline.hasExpired() && programRunning()) {
        m_window = findWindow(title, true);
        if (m_window == 0) {
            QTest::qWait(100);
            continue;
        }
        m_shot = grab(m_window, name);
        if (m_shot.isNull())
            continue;
        m_lastReading = readWords(m_shot, area(m_shot.size()), name + QStringLiteral("-text"), singleLine);
        const QRect box = findPhrase(m_lastReading, phrase, notBefore);
        if (!box.isNull())
            return box;
    }
    // The whole screen as it was, for the report.
    grabScreen(name + QStringLiteral("-screen"));
    return QRect();
}

void TestCardTools::grabScreen(const QString& name)
{
    QProcess import;
    import.start(m_import, {QStringLiteral("-window"), QStringLiteral("root"),
                            QStringLiteral("PNG24:") + m_shots.filePath(name + QStringLiteral(".png"))});
    finish(import, ScreenshotLimitMs);
}

bool TestCardTools::waitForWindow(const QString& title, bool shown)
{
    return QTest::qWaitFor(
               [&] { return !programRunning() || (findWindow(title, true) != 0) == shown; }, PhaseLimitMs)
           && programRunning();
}

bool TestCardTools::clickIn(const QString& title, const QPoint& point, int clicks)
{
    const quint32 window = findWindow(title, true);
    return window != 0 && m_input.click(m_input.toScreen(window, point), clicks);
}

void TestCardTools::savesAllCardFilesToLocalFolder()
{
    const auto commands = [](const QSize& size) { return MainLayout(size).commands; };
    const auto whole = [](const QSize& size) { return QRect(QPoint(0, 0), size); };

    QRect button = waitForPhrase(mainTitle, commands, {QStringLiteral("Load"), QStringLiteral("SD")},
                                 QStringLiteral("main-load-sd"));
    QVERIFY2(!button.isNull(), qPrintable(QStringLiteral("no \"Load SD\" button; read: ") + wordsText(m_lastReading)));
    QVERIFY(clickIn(mainTitle, button.center()));

    // The card's latest day is listed: the table's first row fills.
    QDeadlineTimer deadline(PhaseLimitMs);
    bool listed = false;
    while (!listed && !deadline.hasExpired() && programRunning()) {
        const quint32 window = findWindow(mainTitle, true);
        if (window == 0)
            break;
        m_shot = grab(window, QStringLiteral("main-card"));
        listed = !m_shot.isNull() && textPixels(m_shot, MainLayout(m_shot.size()).firstRow) > 40;
    }
    QVERIFY2(listed, "the file list shows no recording of the card");

    button = waitForPhrase(mainTitle, commands, {QStringLiteral("Save"), QStringLiteral("To"), QStringLiteral("Local")},
                           QStringLiteral("main-save-to-local"));
    QVERIFY2(!button.isNull(), qPrintable(QStringLiteral("no \"Save To Local\" button; read: ") + wordsText(m_lastReading)));
    QVERIFY(clickIn(mainTitle, button.center()));
    QVERIFY2(waitForWindow(importTitle, true), "the import window did not open");

    // The counts are made once the card's recordings are loaded: all three segments
    // (the number beside "Save all segments"; the reader is unsure of the word "files"
    // in light grey).
    QVERIFY2(!waitForPhrase(importTitle, whole, {QStringLiteral("segments"), QStringLiteral("3")},
                            QStringLiteral("import-choices")).isNull(),
             qPrintable(QStringLiteral("the import window does not count 3 files; read: ") + wordsText(m_lastReading)));
    button = findPhrase(m_lastReading, {QStringLiteral("Save"), QStringLiteral("Files")});
    QVERIFY2(!button.isNull(), qPrintable(QStringLiteral("no \"Save Files\" button; read: ") + wordsText(m_lastReading)));
    QVERIFY(clickIn(importTitle, button.center()));

    QVERIFY2(!waitForPhrase(importTitle, whole, {QStringLiteral("All"), QStringLiteral("files"), QStringLiteral("saved")},
                            QStringLiteral("import-done")).isNull(),
             qPrintable(QStringLiteral("the import did not report all files saved; read: ") + wordsText(m_lastReading)));
    button = findPhrase(m_lastReading, {QStringLiteral("Close")});
    QVERIFY2(!button.isNull(), qPrintable(QStringLiteral("no \"Close\" button; read: ") + wordsText(m_lastReading)));
    const quint32 importWindow = m_window;
    QVERIFY(clickIn(importTitle, button.center()));
    // Closed, the window goes with everything it made.
    QVERIFY2(QTest::qWaitFor([&] { return !programRunning() || !windowExists(importWindow); }, PhaseLimitMs),
             findWindow(importTitle, true) ? "the import window did not close"
                                           : "the import window was hidden, not released");
    QVERIFY(programRunning());

    // Each recording in the library's layout, byte for byte, and nothing else.
    QCOMPARE(filesBelow(m_importLocation), m_expectedImports);
    for (const QString& card : qAsConst(m_cardFiles)) {
        const QString vehicleDay = m_expectedImports.filter(QFileInfo(card).fileName()).value(0);
        QVERIFY2(readFile(card) == readFile(QDir(m_importLocation).filePath(vehicleDay)), qPrintable(vehicleDay));
    }
}

void TestCardTools::savesEditedCardConfiguration()
{
    const auto commands = [](const QSize& size) { return MainLayout(size).commands; };
    QRect button = waitForPhrase(mainTitle, commands, {QStringLiteral("SD"), QStringLiteral("Config")},
                                 QStringLiteral("main-sd-config"));
    QVERIFY2(!button.isNull(), qPrintable(QStringLiteral("no \"SD Config\" button; read: ") + wordsText(m_lastReading)));
    QVERIFY(clickIn(mainTitle, button.center()));
    QVERIFY2(waitForWindow(settingsTitle, true), "the recorder settings window did not open");

    // The General page with the card's values, and "Save" in the bottom row (not
    // "Save As"), which is enabled only for a writable card file.
    const auto whole = [](const QSize& size) { return QRect(QPoint(0, 0), size); };
    // Until it has drawn its first picture, the window shows what lay below it.
    QVERIFY2(!waitForPhrase(settingsTitle, whole, {QStringLiteral("ID"), QStringLiteral("Settings")},
                            QStringLiteral("settings")).isNull(),
             qPrintable(QStringLiteral("no \"ID Settings\" section; read: ") + wordsText(m_lastReading)));
    const QRect label = findPhrase(m_lastReading, {QStringLiteral("Vehicle")});
    QVERIFY2(!label.isNull(), qPrintable(QStringLiteral("no \"Vehicle\" field; read: ") + wordsText(m_lastReading)));
    const QRect save = findPhrase(m_lastReading, {QStringLiteral("Save")}, QStringLiteral("As"));
    QVERIFY2(!save.isNull() && save.top() > m_shot.height() - 50,
             qPrintable(QStringLiteral("no \"Save\" button; read: ") + wordsText(m_lastReading)));

    // The field lies 190 + 8 to the right of its label's left edge and is 220 wide.
    const QRect field(label.left() + 198, label.center().y() - 13, 220, 26);
    QVERIFY(clickIn(settingsTitle, field.center()));
    QVERIFY(m_input.pressKey('a', true));
    QVERIFY(m_input.type(newVehicle));
    // The field shows what was typed before it is saved.
    QVERIFY2(!waitForPhrase(settingsTitle, [&](const QSize&) { return field; }, {newVehicle},
                            QStringLiteral("settings-edited"), QString(), true).isNull(),
             qPrintable(QStringLiteral("the vehicle field does not show %1; read: %2")
                            .arg(newVehicle, wordsText(m_lastReading))));

    QVERIFY(clickIn(settingsTitle, save.center()));
    QVERIFY2(waitForWindow(savedTitle, true), "no \"Settings saved\" box");
    QVERIFY2(!waitForPhrase(savedTitle, whole, {QStringLiteral("Settings"), QStringLiteral("have"), QStringLiteral("been"),
                                                QStringLiteral("saved")},
                            QStringLiteral("settings-saved")).isNull(),
             qPrintable(QStringLiteral("the box does not read \"Settings have been saved\"; read: ")
                            + wordsText(m_lastReading)));
    button = findPhrase(m_lastReading, {QStringLiteral("OK")});
    QVERIFY2(!button.isNull(), qPrintable(QStringLiteral("no \"OK\" button; read: ") + wordsText(m_lastReading)));
    QVERIFY(clickIn(savedTitle, button.center()));
    QVERIFY2(waitForWindow(savedTitle, false), "the \"Settings saved\" box did not close");

    // The card's file holds the new vehicle name and every other line as it was.
    const QString cardConfig = QDir(QString::fromLatin1(cardRoot)).filePath(QStringLiteral("config.txt"));
    QMap<QString, QString> expected = configLines(m_cardConfig);
    expected.insert(QStringLiteral("IdInfo.DvrName"), QLatin1Char('"') + newVehicle + QLatin1Char('"'));
    const QString saved = differences(expected, configLines(readFile(cardConfig)));
    QVERIFY2(saved.isEmpty(), qPrintable(saved));

    // Closed as with the window's close button, it goes with everything it made, and
    // the card's file stays as saved. (The program keeps a hidden window of the same
    // title, so the window is named by its id.)
    const quint32 settingsWindow = findWindow(settingsTitle, true);
    QVERIFY(settingsWindow != 0);
    QVERIFY(requestClose(settingsWindow));
    QVERIFY2(QTest::qWaitFor([&] { return !programRunning() || !windowExists(settingsWindow); }, PhaseLimitMs),
             findWindow(settingsTitle, true) ? "the recorder settings window did not close"
                                             : "the recorder settings window was hidden, not released");
    QVERIFY(programRunning());
    const QString closed = differences(expected, configLines(readFile(cardConfig)));
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
}

void TestCardTools::cleanupTestCase()
{
    if (m_program.state() == QProcess::NotRunning)
        return;
    QProcess closer;
    closer.start(QStringLiteral(XCLOSE_BINARY), {mainTitle, QStringLiteral("60000")});
    const bool closed = finish(closer, 90000) && closer.exitCode() == 0;
    const bool ended = m_program.waitForFinished(60000);
    if (!ended) {
        m_program.kill();
        m_program.waitForFinished(-1);
    }
    QVERIFY2(closed, "the main window did not close");
    QVERIFY2(ended, "the program did not end after its window closed");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

int main(int argc, char** argv)
{
    // Before the application object: its threads would stay in the machine's own
    // mount namespace.
    cardProblem = mountCard();
    QCoreApplication application(argc, argv);
    TestCardTools test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cardtools.moc"
