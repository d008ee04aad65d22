#pragma once

#include "NvrFileHeader.h"
#include "NvrWriter.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QTime>

#include <ctime>
#include <sys/stat.h>

namespace LibraryTestSupport {

inline void fixTimeZoneAndLocale()
{
    qputenv("TZ", "Europe/Amsterdam");
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    QLocale::setDefault(QLocale::c());
}

inline QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

/// What goes into one recording's name; everything else keeps the writer's defaults.
struct Name {
    QDateTime start = local(2019, 3, 5, 8, 15, 0);
    QDateTime end = local(2019, 3, 5, 8, 20, 0);
    QString channels = QStringLiteral("1");
    int inputs = 0;
    int mobileyeFlags = 0;
    int videoSource = 1;
};

inline NvrRecordingPlan smallPlan(const Name& name)
{
    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel channel;
    channel.size = QSize(160, 96);
    channel.fps = 10;
    plan.channels = {channel};
    plan.duration = 1.0;
    plan.startTime = name.start;
    plan.name.start = name.start;
    plan.name.end = name.end;
    plan.name.channels = name.channels;
    plan.name.inputs = name.inputs;
    plan.name.mobileyeFlags = name.mobileyeFlags;
    plan.name.videoSource = name.videoSource;
    return plan;
}

/// The 54-character name the writer gives a recording.
inline QString nameOf(const Name& name)
{
    return NvrWriter(smallPlan(name)).fileName();
}

/// Writes a small recording made by the writer into dir (created when missing). With
/// fileName it is stored under that name, the header keeping the convention's name
/// unless headerName is false (then the header's name field is empty). Returns the path.
inline QString writeRecording(const QString& dir, const Name& name = Name(), const QString& fileName = QString(),
                              bool headerName = true)
{
    NvrRecordingPlan plan = smallPlan(name);
    if (!headerName)
        plan.header.originalName = QByteArray("");
    NvrWriter writer(plan);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(fileName.isEmpty() ? writer.fileName() : fileName);
    return writer.writeTo(path) ? path : QString();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// A header area whose signature is right but whose version predates the header
/// document, so no full header can be read from it.
inline QByteArray oldVersionHeader(const QString& name)
{
    NvrRecordingPlan::Header header;
    header.version = NvrFileHeader::DocumentVersion - 1;
    return NvrWriter::headerArea(header, name);
}

inline QByteArray wrongSignatureHeader(const QString& name)
{
    NvrRecordingPlan::Header header;
    header.signature = "XXXX";
    return NvrWriter::headerArea(header, name);
}

inline bool makeFifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace LibraryTestSupport
