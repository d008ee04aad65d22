#pragma once

#include <QByteArray>
#include <QList>

/// Inputs that once made a fuzz target crash, leak or hang. The Qt tests of the
/// parsers run them as ordinary cases, and the fuzz build writes them out so that the
/// fuzz targets run over them too (fuzzseeds cases).
struct FuzzCase {
    const char* name;
    QByteArray input;
};

namespace FuzzCases {

/// Raw BSON documents, as given to QBson::readFrom.
inline QList<FuzzCase> qbson()
{
    return {};
}

/// The first bytes of a recording, as given to NvrFileHeader::ReadFileHeader.
inline QList<FuzzCase> fileHeader()
{
    return {};
}

/// Record streams, placed after a header area of 65,536 bytes.
inline QList<FuzzCase> recordStream()
{
    return {};
}

} // namespace FuzzCases
