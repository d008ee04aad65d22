/*
 * Drives a BsonProtocolEngine through a PipeDevice, with frames built and read by PeerCodec.
 * Feeding the device emits readyRead at once, so the engine parses and calls the slots of
 * RecordingEngine before feed returns, and the tests check the received list directly afterwards.
 * For sending, the tests take the written bytes from the device and decode them. The engine
 * becomes the parent of its device, which is why the tests create devices with new and do not
 * delete them.
 */
#include "BsonProtocolEngine.h"
#include "PeerCodec.h"
#include "PipeDevice.h"
#include "QBson.h"
#include "QtMessageGuard.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

using namespace PeerCodec;

// An engine with a few message slots that records what reaches them.
class RecordingEngine : public BsonProtocolEngine
{
    Q_OBJECT
public:
    RecordingEngine(QIODevice* device, bool encrypted = true, bool watchdog = false)
        : BsonProtocolEngine(device, encrypted, watchdog, testKey(), testIv())
    {
    }

    // withPayload tells which kind of slot was called, so an empty payload can be told from a
    // message that had none.
    struct Received {
        QString name;
        int seq = 0;
        bool withPayload = false;
        QByteArray payload;
    };
    QList<Received> received;

public slots:
    void onPing(QBson& message) { received.append({QStringLiteral("Ping"), message["seq"].value.toInt(), false, {}}); }
    void onData(QBson& message, QByteArray data)
    {
        received.append({QStringLiteral("Data"), message["seq"].value.toInt(), true, data});
    }
    void onBig(QBson& message)
    {
        // The blob's size is stored in seq, so that the size tests can check it without keeping
        // the bytes.
        received.append({QStringLiteral("Big"), int(message["blob"].value.toByteArray().size()), false, {}});
    }
};

namespace {

// Gives 25 bytes: 4 for the length, 1 for the type, 5 for the name with its zero, 14 for the body
// and 1 terminator. The rejection rows rely on this layout.
QByteArray ping(int seq)
{
    return take(BCON_NEW("Ping", "{", "seq", BCON_INT32(seq), "}"));
}

QByteArray data(int seq, int len)
{
    return take(BCON_NEW("Data", "{", "seq", BCON_INT32(seq), "len", BCON_INT32(len), "}"));
}

// An envelope of exactly total bytes: {"Big": {"blob": binary}}.
QByteArray bigDocument(int total)
{
    bson_t* document = bson_new();
    bson_t body;
    bson_append_document_begin(document, "Big", -1, &body);
    // The 26 bytes are everything but the blob: 10 in the envelope (length, type, name with its
    // zero, terminator) and 16 in the body (length, type, name with its zero, blob length,
    // subtype, terminator).
    const QByteArray blob(total - 26, 'b');
    bson_append_binary(&body, "blob", -1, BSON_SUBTYPE_BINARY, reinterpret_cast<const uint8_t*>(blob.constData()),
                       uint32_t(blob.size()));
    bson_append_document_end(document, &body);
    const QByteArray bytes = take(document);
    Q_ASSERT(bytes.size() == total);
    return bytes;
}

// A frame whose plain text (document and padding) is given as it stands.
QByteArray rawFrame(const QByteArray& plainWithPadding)
{
    // Padding is off, so the input must already be a multiple of 16. Otherwise cbc returns nothing
    // and the frame turns into a bare zero length, which is a keep-alive.
    const QByteArray cipherText = cbc(plainWithPadding, true, false);
    return le32(cipherText.size()) + cipherText;
}

// {"Ping": {"": {"": ... {}}}} with levels sub-documents below the body, built by
// hand so that no builder limits the depth.
QByteArray nestedEnvelope(int levels)
{
    QByteArray body;
    for (int level = levels; level >= 1; --level) {
        // An empty document takes 5 bytes and each document around it adds 7: length 4, type 1,
        // empty name 1, terminator 1. Two levels therefore start with 19, then 12, then 5.
        body += le32(5 + 7 * level);
        body += '\x03';
        body += '\0';
    }
    body += le32(5);
    // All the terminators come together at the end, one for each level and one for the body
    // itself.
    body += QByteArray(levels + 1, '\0');
    QByteArray element = QByteArray("\x03Ping", 5) + QByteArray(1, '\0') + body;
    return le32(element.size() + 5) + element + QByteArray(1, '\0');
}

} // namespace

class TestBsonProtocolEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QtMessageGuard::install(); }
    void cleanup()
    {
        QTMESSAGEGUARD_VERIFY_NONE();
    }

    void streamDispatchesEachMessageOnce_data();
    void streamDispatchesEachMessageOnce();
    void rejection_data();
    void rejection();
    void nestingWithinLimitIsAccepted();
    void clearFormRejection_data();
    void clearFormRejection();
    void frameSizeLimits_data();
    void frameSizeLimits();
    void payloadReadsOnlyWhatArrived();
    void sendFraming_data();
    void sendFraming();
    void identicalMessagesGiveIdenticalFrames();
    void sendFromAnotherThread();
    void refusedSends();
    void watchdog();
    void destructionClosesDevice();
};

void TestBsonProtocolEngine::streamDispatchesEachMessageOnce_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("whole") << QStringLiteral("whole");
    QTest::newRow("byte by byte") << QStringLiteral("bytes");
    for (int seed = 1; seed <= 5; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("random splits %1").arg(seed))) << QStringLiteral("random%1").arg(seed);
}

void TestBsonProtocolEngine::streamDispatchesEachMessageOnce()
{
    QFETCH(QString, mode);
    // The values 0 to 99 include a zero byte, so a payload cut off as text would be noticed.
    QByteArray payload(100, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i);

    QByteArray stream;
    stream += frame(ping(1));
    stream += frame(data(2, payload.size()), payload);
    stream += le32(0);                                    // keep-alive
    // Read as a length, these four bytes would not be a multiple of 16 and would close the device,
    // so the engine has to recognise them before it checks the length.
    stream += QByteArray("tevf", 4);                      // clear-form marker
    stream += frame(ping(3));
    stream += frame(take(BCON_NEW("NoSuchMessage", "{", "seq", BCON_INT32(99), "}")));
    // Ping has no slot that takes a payload. The message must be dropped together with its three
    // bytes, or the next frame would be read from the wrong place.
    stream += frame(take(BCON_NEW("Ping", "{", "seq", BCON_INT32(98), "len", BCON_INT32(3), "}")), "abc");
    stream += frame(data(4, 0));
    stream += frame(ping(5));

    auto* device = new PipeDevice;
    RecordingEngine engine(device);
    if (mode == QLatin1String("whole")) {
        device->feed(stream);
    } else if (mode == QLatin1String("bytes")) {
        for (int i = 0; i < stream.size(); ++i)
            device->feed(stream.mid(i, 1));
    } else {
        // Skips the word "random" to get the seed, so "random3" gives 3 and a failing split can be
        // repeated. Pieces are 1 to 69 bytes long, which cuts through lengths, cipher text and
        // payload alike.
        QRandomGenerator random(mode.mid(6).toUInt());
        int at = 0;
        while (at < stream.size()) {
            const int piece = int(random.bounded(1, 70));
            device->feed(stream.mid(at, piece));
            at += piece;
        }
    }

    QVERIFY(device->isOpen());
    // Nine items went in; the keep-alive, the marker, the unknown name and the Ping with a payload
    // must leave no trace.
    QCOMPARE(engine.received.size(), 5);
    const QList<int> seqs = {1, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(engine.received.at(i).seq, seqs.at(i));
    QCOMPARE(engine.received.at(1).name, QStringLiteral("Data"));
    QCOMPARE(engine.received.at(1).payload, payload);
    QCOMPARE(engine.received.at(3).name, QStringLiteral("Data"));
    QVERIFY(engine.received.at(3).withPayload);
    QVERIFY(engine.received.at(3).payload.isEmpty());
    QVERIFY(!engine.received.at(0).withPayload);
}

void TestBsonProtocolEngine::rejection_data()
{
    QTest::addColumn<QByteArray>("bad");
    const QByteArray doc = ping(7);

    // Both negative lengths are multiples of 16, so only their sign can get them refused.
    QTest::newRow("negative length") << le32(-16) + QByteArray(16, 'x');
    QTest::newRow("most negative length") << le32(std::numeric_limits<qint32>::min());
    QTest::newRow("length not a multiple of 16") << le32(20) + QByteArray(20, 'x');
    // 0x400000 is 4194304, one block above the largest accepted frame of 4194288.
    QTest::newRow("length over the limit") << le32(0x400000) + QByteArray(64, 'x');
    // No cipher text follows this length, so the engine must refuse it on the number alone and not
    // wait for the bytes.
    QTest::newRow("huge length") << le32(0x7ffffff0);

    // The 25-byte document gets seven bytes of value 7, making 32. The next rows damage that
    // padding and go through rawFrame, because frame would add correct padding of its own.
    QByteArray padded = doc + QByteArray(16 - doc.size() % 16, char(16 - doc.size() % 16));
    QByteArray zeroPad = padded;
    zeroPad[zeroPad.size() - 1] = '\0';
    QTest::newRow("padding byte 0") << rawFrame(zeroPad);
    QByteArray bigPad = doc;
    bigPad += QByteArray(16 - doc.size() % 16, '\x11');
    QTest::newRow("padding byte 17") << rawFrame(bigPad);
    QByteArray mixedPad = padded;
    if (16 - doc.size() % 16 >= 2)
        mixedPad[mixedPad.size() - 2] = char(mixedPad.at(mixedPad.size() - 2) ^ 1);
    else
        mixedPad = doc.left(doc.size() - 1) + QByteArray("\x02\x01", 2);
    QTest::newRow("unequal padding bytes") << rawFrame(mixedPad);

    // From here the padding is correct and the document is wrong. The 25 bytes first claim to be
    // 41, then 24, so the stated length has to match the decrypted size exactly.
    QByteArray longer = doc;
    qToLittleEndian<qint32>(doc.size() + 16, longer.data());
    QTest::newRow("document longer than the frame") << frame(longer);
    QByteArray shorter = doc;
    qToLittleEndian<qint32>(doc.size() - 1, shorter.data());
    QTest::newRow("document shorter than the frame") << frame(shorter);
    QTest::newRow("document of four bytes") << frame(le32(4));
    QTest::newRow("document length zero") << frame(QByteArray(16, '\0'));
    QTest::newRow("junk") << frame(QByteArray::fromHex("1a000000ffee00112233445566778899aabbccddeeff00112233"));
    QByteArray badTerminator = doc;
    badTerminator[badTerminator.size() - 1] = 'x';
    QTest::newRow("missing terminator") << frame(badTerminator);
    QByteArray badInner = doc;
    // Offset 10 lies past the envelope's length (4), the type byte (1) and "Ping" with its zero
    // (5).
    qToLittleEndian<qint32>(0x7fff, badInner.data() + 10);  // the body's own length
    QTest::newRow("body length beyond the document") << frame(badInner);

    // An envelope must hold exactly one member, whose value is a document; this row and the three
    // after it break that rule in different ways.
    QTest::newRow("two members") << frame(take(BCON_NEW("Ping", "{", "seq", BCON_INT32(8), "}", "Data", "{", "seq",
                                                         BCON_INT32(9), "}")));
    QTest::newRow("same member twice") << frame(take(BCON_NEW("Ping", "{", "seq", BCON_INT32(8), "}", "Ping", "{",
                                                              "seq", BCON_INT32(9), "}")));
    QTest::newRow("no member") << frame(take(bson_new()));
    QTest::newRow("body not a document") << frame(take(BCON_NEW("Ping", BCON_INT32(5))));
    QTest::newRow("negative len") << frame(data(10, -1));
    // The payload is not sent in these rows, so the refusal must come from the len value before
    // any payload is awaited.
    QTest::newRow("len over the cap") << frame(data(10, int(BsonProtocolEngine::MaxPayloadSize) + 1));
    QTest::newRow("largest len") << frame(data(10, std::numeric_limits<qint32>::max()));
    // This len and the next do not fit in 32 bits. Cut down to 32 bits, 5000000000 would read as
    // 705032704, a different number.
    QTest::newRow("negative 64-bit len")
        << frame(take(BCON_NEW("Data", "{", "len", BCON_INT64(-5000000000LL), "}")));
    QTest::newRow("huge 64-bit len")
        << frame(take(BCON_NEW("Data", "{", "len", BCON_INT64(5000000000LL), "}")));
    QTest::newRow("len as text") << frame(take(BCON_NEW("Data", "{", "len", BCON_UTF8("12"), "}")));
    QTest::newRow("nested too deep") << frame(nestedEnvelope(200));
}

void TestBsonProtocolEngine::rejection()
{
    QFETCH(QByteArray, bad);
    auto* device = new PipeDevice;
    QPointer<PipeDevice> guard(device);
    RecordingEngine engine(device);
    device->feed(frame(ping(1)));
    // Shows that the engine was working before the bad bytes came, so the closed device below is
    // due to them.
    QCOMPARE(engine.received.size(), 1);

    // The good Ping arrives in the same feed as the bad bytes. It must not be dispatched, so the
    // engine has to stop parsing once it has closed the device.
    device->feed(bad + frame(ping(2)));
    // The device is closed but not deleted; it still belongs to the engine.
    QVERIFY(guard);
    QVERIFY(!device->isOpen());
    QCOMPARE(engine.received.size(), 1);
}

// The deep-nesting row of the rejection table is refused for its depth alone.
void TestBsonProtocolEngine::nestingWithinLimitIsAccepted()
{
    auto* device = new PipeDevice;
    RecordingEngine engine(device);
    device->feed(frame(nestedEnvelope(20)));
    QVERIFY(device->isOpen());
    QCOMPARE(engine.received.size(), 1);
}

void TestBsonProtocolEngine::clearFormRejection_data()
{
    QTest::addColumn<QByteArray>("bad");
    // In clear form the document's own length field follows the marker, and 5 bytes is the
    // smallest possible document.
    QTest::newRow("length below five") << QByteArray("tevf", 4) + le32(3) + QByteArray(8, 'x');
    QTest::newRow("negative length") << QByteArray("tevf", 4) + le32(-40) + QByteArray(8, 'x');
    // Claims 29 bytes and supplies 29, the last four being zeros after the real end. The engine
    // therefore has all it asked for and must refuse the content, not wait for more.
    QTest::newRow("length beyond the document") << QByteArray("tevf", 4) + le32(ping(1).size() + 4) + ping(1).mid(4)
                                                       + QByteArray(4, '\0');
    QTest::newRow("two members") << QByteArray("tevf", 4) + take(BCON_NEW("Ping", "{", "}", "Data", "{", "}"));
}

void TestBsonProtocolEngine::clearFormRejection()
{
    QFETCH(QByteArray, bad);
    auto* device = new PipeDevice;
    RecordingEngine engine(device, false);
    device->feed(QByteArray("tevf", 4) + ping(1));
    QCOMPARE(engine.received.size(), 1);
    device->feed(bad + QByteArray("tevf", 4) + ping(2));
    QVERIFY(!device->isOpen());
    QCOMPARE(engine.received.size(), 1);
}

void TestBsonProtocolEngine::frameSizeLimits_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<int>("documentSize");
    QTest::addColumn<bool>("accepted");
    // 4,194,272 .. 4,194,287 bytes pad to N = 4,194,288, the largest frame.
    QTest::newRow("encrypted, largest") << true << 4194287 << true;
    // 4194288 is already a multiple of 16, so padding adds a full block and the frame becomes
    // 4194304.
    QTest::newRow("encrypted, one block more") << true << 4194288 << false;
    // Without padding the limit applies to the document itself, so clear form takes 4194304 bytes
    // where encrypted form stops at 4194287.
    QTest::newRow("clear, largest") << false << 4194304 << true;
    QTest::newRow("clear, one byte more") << false << 4194305 << false;
}

void TestBsonProtocolEngine::frameSizeLimits()
{
    QFETCH(bool, encrypted);
    QFETCH(int, documentSize);
    QFETCH(bool, accepted);
    const QByteArray document = bigDocument(documentSize);
    auto* device = new PipeDevice;
    RecordingEngine engine(device, encrypted);
    const QByteArray bytes = encrypted ? frame(document) : QByteArray("tevf", 4) + document;
    // Checks the test's own frame first, so that a wrong size here is not mistaken for a fault in
    // the engine.
    if (encrypted)
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData()), accepted ? 4194288 : 4194304);
    device->feed(bytes);
    QCOMPARE(device->isOpen(), accepted);
    QCOMPARE(engine.received.size(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(engine.received.at(0).seq, documentSize - 26);
}

// A large payload arriving in small pieces: each read asks for what has arrived, not
// for the whole rest (which QIODevice::read(qint64) would allocate every time).
void TestBsonProtocolEngine::payloadReadsOnlyWhatArrived()
{
    const int len = 16000000;
    auto* device = new PipeDevice;
    RecordingEngine engine(device);
    device->feed(frame(data(3, len)));
    QByteArray payload(len, '\0');
    for (int i = 0; i < len; ++i)
        payload[i] = char(i * 31);
    const int piece = 1000;
    for (int at = 0; at < 5 * piece; at += piece)
        device->feed(payload.mid(at, piece));
    // Must be checked before the last feed, since largestRead keeps its highest value and the rest
    // of the payload then arrives in one piece of 15,995,000 bytes.
    QVERIFY2(device->largestRead() <= piece, qPrintable(QString::number(device->largestRead())));
    // 5,000 of the 16,000,000 bytes are in, and an unfinished payload must not be dispatched.
    QVERIFY(engine.received.isEmpty());
    device->feed(payload.mid(5 * piece));
    QCOMPARE(engine.received.size(), 1);
    QCOMPARE(engine.received.at(0).seq, 3);
    QVERIFY(engine.received.at(0).payload == payload);
    QVERIFY(device->isOpen());
}

void TestBsonProtocolEngine::sendFraming_data()
{
    QTest::addColumn<int>("documentSize");
    QTest::addColumn<int>("cipherLength");
    QTest::addColumn<int>("padByte");
    // The three sizes cover the ends of one padding range: 32 + 16, 33 + 15 and 47 + 1 all make
    // 48.
    QTest::newRow("32 bytes") << 32 << 48 << 16;
    QTest::newRow("33 bytes") << 33 << 48 << 15;
    QTest::newRow("47 bytes") << 47 << 48 << 1;
}

void TestBsonProtocolEngine::sendFraming()
{
    QFETCH(int, documentSize);
    QFETCH(int, cipherLength);
    QFETCH(int, padByte);
    QBson envelope;
    QBson& body = envelope["Pad"];
    body["s"] = QString();
    // An extra x adds one byte to the document, so the loop meets the wanted size exactly; the
    // comparison after it confirms this. body refers into envelope, so the change shows in
    // envelope.toBson().
    for (int k = 0; envelope.toBson().size() < documentSize; ++k)
        body["s"] = QString(k, QLatin1Char('x'));
    QCOMPARE(envelope.toBson().size(), documentSize);

    auto* device = new PipeDevice;
    RecordingEngine engine(device);
    QVERIFY(engine.sendBson(envelope));
    const QByteArray written = device->takeWritten();
    QCOMPARE(qFromLittleEndian<qint32>(written.constData()), cipherLength);
    QCOMPARE(written.size(), 4 + cipherLength);
    // Decrypts with padding off, so that the padding bytes stay in the result and can be compared.
    const QByteArray plain = cbc(written.mid(4), false, false);
    QCOMPARE(plain.left(documentSize), envelope.toBson());
    QCOMPARE(plain.mid(documentSize), QByteArray(cipherLength - documentSize, char(padByte)));

    // With a payload "len" is set and the bytes follow in clear.
    QVERIFY(engine.sendBson(envelope, QByteArray("payload!")));
    bool ok = false;
    // decodeStream uses len to cut off the payload, so the message comes back whole only if the
    // engine wrote len as 8, the size of "payload!".
    const QList<Message> messages = decodeStream(device->takeWritten(), &ok);
    QVERIFY(ok);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).name, QStringLiteral("Pad"));
    QVERIFY(messages.at(0).fields.contains(QStringLiteral("len=int32:8")));
    QCOMPARE(messages.at(0).payload, QByteArray("payload!"));
}

void TestBsonProtocolEngine::identicalMessagesGiveIdenticalFrames()
{
    auto* device = new PipeDevice;
    RecordingEngine engine(device);
    QBson envelope;
    envelope["Ping"]["seq"] = 3;
    QVERIFY(engine.sendBson(envelope));
    const QByteArray first = device->takeWritten();
    // Equal frames mean that encryption starts from the same vector for each message and does not
    // chain on from the last one.
    QVERIFY(engine.sendBson(envelope));
    QCOMPARE(device->takeWritten(), first);
    // And the engine reads its own frames back.
    auto* loop = new PipeDevice;
    RecordingEngine reader(loop);
    // The second copy decrypts only if the reading side also goes back to the starting vector for
    // each frame.
    loop->feed(first + first);
    QCOMPARE(reader.received.size(), 2);
}

void TestBsonProtocolEngine::sendFromAnotherThread()
{
    auto* device = new PipeDevice;
    RecordingEngine engine(device);
    QThread* engineThread = nullptr;
    bool result = false;
    QThread* sender = QThread::create([&]() {
        QBson envelope;
        envelope["Ping"]["seq"] = 11;
        result = engine.sendBson(envelope, QByteArray("xy"));
        // Despite its name this is the thread that called sendBson; the check below uses it to
        // confirm that the call really came from another thread.
        engineThread = QThread::currentThread();
    });
    QThread* writerThread = nullptr;
    connect(device, &QIODevice::bytesWritten, this, [&]() { writerThread = QThread::currentThread(); });
    sender->start();
    // Keeps this thread's event loop running while it waits, so that work queued to the engine's
    // thread can be done. A plain wait would block it.
    QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), 20000);
    // result and engineThread are written by the other thread and may be read only after it has
    // ended.
    sender->wait();
    delete sender;
    QVERIFY(result);
    QVERIFY(engineThread != QThread::currentThread());
    bool ok = false;
    const QList<Message> messages = decodeStream(device->takeWritten(), &ok);
    QVERIFY(ok);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).values.value(QStringLiteral("seq")), QStringLiteral("11"));
    QCOMPARE(messages.at(0).payload, QByteArray("xy"));
}

void TestBsonProtocolEngine::refusedSends()
{
    auto* device = new PipeDevice;
    RecordingEngine engine(device);
    QBson empty;
    QVERIFY(!engine.sendBson(empty));
    QBson two;
    two["A"]["x"] = 1;
    two["B"]["x"] = 2;
    QVERIFY(!engine.sendBson(two));
    // A refused send must leave nothing on the device, not even a length. This is checked before
    // the device is closed for the last case.
    QVERIFY(device->written().isEmpty());
    device->close();
    QBson one;
    one["Ping"]["seq"] = 1;
    QVERIFY(!engine.sendBson(one));
}

void TestBsonProtocolEngine::watchdog()
{
    auto* device = new PipeDevice;
    RecordingEngine engine(device, true, true);
    qint64 now = 1000000;
    // Time moves only when the test changes now, and ticks are called by hand. The expected times
    // below count from the 1000000 that the clock gives at this point.
    engine.setClock([&now]() { return now; });

    now += 10999;
    engine.watchdogTick();
    QVERIFY(device->takeWritten().isEmpty());
    now += 1;  // 11 s since the last send
    engine.watchdogTick();
    QCOMPARE(device->takeWritten(), le32(0));

    now += 10000;  // 21 s: 10 s since the keep-alive
    engine.watchdogTick();
    QVERIFY(device->takeWritten().isEmpty());
    // 19 s have passed since the last keep-alive, so another is due, while the limit for incoming
    // silence is not reached yet.
    now += 9000;   // 30 s without incoming bytes: still open
    engine.watchdogTick();
    QVERIFY(device->isOpen());
    QCOMPARE(device->takeWritten(), le32(0));
    // The keep-alive sent a second earlier does not help: only incoming bytes count towards this
    // limit.
    now += 1000;   // 31 s
    engine.watchdogTick();
    QVERIFY(!device->isOpen());
}

void TestBsonProtocolEngine::destructionClosesDevice()
{
    auto* device = new PipeDevice;
    QPointer<PipeDevice> guard(device);
    auto* engine = new RecordingEngine(device);
    QCOMPARE(device->parent(), engine);
    // The signal is emitted while the engine is being destroyed, so the spy has to be in place
    // before the delete.
    QSignalSpy metrics(engine, &BsonProtocolEngine::clientDataMetrics);
    device->feed(frame(ping(1)));
    delete engine;
    QVERIFY(!guard);
    QCOMPARE(metrics.count(), 1);
    // The second argument must be above zero because one Ping frame was received.
    QVERIFY(metrics.at(0).at(1).toInt() > 0);
}

QTEST_GUILESS_MAIN(TestBsonProtocolEngine)
#include "tst_bsonprotocolengine.moc"
