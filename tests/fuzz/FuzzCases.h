#pragma once

#include <QByteArray>
#include <QList>

/// Inputs that once made a fuzz target crash, leak or hang, written as bytes in the
/// source. The fuzz build writes them out (fuzzseeds cases) so that each target runs
/// over its own; a case also belongs in the parser's Qt test, which can run it through
/// the same target (the *FuzzTarget.h headers) and then check the sound result.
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

/// Storage-server streams as given to MessagesFuzzTarget: a mode byte, then the bytes
/// that arrive.
inline QList<FuzzCase> messages()
{
    // Clear form, byte by byte: a ReadFileComplete announcing a payload of 16,190,976
    // bytes, then 3,000 of them. Each byte once cost an allocation of the whole rest.
    const QByteArray bigPayloadByteByByte = QByteArray("\x03tevf", 5)
        + QByteArray("\x30\x00\x00\x00\x03ReadFileComplete\x00\x19\x00\x00\x00\x10token\x00\x05\x00\x00\x00"
                     "\x10len\x00\x00\x0a\xf7\x00\x00\x00",
                     48)
        + QByteArray(3000, '\x5a');
    return {
        {"big-payload-byte-by-byte", bigPayloadByteByByte},
    };
}

} // namespace FuzzCases
