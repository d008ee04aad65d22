// The test process is itself the running instance: its application object is a
// SingleApplication in the test's private HOME. Hand-overs arrive over raw sockets
// and from the real program started a second time.
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "OemManager.h"
#include "QtMessageGuard.h"
#include "SingleApplication.h"

#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// fileOpenEvent writes a file of this name; noReceiverNoRecording, declared after it and so run
// later, uses the same path.
const QString RecordingName = QStringLiteral("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr");

// The unchecked cast holds because main() constructs a SingleApplication as the process's only
// application object.
SingleApplication* application()
{
    return static_cast<SingleApplication*>(QCoreApplication::instance());
}

QString ownServer()
{
    return SingleApplication::serverName(QCoreApplication::applicationPid());
}

// Reads through the recorded pointer, so call it before release() deletes the recording. A null
// pointer gives an empty path.
QString filePathOf(const QList<QVariant>& arguments)
{
    auto* file = arguments.at(0).value<NvrPlaybackFile*>();
    return file ? file->FilePath() : QString();
}

// Takes the recordings handed out through a spy; the receiver owns them.
void release(QSignalSpy& spy)
{
    for (const QList<QVariant>& arguments : qAsConst(spy))
        delete arguments.at(0).value<NvrPlaybackFile*>();
    spy.clear();
}

// Lets the running side's event loop see what has reached its sockets.
void serveEvents()
{
    // Handling one event can queue another that only a later pass picks up, hence several passes.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The slots run in declaration order against one shared application object, so signals are counted
// by spies local to each test, and recordings caught by a spy are released before the test ends.
class TestSingleApplication : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void runningInstanceAdvertisesItself();
    void parseHandOver_data();
    void parseHandOver();
    void handOverOverSocket_data();
    void handOverOverSocket();
    void stalledLinkIsDropped();
    void laterStartOfTheProgram_data();
    void laterStartOfTheProgram();
    void fileOpenEvent();
    void qmlHandlerReleasesRecording();
    void noReceiverNoRecording();

private:
    // Shared by all tests and removed with the test object. Some paths in it, such as clip.nvr,
    // are only passed around and never written here.
    QTemporaryDir m_dir;
};

void TestSingleApplication::initTestCase()
{
    QtMessageGuard::install();
    // A signal spy stores arguments as QVariant, so the pointer type has to be registered before
    // the first spy on incomingFile.
    qRegisterMetaType<NvrPlaybackFile*>();
    QVERIFY(m_dir.isValid());
}

void TestSingleApplication::cleanup()
{
    // Runs after every test function and every data row, so a stray Qt message is pinned to the
    // row that caused it.
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestSingleApplication::runningInstanceAdvertisesItself()
{
    const QString folder = OemManager::oemManager()->appDataPath();
    QVERIFY2(folder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")), qPrintable(folder));

    QFile pidFile(SingleApplication::getPidFilePath());
    QCOMPARE(pidFile.fileName(), folder + QStringLiteral("/quellar.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    // The file holds the bare decimal pid, with no line end.
    QCOMPARE(pidFile.readAll(), QByteArray::number(QCoreApplication::applicationPid()));

    // A full path in the per-user folder: a bare name would land in the shared /tmp.
    // A folder too deep for a socket's path gives way to the private runtime folder.
    const QString name = QStringLiteral("/QUELLAR") + QString::number(QCoreApplication::applicationPid());
    // A Linux socket address has 108 bytes for the path including the closing NUL, which leaves
    // 107. The limit counts encoded bytes, not QString characters.
    if (QFile::encodeName(folder + name).size() <= 107) {
        QCOMPARE(ownServer(), folder + name);
    } else {
        QVERIFY2(ownServer().endsWith(name) && !ownServer().startsWith(folder), qPrintable(ownServer()));
        QVERIFY(QFile::encodeName(ownServer()).size() <= 107);
    }
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(ownServer()).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    // The mask covers all permission bits of group and others: mode 0700 gives 0 and passes, 0755
    // gives 055 and fails.
    QCOMPARE(int(info.st_mode & 077), 0);
}

void TestSingleApplication::parseHandOver_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("arguments");

    // Each argument is ended, not separated, by '|', so a complete message always yields an empty
    // last item.
    QTest::newRow("program and file") << QByteArray("/opt/q/quellar|/rec/a.nvr|")
                                      << QStringList{"/opt/q/quellar", "/rec/a.nvr", ""};
    QTest::newRow("program only") << QByteArray("/opt/q/quellar|") << QStringList{"/opt/q/quellar", ""};
    QTest::newRow("empty") << QByteArray() << QStringList{""};
    // The length is given because the literal holds a NUL: 13 bytes before it, the NUL and 12
    // after make 26. Without it QByteArray would stop at the NUL itself and the row would test
    // nothing.
    QTest::newRow("cut at the first NUL") << QByteArray("q|/rec/a.nvr|\0|/rec/b.nvr|", 26)
                                          << QStringList{"q", "/rec/a.nvr", ""};
    // The closing '|' lies behind the NUL and is cut off too, so this list has no empty last item.
    QTest::newRow("NUL inside an argument") << QByteArray("q|/rec/a\0b.nvr|", 15) << QStringList{"q", "/rec/a"};
    // There is no escaping, so the path falls into two arguments. Over the socket the first of
    // them, "/rec/a", is then taken as the file.
    QTest::newRow("path containing |") << QByteArray("q|/rec/a|b.nvr|") << QStringList{"q", "/rec/a", "b.nvr", ""};
    QTest::newRow("empty arguments kept") << QByteArray("q|||") << QStringList{"q", "", "", ""};
    QTest::newRow("UTF-8") << QString::fromUtf8("q|/rec/Fahrt \xc3\xa4\xe2\x82\xac/\xe3\x82\xaf.nvr|").toUtf8()
                           << QStringList{"q", QString::fromUtf8("/rec/Fahrt \xc3\xa4\xe2\x82\xac/\xe3\x82\xaf.nvr"), ""};
}

void TestSingleApplication::parseHandOver()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, arguments);
    QCOMPARE(SingleApplication::parseHandOver(message), arguments);
}

void TestSingleApplication::handOverOverSocket_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("halfClose");
    QTest::addColumn<QString>("file");

    const QByteArray utf8 = QString::fromUtf8("q|/rec/\xc3\xa9t\xc3\xa9.nvr|").toUtf8();
    // "q|/rec/" is 7 bytes, so the lead byte 0xc3 is at index 7 and the cut at 8: the first chunk
    // ends in 0xc3 and the second starts with 0xa9. Decoding each chunk by itself would spoil the
    // character.
    const int inCharacter = utf8.indexOf('\xc3') + 1;

    QTest::newRow("whole message") << QList<QByteArray>{"q|/rec/clip.nvr|"} << true << "/rec/clip.nvr";
    QTest::newRow("split inside the path") << QList<QByteArray>{"q|/rec/cl", "ip.nvr|"} << true << "/rec/clip.nvr";
    QTest::newRow("split after a |") << QList<QByteArray>{"q|", "/rec/clip.nvr", "|"} << true << "/rec/clip.nvr";
    QTest::newRow("split inside a UTF-8 character")
        << QList<QByteArray>{utf8.left(inCharacter), utf8.mid(inCharacter)} << true
        << QString::fromUtf8("/rec/\xc3\xa9t\xc3\xa9.nvr");
    QTest::newRow("cut at NUL") << QList<QByteArray>{QByteArray("q|/rec/a.nvr|\0|/rec/b.nvr|", 26)} << true << "/rec/a.nvr";
    QTest::newRow("path containing |") << QList<QByteArray>{"q|/rec/a|b.nvr|"} << true << "/rec/a";
    QTest::newRow("unknown option before the file") << QList<QByteArray>{"q|--bogus|-x|/rec/c.nvr|"} << true << "/rec/c.nvr";
    QTest::newRow("help request is ignored") << QList<QByteArray>{"q|--help|-v|"} << true << QString();
    QTest::newRow("program only") << QList<QByteArray>{"q|"} << true << QString();
    QTest::newRow("empty") << QList<QByteArray>{} << true << QString();
    QTest::newRow("sender closes the link") << QList<QByteArray>{"q|/rec/d.nvr|"} << false << "/rec/d.nvr";
    // "q|/rec/" adds 7 bytes and ".nvr|" adds 5, so this message is 12 bytes over the limit. The
    // next row takes 12 off the filler and meets the limit exactly.
    QTest::newRow("too long")
        << QList<QByteArray>{"q|/rec/" + QByteArray(SingleApplication::MaxHandOverSize, 'a') + ".nvr|"} << true
        << QString();
    QTest::newRow("longest accepted")
        << QList<QByteArray>{"q|/rec/" + QByteArray(SingleApplication::MaxHandOverSize - 12, 'a') + ".nvr|"} << true
        << "/rec/" + QString(SingleApplication::MaxHandOverSize - 12, QLatin1Char('a')) + ".nvr";
}

// Plays the sending side: connects, writes the chunks one at a time, ends the stream in one of two
// ways, then expects one showUp and at most one incomingFile.
void TestSingleApplication::handOverOverSocket()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, halfClose);
    QFETCH(QString, file);

    QSignalSpy showUp(application(), &SingleApplication::showUp);
    QSignalSpy incoming(application(), &SingleApplication::incomingFile);

    QLocalSocket link;
    // Created before connecting, so that a close by the running side is recorded even if it comes
    // while chunks are still being written.
    QSignalSpy closed(&link, &QLocalSocket::disconnected);
    link.connectToServer(ownServer());
    QVERIFY(link.waitForConnected(30000));
    // The link alone brings up the window: no byte has been sent yet.
    QVERIFY(showUp.wait(30000));

    for (const QByteArray& chunk : qAsConst(chunks)) {
        link.write(chunk);
        // Pushes the chunk out before the next is queued, so that the receiver gets to see the
        // message in pieces.
        QVERIFY(link.waitForBytesWritten(30000));
        serveEvents();
        // A closing '|' does not complete a message, since more arguments could follow; only the
        // end of the stream does.
        QCOMPARE(incoming.count(), 0);
    }

    // Shutting down just the sending direction marks the end of the message but keeps the link
    // open, so the close by the other side can be observed.
    if (halfClose) {
        // A refused message may already have been cut off.
        if (link.state() == QLocalSocket::ConnectedState)
            QCOMPARE(::shutdown(int(link.socketDescriptor()), SHUT_WR), 0);
        // The running side closes the link once it has the whole message.
        if (closed.isEmpty())
            QVERIFY(closed.wait(30000));
    } else {
        // Here the sender drops the link altogether; what it wrote before must still be delivered.
        link.disconnectFromServer();
        if (!file.isEmpty())
            QVERIFY(incoming.wait(30000));
    }
    // Gives a wrongly repeated signal the chance to arrive before the counts are compared.
    serveEvents();

    QCOMPARE(showUp.count(), 1);
    QCOMPARE(incoming.count(), file.isEmpty() ? 0 : 1);
    if (!file.isEmpty())
        QCOMPARE(filePathOf(incoming.first()), file);
    release(incoming);
}

// Sends a complete message but never ends the stream. The running side has to drop the link by
// itself, without reporting the file.
void TestSingleApplication::stalledLinkIsDropped()
{
    QSignalSpy incoming(application(), &SingleApplication::incomingFile);
    QLocalSocket link;
    QSignalSpy closed(&link, &QLocalSocket::disconnected);
    link.connectToServer(ownServer());
    QVERIFY(link.waitForConnected(30000));
    link.write("q|/rec/never.nvr|");
    QVERIFY(link.waitForBytesWritten(30000));

    // The extra 5 s is slack on top of the timeout for a slow machine.
    QVERIFY(closed.wait(SingleApplication::HandOverTimeoutMs + 5000));
    serveEvents();
    QCOMPARE(incoming.count(), 0);
}

void TestSingleApplication::laterStartOfTheProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");

    const QString absolute = m_dir.filePath(QStringLiteral("clip.nvr"));
    QTest::newRow("absolute path") << QStringList{absolute} << absolute;
    // The later start runs in m_dir and must resolve the name there: the running instance may have
    // another working directory.
    QTest::newRow("relative path") << QStringList{QStringLiteral("clip.nvr")} << absolute;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), absolute} << absolute;
    QTest::newRow("no arguments") << QStringList{} << QString();
}

// The real program against this instance. The test's main thread blocks in
// waitForFinished meanwhile, so the hand-over also has to stand while the running
// instance serves no events.
void TestSingleApplication::laterStartOfTheProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);

    QSignalSpy showUp(application(), &SingleApplication::showUp);
    QSignalSpy incoming(application(), &SingleApplication::incomingFile);

    QProcess program;
    program.setWorkingDirectory(m_dir.path());
    // The program's stderr goes straight to the test's own, so its messages show up in the test
    // output.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUELLAR_BINARY), arguments);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // The first point at which this side serves events again; the hand-over has been waiting in
    // the socket since the program ended.
    QTRY_COMPARE_WITH_TIMEOUT(showUp.count(), 1, 30000);
    if (file.isEmpty()) {
        serveEvents();
        QCOMPARE(incoming.count(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(incoming.count(), 1, 30000);
        QCOMPARE(filePathOf(incoming.first()), file);
    }
    release(incoming);

    // The later start ended in its application object: no settings, no log.
    const QString folder = OemManager::oemManager()->appDataPath();
    // The program inherits this process's environment and so uses the same data folder, where its
    // files would show up. The pid file must likewise still name this process.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/setings.ini")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/logs")));
    QFile pidFile(SingleApplication::getPidFilePath());
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    QCOMPARE(pidFile.readAll(), QByteArray::number(QCoreApplication::applicationPid()));
}

void TestSingleApplication::fileOpenEvent()
{
    NvrRecordingPlan::Header header;
    const QString path = m_dir.filePath(RecordingName);
    {
        // The inner scope closes the file, and so flushes it, before the event makes the
        // application read it.
        QFile recording(path);
        QVERIFY(recording.open(QIODevice::WriteOnly));
        // A header area without any video data is enough for the parse checked below.
        QVERIFY(recording.write(NvrWriter::headerArea(header, RecordingName)) > 0);
    }

    QSignalSpy incoming(application(), &SingleApplication::incomingFile);
    QFileOpenEvent open(path);
    // sendEvent returns after the event has been handled, so the signal can be counted without
    // waiting.
    QCoreApplication::sendEvent(application(), &open);
    QCOMPARE(incoming.count(), 1);

    auto* file = incoming.first().at(0).value<NvrPlaybackFile*>();
    QVERIFY(file);
    QCOMPARE(file->FilePath(), path);
    QCOMPARE(file->getFileSource(), NvrPlaybackFile::Local);
    // Without a parent and with JavaScript ownership, the QML engine may collect the object. With
    // a parent it would be left alone, and each recording played would stay in memory.
    QCOMPARE(file->parent(), nullptr);
    QCOMPARE(QQmlEngine::objectOwnership(file), QQmlEngine::JavaScriptOwnership);
    // The full parse: the header document is read, not only the name field.
    QVERIFY(file->getFileHeader()->headerValid);
    QCOMPARE(file->getFileHeader()->getVehicleNumber(), header.vehicleNumber);
    // Also clears the spy, so the count after the next event starts from 0.
    release(incoming);

    // A URL that names no local file plays nothing.
    QFileOpenEvent remote(QUrl(QStringLiteral("https://example.org/clip.nvr")));
    QCoreApplication::sendEvent(application(), &remote);
    QCOMPARE(incoming.count(), 0);
}

// The main window receives the recording in a QML handler; once the handler lets it
// go, the JavaScript collector frees it.
void TestSingleApplication::qmlHandlerReleasesRecording()
{
    QQmlEngine engine;
    // Has to be set before the component is created, because the Connections target is looked up
    // then.
    engine.rootContext()->setContextProperty(QStringLiteral("mainApplication"), application());
    QQmlComponent component(&engine);
    // The handler keeps only the path string, so no JavaScript reference to the recording is left
    // once it returns.
    component.setData("import QtQml 2.15\n"
                      "QtObject {\n"
                      "    property string played\n"
                      "    property Connections link: Connections {\n"
                      "        target: mainApplication\n"
                      "        function onIncomingFile(file) { played = file.filePath }\n"
                      "    }\n"
                      "}\n",
                      QUrl());
    // The caller owns the created object. Declared after the engine, it is destroyed before it.
    std::unique_ptr<QObject> window(component.create());
    QVERIFY2(window, qPrintable(component.errorString()));

    // Turns null when the recording is deleted, which is how the test sees the release without
    // owning the object.
    QPointer<NvrPlaybackFile> handed;
    // With the window as context, the connection ends when the window is destroyed. The next test
    // depends on that, as it needs a signal without receivers.
    connect(application(), &SingleApplication::incomingFile, window.get(),
            [&handed](NvrPlaybackFile* file) { handed = file; });
    const QString path = m_dir.filePath(QStringLiteral("seen.nvr"));
    application()->playIncomingFile(path);
    QCOMPARE(window->property("played").toString(), path);
    QVERIFY(handed);

    // The collector may leave the deletion to deleteLater, and plain event processing at this
    // level need not run it, so the deferred deletes are delivered explicitly.
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(handed.isNull(), 30000);
}

// Nobody listens until the main window exists: nothing is built, so nothing leaks
// (the sanitizer build checks).
void TestSingleApplication::noReceiverNoRecording()
{
    // No spy here, since a spy would itself count as a receiver. Both ways in are tried: the
    // direct call and the file-open event.
    application()->playIncomingFile(m_dir.filePath(RecordingName));
    QFileOpenEvent open(m_dir.filePath(RecordingName));
    QCoreApplication::sendEvent(application(), &open);
}

int main(int argc, char** argv)
{
    // No window is shown; the later starts of the program inherit this too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    // Qt derives per-application paths from these names, so they are set before the application
    // object exists.
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());

    // Constructed before the test object and so destroyed after it: the instance keeps listening
    // for the whole run.
    SingleApplication app(argc, argv);
    TestSingleApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
