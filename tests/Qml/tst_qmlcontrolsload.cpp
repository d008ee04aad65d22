/*
 * Creates the shared QML components from the resources on one common engine, shows them in real
 * windows and checks styles, the stored folder and sampled pixels. initTestCase sets up the
 * message guard and the engine; the tests then build their objects through create or
 * createFromText, which report a failed load as a Qt warning and return null. After each test or
 * table row, cleanup drains the guard and fails on anything left in it. A warning on the way
 * therefore fails a test whose own checks all passed.
 */
#include "QmlTestContext.h"
#include "QtMessageGuard.h"

#include "OemManager.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

// Every control and window of the shared user interface is created from the
// resources without a QML warning; the gallery and the date picker are
// photographed for a look at the branding colours.
class TestQmlControlsLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Fills the table for the slot of the same name without the suffix; Qt Test pairs the two by
    // name.
    void createsEveryComponent_data();
    void createsEveryComponent();
    void styleOffersEveryControlStyle();
    void chosenFolderSurvivesARestart();
    void photographsTheControls();
    void photographsTheDatePicker();
    void photographsThePopups();

private:
    QObject* create(const QUrl& url);
    QObject* createFromText(const QByteArray& text);
    static QColor colourAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
    static bool near(const QColor& a, const QColor& b, int tolerance = 6);
    static QString saveScreenshot(const QImage& image, const QString& name);

    // Shared by all the tests, so the objects a test creates have to be gone before the engine is.
    std::unique_ptr<QQmlEngine> m_engine;
};

void TestQmlControlsLoad::initTestCase()
{
    // The guard goes in before the engine exists, so that warnings from setting up the engine are
    // caught as well.
    QmlTestContext::prepareApplication();
    QtMessageGuard::install();
    m_engine = std::make_unique<QQmlEngine>();
    QmlTestContext::publish(m_engine.get());
}

void TestQmlControlsLoad::cleanup()
{
    // Taking the messages also empties the list, so a warning counts against the test that raised
    // it and not against the next one.
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

QObject* TestQmlControlsLoad::create(const QUrl& url)
{
    // Synchronous loading lets the readiness check follow at once. The component may go at the end
    // of the function, as the object created from it lives on and belongs to the caller.
    QQmlComponent component(m_engine.get(), url, QQmlComponent::PreferSynchronous);
    if (!component.isReady()) {
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    return component.create();
}

QObject* TestQmlControlsLoad::createFromText(const QByteArray& text)
{
    QQmlComponent component(m_engine.get());
    // The text has no file of its own; this address makes relative names in it resolve as if it
    // lay in the resource folder /Qml.
    component.setData(text, QUrl(QStringLiteral("qrc:/Qml/Test.qml")));
    if (!component.isReady()) {
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    return component.create();
}

// Compares channel by channel and ignores alpha. With the default tolerance of 6, a red of 50
// matches 56 but not 57, and one channel out of range is enough to fail.
bool TestQmlControlsLoad::near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

QString TestQmlControlsLoad::saveScreenshot(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(QUELLAR_SCREENSHOT_DIR));
    const QString path = QStringLiteral(QUELLAR_SCREENSHOT_DIR "/") + name;
    // A failed save is only a warning here, but cleanup turns it into a failure of the test.
    if (!image.save(path))
        qWarning("Could not save %s", qPrintable(path));
    return path;
}

void TestQmlControlsLoad::createsEveryComponent_data()
{
    QTest::addColumn<QUrl>("url");
    // The resources of this test hold the shared files only, so every QML file
    // found in their folders is one of them.
    const QStringList folders = { QStringLiteral(":/Qml"), QStringLiteral(":/Qml/Controls"),
                                  QStringLiteral(":/Qml/Charts") };
    int count = 0;
    for (const QString& folder : folders) {
        const QStringList files = QDir(folder).entryList({ QStringLiteral("*.qml") }, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            if (file == QLatin1String("Style.qml"))
                continue; // a singleton: created through its import below
            const QString path = folder + QLatin1Char('/') + file;
            // For :/Qml/DatePickerWindow.qml the row is named /Qml/DatePickerWindow.qml, without
            // the colon, and the address becomes qrc:/Qml/DatePickerWindow.qml.
            QTest::newRow(qPrintable(path.mid(1))) << QUrl(QStringLiteral("qrc") + path);
            ++count;
        }
    }
    // A missing folder lists no files and raises no error, so without this floor a broken resource
    // file would leave the table short or empty unnoticed.
    QVERIFY(count >= 25);
}

void TestQmlControlsLoad::createsEveryComponent()
{
    QFETCH(QUrl, url);
    std::unique_ptr<QObject> object(create(url));
    QVERIFY2(object, qPrintable(url.toString()));
    // An object that is neither an item nor a window is tested by its creation alone.
    if (auto* item = qobject_cast<QQuickItem*>(object.get())) {
        // Items are put in a window so that their scene-dependent parts run too.
        QQuickWindow window;
        window.resize(400, 400);
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A parent item does not own its children. The item is deleted here, while its window
        // still exists; left to the end of the function, it would outlive the window, which is
        // declared in the inner scope.
        object.reset();
    } else if (auto* window = qobject_cast<QQuickWindow*>(object.get())) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->close();
    }
}

void TestQmlControlsLoad::styleOffersEveryControlStyle()
{
    // The two bindings read config although it is declared after them; QML evaluates by
    // dependency, not by order.
    std::unique_ptr<QObject> object(createFromText(
        "import QtQuick 2.15\n"
        "import \"qrc:/Qml\" as App\n"
        "QtObject {\n"
        "    property var styles: [App.Style.contextMenuStyle, App.Style.indtProgressStyle,\n"
        "        App.Style.tableViewStyle, App.Style.requiredTextStyle,\n"
        "        App.Style.defaultTextStyle, App.Style.darkButtonStyle]\n"
        "    property color configText: config.textColor\n"
        "    property int headingSize: config.headingSize\n"
        "    property var config: App.Config {}\n"
        "}\n"));
    QVERIFY(object);
    const QVariantList styles = object->property("styles").toList();
    QCOMPARE(styles.size(), 6);
    // A style name missing from the singleton would come through as a value without an object, and
    // the cast would give null.
    for (const QVariant& style : styles)
        QVERIFY(qobject_cast<QQmlComponent*>(style.value<QObject*>()));
    QCOMPARE(object->property("configText").value<QColor>(), QColor(QStringLiteral("#FFFFFF")));
    QCOMPARE(object->property("headingSize").toInt(), 15);
}

void TestQmlControlsLoad::chosenFolderSurvivesARestart()
{
    std::unique_ptr<QObject> fileDialog(create(QUrl(QStringLiteral("qrc:/Qml/DynamicFileDialog.qml"))));
    QVERIFY(fileDialog);
    // A plain object with the members of a closed dialog takes the place of a real one. It is held
    // by a bare pointer because the wrapper deletes it; a smart pointer would delete it a second
    // time.
    QObject* closed = createFromText(
        "import QtQuick 2.15\n"
        "QtObject {\n"
        "    property bool selectFolder: true\n"
        "    property url fileUrl: \"file:///media/card/DCIM\"\n"
        "    property url folder: \"file:///media/card\"\n"
        "    function close() {}\n"
        "}\n");
    QVERIFY(closed);
    // The wrapper destroys the dialog it was handed, as it does its own.
    QQmlEngine::setObjectOwnership(closed, QQmlEngine::JavaScriptOwnership);
    // Turns null when the object is deleted. QML's destroy() works later, from the event loop,
    // hence the polling below instead of a direct check.
    QPointer<QObject> watched(closed);
    // Functions written in QML take and return QVariant when called from C++, so the argument is
    // wrapped, as is the result of startFolder below.
    QVERIFY(QMetaObject::invokeMethod(fileDialog.get(), "dialogAccepted",
                                      Q_ARG(QVariant, QVariant::fromValue(closed))));
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 30000);

    // A new store over the same file is what the next start reads.
    Settings reread(OemManager::oemManager()->appDataPath() + QStringLiteral("/setings.ini"),
                    QSettings::IniFormat);
    const QVariant stored = reread.value(QStringLiteral("lastFolderPath"));
    // The type is checked as well as the value, because a url saved as plain text would read back
    // as a string. The expected value is the dialog's folder, /media/card, and not its fileUrl,
    // /media/card/DCIM.
    QCOMPARE(stored.userType(), int(QMetaType::QUrl));
    QCOMPARE(stored.toUrl(), QUrl(QStringLiteral("file:///media/card")));

    // The same wrapper must offer the stored folder for its next dialog, not just write it to the
    // file.
    QVariant start;
    QVERIFY(QMetaObject::invokeMethod(fileDialog.get(), "startFolder", Q_RETURN_ARG(QVariant, start)));
    QCOMPARE(start.toUrl(), QUrl(QStringLiteral("file:///media/card")));
}

void TestQmlControlsLoad::photographsTheControls()
{
    std::unique_ptr<QObject> object(create(QUrl::fromLocalFile(QStringLiteral(QML_TEST_DIR "/ControlGallery.qml"))));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    auto* chart = window->findChild<QQuickItem*>(QStringLiteral("galleryLineChart"));
    QVERIFY(chart);
    // Scene coordinates serve as pixel positions in the grabbed image, which holds at a device
    // pixel ratio of 1.
    const QRectF chartRect = chart->mapRectToScene(QRectF(0, 0, chart->width(), chart->height()));
    QImage image;
    // The canvas paints on a later frame; the picture is taken once the x series shows.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        // Every attempt replaces the image, so the picture saved afterwards is the latest grab and
        // not an early one without the series.
        image = window->grabWindow();
        // Looks at every second column but every row, and stops at the first clearly red pixel:
        // (255, 0, 0) counts, a pale (255, 128, 128) does not.
        for (int x = int(chartRect.left()); x < int(chartRect.right()); x += 2) {
            for (int y = int(chartRect.top()); y < int(chartRect.bottom()); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 100 && c.blue() < 100)
                    return true;
            }
        }
        return false;
    }()), 5000);
    const QString path = saveScreenshot(image, QStringLiteral("controls.png"));
    qInfo("Screenshot: %s", qPrintable(path));

    const QColor darkGray = OemManager::oemManager()->darkGray();
    // Both right-hand corners, four pixels in from the edges, must show the branding's dark gray.
    QVERIFY(near(colourAt(image, image.width() - 4, image.height() - 4), darkGray));
    QVERIFY(near(colourAt(image, image.width() - 4, 4), darkGray));
    window->close();
}

void TestQmlControlsLoad::photographsTheDatePicker()
{
    std::unique_ptr<QObject> object(create(QUrl(QStringLiteral("qrc:/Qml/DatePickerWindow.qml"))));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY(window);
    QVariantList special;
    // One special date falls in March, the month of the date selected below, and one in each
    // neighbouring month.
    special << QDateTime(QDate(2024, 2, 28), QTime(0, 0)) << QDateTime(QDate(2024, 3, 15), QTime(0, 0))
            << QDateTime(QDate(2024, 4, 2), QTime(0, 0));
    window->setProperty("specialDates", special);
    auto* calendar = window->property("calendar").value<QObject*>();
    QVERIFY(calendar);
    calendar->setProperty("selectedDate", QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
    QCOMPARE(window->title(), OemManager::oemManager()->productName());
    QCOMPARE(window->size(), QSize(250, 250));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The picture is only saved for a person to look at; the checks of this test are the title,
    // the size and the window being shown.
    const QImage image = window->grabWindow();
    const QString path = saveScreenshot(image, QStringLiteral("datepicker.png"));
    qInfo("Screenshot: %s", qPrintable(path));
    window->close();
}

void TestQmlControlsLoad::photographsThePopups()
{
    std::unique_ptr<QObject> object(create(QUrl::fromLocalFile(QStringLiteral(QML_TEST_DIR "/PopupGallery.qml"))));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The popups are opened once the window is on screen, and the grab then renders the scene with
    // them. The sample below allows 40 per channel, so anything from 215 upwards passes as white.
    QVERIFY(QMetaObject::invokeMethod(window, "openAll"));
    const QImage image = window->grabWindow();
    const QString path = saveScreenshot(image, QStringLiteral("popups.png"));
    qInfo("Screenshot: %s", qPrintable(path));
    // The date field's calendar opens above it, inside the window.
    QVERIFY(near(colourAt(image, 60, 150), Qt::white, 40));
    window->close();
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Declared after the application and so destroyed before it, which means the engine goes while
    // the application still exists.
    TestQmlControlsLoad test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmlcontrolsload.moc"
