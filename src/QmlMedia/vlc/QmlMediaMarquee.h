/*
 * Declares the QML object for the marquee, the text overlay on the video. Appearance is set
 * through properties, and enable and disable switch the overlay without touching the other
 * options. Values live in libvlc and not here, so a property set before the player is open must be
 * set again afterwards. No property announces changes, so bindings do not follow them.
 */
#pragma once

#include <QObject>
#include <QString>

namespace vlc {
class player;
}

class QmlMediaMarquee : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ get_text WRITE set_text)
    Q_PROPERTY(unsigned color READ get_color WRITE set_color)
    Q_PROPERTY(unsigned opacity READ get_opacity WRITE set_opacity)
    Q_PROPERTY(QString position READ get_position WRITE set_position)
    Q_PROPERTY(unsigned refresh READ get_refresh WRITE set_refresh)
    Q_PROPERTY(unsigned size READ get_size WRITE set_size)
    Q_PROPERTY(unsigned timeout READ get_timeout WRITE set_timeout)
    Q_PROPERTY(unsigned x READ get_x WRITE set_x)
    Q_PROPERTY(unsigned y READ get_y WRITE set_y)

public:
    explicit QmlMediaMarquee(vlc::player& player, QObject* parent = nullptr);

    QString get_text() const;
    void set_text(const QString& text);
    unsigned get_color() const;
    void set_color(unsigned color);
    unsigned get_opacity() const;
    void set_opacity(unsigned opacity);
    QString get_position() const;
    void set_position(const QString& position);
    unsigned get_refresh() const;
    void set_refresh(unsigned refresh);
    unsigned get_size() const;
    void set_size(unsigned size);
    unsigned get_timeout() const;
    void set_timeout(unsigned timeout);
    unsigned get_x() const;
    void set_x(unsigned x);
    unsigned get_y() const;
    void set_y(unsigned y);

    Q_INVOKABLE void enable();
    Q_INVOKABLE void disable();

private:
    /* The option is one of the libvlc_marquee_* numbers that take an integer; the text needs the
       separate string calls. */
    int get_int(unsigned option) const;
    void set_int(unsigned option, int value);

    /* Not owned; it is used by every accessor, so it must outlive this object. */
    vlc::player& m_player;
};
