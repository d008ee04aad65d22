/*
 * Forwards audio control to the libvlc media player held by a basic_player. The raw player is
 * fetched anew for each call and is_open() is checked first, so on a closed player setters do
 * nothing and queries answer a neutral or error value. Mute and volume changes are announced to
 * the registered listeners after libvlc has been told. Equalizers belong to the caller, who
 * creates, adjusts and applies them here and finally hands them to equalizer_release().
 */
#include "audio.h"

#include <cmath>

#include "basic_player.h"
#include "track_functions.h"

namespace vlc {

// Keeps the address, so the basic_player must outlive this object; it may be closed and opened
// again in the meantime.
audio::audio(basic_player& player)
    : m_player(&player)
{
}

bool audio::is_muted() const
{
    return m_player->is_open() && libvlc_audio_get_mute(m_player->get_mp()) != 0;
}

void audio::set_mute(bool mute)
{
    if (!m_player->is_open())
        return;
    libvlc_audio_set_mute(m_player->get_mp(), mute ? 1 : 0);
    notify_listeners(mute_changed);
}

void audio::toggle_mute()
{
    if (!m_player->is_open())
        return;
    libvlc_audio_toggle_mute(m_player->get_mp());
    notify_listeners(mute_changed);
}

unsigned audio::get_volume() const
{
    if (!m_player->is_open())
        return 0;
    const int volume = libvlc_audio_get_volume(m_player->get_mp());
    // libvlc answers a negative volume when it has none to report; cast directly, -1 would become
    // a huge unsigned number.
    return volume < 0 ? 0 : unsigned(volume);
}

void audio::set_volume(unsigned volume)
{
    if (!m_player->is_open())
        return;
    libvlc_audio_set_volume(m_player->get_mp(), int(volume));
    // The event carries no value, so a listener that wants the new volume has to ask for it.
    notify_listeners(volume_changed);
}

unsigned audio::track_count() const
{
    if (!m_player->is_open())
        return 0;
    const int count = libvlc_audio_get_track_count(m_player->get_mp());
    return count < 0 ? 0 : unsigned(count);
}

int audio::get_track() const
{
    if (!m_player->is_open())
        return -1;
    // libvlc identifies a track by id while callers use an index, so the description list is
    // fetched to translate. The list is ours to release, after the lookup has read it, and is null
    // when there are no tracks.
    libvlc_track_description_t* list = libvlc_audio_get_track_description(m_player->get_mp());
    const int index = track_id_2_track_idx(list, libvlc_audio_get_track(m_player->get_mp()));
    if (list)
        libvlc_track_description_list_release(list);
    return index;
}

void audio::set_track(unsigned index)
{
    if (!m_player->is_open())
        return;
    libvlc_track_description_t* list = libvlc_audio_get_track_description(m_player->get_mp());
    const int id = track_idx_2_track_id(list, int(index));
    if (list)
        libvlc_track_description_list_release(list);
    libvlc_audio_set_track(m_player->get_mp(), id);
}

libvlc_audio_output_channel_t audio::get_channel() const
{
    if (!m_player->is_open())
        return libvlc_AudioChannel_Error;
    return libvlc_audio_output_channel_t(libvlc_audio_get_channel(m_player->get_mp()));
}

void audio::set_channel(libvlc_audio_output_channel_t channel)
{
    if (m_player->is_open())
        libvlc_audio_set_channel(m_player->get_mp(), channel);
}

int64_t audio::get_delay() const
{
    // Integer division drops the fraction: 1999 microseconds read as 1 ms.
    return m_player->is_open() ? libvlc_audio_get_delay(m_player->get_mp()) / 1000 : 0;
}

void audio::set_delay(int64_t ms)
{
    if (m_player->is_open())
        libvlc_audio_set_delay(m_player->get_mp(), ms * 1000);
}

libvlc_equalizer_t* audio::equalizer_new()
{
    // The caller owns the result and must pass it to equalizer_release().
    return m_player->is_open() ? libvlc_audio_equalizer_new() : nullptr;
}

libvlc_equalizer_t* audio::equalizer_new_from_preset(unsigned preset)
{
    return m_player->is_open() ? libvlc_audio_equalizer_new_from_preset(preset) : nullptr;
}

void audio::equalizer_release(libvlc_equalizer_t* eq)
{
    // Needs no player: owners release their equalizer after the player has closed.
    if (eq)
        libvlc_audio_equalizer_release(eq);
}

int audio::set_equalizer(libvlc_equalizer_t* eq)
{
    // libvlc copies the settings during this call, so a later change to eq is not heard until it
    // is set again.
    return m_player->is_open() ? libvlc_media_player_set_equalizer(m_player->get_mp(), eq) : -1;
}

int audio::equalizer_set_preamp(libvlc_equalizer_t* eq, float preamp)
{
    if (!m_player->is_open() || !eq)
        return -1;
    return libvlc_audio_equalizer_set_preamp(eq, preamp);
}

float audio::equalizer_get_preamp(libvlc_equalizer_t* eq) const
{
    if (!m_player->is_open() || !eq)
        return 0;
    return libvlc_audio_equalizer_get_preamp(eq);
}

int audio::equalizer_set_amp_at_index(libvlc_equalizer_t* eq, float amp, unsigned band)
{
    if (!m_player->is_open() || !eq)
        return -1;
    return libvlc_audio_equalizer_set_amp_at_index(eq, amp, band);
}

float audio::equalizer_get_amp_at_index(libvlc_equalizer_t* eq, unsigned band) const
{
    if (!m_player->is_open() || !eq)
        return 0;
    // libvlc answers NaN for a band it does not have.
    const float amp = libvlc_audio_equalizer_get_amp_at_index(eq, band);
    return std::isnan(amp) ? 0 : amp;
}

unsigned audio::equalizer_preset_count()
{
    return libvlc_audio_equalizer_get_preset_count();
}

std::string audio::equalizer_get_preset_name(unsigned index)
{
    const char* name = libvlc_audio_equalizer_get_preset_name(index);
    // The name is null for an index out of range, and a std::string must not be built from null.
    return name ? std::string(name) : std::string();
}

unsigned audio::get_equalizer_band_count()
{
    return libvlc_audio_equalizer_get_band_count();
}

float audio::get_equalizer_band_frequency(unsigned index)
{
    return libvlc_audio_equalizer_get_band_frequency(index);
}

void audio::notify_listeners(audio_event_e event)
{
    // Runs the listeners on the calling thread, under the holder's lock.
    notify([event](audio_events_callback* callback) { callback->audio_event(event); });
}

} // namespace vlc
