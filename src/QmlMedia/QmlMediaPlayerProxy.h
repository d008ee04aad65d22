#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>

#include <memory>

#include "QmlMediaAudio.h"
#include "QmlMediaConfig.h"
#include "QmlMediaCurrentMedia.h"
#include "QmlMediaInput.h"
#include "QmlMediaPlaylist.h"
#include "QmlMediaSubtitle.h"
#include "QmlMediaVideo.h"
#include "media_player_events_callback.h"

namespace vlc {
class player;
}

/// QObject face of one vlc::player: properties, invokables, and its libvlc events as
/// Qt signals (emitted on libvlc's event thread; every connection to a main-thread
/// object is therefore queued).
class QmlMediaPlayerProxy : public QObject, public QQmlParserStatus, public vlc::media_player_events_callback
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString vlcVersion READ get_vlcVersion CONSTANT)
    Q_PROPERTY(bool playing READ is_playing NOTIFY playingChanged)
    Q_PROPERTY(double length READ get_length NOTIFY mediaPlayerLengthChanged)
    Q_PROPERTY(State state READ get_state NOTIFY stateChanged)
    Q_PROPERTY(QString mrl READ get_mrl WRITE set_mrl)
    Q_PROPERTY(double position READ get_position WRITE set_position NOTIFY mediaPlayerPositionChanged)
    Q_PROPERTY(double time READ get_time WRITE set_time NOTIFY mediaPlayerTimeChanged)
    Q_PROPERTY(unsigned volume READ get_volume WRITE set_volume NOTIFY volumeChanged)
    Q_PROPERTY(unsigned brightness READ get_brightness_value WRITE set_brightness_value NOTIFY brightnessChanged)
    Q_PROPERTY(unsigned contrast READ get_contrast_value WRITE set_contrast_value NOTIFY contrastChanged)
    Q_PROPERTY(QmlMediaInput* input READ get_input CONSTANT)
    Q_PROPERTY(QmlMediaVideo* video READ get_video CONSTANT)
    Q_PROPERTY(QmlMediaAudio* audio READ get_audio CONSTANT)
    Q_PROPERTY(QmlMediaSubtitle* subtitle READ get_subtitle CONSTANT)
    Q_PROPERTY(QmlMediaPlaylist* playlist READ get_playlist CONSTANT)
    Q_PROPERTY(QmlMediaMedia* mediaDescription READ get_mediaDescription CONSTANT)
    Q_PROPERTY(QObject* frameSource READ get_frameSource WRITE set_frameSource)

public:
    /// libvlc's player states.
    enum State {
        NothingSpecial = 0,
        Opening = 1,
        Buffering = 2,
        Playing = 3,
        Paused = 4,
        Stopped = 5,
        Ended = 6,
        Error = 7
    };
    Q_ENUM(State)

    explicit QmlMediaPlayerProxy(std::shared_ptr<vlc::player> player, QObject* parent = nullptr);
    ~QmlMediaPlayerProxy() override;

    void classBegin() override;
    /// Starts listening to the player's events.
    void componentComplete() override;
    /// libvlc's event thread.
    void media_player_event(const libvlc_event_t* event) override;

    // Configuration, before componentComplete().
    void set_codec(QmlMediaConfig::ImemCodec codec) { m_config.setImemCodec(codec); }
    void set_logger(QObject* logger) { m_config.setLogger(logger); }
    void set_debug(bool debug) { m_config.enableDebug(debug); }
    QObject* get_frameSource() const { return m_config.getImemFrameSource(); }
    void set_frameSource(QObject* source) { m_config.setImemFrameSource(source); }
    QmlMediaConfig& config() { return m_config; }

    std::shared_ptr<vlc::player> get_player() const { return m_player; }

    QString get_vlcVersion() const;
    bool is_playing() const;
    double get_length() const;
    State get_state() const;
    QString get_mrl() const;
    /// Makes the MRL the playlist's only item without playing it.
    void set_mrl(const QString& mrl);
    double get_position() const;
    void set_position(double position);
    double get_time() const;
    void set_time(double ms);
    unsigned get_volume() const;
    void set_volume(unsigned volume);
    /// The adjust filter's values; 1.0 while the player is closed.
    float get_brightness() const;
    void set_brightness(float brightness);
    float get_contrast() const;
    void set_contrast(float contrast);

    QmlMediaInput* get_input() { return &m_input; }
    QmlMediaVideo* get_video() { return &m_video; }
    QmlMediaAudio* get_audio() { return &m_audio; }
    QmlMediaSubtitle* get_subtitle() { return &m_subtitle; }
    QmlMediaPlaylist* get_playlist() { return &m_playlist; }
    QmlMediaMedia* get_mediaDescription() { return &m_currentMedia; }

    /// Empties the playlist and plays the MRL as its only item.
    Q_INVOKABLE void play(const QString& mrl);
    /// Plays the playlist's current item; resumes unless the player has ended.
    Q_INVOKABLE void play();
    /// A pause request, never a toggle.
    Q_INVOKABLE void pause();
    Q_INVOKABLE void nextFrame();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void mute();
    Q_INVOKABLE void unMute();
    Q_INVOKABLE void toggleMute();

    /// Prints the signal name of a subscribed event to the debug output.
    static void LogEvent(const libvlc_event_t* event);

signals:
    void playingChanged();
    void stateChanged();
    void mediaPlayerMediaChanged();
    void mediaPlayerNothingSpecial();
    void mediaPlayerOpening();
    void mediaPlayerBuffering(float percents);
    void mediaPlayerPlaying();
    void mediaPlayerPaused();
    void mediaPlayerForward();
    void mediaPlayerBackward();
    void mediaPlayerEncounteredError();
    void mediaPlayerEndReached();
    void mediaPlayerStopped();
    void mediaPlayerTitleChanged();
    void mediaPlayerTimeChanged(double time);
    void mediaPlayerPositionChanged(float position);
    void mediaPlayerSeekableChanged(bool seekable);
    void mediaPlayerPausableChanged(bool pausable);
    void mediaPlayerLengthChanged(double length);
    void volumeChanged();
    void brightnessChanged();
    void contrastChanged();

public slots:
    /// Advances the playlist unless the playback mode is single.
    void currentItemEndReached();
    /// Plays the sound to libvlc's silent output from now on (no sound device).
    void useSilentAudioOutput();

protected:
    /// Stops listening to the player's events; once it returns no event arrives.
    void classEnd();

    QmlMediaConfig m_config;
    std::shared_ptr<vlc::player> m_player;

private:
    unsigned get_brightness_value() const { return unsigned(get_brightness()); }
    void set_brightness_value(unsigned value) { set_brightness(float(value)); }
    unsigned get_contrast_value() const { return unsigned(get_contrast()); }
    void set_contrast_value(unsigned value) { set_contrast(float(value)); }

    QmlMediaAudio m_audio;
    QmlMediaInput m_input;
    QmlMediaPlaylist m_playlist;
    QmlMediaSubtitle m_subtitle;
    QmlMediaVideo m_video;
    QmlMediaCurrentMedia m_currentMedia;
    QTimer m_errorTimer;
    bool m_listening = false;
};
