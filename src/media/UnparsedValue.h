#pragma once

#include <QMetaType>
#include <QString>

/// A recorder configuration value the reader cannot type (unquoted text that is
/// neither a truth value nor a number, such as a host name or an IP address). It is
/// kept with its text so that the file is written back as it was, and handed out as
/// absent.
struct UnparsedValue
{
    QString text;
};

Q_DECLARE_METATYPE(UnparsedValue)
