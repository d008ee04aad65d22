/*
 * Reads the cipher key, vector and server identity from the settings store and checks their form.
 * fromSettings fills only the fields whose setting passes and gathers a text for each of the
 * others. problem() returns that text first and then checks the fields themselves, so a config
 * that was filled in some other way is held to the same sizes.
 */
#include "TevLinkConfig.h"

#include "Settings.h"

namespace {
const char* const keySetting = "tevCipherKey";
const char* const ivSetting = "tevCipherIv";
const char* const idSetting = "tevServerId";

// A blank value counts as absent, just like a missing one. Trimming keeps a stray space or newline
// around a pasted key from breaking the exact length check in parseHexKey.
QString readSetting(const Settings* settings, const char* key, bool* present)
{
    const QVariant value = settings->value(QString::fromLatin1(key));
    *present = value.isValid() && !value.toString().trimmed().isEmpty();
    return value.toString().trimmed();
}
} // namespace

QString TevLinkConfig::problem() const
{
    if (!settingsProblem.isEmpty())
        return settingsProblem;
    if (cipherKey.size() != 16)
        return QStringLiteral("The setting \"%1\" is missing or malformed").arg(QLatin1String(keySetting));
    if (cipherIv.size() != 16)
        return QStringLiteral("The setting \"%1\" is missing or malformed").arg(QLatin1String(ivSetting));
    if (!isValidServerId(serverId))
        return QStringLiteral("The setting \"%1\" is missing or malformed").arg(QLatin1String(idSetting));
    return QString();
}

TevLinkConfig TevLinkConfig::fromSettings(const Settings* settings)
{
    TevLinkConfig config;
    if (!settings) {
        config.settingsProblem = QStringLiteral("No settings store for the storage-server connection");
        return config;
    }
    QStringList problems;
    bool present = false;
    const QString key = readSetting(settings, keySetting, &present);
    config.cipherKey = parseHexKey(key);
    if (!present)
        problems << QStringLiteral("The setting \"%1\" is missing").arg(QLatin1String(keySetting));
    else if (config.cipherKey.isEmpty())
        problems << QStringLiteral("The setting \"%1\" is malformed (32 hexadecimal digits expected)")
                        .arg(QLatin1String(keySetting));

    const QString iv = readSetting(settings, ivSetting, &present);
    config.cipherIv = parseHexKey(iv);
    if (!present)
        problems << QStringLiteral("The setting \"%1\" is missing").arg(QLatin1String(ivSetting));
    else if (config.cipherIv.isEmpty())
        problems << QStringLiteral("The setting \"%1\" is malformed (32 hexadecimal digits expected)")
                        .arg(QLatin1String(ivSetting));

    const QString id = readSetting(settings, idSetting, &present);
    if (!present)
        problems << QStringLiteral("The setting \"%1\" is missing").arg(QLatin1String(idSetting));
    else if (!isValidServerId(id))
        problems << QStringLiteral("The setting \"%1\" is malformed (four lower-case letters a-z expected)")
                        .arg(QLatin1String(idSetting));
    else
        config.serverId = id;

    // All three settings are examined before returning, so one text can name several faults at
    // once, for example a missing key and a malformed identity, parted by "; ".
    config.settingsProblem = problems.join(QStringLiteral("; "));
    return config;
}

QByteArray TevLinkConfig::parseHexKey(const QString& text)
{
    // The form is checked before decoding because QByteArray::fromHex skips characters that are
    // not hex digits: with a "g" among the 32 it would return a shorter key instead of failing.
    if (text.size() != 32)
        return QByteArray();
    for (const QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return QByteArray();
    }
    return QByteArray::fromHex(text.toLatin1());
}

bool TevLinkConfig::isValidServerId(const QString& id)
{
    if (id.size() != 4)
        return false;
    for (const QChar c : id) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return false;
    }
    return true;
}
