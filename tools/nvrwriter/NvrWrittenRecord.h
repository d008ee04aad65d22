#pragma once

#include "NvrFrameMetadata.h"

#include <QByteArray>

/// One entry of what NvrWriter laid out, in file order, so that tests can compare what
/// a reader returns with what was written.
class NvrWrittenRecord
{
public:
    enum Kind { Video, Audio, Garbage };

    Kind kind = Video;
    int channel = 0;       ///< channel number (-1 when the id character is not base 62)
    char idChar = '0';     ///< byte 0 of the record id
    char digit = '0';      ///< byte 1: frame-type digit (video) or codec digit (audio)
    bool key = false;      ///< video: the access unit holds an IDR picture
    int frameIndex = 0;    ///< index of the frame/packet within its channel's stream
    qint64 pts = 0;        ///< microseconds (audio without a time stamp: 0)
    qint64 offset = 0;     ///< file offset of the record id
    qint64 size = 0;       ///< bytes of the record as written (after damage)
    qint32 dataSize = 0;   ///< video data size field / audio payload length A as written
    int metadataSize = 0;  ///< video metadata size field as written
    int bodyLength = 0;    ///< audio body length B as written
    QByteArray payload;    ///< H.264 access unit or audio payload (undamaged)
    NvrFrameMetadata metadata; ///< video only
    bool damaged = false;  ///< a Damage entry touched this record
};
