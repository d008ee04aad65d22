#pragma once

#include <cstdint>
#include <string>

#include <vlc/vlc.h>

#include "audio_events_callback.h"
#include "callbacks_holder.h"

namespace vlc {

class basic_player;

/// Audio controls of a player. Listeners hear of every mute and volume change made here.
class audio : public callbacks_holder<audio_events_callback>
{
public:
    explicit audio(basic_player& player);

    bool is_muted() const;
    void set_mute(bool mute);
    void toggle_mute();

    unsigned get_volume() const;
    void set_volume(unsigned volume);

    unsigned track_count() const;
    int get_track() const;
    void set_track(unsigned index);

    libvlc_audio_output_channel_t get_channel() const;
    void set_channel(libvlc_audio_output_channel_t channel);

    /// Milliseconds (libvlc counts microseconds).
    int64_t get_delay() const;
    void set_delay(int64_t ms);

    libvlc_equalizer_t* equalizer_new();
    libvlc_equalizer_t* equalizer_new_from_preset(unsigned preset);
    void equalizer_release(libvlc_equalizer_t* eq);
    /// 0 on success; a null equalizer removes it from the player.
    int set_equalizer(libvlc_equalizer_t* eq);
    int equalizer_set_preamp(libvlc_equalizer_t* eq, float preamp);
    float equalizer_get_preamp(libvlc_equalizer_t* eq) const;
    int equalizer_set_amp_at_index(libvlc_equalizer_t* eq, float amp, unsigned band);
    /// 0 for a band the equalizer does not have.
    float equalizer_get_amp_at_index(libvlc_equalizer_t* eq, unsigned band) const;

    static unsigned equalizer_preset_count();
    /// Empty past the last preset.
    static std::string equalizer_get_preset_name(unsigned index);
    static unsigned get_equalizer_band_count();
    /// Hz; -1 past the last band.
    static float get_equalizer_band_frequency(unsigned index);

private:
    void notify_listeners(audio_event_e event);

    basic_player* m_player;
};

} // namespace vlc
