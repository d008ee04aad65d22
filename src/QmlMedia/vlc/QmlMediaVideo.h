/*
 * Gives QML one object through which it reads and writes the video settings of a vlc::player, with
 * marquee, logo and deinterlace settings reached through three sub-objects. The property getters
 * and setters are plain C++ methods, and the player is held by reference. No property declares a
 * NOTIFY signal, so a QML binding does not follow a value that changes later; QML has to read it
 * again.
 */
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include "QmlMediaDeinterlace.h"
#include "QmlMediaLogo.h"
#include "QmlMediaMarquee.h"

namespace vlc {
class player;
}

class QmlMediaVideo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(unsigned width READ get_width)
    Q_PROPERTY(unsigned height READ get_height)
    Q_PROPERTY(unsigned count READ get_count)
    Q_PROPERTY(int track READ get_track WRITE set_track)
    Q_PROPERTY(QString aspectRatio READ get_aspectRatio WRITE set_aspectRatio)
    Q_PROPERTY(QString crop READ get_crop WRITE set_crop)
    Q_PROPERTY(float contrast READ get_contrast WRITE set_contrast)
    Q_PROPERTY(float brightness READ get_brightness WRITE set_brightness)
    Q_PROPERTY(float hue READ get_hue WRITE set_hue)
    Q_PROPERTY(float saturation READ get_saturation WRITE set_saturation)
    Q_PROPERTY(float gamma READ get_gamma WRITE set_gamma)
    Q_PROPERTY(int teletext READ get_teletext WRITE set_teletext)
    Q_PROPERTY(QmlMediaMarquee* marquee READ get_marquee CONSTANT)
    Q_PROPERTY(QmlMediaLogo* logo READ get_logo CONSTANT)
    Q_PROPERTY(QmlMediaDeinterlace* deinterlace READ get_deinterlace CONSTANT)

public:
    explicit QmlMediaVideo(vlc::player& player, QObject* parent = nullptr);
    ~QmlMediaVideo() override;

    unsigned get_width() const;
    unsigned get_height() const;
    unsigned get_count() const;
    int get_track() const;
    void set_track(int index);
    QString get_aspectRatio() const;
    void set_aspectRatio(const QString& ratio);
    QString get_crop() const;
    void set_crop(const QString& geometry);
    float get_contrast() const;
    void set_contrast(float value);
    float get_brightness() const;
    void set_brightness(float value);
    float get_hue() const;
    void set_hue(float value);
    float get_saturation() const;
    void set_saturation(float value);
    float get_gamma() const;
    void set_gamma(float value);
    int get_teletext() const;
    void set_teletext(int page);
    QmlMediaMarquee* get_marquee() const { return m_marquee; }
    QmlMediaLogo* get_logo() const { return m_logo; }
    QmlMediaDeinterlace* get_deinterlace() const { return m_deinterlace; }

    Q_INVOKABLE void toggleTeletext();

private:
    QSize getVideoSize() const;

    /* A reference, so the player has to outlive this object and cannot be exchanged for another
       one. */
    vlc::player& m_player;
    /* This pointer and the next two back CONSTANT properties, so they must keep the value they get
       at construction: QML may read them once and not ask again. */
    QmlMediaMarquee* m_marquee;
    QmlMediaLogo* m_logo;
    QmlMediaDeinterlace* m_deinterlace;
};
