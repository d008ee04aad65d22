#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

/// Collects every Qt warning or worse, from any thread, so that a test can fail on
/// an unexpected one.
class MessageGuard
{
public:
    static void install()
    {
        s_previous = qInstallMessageHandler(&MessageGuard::handle);
    }

    static QStringList take()
    {
        QMutexLocker lock(&s_mutex);
        QStringList messages = s_messages;
        s_messages.clear();
        return messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker lock(&s_mutex);
            s_messages << message;
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_messages;
};
