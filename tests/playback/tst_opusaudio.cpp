/*
 * Feeds OpusAudio packets from libopus's encoder and checks what it leaves in the caller's buffer.
 * Good packets must become 16-bit little-endian mono PCM of the right length; bad ones must make
 * decode() return false and leave zeros or nothing. Decoding works in place, on an NvrAudioFrame
 * or a bare QByteArray, so the input is gone afterwards. Each data row has a decoder of its own,
 * kept across the packets of that row.
 */
#include "NvrAudioFrame.h"
#include "OpusAudio.h"
#include "QtMessageGuard.h"

#include <QtEndian>
#include <QtTest>

#include <opus/opus.h>

#include <cmath>

namespace {

/// One packet of a 440 Hz tone, milliseconds long, from libopus's own encoder.
QByteArray encodeTone(int milliseconds)
{
    // Each call makes a new encoder, so equal durations start from the same encoder state. An
    // empty array means that creating the encoder or encoding failed.
    int error = OPUS_OK;
    OpusEncoder* encoder = opus_encoder_create(OpusAudio::SampleRate, 1, OPUS_APPLICATION_AUDIO, &error);
    if (error != OPUS_OK)
        return QByteArray();
    // At 48000 samples a second, 20 ms gives 960 samples. opus_encode() accepts only certain frame
    // lengths, so an arbitrary duration would fail.
    const int samples = OpusAudio::SampleRate * milliseconds / 1000;
    QVector<opus_int16> pcm(samples);
    for (int i = 0; i < samples; ++i)
        pcm[i] = opus_int16(12000 * std::sin(2 * M_PI * 440 * i / double(OpusAudio::SampleRate)));
    unsigned char packet[4000];
    const opus_int32 length = opus_encode(encoder, pcm.constData(), samples, packet, sizeof(packet));
    opus_encoder_destroy(encoder);
    return length > 0 ? QByteArray(reinterpret_cast<const char*>(packet), length) : QByteArray();
}

// Largest absolute sample, or 0 for an empty buffer. Widening to int before std::abs keeps -32768
// representable as 32768, and an odd last byte is ignored.
int peak(const QByteArray& pcm)
{
    int peak = 0;
    for (int i = 0; i + 1 < pcm.size(); i += 2)
        peak = qMax(peak, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    return peak;
}

} // namespace

class TestOpusAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QtMessageGuard::install(); }
    // Qt Test calls this after each data row, so a caught message fails the row it belongs to.
    void cleanup()
    {
        const QStringList messages = QtMessageGuard::take();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    }

    void decodesPackets_data();
    void decodesPackets();
    void neverHandsOutRawBytes_data();
    void neverHandsOutRawBytes();
};

void TestOpusAudio::decodesPackets_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("20 ms") << 20;
    QTest::newRow("60 ms") << 60;
    // Longer than the 60 ms a 5760-byte buffer holds.
    QTest::newRow("120 ms") << 120;
}

void TestOpusAudio::decodesPackets()
{
    QFETCH(int, milliseconds);
    OpusAudio decoder;
    QVERIFY(decoder.isValid());
    const int samples = OpusAudio::SampleRate * milliseconds / 1000;

    // The second packet shows the tone once the decoder has settled.
    for (int round = 0; round < 2; ++round) {
        NvrAudioFrame frame;
        frame.codecDigit = 9;
        frame.data = encodeTone(milliseconds);
        QVERIFY(!frame.data.isEmpty());
        QVERIFY(decoder.decode(&frame));
        // Two bytes per sample: 120 ms is 5760 samples, hence 11520 bytes.
        QCOMPARE(frame.data.size(), samples * 2);
        // The tone is encoded with an amplitude of 12000, so a peak above 4000 shows real sound
        // while allowing for coding loss.
        if (round == 1)
            QVERIFY2(peak(frame.data) > 4000, qPrintable(QString::number(peak(frame.data))));
    }
}

void TestOpusAudio::neverHandsOutRawBytes_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("silentSamples");

    QTest::newRow("empty") << QByteArray() << 0;
    // Code 3 (several frames) announcing no frame at all.
    QTest::newRow("bad table of contents") << QByteArray("\x03\x00", 2) << 0;
    // A 120 ms packet (code 3, six 20 ms CELT frames, padding flag) cut short.
    QByteArray truncated = encodeTone(120);
    // The bytes kept still announce six 20 ms frames, but the sound data is gone. The announced
    // length, 5760 samples, is the silence expected below.
    truncated.truncate(3);
    QTest::newRow("truncated 120 ms") << truncated << 5760;
}

void TestOpusAudio::neverHandsOutRawBytes()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, silentSamples);
    OpusAudio decoder;
    QByteArray payload = packet;
    QVERIFY(!decoder.decode(&payload));
    QCOMPARE(payload.size(), silentSamples * 2);
    // All bytes are zero exactly when the count equals the size; for the rows expecting no samples
    // both are 0.
    QCOMPARE(payload.count('\0'), payload.size());

    // The decoder goes on with the next good packet.
    QByteArray good = encodeTone(20);
    QVERIFY(decoder.decode(&good));
    QCOMPARE(good.size(), 1920);
}

QTEST_GUILESS_MAIN(TestOpusAudio)
#include "tst_opusaudio.moc"
