/*
 * Puts a handler in front of Qt's current one, stores warnings and worse in a shared list, and
 * passes messages on to the handler it replaced. Messages can come from several threads, so take
 * and handle reach the list under s_mutex.
 */
#include "QmlWarningGuard.h"

#include <QMutexLocker>

QMutex QmlWarningGuard::s_mutex;
QStringList QmlWarningGuard::s_messages;
QtMessageHandler QmlWarningGuard::s_previous = nullptr;

void QmlWarningGuard::install()
{
    const QtMessageHandler previous = qInstallMessageHandler(&QmlWarningGuard::handle);
    // When the guard is already in front, s_previous must keep its value: storing handle there
    // would make handle call itself without end.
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

namespace {
// The toolkit's own timing notices, which appear only when the machine is loaded.
const char* const loadNotices[] = {
    "QUnifiedTimer::stopAnimationDriver: driver is not running",
};

bool isLoadNotice(const QString& message)
{
    for (const char* notice : loadNotices) {
        if (message == QLatin1String(notice))
            return true;
    }
    return false;
}
} // namespace

void QmlWarningGuard::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !isLoadNotice(message)) {
        QMutexLocker lock(&s_mutex);
        s_messages.append(message);
    }
    if (s_previous)
        s_previous(type, context, message);
}
