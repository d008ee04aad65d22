#pragma once

#include <QObject>
#include <QStringList>
#include <QtGlobal>

/// The one message guard of every test: collects each Qt warning, critical or fatal
/// message so that a test can fail on ones it did not expect. Messages still reach
/// the handler installed before it. A few notes of the toolkit itself that say
/// nothing about our code and appear only on a busy machine are let through
/// uncollected (see benignToolkitMessages()).
///
/// C++ tests call the static functions; QML tests reach the same guard through an
/// instance published as a context property.
class QtMessageGuard : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Puts the guard in front of the current handler; again after another handler
    /// was installed (Qt Quick Test installs its own as each test case starts).
    Q_INVOKABLE static void install();
    /// The collected messages since the last call, and forgets them.
    Q_INVOKABLE static QStringList take();

    /// Whether message is one of the toolkit's own notes that a test lets pass.
    static bool isBenign(const QString& message);
    /// The toolkit's notes that are not failures, as patterns matched against the
    /// whole message.
    static const QStringList& benignToolkitMessages();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

/// Fails the running test, naming them, when the guard collected messages since the
/// last take().
#define QTMESSAGEGUARD_VERIFY_NONE()                                                          \
    do {                                                                                     \
        const QStringList guardedMessages = QtMessageGuard::take();                           \
        QVERIFY2(guardedMessages.isEmpty(), qPrintable(guardedMessages.join(QLatin1Char('\n')))); \
    } while (false)
