/*
 * Implements a playback engine that plays nothing: its playback commands become text entries in
 * the factory's log, prefixed with the engine's number. The signals a real engine would raise are
 * emitted when a test asks for them, or from deinitialize() if so configured. Each engine also
 * owns four closed players, so the view has objects to bind to. The factory is told when the
 * engine is destroyed, which keeps its count of live engines right.
 */
#include "FakeFrameManager.h"

#include "FakeFrameManagerFactory.h"
#include "QmlMediaPlayer.h"

#include <QQmlEngine>

FakeFrameManager::FakeFrameManager(FakeFrameManagerFactory* factory, int number)
    : QObject(nullptr)
    , m_factory(factory)
    , m_number(number)
{
    for (auto& player : m_players) {
        // Never completed: a closed player without a media engine instance.
        player = new QmlMediaPlayer(this);
        // getVlcPlayer() hands these pointers to QML, which must not delete them; they are
        // children of the engine and go with it.
        QQmlEngine::setObjectOwnership(player, QQmlEngine::CppOwnership);
    }
}

FakeFrameManager::~FakeFrameManager()
{
    // The guarded pointer turns null if the factory is destroyed first, so an engine that outlives
    // it ends without touching it.
    if (m_factory)
        m_factory->engineDestroyed(m_number);
}

QmlMediaPlayer* FakeFrameManager::getVlcPlayer(int channel)
{
    record(QStringLiteral("getVlcPlayer(%1)").arg(channel));
    // The call is logged before the range check, so getVlcPlayer(4) appears in the log and still
    // returns null.
    return channel >= 0 && channel < int(m_players.size()) ? m_players[size_t(channel)] : nullptr;
}

void FakeFrameManager::reportFileFinished()
{
    emit onFileFinished();
}

void FakeFrameManager::reportSourceInUse(int channel, bool inUse)
{
    emit onSourceInUseUpdate(channel, inUse);
}

void FakeFrameManager::play() { record(QStringLiteral("play")); }
void FakeFrameManager::pause() { record(QStringLiteral("pause")); }
// The position is widened to double for formatting; engine 1 asked for 0.5 logs "1.seek(0.5)".
void FakeFrameManager::seek(float position) { record(QStringLiteral("seek(%1)").arg(double(position))); }
void FakeFrameManager::stop() { record(QStringLiteral("stop")); }

void FakeFrameManager::deinitialize()
{
    record(QStringLiteral("deinitialize"));
    // The signals follow the log entry and are emitted inside this call, so directly connected
    // handlers run before deinitialize() returns. That lets a test check a view that gets reports
    // while it is closing.
    if (m_reportsOnShutdown) {
        emit onSourceInUseUpdate(0, false);
        emit onFileFinished();
    }
}

void FakeFrameManager::stepForward() { record(QStringLiteral("stepForward")); }

bool FakeFrameManager::stepBackward(bool doubleStep)
{
    record(QStringLiteral("stepBackward(%1)").arg(doubleStep ? "true" : "false"));
    // True unless the test sets the stepBackResult property to false to act out a step that did
    // not succeed.
    return m_stepBackResult;
}

void FakeFrameManager::setRate(double rate) { record(QStringLiteral("setRate(%1)").arg(rate)); }
void FakeFrameManager::setAudioChannel(int channel) { record(QStringLiteral("setAudioChannel(%1)").arg(channel)); }
void FakeFrameManager::setVolume(int volume) { record(QStringLiteral("setVolume(%1)").arg(volume)); }

void FakeFrameManager::setBrightness(int channel, float value)
{
    record(QStringLiteral("setBrightness(%1,%2)").arg(channel).arg(double(value)));
}

void FakeFrameManager::setContrast(int channel, float value)
{
    record(QStringLiteral("setContrast(%1,%2)").arg(channel).arg(double(value)));
}

void FakeFrameManager::enableEqualizer(QObject* equalizer)
{
    // Logs the class name, as an address would differ from run to run.
    record(QStringLiteral("enableEqualizer(%1)").arg(equalizer ? equalizer->metaObject()->className() : "null"));
}

void FakeFrameManager::disableEqualizer() { record(QStringLiteral("disableEqualizer")); }

void FakeFrameManager::setEqualizerPreampValue(double value)
{
    record(QStringLiteral("setEqualizerPreampValue(%1)").arg(value));
}

void FakeFrameManager::setEqualizerAmpValue(int index, double value)
{
    record(QStringLiteral("setEqualizerAmpValue(%1,%2)").arg(index).arg(value));
}

void FakeFrameManager::record(const QString& call)
{
    // Once the factory is gone, calls are dropped. The call text is inserted last so that a
    // percent sign in it is not taken for a placeholder; engine 2 asked to pause gives "2.pause".
    if (m_factory)
        m_factory->record(QStringLiteral("%1.%2").arg(m_number).arg(call));
}
