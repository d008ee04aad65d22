/*
 * Writes each Qt message to standard error, then to the application log, and ends the process
 * after a fatal one. Standard error comes first and is flushed, so the text is out before the log
 * is touched.
 */
#include "MessageHandler.h"

#include "LogManager.h"

#include <cstdio>
#include <cstdlib>

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray bytes = message.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);

    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
    case QtWarningMsg:
        LogManager::writeDebug(message + QStringLiteral("\r\n"), LogManager::Application);
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        // Only these two kinds carry their source position, as in "Disk full (main.cpp:42, int
        // main())". The single arg() call fills all places in one pass, so a "%1" inside the
        // message stays as it is.
        LogManager::writeError(QStringLiteral("%1 (%2:%3, %4)")
                                   .arg(message, QString::fromUtf8(context.file),
                                        QString::number(context.line),
                                        QString::fromUtf8(context.function)),
                               LogManager::Application);
        break;
    }

    // Aborting comes last so that the message is logged first.
    if (type == QtFatalMsg)
        std::abort();
}
