/*
 * Prepares the process and each QML engine for the player view tests. The work falls into three
 * stages with a fixed order: the constructor runs before the application object exists,
 * applicationAvailable() runs once after it, and qmlEngineAvailable() runs for each engine. The
 * factory, library and support objects are made in the second stage and shared by all engines in
 * the third, so their state carries over between test files.
 */
#include "PlayerTestSetup.h"

#include "AlarmEvent.h"
#include "AudioBand.h"
#include "AudioEqualizer.h"
#include "FrameManager.h"
#include "GpsLocation.h"
#include "MetadataAdapter.h"
#include "QmlContextObjects.h"
#include "NvrFileHeader.h"
#include "NvrFileManager.h"
#include "NvrMetadataPoint.h"
#include "NvrPlaybackFile.h"
#include "OemManager.h"
#include "PlayerTestSupport.h"
#include "RegisterQmlMedia.h"
#include "SensorInfo.h"
#include "Settings.h"
#include "SettingsManager.h"

#ifdef QUELLAR_FAKE_ENGINE
#include "FakeFrameManagerFactory.h"
#else
#include "FrameManagerFactory.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtWebEngine/qtwebengineglobal.h>
#include <QtQml>

#include <unistd.h>

namespace {
const char* const qmlModule = "net.varnetsoftware.nvr";

// No sound card here: ALSA's default device becomes its null device for this test's
// private HOME, before any media engine instance opens an audio output.
void useNullAudioDevice()
{
    // The home directory may not exist yet, and opening the file below would then fail.
    QDir().mkpath(QDir::homePath());
    QFile file(QDir::home().filePath(QStringLiteral(".asoundrc")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
}
} // namespace

// Build this object before the application object. The sandbox variable is set only for root, and
// a value already present in the environment is kept.
PlayerTestSetup::PlayerTestSetup()
{
    // The web engine's sandbox cannot run as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Before the application object, as the program does.
    QtWebEngine::initialize();
}

// Called by Qt Quick Test through its name, once the application object exists and before an
// engine is created. Work that does not depend on an engine belongs here.
void PlayerTestSetup::applicationAvailable()
{
    OemManager* oem = OemManager::oemManager();
    // Qt derives its default settings and data locations from these names, so they are set before
    // the settings are requested below.
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());
    useNullAudioDevice();

    // Container and pointer types need this registration before they can travel in queued signals
    // or be looked up by name.
    qRegisterMetaType<QSharedPointer<NvrMetadataPoint>>();
    qRegisterMetaType<QList<GpsLocation*>>();
    qRegisterMetaType<QList<NvrPlaybackFile*>>();
    RegisterQmlMedia();
    qmlRegisterType<NvrFileManager>(qmlModule, 1, 0, "NvrFileManager");
    qmlRegisterType<NvrPlaybackFile>(qmlModule, 1, 0, "NvrPlaybackFile");
    qmlRegisterType<NvrFileHeader>(qmlModule, 1, 0, "NvrFileHeader");
    qmlRegisterType<NvrMetadataPoint>(qmlModule, 1, 0, "NvrMetadataPoint");
    qmlRegisterType<SensorInfo>(qmlModule, 1, 0, "SensorInfo");
    qmlRegisterType<OemManager>(qmlModule, 1, 0, "OemManager");
    qmlRegisterType<SettingsManager>(qmlModule, 1, 0, "SettingsManager");
    qmlRegisterType<Settings>(qmlModule, 1, 0, "Settings");
    qmlRegisterType<FrameManager>(qmlModule, 1, 0, "FrameManager");
    qmlRegisterType<MetadataAdapter>(qmlModule, 1, 0, "MetadataAdapter");
    qmlRegisterType<GpsLocation>(qmlModule, 1, 0, "GpsLocation");
    qmlRegisterType<AlarmEvent>(qmlModule, 1, 0, "AlarmEvent");
    qmlRegisterType<AudioEqualizer>(qmlModule, 1, 0, "AudioEqualizer");
    qmlRegisterType<AudioBand>(qmlModule, 1, 0, "AudioBand");

    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
#ifdef QUELLAR_FAKE_ENGINE
    // Parented to this object, like the library and support objects below, so one factory serves
    // every engine and its log is not lost when an engine goes away.
    m_factory = new FakeFrameManagerFactory(this);
    // The map view's tile server when the settings name none.
    settings->remove(QStringLiteral("mapTileUrl"));
#else
    // The real factory gets the same metadata object that the QML context and PlayerTestSupport
    // use, so played and fed values reach the view by one route.
    m_factory = new FrameManagerFactory(MetadataAdapter::currentMetadata(), nullptr, this);
    // No network in the tests: a tile server that refuses at once.
    settings->setValue(QStringLiteral("mapTileUrl"), QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
#endif
    // The typed pointer is kept for the support object's constructor, as m_library is a plain
    // QObject pointer.
    auto* library = new NvrFileManager(this);
    m_library = library;
    // Takes the same library and metadata that the view sees as context objects; with others,
    // playRecording() and feedMetadata() would change nothing on screen.
    m_support = new PlayerTestSupport(library, MetadataAdapter::currentMetadata(), this);
}

// Called by name for each new engine, before its QML is loaded. It only publishes pointers to the
// shared objects, so applicationAvailable() must have run first.
void PlayerTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    QmlContextObjects objects;
    objects.workingDirectory = QUrl::fromLocalFile(QStringLiteral(QUELLAR_TEST_WORKING_DIR));
    objects.oemManager = OemManager::oemManager();
    objects.settingsManager = SettingsManager::settingsManager();
    objects.nvrFileManager = m_library;
    objects.frameManagerFactory = m_factory;
    objects.currentMetadata = MetadataAdapter::currentMetadata();
    QQmlContext* context = engine->rootContext();
    objects.publish(context);
    context->setContextProperty(QStringLiteral("playerTest"), m_support);
}
