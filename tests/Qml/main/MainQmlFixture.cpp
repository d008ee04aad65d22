#include "MainQmlFixture.h"

#include "NvrFileManager.h"
#include "NvrRecordingPlan.h"
#include "NvrWriter.h"
#include "SingleApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

MainQmlFixture::MainQmlFixture(SingleApplication* application, QObject* parent)
    : QObject(parent)
    , m_application(application)
{
}

MainQmlFixture::~MainQmlFixture()
{
    NvrFileManager::setVolumeRootsProvider({});
}

QStringList MainQmlFixture::fileNames(const QString& folder) const
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QString MainQmlFixture::newFolder(const QString& name)
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return QString();
    QString path = folder->path();
    m_folders.push_back(std::move(folder));
    if (!name.isEmpty()) {
        if (!QDir(path).mkdir(name))
            return QString();
        path += QLatin1Char('/') + name;
    }
    return path;
}

bool MainQmlFixture::makeFolder(const QString& path)
{
    return QDir().mkpath(path);
}

QString MainQmlFixture::writeRecording(const QString& folder, const QVariantMap& options)
{
    NvrRecordingPlan spec;
    spec.duration = 1.0;
    spec.startTime = QDateTime::fromString(options.value(QStringLiteral("start")).toString(), Qt::ISODate);
    spec.header.vehicleNumber = options.value(QStringLiteral("vehicle"), spec.header.vehicleNumber).toString();
    spec.header.driverName = options.value(QStringLiteral("driver"), spec.header.driverName).toString();
    spec.header.driverIdNumber = options.value(QStringLiteral("driverId"), spec.header.driverIdNumber).toString();
    spec.name.eventFlags = options.value(QStringLiteral("eventFlags"), 0).toInt();
    spec.name.inputs = options.value(QStringLiteral("inputs"), 0).toInt();
    spec.name.recordType = options.value(QStringLiteral("recordType"), spec.name.recordType).toInt();
    spec.name.ignitionOn = !options.value(QStringLiteral("ignitionOff"), false).toBool();
    spec.duration = options.value(QStringLiteral("duration"), spec.duration).toDouble();
    NvrRecordingPlan::Channel channel;
    channel.size = QSize(160, 90);
    spec.channels = {channel};
    NvrWriter writer(spec);
    const QString path = writer.writeInto(folder);
    if (path.isEmpty())
        qWarning("writing a recording failed: %s", qPrintable(writer.error()));
    return path;
}

bool MainQmlFixture::makeCard(const QString& folder)
{
    for (const char* name : {"/version.txt", "/config.txt"}) {
        QFile file(folder + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("1\n");
    }
    return true;
}

void MainQmlFixture::setVolumeRoots(const QStringList& roots)
{
    NvrFileManager::setVolumeRootsProvider([roots] { return roots; });
}

void MainQmlFixture::handOver(const QString& path)
{
    m_application->playIncomingFile(path);
}
