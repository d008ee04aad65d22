#pragma once

#include <vlc/vlc.h>

namespace vlc {

/// Id of the index-th description, -1 for a null list, a negative index or a short list.
int track_idx_2_track_id(const libvlc_track_description_t* list, int index);
/// Position of the first description with that id, -1 for a negative or unknown id.
int track_id_2_track_idx(const libvlc_track_description_t* list, int id);

} // namespace vlc
