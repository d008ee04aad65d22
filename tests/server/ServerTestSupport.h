#pragma once

#include "TevLinkConfig.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

namespace ServerTestSupport {

/// Random bytes, the same for the same seed.
inline QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

/// A fresh key, vector and share key for one test run; the identity is fixed.
inline TevLinkConfig linkConfig(quint16 port)
{
    TevLinkConfig config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = port;
    config.cipherKey = randomBytes(16, QRandomGenerator::global()->generate());
    config.cipherIv = randomBytes(16, QRandomGenerator::global()->generate());
    config.shareKey = QString::fromLatin1(randomBytes(12, QRandomGenerator::global()->generate()).toHex());
    config.serverId = QStringLiteral("abcd");
    return config;
}

} // namespace ServerTestSupport
