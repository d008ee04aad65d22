#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

/// Records every Qt warning, critical or fatal message (passing each on to Qt Test's own
/// handler), so a test's cleanup() can fail on messages nobody expected.
class WarningGuard
{
public:
    static void install()
    {
        previous() = qInstallMessageHandler(&WarningGuard::handle);
    }

    /// The messages since the last call, emptied.
    static QStringList take()
    {
        QMutexLocker lock(&mutex());
        QStringList taken = messages();
        messages().clear();
        return taken;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
            QMutexLocker lock(&mutex());
            messages().append(message);
        }
        if (previous())
            previous()(type, context, message);
    }

    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    static QMutex& mutex()
    {
        static QMutex lock;
        return lock;
    }
};
