/*
 * Counts, selects, delays and loads subtitle tracks of the media player held by the shared
 * basic_player. Nothing is cached: each method checks is_open() first and then asks libvlc afresh,
 * so on a closed player getters give 0 or -1, load() gives false and setters do nothing. Callers
 * work with list positions, which the track functions turn into libvlc ids and back.
 */
#include "subtitles.h"

#include "basic_player.h"
#include "track_functions.h"

namespace vlc {

subtitles::subtitles(basic_player& player)
    : m_player(&player)
{
}

unsigned subtitles::track_count() const
{
    if (!m_player->is_open())
        return 0;
    const int count = libvlc_video_get_spu_count(m_player->get_mp());
    return count < 0 ? 0 : unsigned(count);
}

int subtitles::get_track() const
{
    if (!m_player->is_open())
        return -1;
    libvlc_track_description_t* list = libvlc_video_get_spu_description(m_player->get_mp());
    // The lookup must come before the release below, because it walks the list's own nodes.
    const int index = track_id_2_track_idx(list, libvlc_video_get_spu(m_player->get_mp()));
    if (list)
        libvlc_track_description_list_release(list);
    return index;
}

void subtitles::set_track(unsigned index)
{
    if (!m_player->is_open())
        return;
    libvlc_track_description_t* list = libvlc_video_get_spu_description(m_player->get_mp());
    // An index past the end gives id -1, which libvlc takes as subtitles off.
    const int id = track_idx_2_track_id(list, int(index));
    if (list)
        libvlc_track_description_list_release(list);
    libvlc_video_set_spu(m_player->get_mp(), id);
}

int64_t subtitles::get_delay() const
{
    return m_player->is_open() ? libvlc_video_get_spu_delay(m_player->get_mp()) / 1000 : 0;
}

void subtitles::set_delay(int64_t ms)
{
    // A delay of 250 ms is passed on as 250000 microseconds.
    if (m_player->is_open())
        libvlc_video_set_spu_delay(m_player->get_mp(), ms * 1000);
}

bool subtitles::load(const char* path)
{
    if (!m_player->is_open() || !path)
        return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return libvlc_video_set_subtitle_file(m_player->get_mp(), path) != 0;
#pragma GCC diagnostic pop
}

} // namespace vlc
