/*
 * Lets QML switch deinterlacing for one player, which is held by reference and must outlive the
 * object.
 */
#pragma once

#include <QObject>
#include <QString>

namespace vlc {
class player;
}

class QmlMediaDeinterlace : public QObject
{
    Q_OBJECT

public:
    explicit QmlMediaDeinterlace(vlc::player& player, QObject* parent = nullptr);

    Q_INVOKABLE void enable(const QString& mode);
    Q_INVOKABLE void disable();

private:
    vlc::player& m_player;
};
