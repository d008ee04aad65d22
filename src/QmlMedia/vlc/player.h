#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include <vlc/vlc.h>

#include "audio.h"
#include "basic_player.h"
#include "callbacks_holder.h"
#include "media.h"
#include "media_player_events_callback.h"
#include "subtitles.h"
#include "video.h"

namespace vlc {

enum playback_mode_e {
    mode_single = 0,
    mode_normal = 1,
    mode_loop = 2
};

/// A media player with a playlist and listeners of its libvlc events.
///
/// The playlist, the current index and the basic player belong to the owner's thread.
/// Listeners are called on libvlc's threads. libvlc's event handler is attached while
/// the player is open and has listeners; once unregister_callback() returns, the
/// listener is never called again. Unregister every listener before close().
class player : public callbacks_holder<media_player_events_callback>
{
public:
    struct playlist_item
    {
        vlc::media media;
        bool disabled = false;
    };

    player();
    ~player() override;

    bool open(libvlc_instance_t* instance);
    void close();
    bool is_open() const { return m_player.is_open(); }

    libvlc_state_t get_state() const { return m_player.get_state(); }
    void pause() { m_player.pause(); }
    void togglePause() { m_player.togglePause(); }
    void stop() { m_player.stop(); }
    void nextFrame() { m_player.nextFrame(); }

    /// 1.0 while closed.
    float get_rate() const;
    void set_rate(float rate);
    float get_position() const;
    void set_position(float position);
    /// Milliseconds.
    int64_t get_time() const;
    void set_time(int64_t ms);
    int64_t get_length() const;
    float get_fps() const;

    playback_mode_e get_playback_mode() const { return m_mode; }
    void set_playback_mode(playback_mode_e mode) { m_mode = mode; }

    vlc::video& video() { return m_video; }
    vlc::audio& audio() { return m_audio; }
    vlc::subtitles& subtitles() { return m_subtitles; }
    vlc::basic_player& basic_player() { return m_player; }
    const vlc::basic_player& basic_player() const { return m_player; }
    libvlc_instance_t* get_instance() const { return m_instance; }

    void register_callback(media_player_events_callback* callback) override;
    void unregister_callback(media_player_events_callback* callback) override;
    /// Hands one libvlc event to every listener.
    void event(const libvlc_event_t* e);

    // Playlist.
    /// Index of the new item, -1 when closed or the media cannot be created.
    int add_media(const char* mrl, unsigned optc, const char** optv,
                  unsigned trusted_optc, const char** trusted_optv, bool is_path = false);
    int add_media(const char* mrl, bool is_path = false)
    {
        return add_media(mrl, 0, nullptr, 0, nullptr, is_path);
    }
    int add_media(const vlc::media& m);
    void clear_items();
    unsigned item_count() const { return unsigned(m_playlist.size()); }
    int current_item() const { return m_current_idx; }
    vlc::media get_media(unsigned index) const;
    bool is_item_disabled(unsigned index) const;
    void disable_item(unsigned index, bool disable);
    int find_media_index(const vlc::media& m) const;
    void set_current(unsigned index);

    void play();
    bool play(unsigned index);
    void next();
    void prev();
    bool delete_item(unsigned index);
    void advance_item(unsigned index, int count);
    bool try_expand_current();

    /// Exchanges streams (instance, media player, playlist, mode, current index) with
    /// another player; each keeps its own listeners.
    void swap(player& other);

private:
    static void event_proxy(const libvlc_event_t* e, void* data);

    static void get_media_sub_items(const vlc::media& m, std::deque<playlist_item>& items);

    int find_valid_item(int start, bool forward) const;
    void internal_play(int index);
    /// Attaches or detaches libvlc's event handler so that it is attached exactly while
    /// the player is open and has listeners.
    void update_events();
    void detach_events();
    /// Call with m_events_mutex held and m_callbacks_mutex not held: libvlc holds its
    /// event lock while it calls us, and we take m_callbacks_mutex inside that call.
    void events_attach(bool attach);

    // Serialises attaching and detaching; never taken on libvlc's event path.
    std::mutex m_events_mutex;
    // The media player whose event manager holds our handler, and for which event types;
    // libvlc aborts on detaching a handler it does not hold.
    libvlc_media_player_t* m_events_mp = nullptr;
    uint32_t m_events_attached = 0;

    libvlc_instance_t* m_instance = nullptr;
    vlc::basic_player m_player;
    vlc::video m_video;
    vlc::audio m_audio;
    vlc::subtitles m_subtitles;
    playback_mode_e m_mode = mode_single;
    std::deque<playlist_item> m_playlist;
    int32_t m_current_idx = -1;
};

} // namespace vlc
