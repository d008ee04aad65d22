#pragma once

#include "QmlMediaMedia.h"

/// Description of one playlist item's media; holds its own reference on the media.
class QmlMediaMediaMedia : public QmlMediaMedia
{
    Q_OBJECT

public:
    QmlMediaMediaMedia(QObject* proxy, vlc::player& player, const vlc::media& media,
                       QObject* parent = nullptr);
    ~QmlMediaMediaMedia() override;

    vlc::media get_media() override;

private:
    vlc::media m_media;
};
