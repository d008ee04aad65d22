/*
 * Exposes the player's video output to QML: size, tracks, aspect ratio, crop, picture adjustment
 * and teletext. Adjustments and tracks go through the player's video object, while the rest calls
 * libvlc directly and therefore checks first that the player is open. It also owns the marquee,
 * logo and deinterlace helpers, which work on the same player.
 */
#include "QmlMediaVideo.h"

#include "player.h"

namespace {

// Takes over a string allocated by libvlc: copies it, then frees it with libvlc_free, as it must
// not go to delete. Null gives an empty string.
QString takeUtf8(char* s)
{
    if (!s)
        return QString();
    const QString result = QString::fromUtf8(s);
    libvlc_free(s);
    return result;
}

} // namespace

// The helpers get no QObject parent, so the destructor has to delete them.
QmlMediaVideo::QmlMediaVideo(vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_marquee(new QmlMediaMarquee(player))
    , m_logo(new QmlMediaLogo(player))
    , m_deinterlace(new QmlMediaDeinterlace(player))
{
}

QmlMediaVideo::~QmlMediaVideo()
{
    delete m_deinterlace;
    delete m_logo;
    delete m_marquee;
}

QSize QmlMediaVideo::getVideoSize() const
{
    // The size comes from the player's video output. Parsing the media for it
    // would block on the in-memory input, which hands out frames only while playing.
    if (!m_player.is_open())
        return QSize(0, 0);
    unsigned width = 0;
    unsigned height = 0;
    // Zero means success. The 0 argument picks the first video output, and a player without one
    // yet gives a size of 0 by 0.
    if (libvlc_video_get_size(m_player.basic_player().get_mp(), 0, &width, &height) != 0)
        return QSize(0, 0);
    return QSize(int(width), int(height));
}

unsigned QmlMediaVideo::get_width() const
{
    // Width and height are fetched separately, so a format change between two reads can give a
    // mixed pair.
    return unsigned(getVideoSize().width());
}

unsigned QmlMediaVideo::get_height() const
{
    return unsigned(getVideoSize().height());
}

unsigned QmlMediaVideo::get_count() const
{
    return m_player.video().track_count();
}

int QmlMediaVideo::get_track() const
{
    return m_player.video().get_track();
}

void QmlMediaVideo::set_track(int index)
{
    // Negative values are ignored, since the cast would make them huge track indexes.
    if (index >= 0)
        m_player.video().set_track(unsigned(index));
}

QString QmlMediaVideo::get_aspectRatio() const
{
    if (!m_player.is_open())
        return QString();
    // takeUtf8 frees the string libvlc returns, which would leak if it were converted directly.
    return takeUtf8(libvlc_video_get_aspect_ratio(m_player.basic_player().get_mp()));
}

void QmlMediaVideo::set_aspectRatio(const QString& ratio)
{
    // A ratio such as "16:9" is plain ASCII, so Latin-1 loses nothing. The temporary bytes live
    // until the call ends.
    if (m_player.is_open())
        libvlc_video_set_aspect_ratio(m_player.basic_player().get_mp(), ratio.toLatin1().constData());
}

QString QmlMediaVideo::get_crop() const
{
    if (!m_player.is_open())
        return QString();
    return takeUtf8(libvlc_video_get_crop_geometry(m_player.basic_player().get_mp()));
}

void QmlMediaVideo::set_crop(const QString& geometry)
{
    if (m_player.is_open())
        libvlc_video_set_crop_geometry(m_player.basic_player().get_mp(), geometry.toLatin1().constData());
}

float QmlMediaVideo::get_contrast() const
{
    // The second argument, 1.0, is libvlc's neutral contrast, which leaves the picture unchanged.
    return m_player.video().get_ajust_filter_var(libvlc_adjust_Contrast, 1.0f);
}

void QmlMediaVideo::set_contrast(float value)
{
    m_player.video().set_ajust_filter_var(libvlc_adjust_Contrast, value);
}

float QmlMediaVideo::get_brightness() const
{
    return m_player.video().get_ajust_filter_var(libvlc_adjust_Brightness, 1.0f);
}

void QmlMediaVideo::set_brightness(float value)
{
    m_player.video().set_ajust_filter_var(libvlc_adjust_Brightness, value);
}

float QmlMediaVideo::get_hue() const
{
    // Hue is a shift and not a factor, so its neutral value is 0.0 where the other adjustments use
    // 1.0.
    return m_player.video().get_ajust_filter_var(libvlc_adjust_Hue, 0.0f);
}

void QmlMediaVideo::set_hue(float value)
{
    m_player.video().set_ajust_filter_var(libvlc_adjust_Hue, value);
}

float QmlMediaVideo::get_saturation() const
{
    return m_player.video().get_ajust_filter_var(libvlc_adjust_Saturation, 1.0f);
}

void QmlMediaVideo::set_saturation(float value)
{
    m_player.video().set_ajust_filter_var(libvlc_adjust_Saturation, value);
}

float QmlMediaVideo::get_gamma() const
{
    return m_player.video().get_ajust_filter_var(libvlc_adjust_Gamma, 1.0f);
}

void QmlMediaVideo::set_gamma(float value)
{
    // The value is passed on without a range check here, as in the other adjustment setters.
    m_player.video().set_ajust_filter_var(libvlc_adjust_Gamma, value);
}

int QmlMediaVideo::get_teletext() const
{
    // Gives 0 for a closed player, the same value libvlc uses when teletext is off.
    return m_player.is_open() ? libvlc_video_get_teletext(m_player.basic_player().get_mp()) : 0;
}

void QmlMediaVideo::set_teletext(int page)
{
    if (m_player.is_open())
        libvlc_video_set_teletext(m_player.basic_player().get_mp(), page);
}

void QmlMediaVideo::toggleTeletext()
{
    // A closed player has nothing to toggle, and the request is not remembered for later.
    if (!m_player.is_open())
        return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // libvlc marks this function as deprecated, so the warning is silenced around this one call
    // and stays active elsewhere.
    libvlc_toggle_teletext(m_player.basic_player().get_mp());
#pragma GCC diagnostic pop
}
