/*
 * Combines a libvlc media player with a playlist and passes libvlc's events on to listeners.
 * Playback requests choose an index, and internal_play() loads that item's media or resumes it;
 * m_current_idx is the playlist position, with -1 for none. next() first replaces the current item
 * by its sub-items, if it has any. The libvlc handlers are attached while the player is open and
 * has listeners, so opening, closing, swapping and changing the listeners all have to bring them
 * up to date.
 */
#include "player.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

namespace vlc {

namespace {

// Every player event but snapshot-taken (272).
constexpr libvlc_event_type_t event_types[] = {
    libvlc_MediaPlayerMediaChanged,     // 256
    libvlc_MediaPlayerNothingSpecial,
    libvlc_MediaPlayerOpening,
    libvlc_MediaPlayerBuffering,
    libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped,
    libvlc_MediaPlayerForward,
    libvlc_MediaPlayerBackward,
    libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError,
    libvlc_MediaPlayerTimeChanged,
    libvlc_MediaPlayerPositionChanged,
    libvlc_MediaPlayerSeekableChanged,
    libvlc_MediaPlayerPausableChanged,
    libvlc_MediaPlayerTitleChanged,     // 271
    libvlc_MediaPlayerLengthChanged,    // 273
};
constexpr unsigned event_type_count = sizeof(event_types) / sizeof(event_types[0]);
static_assert(event_type_count <= 32, "one bit per event type");

constexpr unsigned option_unique = 0x100;
// Added for options in trusted_optv; without it libvlc refuses options it reserves for trusted
// callers.
constexpr unsigned option_trusted = 0x002;

} // namespace

// m_audio keeps the address of m_player, not of the libvlc player inside, so it stays valid across
// open(), close() and swap().
player::player()
    : m_video(m_player)
    , m_audio(m_player)
    , m_subtitles(m_player)
{
}

player::~player()
{
    close();
}

bool player::open(libvlc_instance_t* instance)
{
    if (!instance)
        return false;
    // Re-opening replaces the media player; our handler must not stay on the old one.
    detach_events();
    m_instance = instance;
    m_player.open(instance);
    update_events();
    return m_player.is_open();
}

void player::close()
{
    // Listeners have to unregister before the player is closed or destroyed.
    assert(!has_callbacks() && "!has_callbacks()");
    // Must precede m_player.close(): m_events_mp holds no reference, and detaching needs the media
    // player alive.
    detach_events();
    m_player.close();
    m_playlist.clear();
    m_current_idx = -1;
    m_instance = nullptr;
}

float player::get_rate() const
{
    return is_open() ? libvlc_media_player_get_rate(m_player.get_mp()) : 1.0f;
}

void player::set_rate(float rate)
{
    if (is_open())
        libvlc_media_player_set_rate(m_player.get_mp(), rate);
}

float player::get_position() const
{
    if (!is_open())
        return 0;
    const float position = libvlc_media_player_get_position(m_player.get_mp());
    // libvlc reports a negative position when there is no media; callers see 0.
    return position < 0 ? 0 : position;
}

void player::set_position(float position)
{
    if (is_open())
        libvlc_media_player_set_position(m_player.get_mp(), position);
}

int64_t player::get_time() const
{
    if (!is_open())
        return 0;
    const libvlc_time_t time = libvlc_media_player_get_time(m_player.get_mp());
    return time < 0 ? 0 : time;
}

void player::set_time(int64_t ms)
{
    if (is_open())
        libvlc_media_player_set_time(m_player.get_mp(), ms);
}

int64_t player::get_length() const
{
    if (!is_open())
        return 0;
    const libvlc_time_t length = libvlc_media_player_get_length(m_player.get_mp());
    return length < 0 ? 0 : length;
}

float player::get_fps() const
{
    if (!is_open())
        return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return libvlc_media_player_get_fps(m_player.get_mp());
#pragma GCC diagnostic pop
}

void player::register_callback(media_player_events_callback* callback)
{
    {
        // The lock ends with this block, because update_events() calls has_callbacks(), which
        // takes the same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> lock(m_callbacks_mutex);
        if (!add_locked(callback))
            return;
    }
    update_events();
}

void player::unregister_callback(media_player_events_callback* callback)
{
    {
        // Once removed under the lock, no notification can reach the listener.
        std::lock_guard<std::mutex> lock(m_callbacks_mutex);
        if (!remove_locked(callback))
            return;
    }
    update_events();
}

void player::event(const libvlc_event_t* e)
{
    // Runs on the libvlc thread that raised the event, with the listener list locked.
    notify([e](media_player_events_callback* callback) { callback->media_player_event(e); });
}

void player::event_proxy(const libvlc_event_t* e, void* data)
{
    if (data)
        static_cast<player*>(data)->event(e);
}

// Brings the attached handlers in line with the current state. Opening without listeners attaches
// nothing, the first listener attaches the handlers, and removing the last one detaches them.
// Calling it again without a change has no effect.
void player::update_events()
{
    std::lock_guard<std::mutex> lock(m_events_mutex);
    const bool wanted = is_open() && has_callbacks();
    // Also detaches when the handlers sit on a media player other than the current one; the next
    // test then attaches them to the new one.
    if (m_events_mp && (!wanted || m_events_mp != m_player.get_mp()))
        events_attach(false);
    if (wanted && !m_events_mp)
        events_attach(true);
}

void player::detach_events()
{
    std::lock_guard<std::mutex> lock(m_events_mutex);
    events_attach(false);
}

// The caller holds m_events_mutex. Attaching twice or detaching twice does nothing, since
// m_events_mp tells whether handlers are in place.
void player::events_attach(bool attach)
{
    if (attach) {
        if (m_events_mp || !is_open())
            return;
        libvlc_event_manager_t* manager = libvlc_media_player_event_manager(m_player.get_mp());
        m_events_mp = m_player.get_mp();
        m_events_attached = 0;
        for (unsigned i = 0; i < event_type_count; ++i) {
            // Zero means success. Bit i stands for event_types[i], so if only the first and third
            // attach, the mask is 5 and detaching skips the rest.
            if (libvlc_event_attach(manager, event_types[i], &player::event_proxy, this) == 0)
                m_events_attached |= 1u << i;
        }
    } else {
        if (!m_events_mp)
            return;
        // Goes by the player the handlers were attached to, which need not be the one m_player
        // holds now.
        libvlc_event_manager_t* manager = libvlc_media_player_event_manager(m_events_mp);
        for (unsigned i = 0; i < event_type_count; ++i) {
            if (m_events_attached & (1u << i))
                libvlc_event_detach(manager, event_types[i], &player::event_proxy, this);
        }
        m_events_attached = 0;
        m_events_mp = nullptr;
    }
}

int player::add_media(const char* mrl, unsigned optc, const char** optv,
                      unsigned trusted_optc, const char** trusted_optv, bool is_path)
{
    if (!is_open() || !mrl)
        return -1;
    // A path names a local file, while a location is an MRL with a scheme.
    libvlc_media_t* md = is_path ? libvlc_media_new_path(m_instance, mrl)
                                 : libvlc_media_new_location(m_instance, mrl);
    if (!md)
        return -1;
    for (unsigned i = 0; optv && i < optc; ++i) {
        if (optv[i])
            libvlc_media_add_option_flag(md, optv[i], option_unique);
    }
    for (unsigned i = 0; trusted_optv && i < trusted_optc; ++i) {
        if (trusted_optv[i])
            libvlc_media_add_option_flag(md, trusted_optv[i], option_unique | option_trusted);
    }
    // The new media already carries a reference for us; false adopts it, where true would leak
    // one.
    m_playlist.push_back(playlist_item{vlc::media(md, false), false});
    return int(m_playlist.size()) - 1;
}

int player::add_media(const vlc::media& m)
{
    if (!is_open() || m.is_null())
        return -1;
    m_playlist.push_back(playlist_item{m, false});
    return int(m_playlist.size()) - 1;
}

void player::clear_items()
{
    // Playback is left alone: the media player keeps its own reference on the media it has loaded.
    m_playlist.clear();
    m_current_idx = -1;
}

vlc::media player::get_media(unsigned index) const
{
    return index < m_playlist.size() ? m_playlist[index].media : vlc::media();
}

bool player::is_item_disabled(unsigned index) const
{
    return index < m_playlist.size() && m_playlist[index].disabled;
}

void player::disable_item(unsigned index, bool disable)
{
    if (index < m_playlist.size())
        m_playlist[index].disabled = disable;
}

int player::find_media_index(const vlc::media& m) const
{
    if (m.is_null())
        return -1;
    for (size_t i = 0; i < m_playlist.size(); ++i) {
        // Compares media objects, not their MRLs, so the same file added twice by MRL counts as
        // two. If one media is listed twice, the first position is returned.
        if (m_playlist[i].media.get_md() == m.get_md())
            return int(i);
    }
    return -1;
}

void player::set_current(unsigned index)
{
    if (index >= m_playlist.size())
        return;
    m_current_idx = int(index);
    // Loads the item without starting it, and does not check whether it is disabled.
    m_player.set_media(m_playlist[index].media);
}

// Finds the first enabled item from start onwards in the given direction, start included, or
// answers -1. In mode_loop the search wraps and covers the remaining items, each looked at once.
// With 3 items and start 3, forward finds nothing at the end and then tries 0, 1, 2.
int player::find_valid_item(int start, bool forward) const
{
    const int size = int(m_playlist.size());
    auto valid = [this](int i) { return !m_playlist[size_t(i)].disabled; };
    if (forward) {
        const int s = std::clamp(start, 0, size);
        for (int i = s; i < size; ++i) {
            if (valid(i))
                return i;
        }
        if (m_mode == mode_loop) {
            for (int i = 0; i < s; ++i) {
                if (valid(i))
                    return i;
            }
        }
    } else {
        // The lower bound -1 means before the first item; it skips the first loop and lets
        // mode_loop begin at the last one. It also keeps the range valid for an empty list.
        const int s = std::clamp(start, -1, size - 1);
        for (int i = s; i >= 0; --i) {
            if (valid(i))
                return i;
        }
        if (m_mode == mode_loop) {
            for (int i = size - 1; i > s; --i) {
                if (valid(i))
                    return i;
            }
        }
    }
    return -1;
}

void player::internal_play(int index)
{
    if (index < 0 || size_t(index) >= m_playlist.size())
        return;
    const vlc::media& item = m_playlist[size_t(index)].media;
    // An ended input does not start again by play(); it needs the media anew.
    if (m_player.current_media().get_md() == item.get_md() && m_player.get_state() != libvlc_Ended) {
        m_player.play();
        return;
    }
    m_current_idx = index;
    // The media has to be set before play(), which starts whatever the media player holds.
    m_player.set_media(item);
    m_player.play();
}

void player::play()
{
    // Without a playlist, this plays the media already loaded, if there is one.
    if (m_playlist.empty()) {
        m_player.play();
        return;
    }
    // With nothing current, playback starts at the first item, and an index past the end is cut to
    // the last. Disabled items are not skipped here, unlike in next() and prev().
    if (m_current_idx < 0)
        internal_play(0);
    else
        internal_play(std::min(m_current_idx, int(m_playlist.size()) - 1));
}

bool player::play(unsigned index)
{
    if (index >= m_playlist.size())
        return false;
    internal_play(int(index));
    return true;
}

void player::next()
{
    const bool expanded = try_expand_current();
    // After an expansion, m_current_idx already names the first sub-item, so the search starts
    // there rather than one further. With nothing current, -1 + 1 starts at item 0.
    const int index = find_valid_item(m_current_idx + (expanded ? 0 : 1), true);
    if (index >= 0)
        internal_play(index);
}

void player::prev()
{
    if (m_playlist.empty())
        return;
    const int size = int(m_playlist.size());
    // An index past the end starts at the last item. From item 0 the start is -1, so an earlier
    // item is found by wrapping in mode_loop alone.
    const int start = m_current_idx >= size ? size - 1 : m_current_idx - 1;
    const int index = find_valid_item(start, false);
    if (index >= 0)
        internal_play(index);
}

bool player::delete_item(unsigned index)
{
    if (index >= m_playlist.size())
        return false;
    const int idx = int(index);
    const bool was_current = m_current_idx == idx;
    // Keeps the index on the same item when an earlier one goes: current 2 becomes 1 after
    // deleting 0. Deleting the current item leaves the index on its successor, unless it was the
    // last; then it steps back, to -1 if the list becomes empty. The size test needs the list as
    // it was before the erase.
    if (m_current_idx >= 0
        && (m_current_idx > idx || (was_current && index == m_playlist.size() - 1)))
        --m_current_idx;
    m_playlist.erase(m_playlist.begin() + idx);
    if (was_current && m_player.get_state() == libvlc_Playing) {
        // The successor has moved into idx. If the last item was deleted, idx equals the new size
        // and only mode_loop can find another. With none found, the media player goes on with the
        // deleted media.
        const int following = find_valid_item(idx, true);
        if (following >= 0)
            internal_play(following);
    }
    return true;
}

void player::advance_item(unsigned index, int count)
{
    const long long size = (long long)m_playlist.size();
    // Signed 64-bit arithmetic keeps a negative target visible: index 1 with count -2 gives -1,
    // which is rejected below.
    const long long to = (long long)index + count;
    if (index >= m_playlist.size() || count == 0 || to < 0 || to >= size)
        return;
    playlist_item item = std::move(m_playlist[index]);
    m_playlist.erase(m_playlist.begin() + index);
    // The target is the position after removal: moving index 0 by 2 turns A, B, C, D into B, C, A,
    // D.
    m_playlist.insert(m_playlist.begin() + to, std::move(item));

    // The current index follows its item. In that example C was current at 2 and is now at 1; a
    // move backwards shifts the items passed over up by one instead. An index of -1 matches no
    // case and stays.
    const long long cur = m_current_idx;
    if (cur == index)
        m_current_idx = int(to);
    else if (count > 0 && index < cur && cur <= to)
        --m_current_idx;
    else if (count < 0 && to <= cur && cur < index)
        ++m_current_idx;
}

void player::get_media_sub_items(const vlc::media& m, std::deque<playlist_item>& items)
{
    if (m.is_null())
        return;
    libvlc_media_list_t* list = libvlc_media_subitems(m.get_md());
    if (!list)
        return;
    // The list must be locked while it is counted and read.
    libvlc_media_list_lock(list);
    const int count = libvlc_media_list_count(list);
    for (int i = 0; i < count; ++i) {
        // The list hands out a new reference for each item, which the media adopts.
        if (libvlc_media_t* md = libvlc_media_list_item_at_index(list, i))
            items.push_back(playlist_item{vlc::media(md, false), false});
    }
    libvlc_media_list_unlock(list);
    libvlc_media_list_release(list);
}

bool player::try_expand_current()
{
    const bool has_current = m_current_idx >= 0 && size_t(m_current_idx) < m_playlist.size();
    // With no valid current item, the sub-items of the media loaded in the player are used.
    const vlc::media m = has_current ? m_playlist[size_t(m_current_idx)].media : m_player.current_media();
    std::deque<playlist_item> items;
    get_media_sub_items(m, items);
    if (items.empty())
        return false;

    // An index past the end appends the sub-items, -1 puts them in front, and a valid one replaces
    // the current item. With A, B, C and B current, sub-items X and Y give A, X, Y, C, and the
    // current index stays 1, now naming X.
    size_t at = m_playlist.size();
    if (m_current_idx < 0) {
        at = 0;
    } else if (has_current) {
        at = size_t(m_current_idx);
        m_playlist.erase(m_playlist.begin() + m_current_idx);
    }
    m_playlist.insert(m_playlist.begin() + at, std::make_move_iterator(items.begin()),
                      std::make_move_iterator(items.end()));
    m_current_idx = int(at);
    return true;
}

void player::swap(player& other)
{
    if (&other == this)
        return;
    // The handlers carry this object's address, so both sides detach before the media players
    // change hands. Listeners are not swapped: each object keeps its own, and update_events()
    // attaches them to the player it received.
    detach_events();
    other.detach_events();
    std::swap(m_instance, other.m_instance);
    m_player.swap(other.m_player);
    m_playlist.swap(other.m_playlist);
    std::swap(m_mode, other.m_mode);
    std::swap(m_current_idx, other.m_current_idx);
    update_events();
    other.update_events();
}

} // namespace vlc
