#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QtGlobal>

/// Collects the Qt warnings raised while QML tests run, so that each test can
/// fail on ones it did not expect. Qt Quick Test installs its own message
/// handler once the first test case starts, so every test installs the guard
/// again in front of it; messages still reach that handler.
class QmlWarningGuard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void install();
    /// The warnings since the last call, and forgets them.
    Q_INVOKABLE QStringList take();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static QMutex s_mutex;
    static QStringList s_messages;
    static QtMessageHandler s_previous;
};
