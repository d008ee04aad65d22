// tevsetup: points the program at a storage server. Writes the server's address,
// port, cipher key and vector and identity into the program's settings and puts the
// share key, read from stdin, into the program's credential store. Used by scripts/run.

#include "KeychainCredentialStore.h"
#include "OemManager.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

// Shared by main and the error reporter it installs. Text still in the buffer is written when the
// static stream is destroyed at exit.
QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    OemManager* oem = OemManager::oemManager();
    // The program's own names, so that its settings and credentials are the ones written.
    QCoreApplication::setOrganizationName(oem->productCompany());
    // A default-constructed QSettings builds its location from these application-wide names, on
    // macOS from the domain in place of the company. They therefore have to be set before the
    // settings are first touched.
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the storage-server settings of the program; the share key is read from stdin (one line)."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Server address."), QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("n"));
    const QCommandLineOption key(QStringLiteral("cipher-key"), QStringLiteral("32 hexadecimal digits."), QStringLiteral("hex"));
    const QCommandLineOption iv(QStringLiteral("cipher-iv"), QStringLiteral("32 hexadecimal digits."), QStringLiteral("hex"));
    const QCommandLineOption id(QStringLiteral("server-id"), QStringLiteral("Four lower-case letters."), QStringLiteral("abcd"));
    parser.addOptions({address, port, key, iv, id});
    parser.process(app);

    // Thirty-two hexadecimal digits are 16 bytes, the size of an AES-128 key and of one cipher
    // block.
    const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
    const QRegularExpression letters(QStringLiteral("^[a-z]{4}$"));
    bool portOk = false;
    // An absent option yields an empty text, which fails toInt and all the patterns below. Only
    // the address needs an isSet test, because its text is not checked any further.
    const int portNumber = parser.value(port).toInt(&portOk);
    if (!parser.isSet(address) || !portOk || portNumber < 1 || portNumber > 65535
        || !hex.match(parser.value(key)).hasMatch() || !hex.match(parser.value(iv)).hasMatch()
        || !letters.match(parser.value(id)).hasMatch()) {
        err() << "tevsetup: give --address, --port 1-65535, --cipher-key and --cipher-iv (32 hexadecimal digits each) "
                 "and --server-id (four letters a-z)\n";
        return 2;
    }
    // readLine drops the line end but keeps blanks, which become part of the key. At end of input
    // it returns a null string, which the empty test catches as well.
    QString shareKey = QTextStream(stdin).readLine();
    if (shareKey.isEmpty()) {
        err() << "tevsetup: no share key on stdin\n";
        return 2;
    }

    // The reporter is installed before settingsManager() is called below, so that errors met while
    // the settings are opened also set the flag. It holds a reference to this local variable, so
    // it may run only while main does.
    bool failed = false;
    SettingsManager::setErrorReporter([&failed](const QString& message) {
        err() << "tevsetup: " << message << '\n';
        failed = true;
    });

    // Stored first: a configuration that points at the server without its key is no use.
    KeychainCredentialStore store;
    const QString keyName = QStringLiteral("tevShareKey");
    const CredentialStore::Result written = store.write(keyName, shareKey);
    // Reading the key back shows that the store really returns it, beyond write reporting success.
    const CredentialStore::Result readBack = store.read(keyName);
    if (written.status != CredentialStore::Status::Ok || readBack.status != CredentialStore::Status::Ok
        || readBack.secret != shareKey) {
        err() << "tevsetup: the share key could not be stored in the credential store: "
              << (written.error.isEmpty() ? readBack.error : written.error) << '\n';
        // Status 1 means that storing failed, whereas 2 above means bad input.
        return 1;
    }

    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
    settings->setValue(QStringLiteral("tevAddress"), parser.value(address));
    settings->setValue(QStringLiteral("tevPort"), portNumber);
    // Both patterns accept either letter case; lower-casing gives the stored text one form.
    settings->setValue(QStringLiteral("tevCipherKey"), parser.value(key).toLower());
    settings->setValue(QStringLiteral("tevCipherIv"), parser.value(iv).toLower());
    settings->setValue(QStringLiteral("tevServerId"), parser.value(id));
    // Writes the values out now instead of at some later time. The file has to exist before its
    // permissions are narrowed, and status() below can then report a failed write.
    settings->sync();
    // The file now holds the cipher key and vector.
    QFile::setPermissions(settings->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    // Failures can arrive by two routes, the status of the settings object and the reporter's
    // flag, so both are checked.
    if (settings->status() != QSettings::NoError || failed) {
        err() << "tevsetup: could not write " << settings->fileName() << '\n';
        return 1;
    }
    QTextStream(stdout) << "Storage server settings written to " << settings->fileName() << Qt::endl;
    return 0;
}
