/*
 * Turns one player's settings into libvlc arguments and hands out a single counted instance made
 * from them. The settings are read when the instance is built, so changes made while references
 * are held wait until the last one is returned and a new instance is created. For audio from a
 * frame source, the log callback watches for a failed output on libvlc's threads, sets a
 * process-wide flag that later argument lists obey, and queues the signal to the config's own
 * thread. The counter is not locked, so create and release calls must not overlap.
 */
#include "QmlMediaConfig.h"

#include "ImemPlayer.h"

#include <QByteArray>
#include <QMetaObject>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The imem options carry pointers as decimal text, which libvlc turns back into addresses.
QString address(quintptr value)
{
    return QString::number(value);
}

// Shared by all configs and written from libvlc's threads, hence atomic. Once set, neither flag is
// cleared again.
std::atomic_bool audioOutputUnavailable{false};
std::atomic_bool audioOutputReported{false};

// libvlc's decoder reports this, and tries the output again for the next packet.
const char* const audioOutputFailure = "failed to create audio output";

} // namespace

QmlMediaConfig::QmlMediaConfig(QObject* parent)
    : QObject(parent)
{
}

QmlMediaConfig::~QmlMediaConfig()
{
    // One release is enough whatever the count: libvlc_new() gave a single reference, and the
    // counter is kept only here.
    if (m_instance)
        libvlc_release(m_instance);
}

bool QmlMediaConfig::isOptionTrusted(const QString& option) const
{
    if (m_trustedEnvironment)
        return true;
    // Exactly one equals sign gives two parts: "a=b" passes, "a" and "a=b=c" do not.
    return option.split(QLatin1Char('=')).size() == 2;
}

QStringList QmlMediaConfig::libvlcArguments() const
{
    QStringList arguments;
    if (m_networkCacheTime >= 0)
        arguments << QStringLiteral("--network-caching") << QString::number(m_networkCacheTime);
    // The adjust filter is not listed: the player runs it only while its values are
    // away from neutral (vlc::video).

    QString subFilter;
    if (m_marqueeFilter)
        subFilter += QStringLiteral("marq");
    if (m_logoFilter) {
        // Filter names are chained with colons, so both together give "--sub-filter=marq:logo".
        if (!subFilter.isEmpty())
            subFilter += QLatin1Char(':');
        subFilter += QStringLiteral("logo");
    }
    if (!subFilter.isEmpty())
        arguments << QStringLiteral("--sub-filter=") + subFilter;

    if (m_debug)
        arguments << QStringLiteral("-vvv");
    if (m_noVideoTitle)
        arguments << QStringLiteral("--no-video-title-show");
    if (m_hardwareAcceleration)
        arguments << QStringLiteral("--ffmpeg-hw") << QStringLiteral("--avcodec-hw=any");

    // The addresses are fixed once the instance exists: a source set later does not reach it, and
    // the object must outlive its in-memory input.
    if (m_frameSource) {
        const auto get = reinterpret_cast<quintptr>(&ImemPlayer::ImemGetCallback);
        const auto release = reinterpret_cast<quintptr>(&ImemPlayer::ImemReleaseCallback);
        const auto data = reinterpret_cast<quintptr>(m_frameSource);
        arguments << QStringLiteral("--imem-get=%1").arg(address(get))
                  << QStringLiteral("--imem-release=%1").arg(address(release))
                  << QStringLiteral("--imem-data=%1").arg(address(data))
                  << QStringLiteral("--file-caching=0")
                  << QStringLiteral("--no-drop-late-frames");
        switch (m_codec) {
        case H264:
            arguments << QStringLiteral("--imem-codec=H264") << QStringLiteral("--imem-cat=2");
            // No on-screen display or sub-pictures are shown from these players. One
            // decoding thread per player: four players decode side by side, and a
            // decoder's own threads cost more in wake-ups than they gain on pictures
            // of this size. Pictures also leave the decoder as soon as they are
            // decoded, not a few frames later.
            arguments << QStringLiteral("--no-osd") << QStringLiteral("--avcodec-threads=1");
            // The marquee and logo are drawn as sub-pictures, so this option would hide them.
            if (subFilter.isEmpty())
                arguments << QStringLiteral("--no-spu");
            break;
        case Mlaw:
            arguments << QStringLiteral("--imem-codec=mlaw") << QStringLiteral("--imem-cat=1")
                      << QStringLiteral("--imem-samplerate=8000") << QStringLiteral("--imem-channels=1");
            break;
        case S16l:
            arguments << QStringLiteral("--imem-codec=s16l") << QStringLiteral("--imem-cat=1")
                      << QStringLiteral("--imem-samplerate=48000") << QStringLiteral("--imem-channels=1");
            break;
        case Mp4a:
            arguments << QStringLiteral("--imem-codec=mp4a") << QStringLiteral("--imem-cat=1");
            break;
        }
        // Nothing reads libvlc's per-stream statistics; counting them costs locks per packet.
        if (m_codec >= H264 && m_codec <= Mp4a)
            arguments << QStringLiteral("--no-stats");
    }
    // isAudioCodec() means a source is set and the codec is not H264, so values outside the enum
    // count as audio here too.
    if (isAudioCodec() && audioOutputUnavailable.load())
        arguments << QStringLiteral("--aout=adummy");
    return arguments;
}

libvlc_instance_t* QmlMediaConfig::createLibvlcInstance()
{
    if (m_instance) {
        ++m_instanceCount;
        return m_instance;
    }

    // The texts must stay alive until libvlc_new() returns.
    std::vector<QByteArray> texts;
    for (const QString& argument : libvlcArguments())
        texts.push_back(argument.toUtf8());
    std::vector<const char*> argv;
    argv.reserve(texts.size());
    for (const QByteArray& text : texts)
        argv.push_back(text.constData());

    m_instance = libvlc_new(int(argv.size()), argv.data());
    if (!m_instance) {
        qWarning("libvlc instance could not be created");
        return nullptr;
    }
    m_instanceCount = 1;
    // A new instance may report a failure of its own, so the flag is reset before the log callback
    // can run.
    m_audioOutputFailed.store(false);
    // Audio instances need the callback even without a logger, since the log message is the only
    // sign of a failed output used here.
    if (m_logger || isAudioCodec())
        libvlc_log_set(m_instance, &QmlMediaConfig::handleInstanceLog, this);
    return m_instance;
}

void QmlMediaConfig::releaseLibvlcInstance(libvlc_instance_t* instance)
{
    if (m_instanceCount == 0 || !instance || instance != m_instance)
        return;
    if (--m_instanceCount == 0) {
        libvlc_release(m_instance);
        // Cleared so that the next createLibvlcInstance() builds a fresh instance with the current
        // settings.
        m_instance = nullptr;
    }
}

bool QmlMediaConfig::isAudioOutputUnavailable()
{
    return audioOutputUnavailable.load();
}

bool QmlMediaConfig::claimAudioOutputReport()
{
    // exchange() returns the former value in one atomic step, so of several simultaneous callers
    // only the first sees false and gets true back.
    return !audioOutputReported.exchange(true);
}

void QmlMediaConfig::reportAudioOutputFailure()
{
    emit audioOutputFailed();
}

void QmlMediaConfig::handleInstanceLog(void* data, int level, const libvlc_log_t* context,
                                       const char* format, va_list arguments)
{
    auto* config = static_cast<QmlMediaConfig*>(data);
    if (!config)
        return;
    // Compares the unformatted text, which leaves the argument list unread; handleLog() still
    // needs it, and it can be walked only once.
    if (level == LIBVLC_ERROR && format && config->isAudioCodec() && std::strcmp(format, audioOutputFailure) == 0) {
        audioOutputUnavailable.store(true);
        // The decoder repeats the message for packet after packet; the exchange lets only the
        // first one per instance post the slot. It is queued because this runs on a libvlc thread.
        if (!config->m_audioOutputFailed.exchange(true))
            QMetaObject::invokeMethod(config, "reportAudioOutputFailure", Qt::QueuedConnection);
    }
    if (config->m_logger)
        handleLog(config->m_logger, level, context, format, arguments);
}

void QmlMediaConfig::handleLog(void* data, int level, const libvlc_log_t* context,
                               const char* format, va_list arguments)
{
    Q_UNUSED(context)
    auto* logger = static_cast<QObject*>(data);
    if (!logger || !format)
        return;
    char text[1024];
    const int written = std::vsnprintf(text, sizeof(text), format, arguments);
    // Negative means a formatting error. A result of 1024 or more only means the text was cut, and
    // it is still terminated and passed on.
    if (written < 0)
        return;
    // The QString is a copy, needed because the queued call runs after the local buffer is gone.
    QMetaObject::invokeMethod(logger, "writeVlcMessage", Qt::QueuedConnection,
                              Q_ARG(int, level), Q_ARG(QString, QString::fromLatin1(text)));
}
