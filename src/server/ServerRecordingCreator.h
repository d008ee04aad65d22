#pragma once

#include "RecordingDeviceFactory.h"
#include "TevLinkConfig.h"

/// The device factory's creator for server recordings: a NetworkFileStream over a
/// link of its own with this configuration. Nothing is made while the configuration
/// is not usable.
RecordingDeviceFactory::Creator makeServerRecordingCreator(const TevLinkConfig& config);

/// A recording's path as the server's file list gave it: the program keeps server
/// paths with '/' separators, the server takes them back with '\'.
QString serverRecordingPath(const QString& path);
