/*
 * Binds the C++ classes to their QML names under one module and version. RegisterQmlMedia() simply
 * forwards to RegisterQmlMediaPlayer(), where uncreatable types are registered so that QML knows
 * their properties and enums without being able to make them.
 */
#include "RegisterQmlMedia.h"

#include "QmlMediaAudio.h"
#include "QmlMediaDeinterlace.h"
#include "QmlMediaInput.h"
#include "QmlMediaLogo.h"
#include "QmlMediaMarquee.h"
#include "QmlMediaMedia.h"
#include "QmlMediaPlayer.h"
#include "QmlMediaPlaylist.h"
#include "QmlMediaSubtitle.h"
#include "QmlMediaSurfacePlayerProxy.h"
#include "QmlMediaVideo.h"
#include "QmlMediaVideoSurface.h"

#include <QtQml>

namespace {

// Shared by every registration below, so the single import "QmlMedia 0.1" brings in all the types.
const char* const uri = "QmlMedia";
constexpr int versionMajor = 0;
constexpr int versionMinor = 1;

template <typename T>
void registerUncreatable(const char* name)
{
    // The name serves twice, as QML type name and in the error text, for example "VlcInput cannot
    // be instantiated directly".
    qmlRegisterUncreatableType<T>(uri, versionMajor, versionMinor, name,
                                  QString::fromLatin1(name) + QStringLiteral(" cannot be instantiated directly"));
}

} // namespace

void RegisterQmlMediaPlayer()
{
    registerUncreatable<QmlMediaInput>("VlcInput");
    registerUncreatable<QmlMediaVideo>("VlcVideo");
    registerUncreatable<QmlMediaAudio>("VlcAudio");
    registerUncreatable<QmlMediaSubtitle>("VlcSubtitle");
    registerUncreatable<QmlMediaPlaylist>("VlcPlaylist");
    registerUncreatable<QmlMediaMarquee>("VlcMarquee");
    registerUncreatable<QmlMediaLogo>("VlcLogo");
    registerUncreatable<QmlMediaDeinterlace>("VlcDeinterlace");
    registerUncreatable<QmlMediaMedia>("VlcMediaDesc");
    registerUncreatable<QmlMediaSurfacePlayerProxy>("VlcSurfacePlayerProxy");
    // The QML engine constructs these itself, so both classes must stay default-constructible.
    qmlRegisterType<QmlMediaVideoSurface>(uri, versionMajor, versionMinor, "VlcVideoSurface");
    qmlRegisterType<QmlMediaPlayer>(uri, versionMajor, versionMinor, "VlcPlayer");
}

void RegisterQmlMedia()
{
    RegisterQmlMediaPlayer();
}
