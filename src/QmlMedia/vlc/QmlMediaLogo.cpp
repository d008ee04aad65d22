/*
 * Turns reads and writes of logo properties into libvlc calls for the overlay drawn on the video.
 * Integer options pass through get_int and set_int, which check that the player is open, and file
 * makes the same check for the image path. While the player is closed, writes are dropped rather
 * than kept for later.
 */
#include "QmlMediaLogo.h"

#include "QmlMediaPosition.h"
#include "player.h"

QmlMediaLogo::QmlMediaLogo(vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
}

int QmlMediaLogo::get_int(unsigned option) const
{
    return m_player.is_open() ? libvlc_video_get_logo_int(m_player.basic_player().get_mp(), option) : 0;
}

void QmlMediaLogo::set_int(unsigned option, int value)
{
    if (m_player.is_open())
        libvlc_video_set_logo_int(m_player.basic_player().get_mp(), option, value);
}

QString QmlMediaLogo::get_position() const
{
    // Checked here too, because get_int gives 0 for a closed player and 0 is the number of
    // "center".
    return m_player.is_open() ? QmlGetPositionById(get_int(libvlc_logo_position)) : QString();
}

void QmlMediaLogo::set_position(const QString& position)
{
    // The name is turned into its libvlc number first: "top-left" is sent as 5.
    set_int(libvlc_logo_position, QmlGetIdByPosition(position));
}

unsigned QmlMediaLogo::get_opacity() const { return unsigned(get_int(libvlc_logo_opacity)); }
void QmlMediaLogo::set_opacity(unsigned opacity) { set_int(libvlc_logo_opacity, int(opacity)); }
unsigned QmlMediaLogo::get_delay() const { return unsigned(get_int(libvlc_logo_delay)); }
void QmlMediaLogo::set_delay(unsigned delay) { set_int(libvlc_logo_delay, int(delay)); }
// Signed, unlike its neighbours, because libvlc takes -1 as endless repetition.
int QmlMediaLogo::get_repeat() const { return get_int(libvlc_logo_repeat); }
void QmlMediaLogo::set_repeat(int repeat) { set_int(libvlc_logo_repeat, repeat); }
unsigned QmlMediaLogo::get_x() const { return unsigned(get_int(libvlc_logo_x)); }
void QmlMediaLogo::set_x(unsigned x) { set_int(libvlc_logo_x, int(x)); }
unsigned QmlMediaLogo::get_y() const { return unsigned(get_int(libvlc_logo_y)); }
void QmlMediaLogo::set_y(unsigned y) { set_int(libvlc_logo_y, int(y)); }

void QmlMediaLogo::enable()
{
    set_int(libvlc_logo_enable, 1);
}

void QmlMediaLogo::disable()
{
    set_int(libvlc_logo_enable, 0);
}

void QmlMediaLogo::file(const QString& path)
{
    if (m_player.is_open())
        libvlc_video_set_logo_string(m_player.basic_player().get_mp(), libvlc_logo_file,
                                     path.toUtf8().constData());
}
