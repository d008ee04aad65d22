/*
 * Stands in front of the current Qt message handler, stores the warnings and worse that match no
 * allowed pattern, and passes every message on. install() records the handler it displaced,
 * handle() runs for each message, and take() empties the store. All three share one state object
 * under one mutex, since messages can come from any thread.
 */
#include "QtMessageGuard.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QVector>

namespace {

struct GuardState {
    QMutex mutex;
    QStringList messages;
    QtMessageHandler previous = nullptr;
};

GuardState& state()
{
    static GuardState s;
    return s;
}

const QVector<QRegularExpression>& benignPatterns()
{
    // The patterns are compiled on the first call and then kept; anchoring makes each one match
    // the whole message only.
    static const QVector<QRegularExpression> patterns = [] {
        QVector<QRegularExpression> compiled;
        for (const QString& pattern : QtMessageGuard::benignToolkitMessages())
            compiled.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
        return compiled;
    }();
    return patterns;
}

} // namespace

const QStringList& QtMessageGuard::benignToolkitMessages()
{
    static const QStringList messages = {
        // Qt Quick's animation timer, when a frame comes late and the animation driver
        // was already stopped.
        QStringLiteral("QUnifiedTimer::stopAnimationDriver: driver is not running"),
        // Qt Quick Test, when another window on the same display holds the focus; no
        // test depends on its window being active.
        QStringLiteral("Test '.*' window not active after requestActivate\\(\\)\\."),
    };
    return messages;
}

bool QtMessageGuard::isBenign(const QString& message)
{
    for (const QRegularExpression& pattern : benignPatterns()) {
        if (pattern.match(message).hasMatch())
            return true;
    }
    return false;
}

void QtMessageGuard::install()
{
    GuardState& s = state();
    QMutexLocker lock(&s.mutex);
    const QtMessageHandler previous = qInstallMessageHandler(&QtMessageGuard::handle);
    // If the guard is already in front, the handler returned is handle() itself; storing it would
    // make handle() call itself without end.
    if (previous != &QtMessageGuard::handle)
        s.previous = previous;
}

QStringList QtMessageGuard::take()
{
    QMutexLocker lock(&state().mutex);
    QStringList messages;
    messages.swap(state().messages);
    return messages;
}

void QtMessageGuard::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    GuardState& s = state();
    QtMessageHandler previous;
    {
        QMutexLocker lock(&s.mutex);
        if (type != QtDebugMsg && type != QtInfoMsg && !isBenign(message))
            s.messages.append(message);
        previous = s.previous;
    }
    // Called after the lock is released, because a previous handler that logs would re-enter
    // handle() and block on the mutex.
    if (previous)
        previous(type, context, message);
}
