/*
 * Makes numbered fake engines and collects their calls, together with its own, in a single log, so
 * a test can check the order across engines. Engines report back through record() and
 * engineDestroyed(), and each new entry emits callsChanged.
 */
#include "FakeFrameManagerFactory.h"

#include "FakeFrameManager.h"

#include <QVariant>

FakeFrameManagerFactory::FakeFrameManagerFactory(QObject* parent)
    : QObject(parent)
{
}

QObject* FakeFrameManagerFactory::getQarn4FrameManager(QObject* file)
{
    auto* engine = new FakeFrameManager(this, ++m_made);
    // Set before record(), whose callsChanged also notifies lastEngine, so bindings see the new
    // engine.
    m_lastEngine = engine;
    ++m_liveEngines;
    // An object without a fileName property logs an empty name, as in "factory.get()->1".
    const QString name = file ? file->property("fileName").toString() : QStringLiteral("null");
    record(QStringLiteral("factory.get(%1)->%2").arg(name).arg(m_made));
    emit liveEnginesChanged();
    return engine;
}

void FakeFrameManagerFactory::clear()
{
    m_calls.clear();
    emit callsChanged();
}

void FakeFrameManagerFactory::reset()
{
    // m_liveEngines is kept, because engines still alive will lower it when they are destroyed.
    m_made = 0;
    clear();
}

QObject* FakeFrameManagerFactory::lastEngine() const
{
    return m_lastEngine.data();
}

void FakeFrameManagerFactory::record(const QString& call)
{
    m_calls.append(call);
    emit callsChanged();
}

void FakeFrameManagerFactory::engineDestroyed(int number)
{
    --m_liveEngines;
    record(QStringLiteral("~%1").arg(number));
    emit liveEnginesChanged();
}
