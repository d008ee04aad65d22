/*
 * Turns reads and writes of marquee properties into libvlc calls for the text drawn over the
 * video. Integer options go through get_int and set_int, while the text has its own string calls
 * and the position is translated between names and numbers. The open check comes before libvlc is
 * called, so on a closed player a write has no effect and a read gives 0 or an empty string.
 */
#include "QmlMediaMarquee.h"

#include "QmlMediaPosition.h"
#include "player.h"

QmlMediaMarquee::QmlMediaMarquee(vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
}

int QmlMediaMarquee::get_int(unsigned option) const
{
    return m_player.is_open() ? libvlc_video_get_marquee_int(m_player.basic_player().get_mp(), option) : 0;
}

void QmlMediaMarquee::set_int(unsigned option, int value)
{
    // The check must come first, as the libvlc call needs the handle of an open player.
    if (m_player.is_open())
        libvlc_video_set_marquee_int(m_player.basic_player().get_mp(), option, value);
}

QString QmlMediaMarquee::get_text() const
{
    if (!m_player.is_open())
        return QString();
    // libvlc allocates this string and hands it to the caller, who must free it.
    char* text = libvlc_video_get_marquee_string(m_player.basic_player().get_mp(), libvlc_marquee_Text);
    // Null means libvlc returned no text, so there is nothing to free either.
    if (!text)
        return QString();
    // Copies the characters, so the buffer can be released before the result is returned.
    const QString result = QString::fromUtf8(text);
    libvlc_free(text);
    return result;
}

void QmlMediaMarquee::set_text(const QString& text)
{
    // The UTF-8 temporary lives until the end of the whole call, so the pointer stays valid while
    // libvlc reads it.
    if (m_player.is_open())
        libvlc_video_set_marquee_string(m_player.basic_player().get_mp(), libvlc_marquee_Text,
                                        text.toUtf8().constData());
}

unsigned QmlMediaMarquee::get_color() const { return unsigned(get_int(libvlc_marquee_Color)); }
// A colour such as 0xFF0000 (16711680) fits in an int, so the cast keeps its value.
void QmlMediaMarquee::set_color(unsigned color) { set_int(libvlc_marquee_Color, int(color)); }
unsigned QmlMediaMarquee::get_opacity() const { return unsigned(get_int(libvlc_marquee_Opacity)); }
void QmlMediaMarquee::set_opacity(unsigned opacity) { set_int(libvlc_marquee_Opacity, int(opacity)); }

QString QmlMediaMarquee::get_position() const
{
    // Without this check a closed player would read as "center", since get_int would give 0.
    return m_player.is_open() ? QmlGetPositionById(get_int(libvlc_marquee_Position)) : QString();
}

void QmlMediaMarquee::set_position(const QString& position)
{
    set_int(libvlc_marquee_Position, QmlGetIdByPosition(position));
}

unsigned QmlMediaMarquee::get_refresh() const { return unsigned(get_int(libvlc_marquee_Refresh)); }
void QmlMediaMarquee::set_refresh(unsigned refresh) { set_int(libvlc_marquee_Refresh, int(refresh)); }
unsigned QmlMediaMarquee::get_size() const { return unsigned(get_int(libvlc_marquee_Size)); }
void QmlMediaMarquee::set_size(unsigned size) { set_int(libvlc_marquee_Size, int(size)); }
unsigned QmlMediaMarquee::get_timeout() const { return unsigned(get_int(libvlc_marquee_Timeout)); }
void QmlMediaMarquee::set_timeout(unsigned timeout) { set_int(libvlc_marquee_Timeout, int(timeout)); }
unsigned QmlMediaMarquee::get_x() const { return unsigned(get_int(libvlc_marquee_X)); }
void QmlMediaMarquee::set_x(unsigned x) { set_int(libvlc_marquee_X, int(x)); }
unsigned QmlMediaMarquee::get_y() const { return unsigned(get_int(libvlc_marquee_Y)); }
void QmlMediaMarquee::set_y(unsigned y) { set_int(libvlc_marquee_Y, int(y)); }

void QmlMediaMarquee::enable()
{
    set_int(libvlc_marquee_Enable, 1);
}

void QmlMediaMarquee::disable()
{
    set_int(libvlc_marquee_Enable, 0);
}
