#pragma once

#include <QObject>
#include <QString>

#include "audio_events_callback.h"

struct libvlc_equalizer_t;

namespace vlc {
class player;
}

/// QML face of a player's audio controls, plus the equalizer used by the program.
class QmlMediaAudio : public QObject, public vlc::audio_events_callback
{
    Q_OBJECT
    Q_PROPERTY(unsigned count READ get_count)
    Q_PROPERTY(int track READ get_track WRITE set_track)
    Q_PROPERTY(bool mute READ get_mute WRITE set_mute NOTIFY muteChanged)
    Q_PROPERTY(unsigned volume READ get_volume WRITE set_volume NOTIFY volumeChanged)
    Q_PROPERTY(Output channel READ get_channel WRITE set_channel)
    Q_PROPERTY(int delay READ get_delay WRITE set_delay)

public:
    enum Output {
        Stereo = 1,
        ReverseStereo = 2,
        Left = 3,
        Right = 4,
        Dolby = 5
    };
    Q_ENUM(Output)

    explicit QmlMediaAudio(vlc::player& player, QObject* parent = nullptr);
    ~QmlMediaAudio() override;

    unsigned get_count() const;
    int get_track() const;
    void set_track(int index);
    bool get_mute() const;
    void set_mute(bool mute);
    unsigned get_volume() const;
    void set_volume(unsigned volume);
    /// -1 while the player is closed.
    Output get_channel() const;
    void set_channel(Output channel);
    int get_delay() const;
    void set_delay(int ms);

    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE QString description(unsigned index) const;

    // Equalizer; the equalizer is set on the player again after every accepted change.
    bool enable_equalizer();
    bool enable_equalizer_from_preset(int preset);
    /// Replaces any equalizer by a flat one (preset -1) or a preset; 0 on success, -1 on failure.
    int create_new_equalizer(int preset);
    void disable_equalizer();
    void destroy_equalizer();
    bool get_equalizer_enabled() const;
    double get_equalizer_preamp() const;
    bool set_equalizer_preamp(double dB);
    double get_equalizer_amp_at_index(int band) const;
    bool set_equalizer_amp_at_index(int band, double dB);
    static unsigned get_equalizer_preset_count();
    static QString get_equalizer_preset_name(int index);
    static unsigned get_equalizer_band_count();
    /// Hz; -1 for a band libvlc does not have.
    static double get_equalizer_band_frequency(int band);

    void audio_event(vlc::audio_event_e event) override;

signals:
    void muteChanged();
    void volumeChanged();

private:
    vlc::player& m_player;
    libvlc_equalizer_t* m_equalizer = nullptr;
};
