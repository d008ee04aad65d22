#pragma once

#include "RecordingDeviceFactory.h"
#include "TevLinkConfig.h"

class QIODevice;

/// The remote stream of one server recording: a NetworkFileStream over a link of
/// its own with this configuration; null while the configuration is not usable.
QIODevice* makeServerRecordingStream(const QString& path, const TevLinkConfig& config);

/// The device factory's creator for server recordings with a fixed configuration.
RecordingDeviceFactory::Creator makeServerRecordingCreator(const TevLinkConfig& config);

/// A recording's path as the server's file list gave it: the program keeps server
/// paths with '/' separators, the server takes them back with '\'.
QString serverRecordingPath(const QString& path);
