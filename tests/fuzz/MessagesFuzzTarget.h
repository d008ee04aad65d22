#pragma once

#include "BsonProtocolEngine.h"
#include "QBson.h"
#include "TevLinkConfig.h"
#include "TevProtocol.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>

#include <cstring>

namespace MessagesFuzz {

// The fixed link of the target; fuzzseeds encrypts its seeds with the same key and vector.
inline QByteArray testKey() { return QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"); }
inline QByteArray testIv() { return QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f"); }
inline QString testServerId() { return QStringLiteral("qtev"); }

inline TevLinkConfig testConfig()
{
    TevLinkConfig config;
    config.cipherKey = testKey();
    config.cipherIv = testIv();
    config.serverId = testServerId();
    return config;
}

/// Incoming bytes arrive in the pieces the target feeds, each with its own readyRead;
/// what the client writes is dropped.
class ArrivalDevice : public QIODevice
{
public:
    ArrivalDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_incoming.size() - m_readPos + QIODevice::bytesAvailable();
    }

    void feed(const char* data, int size)
    {
        if (m_readPos > 0) {
            m_incoming.remove(0, m_readPos);
            m_readPos = 0;
        }
        m_incoming.append(data, size);
        emit readyRead();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_incoming.size() - m_readPos);
        std::memcpy(data, m_incoming.constData() + m_readPos, size_t(count));
        m_readPos += int(count);
        return count;
    }
    qint64 writeData(const char*, qint64 size) override { return size; }

private:
    QByteArray m_incoming;
    int m_readPos = 0;
};

/// The clear form: no link of the client uses it, so the protocol has no such option.
/// This engine reads it and hands every message to the protocol's own reply slot.
class ClearFormEngine : public BsonProtocolEngine
{
    Q_OBJECT

public:
    ClearFormEngine(QIODevice* device, TevProtocol* protocol)
        : BsonProtocolEngine(device, false, false, QByteArray(), QByteArray())
        , m_protocol(protocol)
    {
    }

public slots:
    void onHelloResponse(QBson& message) { m_protocol->onHelloResponse(message); }
    void onFileListStart(QBson& message) { m_protocol->onFileListStart(message); }
    void onFileListFile(QBson& message) { m_protocol->onFileListFile(message); }
    void onFileListEnd(QBson& message) { m_protocol->onFileListEnd(message); }
    void onRecordDays(QBson& message) { m_protocol->onRecordDays(message); }
    void onDvrNames(QBson& message) { m_protocol->onDvrNames(message); }
    void onDriverNames(QBson& message) { m_protocol->onDriverNames(message); }
    void onClassifications(QBson& message) { m_protocol->onClassifications(message); }
    void onFileClassified(QBson& message) { m_protocol->onFileClassified(message); }
    void onReportResults(QBson& message) { m_protocol->onReportResults(message); }
    void onStatusList(QBson& message) { m_protocol->onStatusList(message); }
    void onScheduledDownloads(QBson& message) { m_protocol->onScheduledDownloads(message); }
    void onDownloadScheduled(QBson& message) { m_protocol->onDownloadScheduled(message); }
    void onDownloadsRemoved(QBson& message) { m_protocol->onDownloadsRemoved(message); }
    void onVersionNumber(QBson& message) { m_protocol->onVersionNumber(message); }
    void onImportStartComplete(QBson& message) { m_protocol->onImportStartComplete(message); }
    void onImportPacketComplete(QBson& message) { m_protocol->onImportPacketComplete(message); }
    void onImportFinishedComplete(QBson& message) { m_protocol->onImportFinishedComplete(message); }
    void onOpenFileComplete(QBson& message) { m_protocol->onOpenFileComplete(message); }
    void onGetFileLengthComplete(QBson& message) { m_protocol->onGetFileLengthComplete(message); }
    void onSetFilePositionComplete(QBson& message) { m_protocol->onSetFilePositionComplete(message); }
    void onReadFileComplete(QBson& message, QByteArray data) { m_protocol->onReadFileComplete(message, data); }
    void onWriteFileComplete(QBson& message) { m_protocol->onWriteFileComplete(message); }
    void onCloseFileComplete(QBson& message) { m_protocol->onCloseFileComplete(message); }

private:
    TevProtocol* m_protocol;
};

} // namespace MessagesFuzz

/// Feeds inputs to the message layer's receive path of a real TevProtocol, so that each
/// message reaches its reply slot. The first byte chooses the form and the arrivals:
/// bit 0 set is the clear form, otherwise encrypted with the test key and vector; the
/// other seven bits s give the pieces the rest arrives in: s = 0 whole, s = 1 byte by
/// byte, 2..63 pieces of s bytes, 64..127 pieces of (s - 63) * 61 bytes.
class MessagesFuzzTarget
{
public:
    struct Result {
        int replies = 0;     // signals the protocol emitted
        bool open = false;   // the link was still open after the last byte
    };

    static int pieceSize(unsigned char mode, int total)
    {
        const int s = mode >> 1;
        if (s == 0)
            return qMax(total, 1);
        if (s < 64)
            return s;
        return (s - 63) * 61;
    }

    Result run(const QByteArray& input)
    {
        Result result;
        if (input.isEmpty())
            return result;
        const auto mode = static_cast<unsigned char>(input.at(0));
        const bool clear = mode & 1;
        const char* data = input.constData() + 1;
        const int size = input.size() - 1;

        auto* device = new MessagesFuzz::ArrivalDevice;
        QPointer<QIODevice> guard(device);
        TevProtocol protocol(clear ? nullptr : device, MessagesFuzz::testConfig());
        QScopedPointer<MessagesFuzz::ClearFormEngine> clearEngine;
        if (clear)
            clearEngine.reset(new MessagesFuzz::ClearFormEngine(device, &protocol));
        watch(protocol, result);

        const int piece = pieceSize(mode, size);
        for (int at = 0; at < size && guard && device->isOpen(); at += piece)
            device->feed(data + at, qMin(piece, size - at));
        result.open = guard && device->isOpen();
        return result;
    }

private:
    // The protocol hands over the objects of its lists; their receiver deletes them.
    static void watch(TevProtocol& protocol, Result& result)
    {
        int* replies = &result.replies;
        auto count = [replies]() { ++*replies; };
        auto take = [replies](const QList<QObject*>& list) {
            ++*replies;
            qDeleteAll(list);
        };
        QObject::connect(&protocol, &TevProtocol::helloResponse, count);
        QObject::connect(&protocol, &TevProtocol::fileList, count);
        QObject::connect(&protocol, &TevProtocol::fileListStart, count);
        QObject::connect(&protocol, &TevProtocol::fileListProgress, count);
        QObject::connect(&protocol, &TevProtocol::dvrNames, count);
        QObject::connect(&protocol, &TevProtocol::driverNames, count);
        QObject::connect(&protocol, &TevProtocol::classifications, take);
        QObject::connect(&protocol, &TevProtocol::fileClassified, count);
        QObject::connect(&protocol, &TevProtocol::report, take);
        QObject::connect(&protocol, &TevProtocol::statusList, take);
        QObject::connect(&protocol, &TevProtocol::recordDays, count);
        QObject::connect(&protocol, &TevProtocol::sdList, [take](const QList<QObject*>& list, int) { take(list); });
        QObject::connect(&protocol, &TevProtocol::downloadScheduled, count);
        QObject::connect(&protocol, &TevProtocol::downloadsRemoved, count);
    }
};
