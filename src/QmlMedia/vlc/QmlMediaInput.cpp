/*
 * Passes playback values between QML and the player, with each accessor forwarding straight to it
 * and converting number types on the way.
 */
#include "QmlMediaInput.h"

#include "player.h"

QmlMediaInput::QmlMediaInput(vlc::player& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
}

double QmlMediaInput::get_length() const
{
    // A double holds whole numbers exactly up to 2^53.
    return double(m_player.get_length());
}

double QmlMediaInput::get_fps() const
{
    return m_player.get_fps();
}

bool QmlMediaInput::get_hasVout() const
{
    return m_player.video().has_vout();
}

unsigned QmlMediaInput::get_state() const
{
    return unsigned(m_player.get_state());
}

double QmlMediaInput::get_position() const
{
    return m_player.get_position();
}

void QmlMediaInput::set_position(double position)
{
    // Narrows to float, so the value read back may differ slightly from the one written.
    m_player.set_position(float(position));
}

double QmlMediaInput::get_time() const
{
    return double(m_player.get_time());
}

void QmlMediaInput::set_time(double ms)
{
    // Drops the fraction: 1500.9 is passed on as 1500.
    m_player.set_time(int64_t(ms));
}

double QmlMediaInput::get_rate() const
{
    return m_player.get_rate();
}

void QmlMediaInput::set_rate(double rate)
{
    m_player.set_rate(float(rate));
}
