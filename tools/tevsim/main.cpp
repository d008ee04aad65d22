// tevsim: a storage server for tests and demos, serving a folder of recordings over
// the encrypted BSON protocol on 127.0.0.1, with switches that make it misbehave.

#include "SimConfig.h"
#include "SimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Reports a command line error. The 2 it returns becomes the exit code, while a server that cannot
// start or a port file that cannot be written gives 1.
int fail(const QString& message)
{
    QTextStream(stderr) << "tevsim: " << message << Qt::endl;
    return 2;
}

// Accepts exactly 32 digits, which make 16 bytes. *bytes is left alone when the length or a digit
// is wrong.
bool parseHex16(const QString& text, QByteArray* bytes)
{
    if (text.size() != 32)
        return false;
    // Checked by hand because QByteArray::fromHex skips invalid characters instead of reporting
    // them.
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    *bytes = QByteArray::fromHex(text.toLatin1());
    return bytes->size() == 16;
}

bool isServerId(const QString& text)
{
    if (text.size() != 4)
        return false;
    // Compares code points, so upper-case and accented letters are refused whatever the locale.
    for (const QChar c : text) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return false;
    }
    return true;
}

} // namespace

// Checks all options before the server is built, so a wrong command line leaves no folder, log or
// open port behind. After that the order is start, port file, announcement, event loop.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tevsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the .nvr recordings of a folder as a storage server on 127.0.0.1 (encrypted BSON protocol)."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("Folder of recordings to serve."), QStringLiteral("DIR"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("AES-128 key, 32 hexadecimal digits."), QStringLiteral("HEX32"));
    const QCommandLineOption ivOption(QStringLiteral("iv"), QStringLiteral("Initialisation vector, 32 hexadecimal digits."), QStringLiteral("HEX32"));
    const QCommandLineOption idOption(QStringLiteral("id"), QStringLiteral("Server identity, four lower-case letters."), QStringLiteral("abcd"));
    const QCommandLineOption shareKeyOption(QStringLiteral("share-key-file"), QStringLiteral("File holding the share key (one line)."), QStringLiteral("FILE"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port; 0 picks a free one."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"), QStringLiteral("Write the port there once listening."), QStringLiteral("FILE"));
    const QCommandLineOption uploadOption(QStringLiteral("upload-folder"), QStringLiteral("Where uploads land (default DIR/uploads)."), QStringLiteral("DIR"));
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("Request log: one line per received message, and the rows of each report sent."), QStringLiteral("FILE"));
    const QCommandLineOption faultOption(QStringLiteral("fault"), QStringLiteral(
        "Misbehave; repeatable: delay:NAME:MS, drop:NAME, close:NAME (NAME or *), refuse-packet:N, silent, wrong-id, auth-false, "
        "byte-by-byte, coalesce, oversize, malformed, unknown-name."), QStringLiteral("FAULT"));
    parser.addOptions({folderOption, keyOption, ivOption, idOption, shareKeyOption, portOption, portFileOption,
                       uploadOption, logOption, faultOption});
    // Unlike process, parse does not exit by itself on an error, so wrong options end in fail with
    // code 2. In return, help has to be handled here.
    if (!parser.parse(app.arguments()))
        return fail(parser.errorText());
    // Comes before the check for required options, so that --help works alone; showHelp ends the
    // program.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    SimConfig config;
    // Stops at the first missing option, in the order of this list.
    for (const QCommandLineOption& required : {folderOption, keyOption, ivOption, idOption, shareKeyOption}) {
        if (!parser.isSet(required))
            return fail(QStringLiteral("--%1 is required").arg(required.names().first()));
    }
    config.folder = QDir(parser.value(folderOption)).absolutePath();
    if (!QFileInfo(config.folder).isDir())
        return fail(QStringLiteral("--folder %1 is not a folder").arg(config.folder));
    if (!parseHex16(parser.value(keyOption), &config.key))
        return fail(QStringLiteral("--key must be 32 hexadecimal digits"));
    if (!parseHex16(parser.value(ivOption), &config.iv))
        return fail(QStringLiteral("--iv must be 32 hexadecimal digits"));
    config.serverId = parser.value(idOption);
    if (!isServerId(config.serverId))
        return fail(QStringLiteral("--id must be four lower-case letters a-z"));
    QFile shareKeyFile(parser.value(shareKeyOption));
    if (!shareKeyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the share key file %1").arg(shareKeyFile.fileName()));
    // Reads at most 4096 bytes. Only line ends at the very end are cut, so "abc\r\n" becomes
    // "abc", while spaces and inner line breaks stay part of the key.
    config.shareKey = shareKeyFile.read(4096);
    while (config.shareKey.endsWith('\n') || config.shareKey.endsWith('\r'))
        config.shareKey.chop(1);
    // Tested after the trimming, so a file with nothing but line breaks counts as empty too.
    if (config.shareKey.isEmpty())
        return fail(QStringLiteral("the share key file %1 is empty").arg(shareKeyFile.fileName()));
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Text and negative numbers fail in toUInt, larger numbers fail the range test. It has to
    // precede the cast to quint16, which would turn 70000 into 4464.
    if (!portOk || port > 65535)
        return fail(QStringLiteral("--port must be 0..65535"));
    config.port = quint16(port);
    config.portFile = parser.value(portFileOption);
    // By default uploads go below the served folder: /data/rec gives /data/rec/uploads. The path
    // is made absolute in both cases.
    config.uploadFolder = QDir(parser.isSet(uploadOption) ? parser.value(uploadOption)
                                                          : config.folder + QStringLiteral("/uploads")).absolutePath();
    config.logFile = parser.value(logOption);
    // Faults are added in command line order, and the first one that cannot be added ends the
    // program with its own message.
    for (const QString& fault : parser.values(faultOption)) {
        QString error;
        if (!config.faults.add(fault, &error))
            return fail(error);
    }

    // The server keeps its own copy of config, so every setting must be in place by now.
    SimServer server(config);
    QString error;
    if (!server.start(&error)) {
        QTextStream(stderr) << "tevsim: " << error << Qt::endl;
        return 1;
    }
    // Written only after start has succeeded, because with port 0 the real number is known only
    // then. A script that removes any old file first can wait for this one and then connect.
    if (!config.portFile.isEmpty()) {
        // QSaveFile puts the content under the final name only at commit, so a reader that polls
        // the file never sees half a number.
        QSaveFile file(config.portFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(server.port()) + '\n') < 0
            || !file.commit()) {
            QTextStream(stderr) << "tevsim: cannot write the port file " << config.portFile << Qt::endl;
            return 1;
        }
    }
    // Qt::endl flushes, so a parent process reading a pipe gets this line before the event loop
    // begins.
    QTextStream(stdout) << "tevsim listening on 127.0.0.1:" << server.port() << Qt::endl;
    return app.exec();
}
