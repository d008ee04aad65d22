/*
 * Declares a QML object that keeps no playback values of its own, so a property read asks the
 * player afresh. The properties have no NOTIFY signal, so a QML binding does not update by itself
 * when playback moves on.
 */
#pragma once

#include <QObject>

namespace vlc {
class player;
}

class QmlMediaInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double length READ get_length)
    Q_PROPERTY(double fps READ get_fps)
    Q_PROPERTY(bool hasVout READ get_hasVout)
    Q_PROPERTY(unsigned state READ get_state)
    Q_PROPERTY(double position READ get_position WRITE set_position)
    Q_PROPERTY(double time READ get_time WRITE set_time)
    Q_PROPERTY(double rate READ get_rate WRITE set_rate)

public:
    explicit QmlMediaInput(vlc::player& player, QObject* parent = nullptr);

    double get_length() const;
    double get_fps() const;
    bool get_hasVout() const;
    unsigned get_state() const;
    double get_position() const;
    void set_position(double position);
    double get_time() const;
    void set_time(double ms);
    /// 1.0 while the player is closed.
    double get_rate() const;
    void set_rate(double rate);

private:
    // Borrowed, not owned: the player must outlive this object.
    vlc::player& m_player;
};
