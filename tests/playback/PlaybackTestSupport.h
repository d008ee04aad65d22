#pragma once

#include "ImemPlayer.h"
#include "NvrFrames.h"
#include "QmlMediaI420Frame.h"
#include "QmlMediaVideoSurface.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QVector>

#include <functional>
#include <thread>

namespace PlaybackTestSupport {

/// No sound card here: ALSA's default device becomes its null device for this test's
/// private HOME, before any libvlc instance opens an audio output.
inline bool useNullAudioDevice()
{
    if (!QDir().mkpath(QDir::homePath()))
        return false;
    QFile file(QDir::home().filePath(QStringLiteral(".asoundrc")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    return true;
}

/// What one call of the in-memory input bridge gave.
struct HandOut {
    int result = -1;
    qint64 time = 0;    ///< dts; pts is checked to be the same
    bool dtsIsPts = true;
    QByteArray bytes;   ///< copy of the handed-out bytes
    void* buffer = nullptr;
};

/// Calls the bridge as a player's input thread does, count times (stopping at the
/// first -1), on a thread of its own; releases each frame unless keep is set.
inline QVector<HandOut> handOut(QObject* source, int count, bool release = true)
{
    QVector<HandOut> results;
    std::thread thread([&] {
        for (int i = 0; i < count; ++i) {
            int64_t dts = -7, pts = -7;
            unsigned flags = 0;
            size_t size = 0;
            void* buffer = nullptr;
            HandOut out;
            out.result = ImemPlayer::ImemGetCallback(source, "cookie", &dts, &pts, &flags, &size, &buffer);
            if (out.result == 0) {
                out.time = dts;
                out.dtsIsPts = dts == pts;
                out.bytes = QByteArray(static_cast<const char*>(buffer), int(size));
                out.buffer = buffer;
                if (release)
                    ImemPlayer::ImemReleaseCallback(source, "cookie", size, buffer);
            }
            results.append(out);
            if (out.result != 0)
                break;
        }
    });
    thread.join();
    return results;
}

/// The frame index a luma-coded picture stands for, modulo 28; -1 for no picture.
inline int lumaCode(const QmlMediaI420Frame& frame)
{
    if (!frame.isValid())
        return -1;
    const int x = frame.width() / 2;
    const int y = frame.height() / 2;
    const int luma = frame.plane(0)[y * int(frame.pitch(0)) + x];
    const int step = (luma - 16 + 4) / 8;
    return ((step % 28) + 28) % 28;
}

/// Notes every new picture of a luma-coded stream: a picture shown again (paused,
/// redrawn) has the same code as the one before and is not noted again.
class PictureWatcher : public QmlMediaVideoSurface
{
    Q_OBJECT

public:
    QVector<int> codes;

    void presentFrame(const QSharedPointer<const QmlMediaI420Frame>& frame) override
    {
        QmlMediaVideoSurface::presentFrame(frame);
        if (!frame)
            return;
        const int code = lumaCode(*frame);
        if (code < 0 || (!codes.isEmpty() && codes.last() == code))
            return;
        codes.append(code);
        emit picture(code);
    }
    int last() const { return codes.isEmpty() ? -1 : codes.last(); }

signals:
    void picture(int code);
};

/// Steps of 1..27 between the codes of consecutive pictures (the codes wrap at 28).
inline QVector<int> codeSteps(const QVector<int>& codes)
{
    QVector<int> steps;
    for (int i = 1; i < codes.size(); ++i)
        steps.append(((codes.at(i) - codes.at(i - 1)) % 28 + 28) % 28);
    return steps;
}

} // namespace PlaybackTestSupport
