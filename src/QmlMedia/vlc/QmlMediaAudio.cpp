/*
 * Passes audio properties straight through to the player's audio object without caching them, and
 * re-emits its mute and volume events as signals. The one state kept here is m_equalizer, null
 * while the equalizer is off. Equalizer edits change that object first and then set it on the
 * player again, since libvlc takes over the values at the time of setting.
 */
#include "QmlMediaAudio.h"

#include <cassert>

#include "player.h"

QmlMediaAudio::QmlMediaAudio(vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
    m_player.audio().register_callback(this);
}

QmlMediaAudio::~QmlMediaAudio()
{
    // Unregistered first, so that no event reaches an object being destroyed. Both steps use the
    // player, which therefore has to outlive this object.
    m_player.audio().unregister_callback(this);
    destroy_equalizer();
}

unsigned QmlMediaAudio::get_count() const
{
    return m_player.audio().track_count();
}

int QmlMediaAudio::get_track() const
{
    return m_player.audio().get_track();
}

void QmlMediaAudio::set_track(int index)
{
    // Negative indexes are dropped, as the cast would turn -1 into 4294967295.
    if (index >= 0)
        m_player.audio().set_track(unsigned(index));
}

bool QmlMediaAudio::get_mute() const
{
    return m_player.audio().is_muted();
}

void QmlMediaAudio::set_mute(bool mute)
{
    m_player.audio().set_mute(mute);
}

unsigned QmlMediaAudio::get_volume() const
{
    return m_player.audio().get_volume();
}

void QmlMediaAudio::set_volume(unsigned volume)
{
    m_player.audio().set_volume(volume);
}

QmlMediaAudio::Output QmlMediaAudio::get_channel() const
{
    // A plain cast: a value without an enumerator, such as -1, passes through unchanged.
    return Output(m_player.audio().get_channel());
}

void QmlMediaAudio::set_channel(Output channel)
{
    m_player.audio().set_channel(libvlc_audio_output_channel_t(channel));
}

int QmlMediaAudio::get_delay() const
{
    return int(m_player.audio().get_delay());
}

void QmlMediaAudio::set_delay(int ms)
{
    m_player.audio().set_delay(ms);
}

void QmlMediaAudio::toggleMute()
{
    m_player.audio().toggle_mute();
}

QString QmlMediaAudio::description(unsigned index) const
{
    if (!m_player.is_open() || index >= get_count())
        return QString();
    // libvlc allocates this list for the caller, so every path from here on must reach the release
    // below.
    libvlc_track_description_t* list = libvlc_audio_get_track_description(m_player.basic_player().get_mp());
    QString name;
    unsigned i = 0;
    for (libvlc_track_description_t* d = list; d; d = d->p_next, ++i) {
        if (i == index) {
            if (d->psz_name)
                name = QString::fromUtf8(d->psz_name);
            // Leaves only the loop, so the list is still released; the name has been copied into
            // the QString by then.
            break;
        }
    }
    if (list)
        libvlc_track_description_list_release(list);
    return name;
}

bool QmlMediaAudio::enable_equalizer()
{
    // An existing equalizer is kept with its current settings.
    if (m_equalizer)
        return true;
    vlc::audio& audio = m_player.audio();
    m_equalizer = audio.equalizer_new();
    if (!m_equalizer)
        return false;
    return audio.set_equalizer(m_equalizer) == 0;
}

bool QmlMediaAudio::enable_equalizer_from_preset(int preset)
{
    // The preset is ignored when an equalizer exists already; create_new_equalizer() is the way to
    // switch presets.
    if (m_equalizer)
        return true;
    return create_new_equalizer(preset) == 0;
}

int QmlMediaAudio::create_new_equalizer(int preset)
{
    // The old equalizer goes first, so if making the new one fails the player is left with none.
    destroy_equalizer();
    vlc::audio& audio = m_player.audio();
    m_equalizer = preset == -1 ? audio.equalizer_new() : audio.equalizer_new_from_preset(unsigned(preset));
    if (!m_equalizer)
        return -1;
    return audio.set_equalizer(m_equalizer) == 0 ? 0 : -1;
}

void QmlMediaAudio::disable_equalizer()
{
    destroy_equalizer();
}

void QmlMediaAudio::destroy_equalizer()
{
    if (!m_equalizer)
        return;
    vlc::audio& audio = m_player.audio();
    // Taken off the player before it is released. Clearing the pointer afterwards makes a repeated
    // call harmless, as when the destructor follows disable_equalizer().
    audio.set_equalizer(nullptr);
    audio.equalizer_release(m_equalizer);
    m_equalizer = nullptr;
}

bool QmlMediaAudio::get_equalizer_enabled() const
{
    return m_equalizer != nullptr;
}

double QmlMediaAudio::get_equalizer_preamp() const
{
    // 0 stands for "no equalizer" here but is also a valid preamp; get_equalizer_enabled() tells
    // them apart.
    return m_equalizer ? m_player.audio().equalizer_get_preamp(m_equalizer) : 0;
}

bool QmlMediaAudio::set_equalizer_preamp(double dB)
{
    if (!m_equalizer)
        return false;
    vlc::audio& audio = m_player.audio();
    // A refused value returns before the player is touched.
    if (audio.equalizer_set_preamp(m_equalizer, float(dB)) != 0)
        return false;
    return audio.set_equalizer(m_equalizer) == 0;
}

double QmlMediaAudio::get_equalizer_amp_at_index(int band) const
{
    if (!m_equalizer || band < 0)
        return 0;
    return m_player.audio().equalizer_get_amp_at_index(m_equalizer, unsigned(band));
}

bool QmlMediaAudio::set_equalizer_amp_at_index(int band, double dB)
{
    if (!m_equalizer || band < 0)
        return false;
    vlc::audio& audio = m_player.audio();
    // Note the argument order: gain first, then band. Only one band changes, but the whole
    // equalizer is set on the player again.
    if (audio.equalizer_set_amp_at_index(m_equalizer, float(dB), unsigned(band)) != 0)
        return false;
    return audio.set_equalizer(m_equalizer) == 0;
}

unsigned QmlMediaAudio::get_equalizer_preset_count()
{
    return vlc::audio::equalizer_preset_count();
}

QString QmlMediaAudio::get_equalizer_preset_name(int index)
{
    // Checked before the cast to unsigned, which would make a negative index a huge one.
    if (index < 0)
        return QString();
    return QString::fromLatin1(vlc::audio::equalizer_get_preset_name(unsigned(index)).c_str());
}

unsigned QmlMediaAudio::get_equalizer_band_count()
{
    return vlc::audio::get_equalizer_band_count();
}

double QmlMediaAudio::get_equalizer_band_frequency(int band)
{
    if (band < 0)
        return -1;
    return vlc::audio::get_equalizer_band_frequency(unsigned(band));
}

void QmlMediaAudio::audio_event(vlc::audio_event_e event)
{
    // Only these two events are expected; with assertions compiled out, others are ignored.
    assert(event == vlc::mute_changed || event == vlc::volume_changed);
    if (event == vlc::mute_changed)
        emit muteChanged();
    else if (event == vlc::volume_changed)
        emit volumeChanged();
}
