/*
 * Gives the tests access to files, to a window's rendered picture and to the outcomes of report
 * exports. From construction to destruction the report writer's presenter points into this object,
 * and each outcome is added to a list that grows until a test clears it.
 */
#include "ServerWindowsSupport.h"

#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "ReportExporter.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QFile>
#include <QVariantMap>

ServerWindowsSupport::ServerWindowsSupport(QObject* parent)
    : QObject(parent)
{
    // mkpath also creates missing parent folders and accepts a folder that already exists.
    QDir().mkpath(artifactDir());
    // The writer's message box would wait for a click; its outcome is kept instead.
    ReportExporter::setPresenter([this](bool success, const QString& message) {
        m_exportMessages.append(QVariantMap{{QStringLiteral("success"), success},
                                            {QStringLiteral("message"), message}});
        emit exportMessagesChanged();
    });
}

ServerWindowsSupport::~ServerWindowsSupport()
{
    // The presenter captured this object, so it has to be replaced before the object goes; a later
    // export would otherwise append to a destroyed list.
    ReportExporter::setPresenter({});
}

QString ServerWindowsSupport::artifactDir() const
{
    return QStringLiteral(QUELLAR_TEST_ARTIFACT_DIR);
}

QString ServerWindowsSupport::readFile(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Latin-1 turns each byte into one character, and the file is opened without text mode, so
    // byte order marks and line endings stay visible to the test.
    return QString::fromLatin1(file.readAll());
}

bool ServerWindowsSupport::fileExists(const QString& path) const
{
    return QFile::exists(path);
}

bool ServerWindowsSupport::removeFile(const QString& path) const
{
    // A file that is already absent counts as removed; false means an existing one could not be
    // deleted.
    return !QFile::exists(path) || QFile::remove(path);
}

bool ServerWindowsSupport::saveWindowPicture(QObject* window, const QString& path) const
{
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    if (!quickWindow)
        return false;
    const QImage picture = quickWindow->grabWindow();
    return !picture.isNull() && picture.save(path, "PNG");
}

void ServerWindowsSupport::clearExportMessages()
{
    m_exportMessages.clear();
    emit exportMessagesChanged();
}

QObject* ServerWindowsSupport::serverRecording(const QString& path, const QVariantList& classificationIds,
                                                       const QString& note)
{
    auto* recording = new NvrPlaybackFile(path, NvrPlaybackFile::TEV);
    NvrFileHeader* header = recording->getFileHeader();
    for (const QVariant& id : classificationIds) {
        ClassificationEntry entry;
        entry.id = id.toInt();
        // The name follows from the id, so 7 gives "Class 7".
        entry.name = QStringLiteral("Class %1").arg(entry.id);
        entry.selected = true;
        header->classificationEntries.append(entry);
    }
    header->setClassificationDescription(note);
    // A parent keeps the recording out of the script engine's collection.
    recording->setParent(this);
    return recording;
}
