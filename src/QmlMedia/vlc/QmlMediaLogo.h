/*
 * Declares the QML object for the logo overlay, with properties for its options and invokable
 * methods to choose the image and switch it on or off. No option is cached, so a read returns what
 * libvlc holds at that moment. There are no NOTIFY signals, so bindings do not follow changes.
 */
#pragma once

#include <QObject>
#include <QString>

namespace vlc {
class player;
}

class QmlMediaLogo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString position READ get_position WRITE set_position)
    Q_PROPERTY(unsigned opacity READ get_opacity WRITE set_opacity)
    Q_PROPERTY(unsigned delay READ get_delay WRITE set_delay)
    Q_PROPERTY(int repeat READ get_repeat WRITE set_repeat)
    Q_PROPERTY(unsigned x READ get_x WRITE set_x)
    Q_PROPERTY(unsigned y READ get_y WRITE set_y)

public:
    explicit QmlMediaLogo(vlc::player& player, QObject* parent = nullptr);

    QString get_position() const;
    void set_position(const QString& position);
    unsigned get_opacity() const;
    void set_opacity(unsigned opacity);
    unsigned get_delay() const;
    void set_delay(unsigned delay);
    int get_repeat() const;
    void set_repeat(int repeat);
    unsigned get_x() const;
    void set_x(unsigned x);
    unsigned get_y() const;
    void set_y(unsigned y);

    Q_INVOKABLE void enable();
    Q_INVOKABLE void disable();
    Q_INVOKABLE void file(const QString& path);

private:
    /* Gives 0 for a closed player, which cannot be told from an option that is really 0. */
    int get_int(unsigned option) const;
    void set_int(unsigned option, int value);

    vlc::player& m_player;
};
