#pragma once

#include <QByteArray>
#include <QString>

class Settings;

/// Everything one link to the storage server needs.
struct TevLinkConfig {
    QString host;
    int port = 0;
    QString shareKey;
    QByteArray cipherKey;  // 16 bytes
    QByteArray cipherIv;   // 16 bytes
    QString serverId;      // four lower-case ASCII letters
    /// Why the cipher settings could not be used, naming the setting; empty when they
    /// were read fine. Filled by fromSettings.
    QString settingsProblem;

    /// Empty when usable; otherwise a text naming the wrong setting.
    QString problem() const;

    /// The cipher key, vector and server identity from "tevCipherKey", "tevCipherIv"
    /// and "tevServerId"; host, port and share key are left empty. There are no
    /// built-in values: a missing or malformed setting leaves its field empty and is
    /// named by problem().
    static TevLinkConfig fromSettings(const Settings* settings);

    /// 32 hexadecimal digits to 16 bytes; empty when the text has another form.
    static QByteArray parseHexKey(const QString& text);
    static bool isValidServerId(const QString& id);
};
