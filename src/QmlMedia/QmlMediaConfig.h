#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdarg>

#include <vlc/vlc.h>

/// The options of one player's libvlc instance, and the instance itself, shared by
/// reference count.
class QmlMediaConfig : public QObject
{
    Q_OBJECT

public:
    /// Stream type of the in-memory input.
    // A fixed underlying type: values outside the list are legal and add no codec options.
    enum ImemCodec : int {
        H264 = 0,
        Mlaw = 1, // mu-law, 8000 Hz, mono
        S16l = 2, // 16-bit little-endian PCM, 48000 Hz, mono
        Mp4a = 3  // AAC
    };

    explicit QmlMediaConfig(QObject* parent = nullptr);
    /// Releases the instance if references are still held.
    ~QmlMediaConfig() override;

    /// Milliseconds; a negative value leaves the option out.
    void setNetworkCacheTime(int milliseconds) { m_networkCacheTime = milliseconds; }
    /// Whether the player may run the adjust filter (it does only while brightness,
    /// contrast, hue, saturation or gamma is away from neutral).
    void enableAdjustFilter(bool enable) { m_adjustFilter = enable; }
    bool isAdjustFilterEnabled() const { return m_adjustFilter; }
    void enableMarqueeFilter(bool enable) { m_marqueeFilter = enable; }
    void enableLogoFilter(bool enable) { m_logoFilter = enable; }
    void enableDebug(bool enable) { m_debug = enable; }
    void enableNoVideoTitleShow(bool enable) { m_noVideoTitle = enable; }
    void enableHardwareAcceleration(bool enable) { m_hardwareAcceleration = enable; }
    void setTrustedEnvironment(bool trusted) { m_trustedEnvironment = trusted; }
    bool trustedEnvironment() const { return m_trustedEnvironment; }
    /// True in a trusted environment; otherwise true exactly for "name=value".
    bool isOptionTrusted(const QString& option) const;

    /// Not owned; answers the in-memory input's calls (see ImemPlayer).
    void setImemFrameSource(QObject* source) { m_frameSource = source; }
    QObject* getImemFrameSource() const { return m_frameSource; }
    /// Not owned; receives writeVlcMessage(int, QString) for every libvlc message.
    void setLogger(QObject* logger) { m_logger = logger; }
    QObject* getLogger() const { return m_logger; }
    void setImemCodec(ImemCodec codec) { m_codec = codec; }
    ImemCodec getImemCodec() const { return m_codec; }

    /// The argument list for libvlc_new() made from the options above.
    QStringList libvlcArguments() const;

    /// A new reference on the instance, created on first use; null when libvlc_new()
    /// fails (the next call tries again).
    libvlc_instance_t* createLibvlcInstance();
    /// Gives back one reference; the last one frees the instance. Another instance, or
    /// a release without references, changes nothing.
    void releaseLibvlcInstance(libvlc_instance_t* instance);
    int instanceCount() const { return m_instanceCount; }

    /// libvlc's log callback: formats the message (cut to 1023 bytes) and posts it to
    /// the logger given as data. Runs on libvlc's threads.
    static void handleLog(void* data, int level, const libvlc_log_t* context,
                          const char* format, va_list arguments);

    /// No audio output could be opened in this process (no sound device): audio
    /// instances made from now on play to libvlc's silent output ("--aout=adummy").
    static bool isAudioOutputUnavailable();
    /// True exactly once per process, for the one report of the missing sound device.
    static bool claimAudioOutputReport();

signals:
    /// Main thread: this config's instance could not open its audio output. The
    /// player switches to the silent output, so that libvlc stops retrying the
    /// device for every packet.
    void audioOutputFailed();

private slots:
    void reportAudioOutputFailure();

private:
    /// The log callback of the instance: watches for a failed audio output, then
    /// passes the message on to handleLog() when there is a logger.
    static void handleInstanceLog(void* data, int level, const libvlc_log_t* context,
                                  const char* format, va_list arguments);
    bool isAudioCodec() const { return m_frameSource && m_codec != H264; }

    int m_networkCacheTime = -1;
    bool m_adjustFilter = true;
    bool m_marqueeFilter = false;
    bool m_logoFilter = false;
    bool m_debug = false;
    bool m_noVideoTitle = true;
    bool m_hardwareAcceleration = false;
    bool m_trustedEnvironment = false;
    QObject* m_frameSource = nullptr;
    QObject* m_logger = nullptr;
    ImemCodec m_codec = H264;
    int m_instanceCount = 0;
    libvlc_instance_t* m_instance = nullptr;
    std::atomic_bool m_audioOutputFailed{false};
};
