#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects every Qt warning, critical or fatal message so that a test can
// fail on ones it did not expect. Messages still reach the previous handler.
class QtMessageGuard
{
public:
    static void install() { state().previous = qInstallMessageHandler(&handle); }

    static QStringList take()
    {
        QMutexLocker lock(&state().mutex);
        QStringList messages;
        messages.swap(state().messages);
        return messages;
    }

private:
    struct State {
        QMutex mutex;
        QStringList messages;
        QtMessageHandler previous = nullptr;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker lock(&state().mutex);
            state().messages.append(message);
        }
        if (state().previous)
            state().previous(type, context, message);
    }
};
