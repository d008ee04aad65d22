#include "QmlWarningGuard.h"

#include <QMutexLocker>

QMutex QmlWarningGuard::s_mutex;
QStringList QmlWarningGuard::s_messages;
QtMessageHandler QmlWarningGuard::s_previous = nullptr;

void QmlWarningGuard::install()
{
    const QtMessageHandler previous = qInstallMessageHandler(&QmlWarningGuard::handle);
    if (previous != &QmlWarningGuard::handle)
        s_previous = previous;
}

QStringList QmlWarningGuard::take()
{
    QMutexLocker lock(&s_mutex);
    QStringList messages;
    messages.swap(s_messages);
    return messages;
}

void QmlWarningGuard::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&s_mutex);
        s_messages.append(message);
    }
    if (s_previous)
        s_previous(type, context, message);
}
