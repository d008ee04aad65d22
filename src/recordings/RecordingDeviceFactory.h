#pragma once

#include "NvrPlaybackFile.h"

#include <QString>

#include <functional>

class QIODevice;

/// Opens the readable device of a recording. Local recordings are plain files; other
/// sources (the storage server) plug in a creator that knows everything but the
/// recording's path, so this layer needs no settings. Tests may replace either
/// creator to feed buffers or devices with unusual read behaviour.
class RecordingDeviceFactory
{
public:
    /// Returns a new device without parent for the recording's path, not yet opened,
    /// or null.
    using Creator = std::function<QIODevice*(const QString& path)>;

    /// Replaces the creator of a source; an empty creator restores the default
    /// (a RecordingFileDevice for Local, none for TEV). Safe to call from any thread.
    static void setCreator(NvrPlaybackFile::FileSource source, Creator creator);

    /// A new device for path (already converted to a local path or server path),
    /// opened read-only, owned by the caller; null when it cannot be made or opened.
    /// A plugged-in device other than a file is wrapped so that its reads are never short.
    static QIODevice* open(NvrPlaybackFile::FileSource source, const QString& path);
};
