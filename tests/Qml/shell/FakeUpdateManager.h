#pragma once

#include <QObject>
#include <QStringList>

/// Stands in for the update checker: records the calls of the user interface by
/// name; the test emits the checker's signals itself.
class FakeUpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    using QObject::QObject;

    QStringList calls() const;

    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void cancelUpdate();
    Q_INVOKABLE void clearCalls();

signals:
    void newVersionAvailable(QString newVersion);
    void downloadProgressUpdate(qlonglong read, qlonglong total);
    void downloadFinished(bool success);
    void downloadCanceled();
    void callsChanged();

private:
    void record(const QString& call);

    QStringList m_calls;
};
