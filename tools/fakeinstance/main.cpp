// fakeinstance FOLDER SHORTNAME [BUSY_MS]
// Plays the running instance: listens on FOLDER/SHORTNAME<pid> (owner-only), then
// writes its pid to FOLDER/quellar.pid and prints "ready". With BUSY_MS its main
// thread then blocks that long without serving events and prints "awake". It takes
// one link, reads until the sender ends its side, prints "received <hex>", closes
// the link and exits 0, leaving its pid file for the test to look at (exit code 1 on
// a set-up failure, 2 when no complete hand-over arrives within 10 s).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: fakeinstance FOLDER SHORTNAME [BUSY_MS]\n");
        return 1;
    }
    const QString folder = arguments.at(1);
    const QString name = folder + QLatin1Char('/') + arguments.at(2) + QString::number(application.applicationPid());
    const int busyMs = arguments.size() > 3 ? arguments.at(3).toInt() : 0;
    const QString pidPath = folder + QStringLiteral("/quellar.pid");

    QDir().mkpath(folder);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(name)) {
        std::fprintf(stderr, "fakeinstance: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QFile pidFile(pidPath);
    if (!pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || pidFile.write(QByteArray::number(application.applicationPid())) < 0) {
        std::fprintf(stderr, "fakeinstance: cannot write %s\n", qPrintable(pidPath));
        return 1;
    }
    pidFile.close();
    say("ready");

    if (busyMs > 0) {
        // Blocks without serving events, as a main thread busy with other work would.
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < busyMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        say("awake");
    }

    QByteArray received;
    QLocalSocket* link = nullptr;
    auto finish = [&] {
        say("received " + received.toHex());
        link->abort();
        application.exit(0);
    };
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        if (link)
            return;
        link = server.nextPendingConnection();
        QObject::connect(link, &QLocalSocket::readyRead, [&] { received += link->readAll(); });
        QObject::connect(link, &QLocalSocket::disconnected, [&] {
            received += link->readAll();
            finish();
        });
    });
    QTimer::singleShot(10000, [&] { application.exit(2); });
    return application.exec();
}
