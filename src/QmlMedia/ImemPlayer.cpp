#include "ImemPlayer.h"

#include "ImemFrameSource.h"

#include <QMetaObject>
#include <QObject>

int ImemPlayer::ImemGetCallback(void* data, const char* cookie, int64_t* dts, int64_t* pts,
                                unsigned* flags, size_t* bufferSize, void** buffer)
{
    Q_UNUSED(cookie)
    Q_UNUSED(flags)
    auto* source = static_cast<QObject*>(data);
    if (!source || !dts || !pts || !bufferSize || !buffer)
        return -1;

    // qint64 and int64_t are distinct types of the same size here; locals keep the
    // call free of pointer casts between them.
    qint64 frameDts = *dts;
    qint64 framePts = *pts;
    int result = -1;
    // A frame source of the usual kind is called straight away: a call by name looks
    // the method up anew for every frame.
    if (auto* frameSource = qobject_cast<ImemFrameSource*>(source)) {
        result = frameSource->getFrame(&frameDts, &framePts, bufferSize, buffer);
        *dts = frameDts;
        *pts = framePts;
        return result;
    }
    const bool called = QMetaObject::invokeMethod(
        source, "getFrame", Qt::DirectConnection, Q_RETURN_ARG(int, result),
        Q_ARG(qint64*, &frameDts), Q_ARG(qint64*, &framePts),
        Q_ARG(size_t*, bufferSize), Q_ARG(void**, buffer));
    if (!called)
        return -1;
    *dts = frameDts;
    *pts = framePts;
    return result;
}

void ImemPlayer::ImemReleaseCallback(void* data, const char* cookie, size_t bufferSize,
                                     void* buffer)
{
    Q_UNUSED(cookie)
    auto* source = static_cast<QObject*>(data);
    if (!source)
        return;
    if (auto* frameSource = qobject_cast<ImemFrameSource*>(source)) {
        frameSource->releaseFrame(bufferSize, buffer);
        return;
    }
    int result = 0;
    QMetaObject::invokeMethod(source, "releaseFrame", Qt::DirectConnection,
                              Q_RETURN_ARG(int, result), Q_ARG(size_t, bufferSize),
                              Q_ARG(void*, buffer));
}
