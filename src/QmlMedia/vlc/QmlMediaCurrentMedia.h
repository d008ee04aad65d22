#pragma once

#include "QmlMediaMedia.h"

/// Description of the player's current media.
class QmlMediaCurrentMedia : public QmlMediaMedia
{
    Q_OBJECT

public:
    QmlMediaCurrentMedia(QObject* proxy, vlc::player& player, QObject* parent = nullptr);

    vlc::media get_media() override;
};
