#pragma once

#include <QString>

/// Name of a libvlc overlay position ("center", "top-left", ...); empty for an unknown number.
QString QmlGetPositionById(int id);
/// Number of a position name (case-sensitive); -1 for an unknown name.
int QmlGetIdByPosition(const QString& position);
