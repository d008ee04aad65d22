#pragma once

#include <QMap>

/// The export choice of one channel.
struct ExportSettings
{
    bool video = false;
    bool audio = false;
};

using ExportChannelMap = QMap<int, ExportSettings>;
