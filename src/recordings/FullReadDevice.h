#pragma once

#include "OffsetReader.h"

#include <QIODevice>

/// Read-only view of another device whose reads return everything asked for up to
/// the end, however the inner device splits its data. The record scanner treats a
/// short read as the end of the stream, which a network-backed device must not cause.
class FullReadDevice : public QIODevice, public OffsetReader
{
    Q_OBJECT

public:
    /// Takes ownership of inner.
    explicit FullReadDevice(QIODevice* inner, QObject* parent = nullptr);
    ~FullReadDevice() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override;
    qint64 size() const override;
    bool seek(qint64 pos) override;
    qint64 bytesAvailable() const override;

    QIODevice* inner() const { return m_inner; }

    /// The inner device reads at an offset of its own (and then reads whole).
    bool readsAtOffset() const { return m_innerOffsets != nullptr; }
    /// The inner device's read at an offset, whole up to maxSize or the end as
    /// readData's; -1 when it has none or the read failed.
    qint64 readAtOffset(qint64 offset, char* data, qint64 maxSize) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QIODevice* m_inner;
    OffsetReader* m_innerOffsets = nullptr;
};
