#pragma once

#include <QByteArray>

struct OpusDecoder;
class NvrAudioFrame;

/// Decodes the Opus audio of recordings (48 kHz, mono) into 16-bit PCM. Used by
/// playback and by the audio export; one decoder per stream, so that its state
/// carries over from packet to packet.
class OpusAudio
{
public:
    static constexpr int SampleRate = 48000;
    /// The longest packet Opus allows: 120 ms.
    static constexpr int MaxFrameSamples = SampleRate * 120 / 1000;

    /// A decoder that failed to be created makes every decode() a no-op.
    OpusAudio();
    ~OpusAudio();
    OpusAudio(const OpusAudio&) = delete;
    OpusAudio& operator=(const OpusAudio&) = delete;

    bool isValid() const { return m_decoder != nullptr; }

    /// Replaces the frame's payload by its PCM (signed 16-bit little-endian, mono,
    /// 48 kHz) and returns true. A packet that does not decode never stays raw: its
    /// payload becomes silence as long as the packet says, or empty when it says
    /// nothing usable, and false is returned. Without a decoder nothing changes.
    bool decode(NvrAudioFrame* frame);
    /// The same on bare bytes.
    bool decode(QByteArray* payload);

private:
    OpusDecoder* m_decoder = nullptr;
};
