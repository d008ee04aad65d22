#pragma once

#include "BusyTasks.h"
#include "FileImportFilter.h"
#include "FileImporter.h"
#include "NvrWriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace ImportTestSupport {

/// One small recording of the name convention, written into folder; its path, or
/// an empty string on failure.
struct Recording
{
    QDateTime start = QDateTime(QDate(2024, 5, 6), QTime(10, 0), Qt::LocalTime);
    int seconds = 60;
    QString vehicle = QStringLiteral("BUS-42");
    bool ignitionOn = true;
    int eventFlags = 0;   ///< k6 bits: 1 speed, 2 acceleration
    int inputs = 0;       ///< k8 bits: 0-3 sensor inputs, 4-5 driver events
    qint64 padToSize = 0;
    bool validHeader = true;

    QString writeInto(const QString& folder) const
    {
        NvrRecordingPlan plan;
        NvrRecordingPlan::Channel channel;
        channel.size = QSize(160, 96);
        channel.fps = 10;
        plan.channels = {channel};
        plan.duration = 1.0;
        plan.startTime = start;
        plan.header.vehicleNumber = vehicle;
        if (!validHeader)
            plan.header.signature = "XXXX";
        plan.name.start = start;
        plan.name.end = start.addSecs(seconds);
        plan.name.ignitionOn = ignitionOn;
        plan.name.eventFlags = eventFlags;
        plan.name.inputs = inputs;
        plan.padToSize = padToSize;
        if (!QDir().mkpath(folder))
            return QString();
        NvrWriter writer(plan);
        return writer.writeInto(folder);
    }
};

inline QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

/// Every file below folder (hidden ones too), as paths relative to it, sorted.
inline QStringList filesBelow(const QString& folder)
{
    QStringList result;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        result << QDir(folder).relativeFilePath(it.next());
    result.sort();
    return result;
}

/// What one import reported.
struct Outcome
{
    int started = 0;
    QList<QPair<int, int>> progress;
    QStringList failed;
    bool isTev = false;
    int finished = 0;
    int total() const { return progress.isEmpty() ? 0 : progress.last().second; }
};

/// Waits until no import is held any more and the finished jobs are deleted.
inline bool waitUntilIdle()
{
    const bool idle = QTest::qWaitFor([]() { return !BusyTasks::busyTasks()->isBusy(); }, 120000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return idle;
}

/// Records the importer's signals until filesImported arrives.
class OutcomeRecorder
{
public:
    explicit OutcomeRecorder(FileImporter* importer)
    {
        QObject::connect(importer, &FileImporter::fileImportStarted, &m_context, [this]() { ++m_outcome.started; });
        QObject::connect(importer, &FileImporter::fileImportProgress, &m_context,
                         [this](int completed, int total) { m_outcome.progress.append({completed, total}); });
        QObject::connect(importer, &FileImporter::filesImported, &m_context, [this](QStringList failed, bool isTev) {
            m_outcome.failed = failed;
            m_outcome.isTev = isTev;
            ++m_outcome.finished;
        });
    }
    bool wait() { return QTest::qWaitFor([this]() { return m_outcome.finished > 0; }, 120000) && waitUntilIdle(); }
    const Outcome& outcome() const { return m_outcome; }

private:
    QObject m_context;
    Outcome m_outcome;
};

} // namespace ImportTestSupport
