#pragma once

#include <QByteArray>
#include <QObject>

/// A record read from a recording. Made by the scanner without parent; whoever
/// receives a frame owns it. Carries no thread-bound state, so it may be used and
/// deleted on any thread.
class NvrGenericFrame : public QObject
{
    Q_OBJECT

public:
    NvrGenericFrame() = default;
    ~NvrGenericFrame() override;

    int channel = 0;      ///< from the record id; -1 when not a base-62 digit
    qint64 pts = 0;       ///< microseconds; 0 for audio records without a time stamp
    qint64 filePos = 0;   ///< absolute file offset of the record id
    QByteArray data;      ///< H.264 data or audio payload; empty when not read
};
