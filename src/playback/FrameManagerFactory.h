#pragma once

#include <QObject>

class FrameManager;
class LogManager;
class MetadataAdapter;
class NvrPlaybackFile;

/// Makes the playback engine of a recording; published to QML as frameManagerFactory.
class FrameManagerFactory : public QObject
{
    Q_OBJECT

public:
    /// Engines without a metadata target or a log.
    explicit FrameManagerFactory(QObject* parent = nullptr);
    /// Engines that hand the metadata on show to metadata and whose players write to log.
    FrameManagerFactory(MetadataAdapter* metadata, LogManager* log, QObject* parent = nullptr);

    /// A new engine without parent, owned by the caller. The file is only read during
    /// the call; the engine keeps no reference to it.
    Q_INVOKABLE FrameManager* getQarn4FrameManager(NvrPlaybackFile* file);

private:
    MetadataAdapter* m_metadata = nullptr;
    LogManager* m_log = nullptr;
};
