#pragma once

#include "TevLinkConfig.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

/// The test storage server as a child process on a free loopback port, serving a
/// folder of recordings with the key, vector, identity and share key of a link config.
class TevsimProcess
{
public:
    ~TevsimProcess() { stop(); }

    /// workDir receives the share key file and the request log. Waits for the
    /// server's "listening" line; false with *error set when it does not come.
    bool start(const QString& binary, const QString& folder, const TevLinkConfig& config, const QString& workDir,
               const QStringList& faults = QStringList(), QString* error = nullptr)
    {
        const QString keyFile = QDir(workDir).filePath(QStringLiteral("share.key"));
        QFile key(keyFile);
        if (!key.open(QIODevice::WriteOnly) || key.write(config.shareKey.toUtf8() + '\n') < 0) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(keyFile);
            return false;
        }
        key.close();
        m_logPath = QDir(workDir).filePath(QStringLiteral("requests.log"));
        QStringList arguments{QStringLiteral("--folder"), folder,
                              QStringLiteral("--key"), QString::fromLatin1(config.cipherKey.toHex()),
                              QStringLiteral("--iv"), QString::fromLatin1(config.cipherIv.toHex()),
                              QStringLiteral("--id"), config.serverId,
                              QStringLiteral("--share-key-file"), keyFile,
                              QStringLiteral("--log"), m_logPath};
        for (const QString& fault : faults)
            arguments << QStringLiteral("--fault") << fault;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(binary, arguments);
        QByteArray out;
        const QByteArray prefix = "tevsim listening on 127.0.0.1:";
        QDeadlineTimer deadline(60000);
        while (!out.contains('\n') && !deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
            m_process->waitForReadyRead(200);
            out += m_process->readAllStandardOutput();
        }
        if (!out.startsWith(prefix)) {
            if (error)
                *error = QStringLiteral("tevsim did not start: %1").arg(QString::fromLocal8Bit(out));
            stop();
            return false;
        }
        m_port = quint16(out.mid(prefix.size()).trimmed().toUInt());
        return m_port != 0;
    }

    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(20000);
        }
        m_process.reset();
    }

    quint16 port() const { return m_port; }

    /// One line per request the server received.
    QStringList log() const
    {
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_logPath;
};
