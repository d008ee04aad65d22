#pragma once

#include <QFlags>

/// What a record scan returns and reads. Video records are returned when any of
/// Video, Metadata and HeaderOnly is set.
enum class ParseFrameType {
    Video = 1,      ///< video records with their H.264 data
    Audio = 2,      ///< audio records
    Metadata = 4,   ///< video records with their metadata document parsed
    HeaderOnly = 8  ///< video records with id and head only
};
Q_DECLARE_FLAGS(ParseFrameTypes, ParseFrameType)
Q_DECLARE_OPERATORS_FOR_FLAGS(ParseFrameTypes)
