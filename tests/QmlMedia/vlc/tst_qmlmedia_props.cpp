/*
 * Checks the QML-facing objects for positions, logo, subtitles, media description and playlist
 * against a vlc::player, often first closed and then open. init() and cleanup() surround each test
 * function with its own libvlc instance and a check for collected Qt messages. Subtitle tests
 * bring the player to the playing state through startPlaying() and watch loadFinished and
 * loadError. Downloads come from SubtitleServer on the loopback address, which runs in the test's
 * own thread and therefore needs the event loop that the waiting macros turn.
 */
#include "QmlMediaLogo.h"
#include "QmlMediaMediaMedia.h"
#include "QmlMediaPlaylist.h"
#include "QmlMediaPosition.h"
#include "QmlMediaSubtitle.h"
#include "player.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "TestInstance.h"
#include "QtMessageGuard.h"

class TestQmlMediaProps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void positionNames_data();
    void positionNames();
    void logoPosition();
    void subtitleFromString_data();
    void subtitleFromString();
    void subtitleLoadLimit();
    void subtitleDownload_data();
    void subtitleDownload();
    void mediaDescriptionOutlivesProxy();
    void playlistObject();

private:
    void startPlaying(vlc::player& p);

    std::unique_ptr<TestInstance> m_instance;
};

namespace {

constexpr int Timeout = 10000;

// One complete cue of 39 bytes, used as string, local file and download body.
const QByteArray srt = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n";

// Answers every request for "/sub.srt" with a subtitle file and anything else with 404.
class SubtitleServer : public QTcpServer
{
public:
    SubtitleServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // The socket is a child of the server, so one still open when the test ends is deleted
            // with it.
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->readAll();
                // The blank after the path is part of the match, so a longer path such as
                // "/sub.srtx" gets the 404.
                const bool found = request.startsWith("GET /sub.srt ");
                const QByteArray body = found ? srt : QByteArray("not here");
                socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                              + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n" + body);
                // Closes after the pending bytes are written, so the body is not cut short.
                socket->disconnectFromHost();
            });
            // Deletion waits for the event loop, because the socket is still emitting its own
            // signal at this point.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
};

} // namespace

void TestQmlMediaProps::initTestCase()
{
    QtMessageGuard::install();
    // A proxy from the system settings could otherwise catch the requests to 127.0.0.1.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestQmlMediaProps::init()
{
    m_instance = std::make_unique<TestInstance>();
    QVERIFY(m_instance->get());
}

void TestQmlMediaProps::cleanup()
{
    // Dropped before the check, so that messages from libvlc's teardown count against the test.
    m_instance.reset();
    QCOMPARE(QtMessageGuard::take(), QStringList());
}

// A failed check here marks the running test as failed but returns from this helper alone; the
// calling test function goes on.
void TestQmlMediaProps::startPlaying(vlc::player& p)
{
    QVERIFY(p.open(m_instance->get()));
    // An item that merely waits for 100 seconds. It needs no media file and outlasts the 10 second
    // timeout.
    QCOMPARE(p.add_media("vlc://pause:100"), 0);
    p.play();
    QTRY_COMPARE_WITH_TIMEOUT(int(p.get_state()), int(libvlc_Playing), Timeout);
}

void TestQmlMediaProps::positionNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    // The ids add up from left 1, right 2, top 4 and bottom 8, so top-left is 4 + 1 = 5. Sums with
    // both left and right, such as 3, 7 and 11, have no name.
    QTest::newRow("center") << 0 << "center";
    QTest::newRow("left") << 1 << "left";
    QTest::newRow("right") << 2 << "right";
    QTest::newRow("top") << 4 << "top";
    QTest::newRow("top-left") << 5 << "top-left";
    QTest::newRow("top-right") << 6 << "top-right";
    QTest::newRow("bottom") << 8 << "bottom";
    QTest::newRow("bottom-left") << 9 << "bottom-left";
    QTest::newRow("bottom-right") << 10 << "bottom-right";
    QTest::newRow("3 has no name") << 3 << "";
    QTest::newRow("7 has no name") << 7 << "";
    QTest::newRow("above 10") << 11 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestQmlMediaProps::positionNames()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QCOMPARE(QmlGetPositionById(id), name);
    // Nameless ids cannot be turned back: the empty string maps to -1, not to the id it came from.
    if (!name.isEmpty())
        QCOMPARE(QmlGetIdByPosition(name), id);
}

void TestQmlMediaProps::logoPosition()
{
    // The lookup is case-sensitive; "top" is a name and "Top" is not.
    QCOMPARE(QmlGetIdByPosition(QStringLiteral("Top")), -1);
    QCOMPARE(QmlGetIdByPosition(QString()), -1);

    vlc::player p;
    QmlMediaLogo logo(p);
    QCOMPARE(logo.get_position(), QString());
    QVERIFY(p.open(m_instance->get()));
    libvlc_media_player_t* mp = p.basic_player().get_mp();
    logo.set_position(QStringLiteral("top-left"));
    QCOMPARE(libvlc_video_get_logo_int(mp, libvlc_logo_position), 5);
    QCOMPARE(logo.get_position(), QStringLiteral("top-left"));
    logo.set_position(QStringLiteral("Top"));
    // An unknown name is not ignored: it overwrites the earlier 5 with -1.
    QCOMPARE(libvlc_video_get_logo_int(mp, libvlc_logo_position), -1);
    QCOMPARE(logo.get_position(), QString());
    // Written past the wrapper to show that the getter copes with an id that has no name.
    libvlc_video_set_logo_int(mp, libvlc_logo_position, 7);
    QCOMPARE(logo.get_position(), QString());
}

void TestQmlMediaProps::subtitleFromString_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("loaded");
    // MaxStringSize itself is still accepted; the next row goes one byte over.
    QTest::newRow("largest") << QmlMediaSubtitle::MaxStringSize << int(QmlMediaSubtitle::Subrip) << true;
    QTest::newRow("one byte too long") << QmlMediaSubtitle::MaxStringSize + 1 << int(QmlMediaSubtitle::Subrip) << false;
    QTest::newRow("empty") << 0 << int(QmlMediaSubtitle::Subrip) << false;
    QTest::newRow("vtt") << 200 << int(QmlMediaSubtitle::Vtt) << true;
    // 2 is cast to the enum in the test, as a caller passing a plain number could do.
    QTest::newRow("unknown type") << 200 << 2 << false;
}

void TestQmlMediaProps::subtitleFromString()
{
    QFETCH(int, size);
    QFETCH(int, type);
    QFETCH(bool, loaded);
    QByteArray text = srt;
    // Cuts the cue or pads it with blanks to the exact size: 200 bytes are the 39 of the cue plus
    // 161 blanks, and size 0 gives an empty text.
    text = size <= text.size() ? text.left(size) : text + QByteArray(size - text.size(), ' ');
    QCOMPARE(text.size(), size);

    vlc::player p;
    QmlMediaSubtitle subtitle(p);
    // Refused because the player has not been opened yet.
    QVERIFY(!subtitle.loadFromString(srt, QmlMediaSubtitle::Subrip));
    startPlaying(p);
    QSignalSpy finished(&subtitle, &QmlMediaSubtitle::loadFinished);
    QSignalSpy error(&subtitle, &QmlMediaSubtitle::loadError);
    QCOMPARE(subtitle.loadFromString(text, QmlMediaSubtitle::Type(type)), loaded);
    // Strings report their result through the return value alone, so neither signal may fire.
    QCOMPARE(finished.count() + error.count(), 0);
    p.stop();
}

void TestQmlMediaProps::subtitleLoadLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath(QStringLiteral("local.srt"));
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(srt);
    // Closing flushes the text to disk before the player is asked to read it.
    file.close();

    vlc::player p;
    QmlMediaSubtitle subtitle(p);
    startPlaying(p);
    QSignalSpy finished(&subtitle, &QmlMediaSubtitle::loadFinished);
    QSignalSpy error(&subtitle, &QmlMediaSubtitle::loadError);

    // Local files are not copied and do not count.
    subtitle.load(QUrl::fromLocalFile(local));
    // Checked without waiting: a local file reports its result before load() returns.
    QCOMPARE(finished.count(), 1);
    // Fills every slot. If the local file had taken one, the last round would fail.
    for (int i = 0; i < QmlMediaSubtitle::MaxLoadedFiles; ++i)
        QVERIFY2(subtitle.loadFromString(srt, QmlMediaSubtitle::Subrip), qPrintable(QString::number(i)));
    QVERIFY(!subtitle.loadFromString(srt, QmlMediaSubtitle::Subrip));
    // Local files do not use up slots, yet once the limit is reached they are refused too:
    // finished stays at 1 and error becomes 1.
    subtitle.load(QUrl::fromLocalFile(local));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(error.count(), 1);

    // A new media starts with an empty temporary directory.
    subtitle.eraseLoaded();
    QVERIFY(subtitle.loadFromString(srt, QmlMediaSubtitle::Subrip));
    subtitle.load(QUrl::fromLocalFile(local));
    // The string load emits nothing, so the second signal comes from the local file.
    QCOMPARE(finished.count(), 2);
    p.stop();
}

void TestQmlMediaProps::subtitleDownload_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("found") << "/sub.srt" << true;
    QTest::newRow("not found") << "/missing.srt" << false;
}

void TestQmlMediaProps::subtitleDownload()
{
    QFETCH(QString, path);
    QFETCH(bool, loaded);
    SubtitleServer server;
    // No port is given, so the system picks a free one, which the URL reads back below.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server.serverPort());
    url.setPath(path);

    vlc::player p;
    QmlMediaSubtitle subtitle(p);
    startPlaying(p);
    QSignalSpy finished(&subtitle, &QmlMediaSubtitle::loadFinished);
    QSignalSpy error(&subtitle, &QmlMediaSubtitle::loadError);
    subtitle.load(url);
    // Waiting for the sum ends on either outcome. With a sum of 1, finished at 0 means that
    // loadError fired.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count() + error.count(), 1, Timeout);
    QCOMPARE(finished.count(), loaded ? 1 : 0);
    p.stop();
}

void TestQmlMediaProps::mediaDescriptionOutlivesProxy()
{
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    QCOMPARE(p.add_media("vlc://pause:100"), 0);
    auto proxy = std::make_unique<QObject>();
    QmlMediaMediaMedia description(proxy.get(), p, p.get_media(0));
    QCOMPARE(description.get_mrl(), QStringLiteral("vlc://pause:100"));
    QSignalSpy title(&description, &QmlMediaMedia::titleChanged);
    description.set_title(QStringLiteral("Front camera"));
    QCOMPARE(title.count(), 1);
    // Read from the player's media, which proves that the title went beyond the description
    // object.
    QCOMPARE(QString::fromStdString(p.get_media(0).meta(libvlc_meta_Title)), QStringLiteral("Front camera"));
    description.set_disabled(true);
    QVERIFY(p.is_item_disabled(0));
    QVERIFY(description.is_disabled());

    // The player stays open with its item, so the empty answers below come from the proxy's end
    // alone.
    proxy.reset();
    QVERIFY(description.get_media().is_null());
    QCOMPARE(description.get_mrl(), QString());
    QCOMPARE(description.get_title(), QString());
    QVERIFY(!description.is_disabled());
    description.set_disabled(false);
    // The item was disabled above and must stay so: the call has no effect once the proxy is gone.
    QVERIFY(p.is_item_disabled(0));
}

void TestQmlMediaProps::playlistObject()
{
    vlc::player p;
    QObject proxy;
    QmlMediaPlaylist playlist(&proxy, p);
    QCOMPARE(playlist.add(QStringLiteral("vlc://pause:100")), -1);
    QVERIFY(p.open(m_instance->get()));
    QCOMPARE(playlist.add(QStringLiteral("vlc://pause:100")), 0);
    QCOMPARE(playlist.addWithOptions(QStringLiteral("vlc://pause:101"), {QStringLiteral(":no-audio")}), 1);
    // The cast selects the overload taking an item, which must refuse null.
    QCOMPARE(playlist.add(static_cast<QmlMediaMedia*>(nullptr)), -1);

    QQmlListProperty<QmlMediaMedia> items = playlist.get_items();
    QCOMPARE(items.count(&items), 2);
    // at() hands out an object that this test owns, hence the smart pointer.
    std::unique_ptr<QmlMediaMedia> second(items.at(&items, 1));
    QVERIFY(second);
    QCOMPARE(second->get_mrl(), QStringLiteral("vlc://pause:101"));
    // Adding an item that is already listed appends a second entry at index 2.
    QCOMPARE(playlist.add(second.get()), 2);
    QCOMPARE(playlist.get_itemCount(), 3u);

    playlist.set_mode(QmlMediaPlaylist::Loop);
    QCOMPARE(playlist.get_mode(), QmlMediaPlaylist::Loop);
    playlist.set_mode(QmlMediaPlaylist::Mode(3));
    // 3 is outside the modes, so the earlier one stays.
    QCOMPARE(playlist.get_mode(), QmlMediaPlaylist::Loop);

    playlist.set_currentItem(2);
    QCOMPARE(playlist.get_currentItem(), 2);
    QVERIFY(!playlist.get_isPlaying());
    QVERIFY(playlist.removeItem(0));
    QVERIFY(!playlist.removeItem(5));
    // Removing item 0 moves the current item from 2 down to 1. The failed removal of index 5
    // shifts nothing.
    QCOMPARE(playlist.get_currentItem(), 1);
    items.clear(&items);
    QCOMPARE(playlist.get_itemCount(), 0u);
    // With no items left there is no current one, which reads as -1.
    QCOMPARE(playlist.get_currentItem(), -1);
}

QTEST_GUILESS_MAIN(TestQmlMediaProps)
#include "tst_qmlmedia_props.moc"
