/*
 * Puts a Qt message handler in front of the earlier one and collects warning, critical and fatal
 * texts in a static list, which take() hands over and empties.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

/// Records every Qt warning or worse; a test fails when one turns up unexpectedly.
class WarningCatcher
{
public:
    static void install()
    {
        s_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }

    static QStringList take()
    {
        QMutexLocker lock(&s_mutex);
        QStringList result = s_messages;
        s_messages.clear();
        return result;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker lock(&s_mutex);
            s_messages << message;
        }
        // Runs after the lock is released, so an earlier handler that logs again cannot block on
        // s_mutex.
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_messages;
};
