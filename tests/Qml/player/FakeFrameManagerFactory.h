#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class FakeFrameManager;

/// Stands in for the frame-manager factory in the player view tests: hands out fake
/// engines and keeps one log of every call made on it and on them, in order.
class FakeFrameManagerFactory : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
    Q_PROPERTY(int liveEngines READ liveEngines NOTIFY liveEnginesChanged)
    Q_PROPERTY(QObject* lastEngine READ lastEngine NOTIFY callsChanged)

public:
    explicit FakeFrameManagerFactory(QObject* parent = nullptr);

    /// A new engine without parent, owned by the caller as the real factory's are.
    Q_INVOKABLE QObject* getQarn4FrameManager(QObject* file);
    Q_INVOKABLE void clear();
    /// Empties the log and numbers the next engine 1 again.
    Q_INVOKABLE void reset();

    QStringList calls() const { return m_calls; }
    int liveEngines() const { return m_liveEngines; }
    QObject* lastEngine() const;

    void record(const QString& call);
    void engineDestroyed(int number);

signals:
    void callsChanged();
    void liveEnginesChanged();

private:
    QStringList m_calls;
    int m_liveEngines = 0;
    int m_made = 0;
    QPointer<FakeFrameManager> m_lastEngine;
};
