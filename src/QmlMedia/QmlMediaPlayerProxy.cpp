/*
 * Turns a vlc::player into a QObject: accessors and invokables are forwarded to the player, and
 * libvlc events come back as signals. componentComplete() registers the object for events and
 * classEnd() unregisters it, with m_listening keeping the two paired. media_player_event() runs on
 * libvlc's thread and does nothing but emit; the connections made in the constructor carry the
 * work to the thread of their receivers. There they drive the derived notifications, the error
 * timer and the move to the next playlist item.
 */
#include "QmlMediaPlayerProxy.h"

#include "player.h"

#include <QDebug>

namespace {

// The adjust filter's options of libvlc.
constexpr auto adjustContrast = libvlc_video_adjust_option_t(1);
constexpr auto adjustBrightness = libvlc_video_adjust_option_t(2);

// Maps an event type to the name of the signal that media_player_event() emits for it. The two
// switches list the same events, so a new event belongs in both. Any other type gives null, which
// LogEvent() takes as nothing to print.
const char* signalName(int type)
{
    switch (type) {
    case libvlc_MediaPlayerMediaChanged: return "mediaPlayerMediaChanged";
    case libvlc_MediaPlayerNothingSpecial: return "mediaPlayerNothingSpecial";
    case libvlc_MediaPlayerOpening: return "mediaPlayerOpening";
    case libvlc_MediaPlayerBuffering: return "mediaPlayerBuffering";
    case libvlc_MediaPlayerPlaying: return "mediaPlayerPlaying";
    case libvlc_MediaPlayerPaused: return "mediaPlayerPaused";
    case libvlc_MediaPlayerStopped: return "mediaPlayerStopped";
    case libvlc_MediaPlayerForward: return "mediaPlayerForward";
    case libvlc_MediaPlayerBackward: return "mediaPlayerBackward";
    case libvlc_MediaPlayerEndReached: return "mediaPlayerEndReached";
    case libvlc_MediaPlayerEncounteredError: return "mediaPlayerEncounteredError";
    case libvlc_MediaPlayerTimeChanged: return "mediaPlayerTimeChanged";
    case libvlc_MediaPlayerPositionChanged: return "mediaPlayerPositionChanged";
    case libvlc_MediaPlayerSeekableChanged: return "mediaPlayerSeekableChanged";
    case libvlc_MediaPlayerPausableChanged: return "mediaPlayerPausableChanged";
    case libvlc_MediaPlayerTitleChanged: return "mediaPlayerTitleChanged";
    case libvlc_MediaPlayerLengthChanged: return "mediaPlayerLengthChanged";
    default: return nullptr;
    }
}

} // namespace

// The helpers are built from *m_player, so m_player has to stay declared before them in the class.
// Members are destroyed in reverse order, which means the helpers go before this object drops its
// reference to the player.
QmlMediaPlayerProxy::QmlMediaPlayerProxy(std::shared_ptr<vlc::player> player, QObject* parent)
    : QObject(parent)
    , m_player(std::move(player))
    , m_audio(*m_player, this)
    , m_input(*m_player, this)
    , m_playlist(this, *m_player, this)
    , m_subtitle(*m_player, this)
    , m_video(*m_player, this)
    , m_currentMedia(this, *m_player, this)
{
    // A failed item is skipped one second after its error rather than at once. The timer is
    // single-shot, so one error leads to at most one skip.
    m_errorTimer.setInterval(1000);
    m_errorTimer.setSingleShot(true);

    // Being queued, playingChanged fires on this object's thread some time after the event. A
    // binding then reads the player's state of that moment, which may already be newer than the
    // event.
    for (auto signal : {&QmlMediaPlayerProxy::mediaPlayerPlaying, &QmlMediaPlayerProxy::mediaPlayerPaused,
                        &QmlMediaPlayerProxy::mediaPlayerEncounteredError,
                        &QmlMediaPlayerProxy::mediaPlayerEndReached, &QmlMediaPlayerProxy::mediaPlayerStopped})
        connect(this, signal, this, &QmlMediaPlayerProxy::playingChanged, Qt::QueuedConnection);

    // Buffering is connected separately below: its signal carries a float, so its member pointer
    // has another type and cannot stand in this list.
    for (auto signal : {&QmlMediaPlayerProxy::mediaPlayerNothingSpecial, &QmlMediaPlayerProxy::mediaPlayerOpening,
                        &QmlMediaPlayerProxy::mediaPlayerPlaying, &QmlMediaPlayerProxy::mediaPlayerPaused,
                        &QmlMediaPlayerProxy::mediaPlayerEncounteredError,
                        &QmlMediaPlayerProxy::mediaPlayerEndReached, &QmlMediaPlayerProxy::mediaPlayerStopped})
        connect(this, signal, this, &QmlMediaPlayerProxy::stateChanged, Qt::QueuedConnection);
    connect(this, &QmlMediaPlayerProxy::mediaPlayerBuffering, this, &QmlMediaPlayerProxy::stateChanged,
            Qt::QueuedConnection);

    // QOverload<> picks the start() without arguments, which uses the interval set above. The
    // automatic connection is queued when the event comes from libvlc's thread, as a QTimer may
    // only be started and stopped in its own thread. Another error while it runs starts the second
    // anew.
    connect(this, &QmlMediaPlayerProxy::mediaPlayerEncounteredError, &m_errorTimer,
            QOverload<>::of(&QTimer::start));
    connect(&m_errorTimer, &QTimer::timeout, this, &QmlMediaPlayerProxy::currentItemEndReached);
    // An item that reports its end advances the playlist through the next connection. A timer
    // still pending from an error would advance it again and skip an item.
    connect(this, &QmlMediaPlayerProxy::mediaPlayerEndReached, &m_errorTimer, &QTimer::stop);
    connect(this, &QmlMediaPlayerProxy::mediaPlayerEndReached, this,
            &QmlMediaPlayerProxy::currentItemEndReached);
    // Once the media has changed, an earlier error no longer concerns the current item, so its
    // pending skip is dropped.
    connect(this, &QmlMediaPlayerProxy::mediaPlayerMediaChanged, &m_errorTimer, &QTimer::stop);
    connect(this, &QmlMediaPlayerProxy::mediaPlayerMediaChanged, &m_playlist,
            &QmlMediaPlaylist::currentItemChanged, Qt::QueuedConnection);
    connect(this, &QmlMediaPlayerProxy::mediaPlayerMediaChanged, &m_subtitle,
            &QmlMediaSubtitle::eraseLoaded);
    connect(this, &QmlMediaPlayerProxy::mediaPlayerTitleChanged, &m_currentMedia,
            &QmlMediaMedia::titleChanged, Qt::QueuedConnection);
    connect(&m_audio, &QmlMediaAudio::volumeChanged, this, &QmlMediaPlayerProxy::volumeChanged,
            Qt::QueuedConnection);
    connect(&m_config, &QmlMediaConfig::audioOutputFailed, this, &QmlMediaPlayerProxy::useSilentAudioOutput);
}

void QmlMediaPlayerProxy::useSilentAudioOutput()
{
    // libvlc makes the output anew for the next packet, now with the silent module.
    if (m_player->is_open())
        libvlc_audio_output_set(m_player->basic_player().get_mp(), "adummy");
}

QmlMediaPlayerProxy::~QmlMediaPlayerProxy()
{
    // Unregisters while the members and signals still exist. If a derived destructor has already
    // called classEnd(), this call returns at once.
    classEnd();
}

void QmlMediaPlayerProxy::classBegin()
{
}

void QmlMediaPlayerProxy::componentComplete()
{
    // A second call must not register the callback again, since classEnd() unregisters it just
    // once.
    if (m_listening)
        return;
    m_player->video().allow_adjust_filter(m_config.isAdjustFilterEnabled());
    m_player->register_callback(this);
    m_listening = true;
}

void QmlMediaPlayerProxy::classEnd()
{
    if (!m_listening)
        return;
    m_player->unregister_callback(this);
    m_listening = false;
}

// Runs on libvlc's event thread. Payloads are handed on as plain values, so a queued receiver
// never touches the event after this returns. Slow work or calls back into libvlc do not belong
// here.
void QmlMediaPlayerProxy::media_player_event(const libvlc_event_t* event)
{
    switch (event->type) {
    case libvlc_MediaPlayerMediaChanged:
        emit mediaPlayerMediaChanged();
        break;
    case libvlc_MediaPlayerNothingSpecial:
        emit mediaPlayerNothingSpecial();
        break;
    case libvlc_MediaPlayerOpening:
        emit mediaPlayerOpening();
        break;
    case libvlc_MediaPlayerBuffering:
        emit mediaPlayerBuffering(event->u.media_player_buffering.new_cache);
        break;
    case libvlc_MediaPlayerPlaying:
        emit mediaPlayerPlaying();
        break;
    case libvlc_MediaPlayerPaused:
        emit mediaPlayerPaused();
        break;
    case libvlc_MediaPlayerStopped:
        emit mediaPlayerStopped();
        break;
    case libvlc_MediaPlayerForward:
        emit mediaPlayerForward();
        break;
    case libvlc_MediaPlayerBackward:
        emit mediaPlayerBackward();
        break;
    case libvlc_MediaPlayerEndReached:
        emit mediaPlayerEndReached();
        break;
    case libvlc_MediaPlayerEncounteredError:
        emit mediaPlayerEncounteredError();
        break;
    case libvlc_MediaPlayerTimeChanged:
        // The time is a 64-bit count of milliseconds; a double, which QML can hold, represents it
        // exactly up to 2^53.
        emit mediaPlayerTimeChanged(double(event->u.media_player_time_changed.new_time));
        break;
    case libvlc_MediaPlayerPositionChanged:
        emit mediaPlayerPositionChanged(event->u.media_player_position_changed.new_position);
        break;
    case libvlc_MediaPlayerSeekableChanged:
        emit mediaPlayerSeekableChanged(event->u.media_player_seekable_changed.new_seekable != 0);
        break;
    case libvlc_MediaPlayerPausableChanged:
        emit mediaPlayerPausableChanged(event->u.media_player_pausable_changed.new_pausable != 0);
        break;
    case libvlc_MediaPlayerTitleChanged:
        emit mediaPlayerTitleChanged();
        break;
    case libvlc_MediaPlayerLengthChanged:
        emit mediaPlayerLengthChanged(double(event->u.media_player_length_changed.new_length));
        break;
    default:
        break;
    }
}

void QmlMediaPlayerProxy::LogEvent(const libvlc_event_t* event)
{
    if (const char* name = signalName(event->type))
        qDebug() << name;
}

QString QmlMediaPlayerProxy::get_vlcVersion() const
{
    return QString::fromLatin1(libvlc_get_version());
}

bool QmlMediaPlayerProxy::is_playing() const
{
    // Opening and Buffering count as not playing.
    return get_state() == Playing;
}

double QmlMediaPlayerProxy::get_length() const
{
    return double(m_player->get_length());
}

QmlMediaPlayerProxy::State QmlMediaPlayerProxy::get_state() const
{
    // An unchecked cast: State's numbers have to stay equal to the player's, for example 3 for
    // Playing.
    return State(m_player->get_state());
}

QString QmlMediaPlayerProxy::get_mrl() const
{
    // Asks the underlying player for its media, not the playlist, so the result is empty until a
    // media has been set there.
    const vlc::media media = m_player->basic_player().current_media();
    if (media.is_null())
        return QString();
    return QString::fromStdString(media.mrl());
}

void QmlMediaPlayerProxy::set_mrl(const QString& mrl)
{
    m_player->clear_items();
    // The temporary UTF-8 array lives until the end of this statement, so the pointer is valid for
    // the whole call but not beyond it.
    m_player->add_media(mrl.toUtf8().constData());
}

double QmlMediaPlayerProxy::get_position() const
{
    return double(m_player->get_position());
}

void QmlMediaPlayerProxy::set_position(double position)
{
    m_player->set_position(float(position));
}

double QmlMediaPlayerProxy::get_time() const
{
    return double(m_player->get_time());
}

void QmlMediaPlayerProxy::set_time(double ms)
{
    // The fraction is cut off, not rounded: 1500.9 becomes 1500 ms.
    m_player->set_time(int64_t(ms));
}

unsigned QmlMediaPlayerProxy::get_volume() const
{
    return m_player->audio().get_volume();
}

void QmlMediaPlayerProxy::set_volume(unsigned volume)
{
    m_player->audio().set_volume(volume);
}

float QmlMediaPlayerProxy::get_brightness() const
{
    return m_player->video().get_ajust_filter_var(adjustBrightness, 1.0f);
}

void QmlMediaPlayerProxy::set_brightness(float brightness)
{
    m_player->video().set_ajust_filter_var(adjustBrightness, brightness);
}

float QmlMediaPlayerProxy::get_contrast() const
{
    return m_player->video().get_ajust_filter_var(adjustContrast, 1.0f);
}

void QmlMediaPlayerProxy::set_contrast(float contrast)
{
    m_player->video().set_ajust_filter_var(adjustContrast, contrast);
}

void QmlMediaPlayerProxy::play(const QString& mrl)
{
    m_player->clear_items();
    const int index = m_player->add_media(mrl.toUtf8().constData());
    // A negative index must not reach the cast: -1 would become 4294967295. In that case nothing
    // is played, although the old items have already been cleared.
    if (index >= 0)
        m_player->play(unsigned(index));
}

void QmlMediaPlayerProxy::play()
{
    m_player->play();
}

void QmlMediaPlayerProxy::pause()
{
    m_player->pause();
}

void QmlMediaPlayerProxy::nextFrame()
{
    m_player->nextFrame();
}

void QmlMediaPlayerProxy::togglePause()
{
    m_player->togglePause();
}

void QmlMediaPlayerProxy::stop()
{
    m_player->stop();
}

void QmlMediaPlayerProxy::mute()
{
    m_player->audio().set_mute(true);
}

void QmlMediaPlayerProxy::unMute()
{
    m_player->audio().set_mute(false);
}

void QmlMediaPlayerProxy::toggleMute()
{
    m_player->audio().toggle_mute();
}

// Reached directly from the end event, or from the error timer a second after a failure. Both
// connections deliver on this object's thread; calling next() from libvlc's own event thread could
// deadlock.
void QmlMediaPlayerProxy::currentItemEndReached()
{
    if (m_player->get_playback_mode() != vlc::mode_single)
        m_player->next();
}
