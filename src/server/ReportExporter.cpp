/*
 * Turns report rows into CSV text, saves it to a file and announces the outcome. exportReport has
 * reportText build the whole text in memory, writes it, then emits the signal and calls the
 * presenter. The presenter is one value shared by the whole process, so it is read and replaced
 * under a mutex.
 */
#include "ReportExporter.h"

#include "FilepathConverter.h"
#include "LogManager.h"
#include "TevReportResult.h"

#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringList>

namespace {
QMutex presenterLock;
// Built on first use, so it does not depend on the order in which static objects are set up.
// Callers hold presenterLock.
ReportExporter::Presenter& presenter()
{
    static ReportExporter::Presenter instance;
    return instance;
}

void present(bool success, const QString& message)
{
    ReportExporter::Presenter show;
    {
        // The presenter is copied under the lock and called after its release, so it may itself
        // call setPresenter, and a dialog left open blocks no other thread.
        QMutexLocker lock(&presenterLock);
        show = presenter();
    }
    if (show) {
        show(success, message);
        return;
    }
    QMessageBox box(success ? QMessageBox::Information : QMessageBox::Warning, QString(), message);
    box.exec();
}
} // namespace

ReportExporter::ReportExporter(QObject* parent)
    : QObject(parent)
{
}

void ReportExporter::setPresenter(Presenter replacement)
{
    QMutexLocker lock(&presenterLock);
    presenter() = std::move(replacement);
}

QString ReportExporter::csvField(const QString& text)
{
    QString field = text;
    // The apostrophe goes in before the quoting below, so it ends up inside the quotes: =A1,B2
    // becomes "'=A1,B2".
    if (!field.isEmpty()) {
        const QChar first = field.at(0);
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
            || first == QLatin1Char('@'))
            field.prepend(QLatin1Char('\''));
    }
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n'))
        || field.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too: a "b" c becomes "a ""b"" c".
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

QByteArray ReportExporter::reportText(const QList<QObject*>& reportResults, int type)
{
    QString text;
    if (type == 0)
        text += QStringLiteral("Vehicle Name,Driver,All Events,Speed Events,GForce Events,Button Events\n");
    else if (type == 1)
        text += QStringLiteral("Rank,Driver,All Events,Speed Events,GForce Events,Button Events\n");
    for (QObject* object : reportResults) {
        auto* row = qobject_cast<TevReportResult*>(object);
        // A null entry or an object of another class casts to null and gets no line.
        if (!row)
            continue;
        QStringList fields;
        if (type == 0)
            fields << csvField(row->getDvrName());
        else if (type == 1)
            fields << QString::number(row->getRank());
        else
            fields << QString();
        fields << csvField(row->getDriverName()) << QString::number(row->getAllEvents())
               << QString::number(row->getSpeedEvents()) << QString::number(row->getAccelEvents())
               << QString::number(row->getButtonEvents());
        text += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

void ReportExporter::exportReport(QString path, QList<QObject*> reportResults, int type)
{
    const QString localPath = FilepathConverter::getPath(path);
    // Written aside and put in place on commit, so that success is known only once
    // every byte reached the disk and a failed write leaves no half file behind.
    QSaveFile file(localPath);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok) {
        const QByteArray text = reportText(reportResults, type);
        // A short write or an error (-1) differs from the size and counts as failure. commit() can
        // fail as well, so its result decides the outcome.
        if (file.write(text) == text.size()) {
            ok = file.commit();
        } else {
            file.cancelWriting();
            ok = false;
        }
    }
    const QString message = ok ? QStringLiteral("Report exported successfully")
                               : QStringLiteral("Could not export report");
    if (!ok)
        LogManager::writeError(QStringLiteral("Could not export report to ") + localPath);
    // Emitted before the presenter runs, because the message box blocks until the user closes it;
    // directly connected receivers need not wait for that.
    emit exportFinished(ok, message);
    present(ok, message);
}
