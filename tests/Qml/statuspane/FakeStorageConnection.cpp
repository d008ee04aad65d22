/*
 * Provides a connection that logs requests as maps and replies when told to, and a file library
 * that logs the paths it is asked to open. A test lets the pane make its requests, checks them
 * through calls or callsOf(), then triggers a reply built from plain maps. The objects handed out
 * have no parent and belong to the script engine, so nothing here keeps a pointer to them.
 */
#include "FakeStorageConnection.h"

#include "ComboBoxObject.h"
#include "FileSearchFilter.h"
#include "NvrPlaybackFile.h"
#include "SDSearchFilter.h"
#include "TevManager.h"
#include "TevScheduledDownload.h"
#include "TevStatus.h"

#include <QQmlEngine>
#include <QVariantMap>

namespace {
// Lets the engine's garbage collector delete the object once no script refers to it. The object
// must have no parent, since a parent would keep it from being collected.
QObject* givenToScript(QObject* object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return object;
}
} // namespace

// The reply limit starts at the program's own value; a test can shorten it through the setter so
// that it need not wait the full time.
FakeStorageConnection::FakeStorageConnection(QObject* parent)
    : QObject(parent)
    , m_replyTimeoutMs(TevManager::getReplyTimeoutMs())
{
}

void FakeStorageConnection::setIsConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit isConnectedChanged();
}

// The link state and isConnected are independent here: setting one leaves the other alone, so a
// test has to set both when it needs them to agree.
void FakeStorageConnection::setLinkState(int state)
{
    if (m_linkState == state)
        return;
    m_linkState = state;
    emit linkStateChanged();
}

void FakeStorageConnection::setReplyTimeoutMs(int ms)
{
    if (m_replyTimeoutMs == ms)
        return;
    m_replyTimeoutMs = ms;
    emit replyTimeoutMsChanged();
}

// The caller has to supply the "call" key itself, because callsOf() finds entries by it.
void FakeStorageConnection::record(const QVariantMap& call)
{
    m_calls.append(call);
    emit callsChanged();
}

void FakeStorageConnection::getStatusList()
{
    record({{QStringLiteral("call"), QStringLiteral("getStatusList")}});
}

void FakeStorageConnection::getDvrNames()
{
    record({{QStringLiteral("call"), QStringLiteral("getDvrNames")}});
}

void FakeStorageConnection::getRecordDays(FileSearchFilter* filter)
{
    // The filter's values are read now, so the entry keeps them even if the pane reuses the filter
    // for its next request. Without a filter those keys are absent, and a script reads them as
    // undefined.
    QVariantMap call{{QStringLiteral("call"), QStringLiteral("getRecordDays")},
                     {QStringLiteral("hasFilter"), filter != nullptr}};
    if (filter) {
        call.insert(QStringLiteral("dvrName"), filter->getDvrName());
        call.insert(QStringLiteral("startTime"), filter->getStartTime());
        call.insert(QStringLiteral("endTime"), filter->getEndTime());
        // Validity is logged on its own, so a test can check for an unset time without inspecting
        // the date value.
        call.insert(QStringLiteral("startValid"), filter->getStartTime().isValid());
        call.insert(QStringLiteral("endValid"), filter->getEndTime().isValid());
    }
    record(call);
}

void FakeStorageConnection::getScheduledDownloads(SDSearchFilter* filter)
{
    QVariantMap call{{QStringLiteral("call"), QStringLiteral("getScheduledDownloads")},
                     {QStringLiteral("hasFilter"), filter != nullptr}};
    if (filter) {
        call.insert(QStringLiteral("dvrName"), filter->getDvrName());
        call.insert(QStringLiteral("startTime"), filter->getStartTime());
        call.insert(QStringLiteral("endTime"), filter->getEndTime());
        call.insert(QStringLiteral("startValid"), filter->getStartTime().isValid());
        call.insert(QStringLiteral("endValid"), filter->getEndTime().isValid());
        // The paging values show which slice of the list was asked for; replySdList() does not
        // apply them, so the test has to pass the matching rows.
        call.insert(QStringLiteral("firstResult"), filter->getFirstResult());
        call.insert(QStringLiteral("resultsPerPage"), filter->getResultsPerPage());
        call.insert(QStringLiteral("dlOnly"), filter->getDlOnly());
    }
    record(call);
}

void FakeStorageConnection::addScheduledDownload(QString vehicleName, QDateTime startTime, QDateTime endTime)
{
    record({{QStringLiteral("call"), QStringLiteral("addScheduledDownload")},
            {QStringLiteral("vehicle"), vehicleName},
            {QStringLiteral("startTime"), startTime},
            {QStringLiteral("endTime"), endTime}});
}

void FakeStorageConnection::removeScheduledDownloads(QList<QObject*> list)
{
    QStringList vehicles;
    QStringList paths;
    for (QObject* object : list) {
        // The cast gives null for a null entry or another type, and such entries are skipped.
        // Vehicles and paths therefore stay in step with each other, while count covers the whole
        // list: two rows and one null log a count of 3 and two paths.
        if (auto* row = qobject_cast<TevScheduledDownload*>(object)) {
            vehicles.append(row->getVehicleName());
            paths.append(row->getFilePath());
        }
    }
    record({{QStringLiteral("call"), QStringLiteral("removeScheduledDownloads")},
            {QStringLiteral("count"), list.size()},
            {QStringLiteral("vehicles"), vehicles},
            {QStringLiteral("paths"), paths}});
}

void FakeStorageConnection::clearCalls()
{
    m_calls.clear();
    emit callsChanged();
}

QVariantList FakeStorageConnection::callsOf(const QString& name) const
{
    QVariantList result;
    for (const QVariant& call : m_calls) {
        if (call.toMap().value(QStringLiteral("call")).toString() == name)
            result.append(call);
    }
    return result;
}

void FakeStorageConnection::replyStatusList(const QVariantList& statuses)
{
    QList<QObject*> list;
    for (const QVariant& entry : statuses) {
        const QVariantMap map = entry.toMap();
        // Created without a parent, as givenToScript() needs. Keys missing from the map give empty
        // text, false, 0 or an invalid date.
        auto* status = new TevStatus();
        status->setVehicleName(map.value(QStringLiteral("vehicleName")).toString());
        status->setConnected(map.value(QStringLiteral("connected")).toBool());
        status->setStatus(map.value(QStringLiteral("status")).toString());
        status->setCompleted(map.value(QStringLiteral("completed")).toBool());
        status->setLastConnected(map.value(QStringLiteral("lastConnected")).toDateTime());
        status->setLastCompleted(map.value(QStringLiteral("lastCompleted")).toDateTime());
        status->setFirmware(map.value(QStringLiteral("firmware")).toString());
        status->setProgressLastRate(map.value(QStringLiteral("progressLastRate")).toDouble());
        status->setProgressFilesRemaining(map.value(QStringLiteral("progressFilesRemaining")).toInt());
        // Read as 64-bit, since a value such as 3000000000 would not fit in an int.
        status->setProgressProgress(map.value(QStringLiteral("progressProgress")).toLongLong());
        status->setProgressTotalDownload(map.value(QStringLiteral("progressTotalDownload")).toLongLong());
        list.append(givenToScript(status));
    }
    emit statusListReceived(list);
}

void FakeStorageConnection::replySdList(const QVariantList& rows, int total)
{
    QList<QObject*> list;
    for (const QVariant& entry : rows) {
        const QVariantMap map = entry.toMap();
        auto* row = new TevScheduledDownload();
        row->setVehicleName(map.value(QStringLiteral("vehicleName")).toString());
        row->setStartTime(map.value(QStringLiteral("startTime")).toDateTime());
        row->setEndTime(map.value(QStringLiteral("endTime")).toDateTime());
        row->setStatus(map.value(QStringLiteral("status")).toInt());
        row->setFilePath(map.value(QStringLiteral("filePath")).toString());
        // Comes after the setters, so that the row's path and times are in place when it runs.
        row->parseFileTimes();
        list.append(givenToScript(row));
    }
    // The total is passed on as given and need not match the rows: 2 rows with a total of 50 play
    // one page of a longer list.
    emit sdListReceived(list, total);
}

void FakeStorageConnection::replyDvrNames(const QStringList& names)
{
    QList<QObject*> list;
    // Numbers follow the position from 0, and an empty list of names still sends a reply, with no
    // choices in it.
    for (int i = 0; i < names.size(); ++i)
        list.append(givenToScript(new ComboBoxObject(i, names.at(i))));
    emit dvrNamesReceived(list);
}

void FakeStorageConnection::replyDownloadScheduled()
{
    emit downloadScheduledReceived();
}

void FakeStorageConnection::replyDownloadsRemoved()
{
    emit downloadsRemovedReceived();
}

QObject* FakeFileLibrary::createTevFile(const QString& filePath)
{
    // The path is logged and announced before the file object is made. A repeated path is logged
    // again and gets a new object.
    m_paths.append(filePath);
    emit createdPathsChanged();
    return givenToScript(new NvrPlaybackFile(filePath, NvrPlaybackFile::TEV));
}

void FakeFileLibrary::clear()
{
    // Empties the log only; files already handed out stay with the script.
    m_paths.clear();
    emit createdPathsChanged();
}
