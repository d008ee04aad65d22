#pragma once

#include <QObject>
#include <QPointer>

#include <array>

class FakeFrameManagerFactory;
class QmlMediaPlayer;

/// A playback engine that only records what the view asks of it ("<n>.<call>") in
/// its factory's log. Its players are real player objects without a media engine,
/// so the view's surfaces can be bound to them.
class FakeFrameManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int number READ number CONSTANT)
    /// deinitialize() reports the end and a channel out of use, as a closing engine may.
    Q_PROPERTY(bool reportsOnShutdown MEMBER m_reportsOnShutdown)
    Q_PROPERTY(bool stepBackResult MEMBER m_stepBackResult)

public:
    FakeFrameManager(FakeFrameManagerFactory* factory, int number);
    ~FakeFrameManager() override;

    int number() const { return m_number; }

    Q_INVOKABLE QmlMediaPlayer* getVlcPlayer(int channel);
    Q_INVOKABLE void reportFileFinished();
    Q_INVOKABLE void reportSourceInUse(int channel, bool inUse);

public slots:
    void play();
    void pause();
    void seek(float position);
    void stop();
    void deinitialize();
    void stepForward();
    bool stepBackward(bool doubleStep);
    void setRate(double rate);
    void setAudioChannel(int channel);
    void setVolume(int volume);
    void setBrightness(int channel, float value);
    void setContrast(int channel, float value);
    void enableEqualizer(QObject* equalizer);
    void disableEqualizer();
    void setEqualizerPreampValue(double value);
    void setEqualizerAmpValue(int index, double value);

signals:
    void onFileFinished();
    void onSourceInUseUpdate(int channel, bool inUse);

private:
    void record(const QString& call);

    QPointer<FakeFrameManagerFactory> m_factory;
    int m_number = 0;
    bool m_reportsOnShutdown = false;
    bool m_stepBackResult = true;
    std::array<QmlMediaPlayer*, 4> m_players{};
};
