/*
 * Feeds one channel's queued audio to the player on a continuous time line. enqueue() fills the
 * queue; the player calls getFrame(), which waits for a frame, takes it, decodes Opus, joins short
 * packets that follow on and hands the bytes out. The time line advances by the steps between
 * recording times, so a seek does not make it jump. m_queueMutex guards the queue; where
 * m_frameMutex is needed as well, it is taken first.
 */
#include "Qarn4AudioFrameSource.h"

#include "AudioEqualizer.h"
#include "NvrAudioFrame.h"
#include "OpusAudio.h"
#include "QmlMediaPlayer.h"

#include <QMutexLocker>

namespace {
constexpr unsigned long waitSliceMs = 10;
// Has to agree with the digit for which Qarn4FrameManager sets the player up for 16-bit PCM, the
// form decode() turns these frames into.
constexpr int opusCodecDigit = 9;
}

Qarn4AudioFrameSource::Qarn4AudioFrameSource(QmlMediaConfig::ImemCodec codec, LogManager* log,
                                             PlayerStart start)
    : FrameSource(codec, log, nullptr, start)
{
}

Qarn4AudioFrameSource::~Qarn4AudioFrameSource()
{
    // Called here rather than left to the base class: getFrame() uses the decoder, mutex and time
    // line of this class, which are gone once ~FrameSource() runs.
    shutDown();
}

void Qarn4AudioFrameSource::enqueue(NvrGenericFrame* frame)
{
    if (!qobject_cast<NvrAudioFrame*>(frame)) {
        delete frame;
        return;
    }
    QMutexLocker lock(&m_queueMutex);
    m_isBufferInUse.store(true);
    if (m_queue.size() >= maxQueuedFrames)
        delete takeFirstLocked();
    appendLocked(frame);
}

NvrGenericFrame* Qarn4AudioFrameSource::dequeue()
{
    QMutexLocker lock(&m_queueMutex);
    NvrGenericFrame* frame = takeFirstLocked();
    // Equality sends the signal once on the way down, at the step from 101 to 100 frames. It goes
    // out with m_queueMutex held, so a directly connected slot runs under that lock.
    if (frame && m_queue.size() == lowThreshold)
        emit bufferLow();
    return frame;
}

void Qarn4AudioFrameSource::enableEqualizer(AudioEqualizer* equalizer)
{
    if (!m_player || !equalizer)
        return;
    QmlMediaAudio* audio = m_player->get_audio();
    audio->enable_equalizer();
    audio->set_equalizer_preamp(equalizer->preAmp()->value());
    for (AudioBand* band : equalizer->bandList())
        audio->set_equalizer_amp_at_index(band->index(), band->value());
}

void Qarn4AudioFrameSource::disableEqualizer()
{
    if (m_player)
        m_player->get_audio()->disable_equalizer();
}

void Qarn4AudioFrameSource::setEqualizerPreampValue(double value)
{
    if (m_player)
        m_player->get_audio()->set_equalizer_preamp(value);
}

void Qarn4AudioFrameSource::setEqualizerAmpValue(int index, double value)
{
    if (m_player)
        m_player->get_audio()->set_equalizer_amp_at_index(index, value);
}

qint64 Qarn4AudioFrameSource::payloadDuration(QmlMediaConfig::ImemCodec codec, const QByteArray& payload)
{
    switch (codec) {
    case QmlMediaConfig::S16l:
        // Opus is measured after decoding: 1920 bytes are 960 samples, or 20000 microseconds.
        return qint64(payload.size() / 2) * 1000000 / 48000;
    case QmlMediaConfig::Mp4a: {
        // Indexed by the sampling rate field of the ADTS header, so the order is fixed.
        static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000, 7350};
        const auto* bytes = reinterpret_cast<const uchar*>(payload.constData());
        if (payload.size() < 7 || bytes[0] != 0xff || (bytes[1] & 0xf0) != 0xf0)
            return 0;
        const int rateIndex = (bytes[2] >> 2) & 0x0f;
        if (rateIndex >= int(sizeof(rates) / sizeof(rates[0])))
            return 0;
        // The field holds the number of frames less one. One frame of 1024 samples at 48000 Hz
        // lasts 21333 microseconds.
        const int frames = (bytes[6] & 0x03) + 1;
        return qint64(frames) * 1024 * 1000000 / rates[rateIndex];
    }
    default:
        // mu-law: one byte per sample at 8 kHz.
        return qint64(payload.size()) * 1000000 / 8000;
    }
}

void Qarn4AudioFrameSource::decode(NvrAudioFrame* frame)
{
    if (frame->codecDigit != opusCodecDigit)
        return;
    // Made on the first Opus frame, so a channel with other audio carries no decoder. The
    // m_frameMutex held by getFrame() is what protects it.
    if (!m_opusDecoder)
        m_opusDecoder = std::make_unique<OpusAudio>();
    // A packet that does not decode comes back as silence of its length, or empty;
    // never as Opus bytes played as PCM.
    m_opusDecoder->decode(frame);
}

// Takes the head of the queue only if it follows on; otherwise it stays for the next getFrame().
// After a 20000 microsecond packet the next has to start 15000 to 25000 later. A candidate's
// length is unknown before decoding, so the last one's is counted against maxUs: a limit of 100000
// joins five such packets. Decoding runs outside the queue lock and does not hold up enqueue().
quint64 Qarn4AudioFrameSource::appendFollowing(NvrAudioFrame* first, quint64 firstPts, qint64 maxUs)
{
    quint64 lastPts = firstPts;
    qint64 length = payloadDuration(m_codec, first->data);
    qint64 lastLength = length;
    forever {
        NvrAudioFrame* next = nullptr;
        {
            QMutexLocker lock(&m_queueMutex);
            if (m_queue.isEmpty())
                break;
            auto* candidate = static_cast<NvrAudioFrame*>(m_queue.first());
            const quint64 pts = quint64(qMax<qint64>(0, candidate->pts));
            // Without time stamps every frame follows on; with them, the next one
            // starts where the last one ends, give or take a quarter of its length
            // (the packet is played without gaps).
            const qint64 step = qint64(pts) - qint64(lastPts);
            const bool follows = firstPts == 0 ? pts == 0 : qAbs(step - lastLength) <= lastLength / 4;
            if (!follows || candidate->codecDigit != first->codecDigit || length + lastLength > maxUs)
                break;
            next = static_cast<NvrAudioFrame*>(takeFirstLocked());
            if (m_queue.size() == lowThreshold)
                emit bufferLow();
        }
        decode(next);
        if (!next->data.isEmpty()) {
            first->data.append(next->data);
            lastLength = payloadDuration(m_codec, next->data);
            length += lastLength;
            if (firstPts != 0)
                lastPts = quint64(next->pts);
        }
        delete next;
    }
    return lastPts;
}

int Qarn4AudioFrameSource::waitForFrame()
{
    QMutexLocker lock(&m_queueMutex);
    // State and end of file are looked at only on an empty queue, so what is already queued is
    // still played after the file ends.
    while (m_queue.isEmpty()) {
        // A paused source keeps waiting: its player does not end its input.
        if (stateLocked() == State::Stopped || m_fileFinished.load()) {
            m_isClosed.store(true);
            return -1;
        }
        waitForFrameLocked(waitSliceMs);
    }
    return 0;
}

int Qarn4AudioFrameSource::getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer)
{
    // Goes round again when the queue was emptied between the wait and dequeue(), or when a frame
    // has no sound left after decoding.
    forever {
        const bool stopped = state() == State::Stopped;
        if (stopped)
            m_isClosed.store(true);
        if (stopped || waitForFrame() != 0) {
            inputEnded();
            return -1;
        }

        QMutexLocker handingOut(&m_frameMutex);
        auto* frame = static_cast<NvrAudioFrame*>(dequeue());
        if (!frame)
            continue;
        decode(frame);
        if (frame->data.isEmpty()) {
            delete frame;
            continue;
        }

        const quint64 firstPts = quint64(qMax<qint64>(0, frame->pts));
        // Sound that follows on goes as one packet, which spares libvlc much of its
        // work per packet; longer for a muted player, which only keeps its clock.
        quint64 lastPts = firstPts;
        if (m_codec == QmlMediaConfig::Mlaw || m_codec == QmlMediaConfig::S16l)
            lastPts = appendFollowing(frame, firstPts, isMuted() ? maxMutedPacketUs : maxHeardPacketUs);

        void* bytes = const_cast<char*>(frame->data.constData());
        handOut(bytes, frame);

        const quint64 framePts = firstPts;
        if (m_isSeeking.load(std::memory_order_acquire)) {
            // After a seek only the distance from the target to the first frame counts: a target
            // of 60 s and a frame at 60.04 s move the time line by 40000 microseconds.
            const quint64 seekPts = m_seekPts.load(std::memory_order_relaxed);
            if (framePts > seekPts)
                m_timeline += framePts - seekPts;
            m_isSeeking.store(false, std::memory_order_relaxed);
        } else if (m_lastPts != 0 && framePts > m_lastPts) {
            m_timeline += framePts - m_lastPts;
        }

        *dts = qint64(m_timeline);
        *pts = qint64(m_timeline);
        *bufferSize = size_t(frame->data.size());
        *buffer = bytes;
        if (lastPts > framePts)
            m_timeline += lastPts - framePts;
        m_lastPts = lastPts;
        // Records without a time stamp would all carry the same time and be played
        // at once; their own length moves the time line on instead.
        if (framePts == 0)
            m_timeline += quint64(payloadDuration(m_codec, frame->data));
        return 0;
    }
}
