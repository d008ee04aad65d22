// Starts the real program under X with a private HOME against the test server and
// works through its server windows as a user would, reading each window from
// screenshots: the "Storage" tab's status pane shows the link connected and the served
// vehicles; "Scheduled Downloads" opens the monitor, where a double-click on a
// downloaded row plays that server recording on four channels; the file list's
// "Search" lists one vehicle's chosen day; "Reports" builds a full-detail report and
// "Export" saves it as CSV through the save dialog. The file is read back and compared
// with the rows the server logged for that report. The screenshots stay in the build
// folder.
#include "NvrRecordingPlan.h"
#include "NvrWriter.h"

#include "ServerSession.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

using namespace ServerSession;
using namespace WindowShots;
using Text = ScreenReader::Text;

const QString monitorTitle = QStringLiteral("Quellar");
const QString searchTitle = QStringLiteral("Search");
const QString reportsTitle = QStringLiteral("Reports");
const QString saveTitle = QStringLiteral("Save File");

struct Served {
    QString vehicle;
    QString driver;
    QDateTime start;
    bool fourChannels = false;
    int speedEvents = 0;
    int accelEvents = 0;
    int buttonEvents = 0;
};

/// A recording of the vehicle and driver with its events in the header; four moving
/// channels for the one that is played, one small channel otherwise.
QString writeRecording(const Served& served, const QString& folder, QString* error)
{
    NvrRecordingPlan plan;
    plan.duration = served.fourChannels ? 20 : 2;
    plan.startTime = served.start;
    plan.header.vehicleNumber = served.vehicle;
    plan.header.driverName = served.driver;
    plan.channels.clear();
    for (int channel = 0; channel < (served.fourChannels ? 4 : 1); ++channel) {
        NvrRecordingPlan::Channel c;
        c.channel = channel;
        c.size = served.fourChannels ? QSize(320, 180) : QSize(160, 96);
        c.fps = 10;
        c.gop = 10;
        c.lumaCoded = true;
        plan.channels.append(c);
    }
    const auto addAlarms = [&](int type, int count) {
        for (int i = 0; i < count; ++i)
            plan.header.alarms.append({type, served.start.addSecs(i), served.start.addSecs(i + 1), QVariant(1)});
    };
    addAlarms(13, served.speedEvents);    // high speed
    addAlarms(9, served.accelEvents);     // g-sensor
    addAlarms(6, served.buttonEvents);    // panic button
    NvrWriter writer(plan);
    const QString path = writer.writeInto(folder);
    if (path.isEmpty())
        *error = writer.error();
    return path;
}

/// The words level with word (a table row), in reading order.
QStringList onRowOf(const QList<Word>& words, const Word& word)
{
    QStringList row;
    for (const Word& w : words) {
        if (std::abs(w.box.center().y() - word.box.center().y()) <= word.box.height() / 2 + 2)
            row.append(w.text);
    }
    return row;
}

/// The word of the list that is label, or none.
std::optional<Word> labelled(const QList<Word>& words, const QString& label)
{
    for (const Word& w : words) {
        if (w.text == label)
            return w;
    }
    return std::nullopt;
}

bool isLight(const QImage& image, int x, int y)
{
    return image.rect().contains(x, y) && qGray(image.pixel(x, y)) > 225;
}

/// The white box (a choice, a text or date field) right of a label on the same line,
/// or an empty rectangle.
QRect lightBoxRightOf(const QImage& image, const QRect& label)
{
    const int y = label.center().y();
    int left = label.right() + 1;
    while (left < image.width() && !(isLight(image, left, y) && isLight(image, left + 1, y) && isLight(image, left + 2, y)))
        ++left;
    if (left >= image.width())
        return QRect();
    // Inside the box, left of its text.
    const int x = left + 3;
    int top = y;
    while (isLight(image, x, top - 1))
        --top;
    int bottom = y;
    while (isLight(image, x, bottom + 1))
        ++bottom;
    int right = x;
    while (isLight(image, right + 1, top + 1))
        ++right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

/// The next white box met going down from a point, or an empty rectangle.
QRect lightBoxBelow(const QImage& image, const QPoint& from)
{
    // Its first light row lies above any text in it.
    int top = from.y();
    while (top < image.height() && !isLight(image, from.x(), top))
        ++top;
    if (top >= image.height())
        return QRect();
    int left = from.x();
    while (isLight(image, left - 1, top))
        --left;
    int right = from.x();
    while (isLight(image, right + 1, top))
        ++right;
    int bottom = top;
    while (isLight(image, left + 1, bottom + 1))
        ++bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

/// The bounding box of the calendar's marked cell, filled blue, within an area; the
/// coloured fringes of text are left out.
QRect markedCell(const QImage& image, const QRect& area)
{
    const auto blue = [&](int x, int y) {
        if (!image.rect().contains(x, y))
            return false;
        const QRgb p = image.pixel(x, y);
        return qBlue(p) > 180 && qRed(p) < 120 && qGreen(p) > 100 && qBlue(p) - qRed(p) > 80;
    };
    const auto filled = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (!blue(x + dx, y + dy))
                    return false;
            }
        }
        return true;
    };
    QRect cell;
    const QRect within = area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (filled(x, y))
                cell |= QRect(x, y, 1, 1);
        }
    }
    return cell.isEmpty() ? cell : cell.adjusted(-2, -2, 2, 2);
}

} // namespace

class TestServerWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statusSchedulePlaySearchReportExport();

private:
    /// Screenshots of window, numbered per step, until seen accepts one (true) or the
    /// phase's time runs out or the program ends (false). The last one stays in m_shot.
    bool waitFor(quint32 window, const QString& step, const std::function<bool(const QImage&)>& seen);
    /// The words read in an area of the last screenshot, in both colour schemes.
    QList<Word> words(const QRect& area, const QString& step, Text text);
    /// The first word of the area (in the last screenshot) that matches, or none.
    std::optional<Word> findWord(const QRect& area, const QString& step, const QRegularExpression& pattern,
                                 Text text);
    /// Waits for a word in an area of window (area given per screenshot) and clicks it.
    bool clickWord(quint32 window, const QString& step, const std::function<QRect(const QImage&)>& area,
                   const QRegularExpression& pattern, Text text, int clicks = 1);
    bool closeWindow(const QString& title);

    ScreenReader m_screen;
    Display* m_display = nullptr;
    QProcess* m_program = nullptr;
    QImage m_shot;
    QHash<QString, int> m_shotNumbers;
};

void TestServerWindows::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/test runs the tests under xvfb-run)");
    const QByteArray secrets = qgetenv("QUELLAR_SECRET_SERVICE");
    if (secrets.startsWith("unavailable"))
        QSKIP(secrets.constData());
    QString error;
    QVERIFY2(m_screen.setUp(QStringLiteral(SCREENSHOT_DIR), &error), qPrintable(error));
}

bool TestServerWindows::waitFor(quint32 window, const QString& step, const std::function<bool(const QImage&)>& seen)
{
    QDeadlineTimer deadline(PhaseLimitMs);
    while (!deadline.hasExpired() && m_program->state() == QProcess::Running) {
        const int number = ++m_shotNumbers[step];
        m_shot = m_screen.grab(window, QStringLiteral("%1-%2").arg(step).arg(number, 2, 10, QLatin1Char('0')));
        if (!m_shot.isNull() && seen(m_shot))
            return true;
        if (m_shot.isNull())
            QTest::qWait(200);
    }
    return false;
}

QList<Word> TestServerWindows::words(const QRect& area, const QString& step, Text text)
{
    return m_screen.read(m_shot, area, step + (text == Text::LightOnDark ? QStringLiteral("-light")
                                                                          : QStringLiteral("-dark")),
                         text);
}

std::optional<Word> TestServerWindows::findWord(const QRect& area, const QString& step,
                                                const QRegularExpression& pattern, Text text)
{
    for (const Word& word : words(area, step, text)) {
        if (pattern.match(word.text).hasMatch())
            return word;
    }
    return std::nullopt;
}

bool TestServerWindows::clickWord(quint32 window, const QString& step,
                                  const std::function<QRect(const QImage&)>& area, const QRegularExpression& pattern,
                                  Text text, int clicks)
{
    std::optional<Word> found;
    const bool shown = waitFor(window, step, [&](const QImage& shot) {
        found = findWord(area(shot), step + QStringLiteral("-text"), pattern, text);
        return found.has_value();
    });
    return shown && m_display->clickIn(window, found->box.center(), clicks);
}

bool TestServerWindows::closeWindow(const QString& title)
{
    QProcess closer;
    closer.start(QStringLiteral(XCLOSE_BINARY), {title, QStringLiteral("30000")});
    return finish(closer, 40000) && closer.exitStatus() == QProcess::NormalExit && closer.exitCode() == 0;
}

void TestServerWindows::statusSchedulePlaySearchReportExport()
{
    Display display;
    QVERIFY2(display.isOpen(), "no connection to the X display or its keyboard map");
    m_display = &display;

    // Two recordings within the last day (the report's window) and one on a day of
    // this month that is searched for. That day lies on the 15th or the 20th, away from
    // today: its number is then the only one of its kind in the month's calendar.
    PrivateHome home;
    const QString servedFolder = home.path() + QStringLiteral("/served");
    QVERIFY(QDir().mkpath(servedFolder));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime recent(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QDate today = now.date();
    const QDate searchedDay(today.year(), today.month(), std::abs(today.day() - 15) <= 1 ? 20 : 15);
    const QList<Served> served{
        {QStringLiteral("BUS-7"), QStringLiteral("Ann Ortiz"), recent.addSecs(-2 * 3600), true, 2, 3, 1},
        {QStringLiteral("VAN-2"), QStringLiteral("Raj Patel"), recent.addSecs(-3 * 3600), false, 1, 0, 2},
        {QStringLiteral("VAN-2"), QStringLiteral("Raj Patel"), QDateTime(searchedDay, QTime(12, 0)), false, 0, 1, 0},
    };
    QStringList paths;
    for (const Served& recording : served) {
        QString error;
        paths.append(writeRecording(recording, servedFolder, &error));
        QVERIFY2(!paths.last().isEmpty(), qPrintable(error));
    }

    StorageServer server;
    const int port = server.start(QStringLiteral(TEVSIM_BINARY), servedFolder, home.path() + QStringLiteral("/server"));
    QVERIFY2(port > 0, "the test server did not start");
    QString error;
    QVERIFY2(writeProgramSettings(QStringLiteral(TEVSETUP_BINARY), home, port, &error), qPrintable(error));

    QProcess program;
    m_program = &program;
    program.setProcessEnvironment(home.environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUELLAR_BINARY), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    auto closeProgram = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    });
    const quint32 mainWindow = waitForWindow(mainWindowTitle, program);
    QVERIFY2(mainWindow != 0, "no window titled " + mainWindowTitle.toUtf8());
    const auto main = [](const QImage& shot) { return MainLayout(shot.size()); };
    const auto word = [](const QString& text) {
        return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(text) + QStringLiteral("$"));
    };

    // The "Storage" tab: the status pane with the link connected and both vehicles.
    QVERIFY2(clickWord(mainWindow, QStringLiteral("tabs"), [&](const QImage& s) { return main(s).sideHeader; },
                       word(QStringLiteral("Storage")), Text::LightOnDark),
             "no \"Storage\" tab in the side pane");
    QStringList paneWords;
    const bool paneShown = waitFor(mainWindow, QStringLiteral("status-pane"), [&](const QImage& shot) {
        paneWords.clear();
        for (const Word& w : words(main(shot).sidePane, QStringLiteral("status-pane-text"), Text::LightOnDark))
            paneWords.append(w.text);
        return paneWords.contains(QStringLiteral("Connected")) && paneWords.contains(QStringLiteral("BUS-7"))
               && paneWords.contains(QStringLiteral("VAN-2"));
    });
    QVERIFY2(paneShown, qPrintable(QStringLiteral("the status pane shows: ") + paneWords.join(QLatin1Char(' '))));

    // "Scheduled Downloads": the monitor lists a downloaded row per served recording;
    // a double-click on the played vehicle's row plays it in the main window.
    QVERIFY2(clickWord(mainWindow, QStringLiteral("status-pane-button"),
                       [&](const QImage& s) { return main(s).sidePane; }, word(QStringLiteral("Scheduled")),
                       Text::LightOnDark),
             "no \"Scheduled Downloads\" button in the status pane");
    const quint32 monitor = waitForWindow(monitorTitle, program);
    QVERIFY2(monitor != 0, "no monitor window titled " + monitorTitle.toUtf8());
    std::optional<Word> playedRow;
    QStringList monitorWords;
    const bool rowsShown = waitFor(monitor, QStringLiteral("monitor"), [&](const QImage& shot) {
        monitorWords.clear();
        const QList<Word> read = words(shot.rect(), QStringLiteral("monitor-text"), Text::LightOnDark);
        for (const Word& w : read) {
            monitorWords.append(w.text);
            if (w.text == QLatin1String("BUS-7") && onRowOf(read, w).contains(QStringLiteral("Downloaded")))
                playedRow = w;
        }
        return playedRow.has_value();
    });
    QVERIFY2(rowsShown, qPrintable(QStringLiteral("no downloaded BUS-7 row; the monitor shows: ")
                                   + monitorWords.join(QLatin1Char(' '))));
    QVERIFY(display.clickIn(monitor, playedRow->box.center(), 2));
    // The file list turns to that vehicle's day: its row names the vehicle.
    const bool dayListed = waitFor(mainWindow, QStringLiteral("played-day"), [&](const QImage& shot) {
        return findWord(main(shot).firstRow, QStringLiteral("played-day-text"), word(QStringLiteral("BUS-7")),
                        Text::LightOnDark)
            .has_value();
    });
    QVERIFY2(dayListed, "the file list did not list the played vehicle's day");
    QVERIFY(requestClose(monitor));
    QTRY_VERIFY2_WITH_TIMEOUT(!shownWindows().contains(monitor), "the monitor window did not close", PhaseLimitMs);

    // Playing: every quadrant of the video area shows a flat grey picture of the
    // recording whose level changes from frame to frame; three levels in each quadrant
    // tell moving pictures from a still one. Black (before the first frame) is left out.
    QList<QSet<int>> levels = {{}, {}, {}, {}};
    const bool moving = waitFor(mainWindow, QStringLiteral("playing"), [&](const QImage& shot) {
        const QList<QPoint> centres = quadrantCentres(main(shot).video);
        bool all = true;
        for (int q = 0; q < 4; ++q) {
            const Sample sample = sampleAt(shot, centres.at(q));
            if (sample.isGray() && sample.level() > 8)
                levels[q].insert(int(sample.level()) / 16);
            all = all && levels[q].size() >= 3;
        }
        return all;
    });
    QVERIFY2(moving, qPrintable(QStringLiteral("picture levels seen per channel: %1 %2 %3 %4")
                                    .arg(levels[0].size()).arg(levels[1].size())
                                    .arg(levels[2].size()).arg(levels[3].size())));

    // "Search": vehicle VAN-2 and the custom day, from 12:00 AM to 11:59 PM.
    QVERIFY2(clickWord(mainWindow, QStringLiteral("commands"), [&](const QImage& s) { return main(s).commandColumn; },
                       word(QStringLiteral("Search")), Text::LightOnDark),
             "no \"Search\" button in the file list");
    const quint32 search = waitForWindow(searchTitle, program);
    QVERIFY2(search != 0, "no search window");
    // The fields are the white boxes right of their labels.
    QList<Word> searchLabels;
    QVERIFY2(waitFor(search, QStringLiteral("search"), [&](const QImage& shot) {
                 searchLabels = words(shot.rect(), QStringLiteral("search-text"), Text::LightOnDark);
                 return labelled(searchLabels, QStringLiteral("Vehicle")).has_value()
                        && labelled(searchLabels, QStringLiteral("Custom")).has_value();
             }),
             "no \"Vehicle\" and \"Custom Date/Time\" in the search window");
    const QRect vehicleChoice = lightBoxRightOf(m_shot, labelled(searchLabels, QStringLiteral("Vehicle"))->box);
    QVERIFY2(!vehicleChoice.isEmpty(), "no vehicle choice right of its label");
    // The list opens under the choice; each arrow key then chooses the next entry. A
    // screenshot may still show the window as it was before the last click or key, so
    // each step waits until the window shows its outcome.
    const QRect vehicleList(vehicleChoice.left(), vehicleChoice.bottom() + 2, vehicleChoice.width(), 120);
    const auto listOpen = [&](const QImage& shot) {
        // The open list lies right under the choice, where the window is dark otherwise.
        const int y = vehicleChoice.bottom() + 4;
        int lit = 0;
        for (int x = vehicleChoice.left(); x <= vehicleChoice.right(); ++x)
            lit += shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) > 100 ? 1 : 0;
        return lit > vehicleChoice.width() / 2;
    };
    const auto chosenVehicle = [&](const QString& step) {
        QStringList text;
        for (const Word& w : words(vehicleChoice, step, Text::DarkOnLight))
            text.append(w.text);
        return text.join(QLatin1Char(' '));
    };
    QVERIFY(display.clickIn(search, vehicleChoice.center()));
    QString vehicleShown;
    QVERIFY2(waitFor(search, QStringLiteral("search-vehicles"), [&](const QImage& shot) {
                 if (!listOpen(shot)
                     || !findWord(vehicleList, QStringLiteral("search-vehicles-text"), word(QStringLiteral("VAN-2")),
                                  Text::DarkOnLight))
                     return false;
                 vehicleShown = chosenVehicle(QStringLiteral("search-vehicles-choice"));
                 return true;
             }),
             "the vehicle list did not open with VAN-2 in it");
    // Every entry is another name: each key changes the text shown.
    for (int entry = 0; entry < 4 && vehicleShown != QLatin1String("VAN-2"); ++entry) {
        QVERIFY(display.key(Display::Down));
        const QString before = vehicleShown;
        QVERIFY2(waitFor(search, QStringLiteral("search-vehicle"), [&](const QImage& shot) {
                     if (!listOpen(shot))
                         return false;
                     vehicleShown = chosenVehicle(QStringLiteral("search-vehicle-text"));
                     return !vehicleShown.isEmpty() && vehicleShown != before;
                 }),
                 qPrintable(QStringLiteral("the down key did not change the vehicle from ") + before));
    }
    QVERIFY2(vehicleShown == QLatin1String("VAN-2"), "VAN-2 could not be chosen in the search window");
    // Return closes the list; the fields under it show again.
    QVERIFY(display.key(Display::Return));
    QVERIFY2(waitFor(search, QStringLiteral("search-vehicle-chosen"), [&](const QImage& shot) {
                 return !listOpen(shot)
                        && chosenVehicle(QStringLiteral("search-vehicle-chosen-text")) == QLatin1String("VAN-2");
             }),
             "the vehicle list did not close on VAN-2");

    QVERIFY(display.clickIn(search, labelled(searchLabels, QStringLiteral("Custom"))->box.center()));
    // The date fields under the choice come alive; the first is the start, the next the end.
    const QPoint custom = labelled(searchLabels, QStringLiteral("Custom"))->box.topLeft();
    // In the month's calendar that opens, today's cell is marked; the day wanted lies
    // a number of rows and columns away from it.
    const auto chooseDay = [&](const QString& step, const QRect& field, const QDate& day) {
        if (field.width() < 40 || !display.clickIn(search, field.center()))
            return false;
        QRect marked;
        if (!waitFor(search, step + QStringLiteral("-calendar"), [&](const QImage& shot) {
                marked = markedCell(shot, shot.rect());
                return marked.width() > 15 && marked.height() > 10;
            }))
            return false;
        const int firstDay = QLocale::system().firstDayOfWeek();
        const auto column = [&](const QDate& d) { return (d.dayOfWeek() - firstDay + 7) % 7; };
        const auto index = [&](const QDate& d) { return column(QDate(d.year(), d.month(), 1)) + d.day() - 1; };
        const QPoint steps(column(day) - column(today), index(day) / 7 - index(today) / 7);
        const QPoint target = marked.center() + QPoint(steps.x() * (marked.width() + 1), steps.y() * (marked.height() + 1));
        return display.clickIn(search, target);
    };
    QRect startField;
    QVERIFY(waitFor(search, QStringLiteral("search-start"), [&](const QImage& shot) {
        startField = lightBoxBelow(shot, custom + QPoint(30, 20));
        // Not yet enabled, it is dimmed and the box met is one further down.
        return startField.width() > 40 && startField.height() > 15 && startField.top() - custom.y() < 60;
    }));
    QVERIFY2(chooseDay(QStringLiteral("search-start"), startField, searchedDay),
             "the searched day could not be chosen as start");
    // Once the start's calendar has closed.
    QVERIFY(waitFor(search, QStringLiteral("search-end"),
                    [](const QImage& shot) { return markedCell(shot, shot.rect()).isEmpty(); }));
    const QRect endField = lightBoxBelow(m_shot, QPoint(startField.left() + 3, startField.bottom() + 3));
    QVERIFY2(chooseDay(QStringLiteral("search-end"), endField, searchedDay),
             "the searched day could not be chosen as end");
    QVERIFY2(clickWord(search, QStringLiteral("search-button"), [](const QImage& s) { return s.rect(); },
                       word(QStringLiteral("Search")), Text::LightOnDark),
             "no \"Search\" button in the search window");
    // The file list shows the filtered day: one row, VAN-2's.
    const QString month = QLocale::c().monthName(searchedDay.month(), QLocale::ShortFormat);
    const QString dayNumber = QString::number(searchedDay.day());
    const bool searched = waitFor(mainWindow, QStringLiteral("searched"), [&](const QImage& shot) {
        const MainLayout layout = main(shot);
        QStringList bar;
        for (const Word& w : words(layout.sourceBar, QStringLiteral("searched-bar"), Text::LightOnDark))
            bar.append(w.text);
        return bar.contains(QStringLiteral("Filtered")) && bar.contains(month) && bar.contains(dayNumber)
               && findWord(layout.firstRow, QStringLiteral("searched-row"), word(QStringLiteral("VAN-2")),
                           Text::LightOnDark)
                      .has_value()
               && textPixels(shot, layout.secondRow) < 40;
    });
    QVERIFY2(searched, qPrintable(QStringLiteral("the file list did not show VAN-2 on %1 %2 alone").arg(month, dayNumber)));

    // "Reports": a full-detail report of the last 24 hours, exported as CSV.
    QVERIFY2(clickWord(mainWindow, QStringLiteral("commands"), [&](const QImage& s) { return main(s).commandColumn; },
                       word(QStringLiteral("Reports")), Text::LightOnDark),
             "no \"Reports\" button in the file list");
    const quint32 reports = waitForWindow(reportsTitle, program);
    QVERIFY2(reports != 0, "no reports window");
    QVERIFY2(clickWord(reports, QStringLiteral("reports-build"), [](const QImage& s) { return s.rect(); },
                       word(QStringLiteral("Build")), Text::LightOnDark),
             "no \"Build Report\" button in the reports window");
    QStringList reportWords;
    const bool reported = waitFor(reports, QStringLiteral("report"), [&](const QImage& shot) {
        reportWords.clear();
        for (const Word& w : words(shot.rect(), QStringLiteral("report-text"), Text::LightOnDark))
            reportWords.append(w.text);
        return reportWords.contains(QStringLiteral("BUS-7")) && reportWords.contains(QStringLiteral("VAN-2"));
    });
    QVERIFY2(reported, qPrintable(QStringLiteral("the report shows: ") + reportWords.join(QLatin1Char(' '))));
    QVERIFY2(clickWord(reports, QStringLiteral("reports-export"), [](const QImage& s) { return s.rect(); },
                       word(QStringLiteral("Export")), Text::LightOnDark),
             "no \"Export\" button in the reports window");
    const quint32 save = waitForWindow(saveTitle, program);
    QVERIFY2(save != 0, "no save dialog");
    QVERIFY(waitFor(save, QStringLiteral("save"), [](const QImage&) { return true; }));
    const QString csvPath = home.path() + QStringLiteral("/report.csv");
    // The name field has the focus; the pointer rests on the dialog.
    QVERIFY(display.clickIn(save, QPoint(m_shot.width() / 2, 10), 0));
    QVERIFY(display.key('a', true));
    QVERIFY(display.type(csvPath));
    QVERIFY(display.key(Display::Return));
    // The outcome in a message box of its own.
    quint32 box = 0;
    QDeadlineTimer boxDeadline(PhaseLimitMs);
    while (box == 0 && !boxDeadline.hasExpired() && program.state() == QProcess::Running) {
        for (const quint32 window : shownWindows()) {
            if (window != mainWindow && window != reports && window != findWindow(saveTitle))
                box = window;
        }
        QTest::qWait(100);
    }
    QVERIFY2(box != 0, "no message box after the export");
    std::optional<Word> okButton;
    bool exportedSaid = false;
    QVERIFY2(waitFor(box, QStringLiteral("exported"), [&](const QImage& shot) {
                 const QList<Word> read = words(shot.rect(), QStringLiteral("exported-text"), Text::DarkOnLight);
                 exportedSaid = false;
                 okButton.reset();
                 int textBottom = -1;
                 for (const Word& w : read) {
                     if (w.text == QLatin1String("successfully")) {
                         exportedSaid = true;
                         textBottom = w.box.bottom();
                     }
                 }
                 // Its only button lies below the text; with its icon it is not always
                 // read as "OK".
                 for (const Word& w : read) {
                     if (exportedSaid && w.box.top() > textBottom && (!okButton || w.box.top() > okButton->box.top()))
                         okButton = w;
                 }
                 return exportedSaid && okButton.has_value();
             }),
             "the message box after the export does not say \"Report exported successfully\" above its button");
    QVERIFY(display.clickIn(box, okButton->box.center()));
    QDeadlineTimer closing(PhaseLimitMs);
    bool keyPressed = false;
    while (shownWindows().contains(box) && !closing.hasExpired()) {
        // Its default button takes the return key as well.
        if (!keyPressed && closing.remainingTime() < PhaseLimitMs - 10000) {
            qInfo("the message box's button did not take the click; pressing return");
            QVERIFY(display.key(Display::Return));
            keyPressed = true;
        }
        QTest::qWait(100);
    }
    QVERIFY2(!shownWindows().contains(box), "the message box stayed after its button was clicked");

    // The file holds the rows the server sent, in its order, and those are the served
    // recordings of the last day with their events.
    QStringList sentRows;
    for (const QString& line : server.log()) {
        const int at = line.indexOf(QLatin1String(" = "));
        if (at < 0)
            continue;
        const QString text = line.mid(at + 3);
        if (text.startsWith(QLatin1String("ReportResults ")))
            sentRows.clear();
        else if (text.startsWith(QLatin1String("report row ")))
            sentRows.append(text.mid(11));
    }
    QStringList expected{QStringLiteral("Vehicle Name,Driver,All Events,Speed Events,GForce Events,Button Events")};
    QStringList fromPlan;
    for (const QString& row : sentRows) {
        const QStringList f = row.split(QLatin1Char(','));
        QCOMPARE(f.size(), 6);
        expected.append(QStringLiteral("%1,%2,%3,%4,%5,%6")
                            .arg(f[0], f[1])
                            .arg(f[2].toInt() + f[3].toInt() + f[4].toInt())
                            .arg(f[2], f[3], f[4]));
        fromPlan.append(f.mid(0, 5).join(QLatin1Char(',')));
    }
    fromPlan.sort();
    QCOMPARE(fromPlan, (QStringList{QStringLiteral("BUS-7,Ann Ortiz,2,3,1"), QStringLiteral("VAN-2,Raj Patel,1,0,2")}));
    QFile csv(csvPath);
    QTRY_VERIFY_WITH_TIMEOUT(csv.exists(), 20000);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(csv.readAll()), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    QVERIFY2(closeWindow(reportsTitle), "the reports window did not close");
    QVERIFY2(closeWindow(mainWindowTitle), "the main window did not close");
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

int main(int argc, char** argv)
{
    runInsideSecretService(argc, argv, QUELLAR_SECRET_SERVICE_WRAPPER);
    QCoreApplication application(argc, argv);
    TestServerWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverwindows.moc"
