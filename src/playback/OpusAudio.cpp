#include "OpusAudio.h"

#include "NvrAudioFrame.h"

#include <QtEndian>

#include <opus/opus.h>

OpusAudio::OpusAudio()
{
    int error = OPUS_OK;
    m_decoder = opus_decoder_create(SampleRate, 1, &error);
    if (error != OPUS_OK)
        m_decoder = nullptr;
}

OpusAudio::~OpusAudio()
{
    if (m_decoder)
        opus_decoder_destroy(m_decoder);
}

bool OpusAudio::decode(NvrAudioFrame* frame)
{
    return frame && decode(&frame->data);
}

bool OpusAudio::decode(QByteArray* payload)
{
    if (!m_decoder || !payload)
        return false;

    const auto* packet = reinterpret_cast<const unsigned char*>(payload->constData());
    const opus_int32 length = opus_int32(payload->size());
    opus_int16 pcm[MaxFrameSamples];
    const int samples = length > 0 ? opus_decode(m_decoder, packet, length, pcm, MaxFrameSamples, 0) : OPUS_INVALID_PACKET;
    if (samples > 0) {
        QByteArray decoded(samples * 2, Qt::Uninitialized);
        for (int i = 0; i < samples; ++i)
            qToLittleEndian<qint16>(pcm[i], decoded.data() + 2 * i);
        *payload = decoded;
        return true;
    }

    // Raw Opus bytes played as PCM are loud noise; keep the packet's length in silence
    // so that a PCM stream built from the packets stays in time.
    const int announced = length > 0 ? opus_packet_get_nb_samples(packet, length, SampleRate) : OPUS_INVALID_PACKET;
    if (announced > 0 && announced <= MaxFrameSamples)
        *payload = QByteArray(announced * 2, '\0');
    else
        payload->clear();
    return false;
}
