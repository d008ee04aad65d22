#pragma once

#include <QObject>

class FrameManager;
class NvrPlaybackFile;

/// Makes the playback engine of a recording; published to QML as frameManagerFactory.
class FrameManagerFactory : public QObject
{
    Q_OBJECT

public:
    explicit FrameManagerFactory(QObject* parent = nullptr);

    /// A new engine without parent, owned by the caller. The file is only read during
    /// the call; the engine keeps no reference to it.
    Q_INVOKABLE FrameManager* getQarn4FrameManager(NvrPlaybackFile* file);
};
