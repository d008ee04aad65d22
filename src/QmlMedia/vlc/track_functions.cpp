/*
 * Translates between a track's position in libvlc's linked description list and its id by walking
 * from the head; the list stays the caller's to release.
 */
#include "track_functions.h"

namespace vlc {

int track_idx_2_track_id(const libvlc_track_description_t* list, int index)
{
    if (!list || index < 0)
        return -1;
    for (int i = 0; list; list = list->p_next, ++i) {
        if (i == index)
            return list->i_id;
    }
    return -1;
}

int track_id_2_track_idx(const libvlc_track_description_t* list, int id)
{
    // libvlc can list a "no track" entry with id -1; this check keeps it from being reported as a
    // position.
    if (id < 0)
        return -1;
    for (int i = 0; list; list = list->p_next, ++i) {
        if (list->i_id == id)
            return i;
    }
    return -1;
}

} // namespace vlc
