/*
 * Picks the video track by list position and keeps libvlc's adjust filter on only while it is
 * allowed and one of five picture values is off neutral. The values live in libvlc, the permission
 * in m_adjust_allowed; a change to either ends in apply_adjust_filter(), which works the switch
 * out anew from both.
 */
#include "video.h"

#include "basic_player.h"
#include "track_functions.h"

namespace vlc {

video::video(basic_player& player)
    : m_player(&player)
{
}

bool video::has_vout() const
{
    return m_player->is_open() && libvlc_media_player_has_vout(m_player->get_mp()) != 0;
}

float video::get_ajust_filter_var(libvlc_video_adjust_option_t option, float default_value) const
{
    return m_player->is_open() ? libvlc_video_get_adjust_float(m_player->get_mp(), option) : default_value;
}

void video::set_ajust_filter_var(libvlc_video_adjust_option_t option, float value)
{
    if (!m_player->is_open())
        return;
    libvlc_video_set_adjust_float(m_player->get_mp(), option, value);
    // The result is ignored: without a video output the value is still handed to libvlc, but the
    // switch is not set until a later call finds an output.
    apply_adjust_filter();
}

void video::allow_adjust_filter(bool allowed)
{
    m_adjust_allowed = allowed;
    apply_adjust_filter();
}

bool video::adjust_filter_wanted() const
{
    // Being disallowed outweighs the values, so allow_adjust_filter(false) switches a running
    // filter off and leaves the values as they are.
    if (!m_adjust_allowed || !m_player->is_open())
        return false;
    libvlc_media_player_t* mp = m_player->get_mp();
    // Neutral is 0 for hue and 1 for the other four. The comparison is exact, so a contrast of
    // 1.01 is already enough to want the filter.
    return libvlc_video_get_adjust_float(mp, libvlc_adjust_Contrast) != 1.0f
        || libvlc_video_get_adjust_float(mp, libvlc_adjust_Brightness) != 1.0f
        || libvlc_video_get_adjust_float(mp, libvlc_adjust_Hue) != 0.0f
        || libvlc_video_get_adjust_float(mp, libvlc_adjust_Saturation) != 1.0f
        || libvlc_video_get_adjust_float(mp, libvlc_adjust_Gamma) != 1.0f;
}

bool video::start_adjust_filter_if_wanted()
{
    // Does not touch the switch when the filter is not wanted, since a new output starts with it
    // off.
    return !adjust_filter_wanted() || apply_adjust_filter();
}

bool video::apply_adjust_filter()
{
    if (!has_vout())
        return false;
    libvlc_video_set_adjust_int(m_player->get_mp(), libvlc_adjust_Enable, adjust_filter_wanted() ? 1 : 0);
    return true;
}

unsigned video::track_count() const
{
    if (!m_player->is_open())
        return 0;
    const int count = libvlc_video_get_track_count(m_player->get_mp());
    return count < 0 ? 0 : unsigned(count);
}

int video::get_track() const
{
    if (!m_player->is_open())
        return -1;
    libvlc_track_description_t* list = libvlc_video_get_track_description(m_player->get_mp());
    const int index = track_id_2_track_idx(list, libvlc_video_get_track(m_player->get_mp()));
    if (list)
        libvlc_track_description_list_release(list);
    return index;
}

void video::set_track(unsigned index)
{
    if (!m_player->is_open())
        return;
    libvlc_track_description_t* list = libvlc_video_get_track_description(m_player->get_mp());
    // An index beyond the list becomes id -1, which deselects the video track in libvlc.
    const int id = track_idx_2_track_id(list, int(index));
    if (list)
        libvlc_track_description_list_release(list);
    libvlc_video_set_track(m_player->get_mp(), id);
}

} // namespace vlc
