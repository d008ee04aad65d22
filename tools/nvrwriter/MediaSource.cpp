/*
 * Produces synthetic encoded clips and hands them out as lists of units or as raw bytes. h264(),
 * muLaw(), aac() and opus() share one pattern: build a key from the parameters, look in the cache,
 * encode on a miss, store and return the result. The mutex is held only for lookup and store, so
 * two threads that miss the same key may both encode it, and the later insert replaces the
 * earlier. Failures are not cached, so the next call tries again.
 */
#include "MediaSource.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <opus.h>

#include <cmath>

namespace {

// Function-local so that writers made during static initialisation find them ready.
struct Cache {
    // Guards both maps. units serves H.264, AAC and Opus alike, kept apart by the key's prefix,
    // such as "aac:1000"; bytes holds mu-law.
    QMutex mutex;
    QHash<QString, QList<QByteArray>> units;
    QHash<QString, QByteArray> bytes;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

// Encoding a long clip can take a while on a loaded machine; a hung ffmpeg still fails.
constexpr int FfmpegTimeoutMs = 10 * 60 * 1000;

} // namespace

// Returns ffmpeg's whole standard output. error may be null, output may not; after a failed run
// output can hold partial data, so callers use it only on true.
bool MediaSource::runFfmpeg(const QStringList& arguments, QByteArray* output, QString* error)
{
    QProcess process;
    process.setProgram(QStringLiteral("ffmpeg"));
    process.setArguments(QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                     QStringLiteral("-loglevel"), QStringLiteral("error")}
                         + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        if (error)
            *error = QStringLiteral("ffmpeg could not be started: %1").arg(process.errorString());
        return false;
    }
    if (!process.waitForFinished(FfmpegTimeoutMs)) {
        process.kill();
        // Waits for the killed process to end, so that QProcess is not destroyed with it still
        // running.
        process.waitForFinished();
        if (error)
            *error = QStringLiteral("ffmpeg did not finish");
        return false;
    }
    *output = process.readAllStandardOutput();
    // Empty output counts as a failure even with exit code 0.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || output->isEmpty()) {
        if (error)
            *error = QStringLiteral("ffmpeg failed (%1): %2")
                         .arg(process.exitCode())
                         .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

QList<QByteArray> MediaSource::splitAccessUnits(const QByteArray& stream)
{
    // The length is given because the literal starts with zero bytes and would otherwise end at
    // once.
    static const QByteArray delimiter("\x00\x00\x00\x01\x09", 5);
    QList<QByteArray> units;
    int start = stream.indexOf(delimiter);
    // Bytes ahead of the first delimiter are dropped. With delimiters at 0 and 900 in 1500 bytes,
    // the units are 0-899 and 900-1499; when no further delimiter is found, next is negative,
    // which takes the rest and ends the loop.
    while (start >= 0) {
        const int next = stream.indexOf(delimiter, start + delimiter.size());
        units.append(stream.mid(start, next < 0 ? -1 : next - start));
        start = next;
    }
    return units;
}

// Looks for the three-byte start code, which is also the tail of the four-byte one, so both forms
// match. The low five bits of the byte behind it are the NAL type: 0x65 & 0x1f is 5.
bool MediaSource::isKeyUnit(const QByteArray& unit)
{
    const auto* bytes = reinterpret_cast<const uchar*>(unit.constData());
    for (int i = 0; i + 3 < unit.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0x1f) == 5)
            return true;
    }
    return false;
}

QList<QByteArray> MediaSource::splitAdts(const QByteArray& stream)
{
    QList<QByteArray> frames;
    const auto* bytes = reinterpret_cast<const uchar*>(stream.constData());
    int pos = 0;
    while (pos + 7 <= stream.size()) {
        if (bytes[pos] != 0xff || (bytes[pos + 1] & 0xf0) != 0xf0)
            break;
        // The frame length has 13 bits, header included, spread over three bytes as 2, 8 and 3
        // bits. Low bits 00, then 0x19, then 0xa0 give 0 + 200 + 5 = 205 bytes.
        const int length = ((bytes[pos + 3] & 0x03) << 11) | (bytes[pos + 4] << 3) | (bytes[pos + 5] >> 5);
        // A length below 7 cannot even cover the header, and 0 would keep the loop on the spot. A
        // frame cut off at the end is dropped too.
        if (length < 7 || pos + length > stream.size())
            break;
        frames.append(stream.mid(pos, length));
        pos += length;
    }
    return frames;
}

// With lumaCoded, frame 0 has luma 16, frame 1 has 24 and frame 27 has 232; frame 28 is back at
// 16, so the code repeats every 28 frames.
bool MediaSource::h264(const QSize& size, int fps, int gop, int frames, bool lumaCoded,
                       QList<QByteArray>* units, QString* error)
{
    const QString key = QStringLiteral("h264:%1x%2:%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(fps)
                            .arg(gop)
                            .arg(frames)
                            .arg(lumaCoded);
    {
        QMutexLocker lock(&cache().mutex);
        auto it = cache().units.constFind(key);
        if (it != cache().units.constEnd()) {
            *units = it.value();
            return true;
        }
    }
    const QString geometry = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // The luma picture is flat: every sample of frame n is 16 + (n * 8 mod 224), chroma
    // neutral, so a decoder's picture tells which frame it shows.
    const QString source = lumaCoded
        ? QStringLiteral("color=c=black:size=%1:rate=%2,format=yuv420p,"
                         "geq=lum='16+mod(N*8,224)':cb=128:cr=128")
              .arg(geometry)
              .arg(fps)
        : QStringLiteral("testsrc2=size=%1:rate=%2").arg(geometry).arg(fps);
    const QString gopText = QString::number(gop);
    // Equal -g and -keyint_min with scene cuts off put key frames exactly every gop frames. aud=1
    // writes the delimiter that splitAccessUnits() cuts at, and repeat-headers=1 lets decoding
    // start at a later key frame.
    const QStringList arguments{
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
        QStringLiteral("-frames:v"), QString::number(frames),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-profile:v"),
        QStringLiteral("baseline"), QStringLiteral("-bf"), QStringLiteral("0"),
        QStringLiteral("-g"), gopText, QStringLiteral("-keyint_min"), gopText,
        QStringLiteral("-sc_threshold"), QStringLiteral("0"),
        QStringLiteral("-x264-params"), QStringLiteral("aud=1:repeat-headers=1"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-f"), QStringLiteral("h264"), QStringLiteral("-")};
    QByteArray stream;
    if (!runFfmpeg(arguments, &stream, error))
        return false;
    const QList<QByteArray> split = splitAccessUnits(stream);
    // A wrong count means the stream was not cut frame by frame; nothing is cached then.
    if (split.size() != frames) {
        if (error)
            *error = QStringLiteral("ffmpeg gave %1 access units instead of %2").arg(split.size()).arg(frames);
        return false;
    }
    QMutexLocker lock(&cache().mutex);
    cache().units.insert(key, split);
    *units = split;
    return true;
}

bool MediaSource::muLaw(int milliseconds, QByteArray* samples, QString* error)
{
    const QString key = QStringLiteral("mulaw:%1").arg(milliseconds);
    {
        QMutexLocker lock(&cache().mutex);
        auto it = cache().bytes.constFind(key);
        if (it != cache().bytes.constEnd()) {
            *samples = it.value();
            return true;
        }
    }
    // Milliseconds become seconds: 1500 gives "1.500", which is 12000 samples at 8000 per second,
    // one byte each.
    const QStringList arguments{
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=8000"),
        QStringLiteral("-t"), QString::number(milliseconds / 1000.0, 'f', 3),
        QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_mulaw"),
        QStringLiteral("-f"), QStringLiteral("mulaw"), QStringLiteral("-")};
    QByteArray output;
    if (!runFfmpeg(arguments, &output, error))
        return false;
    QMutexLocker lock(&cache().mutex);
    cache().bytes.insert(key, output);
    *samples = output;
    return true;
}

// At 16000 Hz a frame of 1024 samples lasts 64 ms, so a length that is no multiple of 64 ms ends
// inside a frame.
bool MediaSource::aac(int milliseconds, QList<QByteArray>* frames, QString* error)
{
    const QString key = QStringLiteral("aac:%1").arg(milliseconds);
    {
        QMutexLocker lock(&cache().mutex);
        auto it = cache().units.constFind(key);
        if (it != cache().units.constEnd()) {
            *frames = it.value();
            return true;
        }
    }
    const QStringList arguments{
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=%1").arg(AacSampleRate),
        QStringLiteral("-t"), QString::number(milliseconds / 1000.0, 'f', 3),
        QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
        QStringLiteral("-b:a"), QStringLiteral("32k"),
        QStringLiteral("-f"), QStringLiteral("adts"), QStringLiteral("-")};
    QByteArray output;
    if (!runFfmpeg(arguments, &output, error))
        return false;
    const QList<QByteArray> split = splitAdts(output);
    if (split.isEmpty()) {
        if (error)
            *error = QStringLiteral("ffmpeg gave no ADTS frames");
        return false;
    }
    QMutexLocker lock(&cache().mutex);
    cache().units.insert(key, split);
    *frames = split;
    return true;
}

// One encoder makes all the packets and carries state from one to the next, so they form one
// stream to be decoded in order. A count of 0 succeeds with an empty list.
bool MediaSource::opus(int count, QList<QByteArray>* packets, QString* error)
{
    const QString key = QStringLiteral("opus:%1").arg(count);
    {
        QMutexLocker lock(&cache().mutex);
        auto it = cache().units.constFind(key);
        if (it != cache().units.constEnd()) {
            *packets = it.value();
            return true;
        }
    }
    int status = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &status);
    if (!encoder || status != OPUS_OK) {
        if (error)
            *error = QStringLiteral("opus encoder: %1").arg(QString::fromLatin1(opus_strerror(status)));
        return false;
    }
    QList<QByteArray> result;
    opus_int16 pcm[OpusFrameSamples];
    unsigned char packet[4000];
    for (int n = 0; n < count; ++n) {
        for (int i = 0; i < OpusFrameSamples; ++i) {
            // Time runs on across packets, so the tone has no jump at their borders: packet 1
            // starts at sample 960, which is 0.02 s.
            const double t = double(n * OpusFrameSamples + i) / 48000.0;
            pcm[i] = opus_int16(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * t)));
        }
        const int length = opus_encode(encoder, pcm, OpusFrameSamples, packet, int(sizeof(packet)));
        if (length < 0) {
            opus_encoder_destroy(encoder);
            if (error)
                *error = QStringLiteral("opus_encode: %1").arg(QString::fromLatin1(opus_strerror(length)));
            return false;
        }
        result.append(QByteArray(reinterpret_cast<const char*>(packet), length));
    }
    opus_encoder_destroy(encoder);
    QMutexLocker lock(&cache().mutex);
    cache().units.insert(key, result);
    *packets = result;
    return true;
}
