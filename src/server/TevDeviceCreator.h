#pragma once

#include "RecordingDeviceFactory.h"
#include "TevLinkConfig.h"

#include <QString>

#include <functional>

class QIODevice;
class SettingsManager;

/// The device creator of storage-server recordings for RecordingDeviceFactory: it
/// knows the server, so the recordings layer never reads the settings. The address,
/// port, share key and cipher settings are read at each open, so that a changed
/// setting counts from the next recording opened.
class TevDeviceCreator
{
public:
    /// Makes the remote stream of one server recording from its server path and the
    /// link configuration of now; a new device without parent, or null.
    using StreamMaker = std::function<QIODevice*(const QString& path, const TevLinkConfig& config)>;

    TevDeviceCreator(SettingsManager* settings, StreamMaker maker);

    QIODevice* operator()(const QString& path) const;

    /// The creator to register for TEV recordings. Without settings or a stream maker
    /// it is empty, and a server recording then has no device.
    static RecordingDeviceFactory::Creator creator(SettingsManager* settings, StreamMaker maker);

private:
    SettingsManager* m_settings;
    StreamMaker m_maker;
};
