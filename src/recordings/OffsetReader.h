#pragma once

#include <QtGlobal>

/// Reads at an offset that the caller keeps, without moving the device's position.
/// The record scanner reads a record's many small pieces this way and gives the
/// device its position once, when it returns.
class OffsetReader
{
public:
    /// Up to maxSize bytes at offset: all of them unless the data end first, or -1
    /// when the read failed.
    virtual qint64 readAtOffset(qint64 offset, char* data, qint64 maxSize) = 0;

protected:
    virtual ~OffsetReader() = default;
};
