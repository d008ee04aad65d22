/*
 * Dispatches a decoded request by name and builds its replies from the server's shared catalog,
 * upload store and schedule book. Most branches fill one reply that starts with the request's
 * token; a file list spreads over several messages, and some requests get no reply. Oddities in a
 * request are noted on its field reader, refused imports go to the problem list, and report
 * results are also written out as text. Changes made by one request, such as a classification or a
 * finished upload, go into that shared state, from which later replies are built.
 */
#include "SimRequestHandler.h"

#include "SimServer.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Classification
{
    qint32 id;
    const char* name;
};

// The one source of valid ids: it is sent to the client, supplies the names in file lists and
// decides which ids SetClassification accepts.
const Classification classificationTable[] = {
    {1, "Collision"},
    {2, "Near Miss"},
    {3, "Harsh Driving"},
    {4, "Training Example"},
    {5, "No Action Needed"},
};

// Ids and names are parallel lists. An id missing from the table adds an empty name rather than
// being skipped, so the positions still match.
void fileDocument(const SimRecording& recording, SimDocument& file)
{
    QStringList names;
    for (const qint32 id : recording.classificationIds)
        names.append(SimRequestHandler::classificationName(id));
    file.string("filename", recording.fileName)
        .string("location", recording.location)
        .dateTime("startTime", recording.startTime)
        .dateTime("endTime", recording.endTime)
        .string("dvrName", recording.vehicle)
        .string("driverName", recording.driver)
        .string("description", recording.description)
        .int64("fileSize", recording.fileSize)
        .int32s("classificationIds", recording.classificationIds)
        .strings("classificationNames", names);
}

// Event sums of one report group. The rank stays 0 unless the report is a ranking, where it starts
// at 1.
struct ReportRow
{
    QString vehicle;
    QString driver;
    int speed = 0;
    int accel = 0;
    int button = 0;
    int rank = 0;
};

// Any field other than 2, 3 or 4 ranks by the sum of all events. A row with speed 3, accel 1 and
// button 2 gives 1 for field 3 and 6 for field 0.
int rankValue(const ReportRow& row, qint32 field)
{
    switch (field) {
    case 2: return row.speed;
    case 3: return row.accel;
    case 4: return row.button;
    default: return row.speed + row.accel + row.button;
    }
}

} // namespace

SimRequestHandler::SimRequestHandler(SimServer* server)
    : m_server(server)
{
}

// An empty result is the mark of an unknown id; setClassification relies on it, so no table entry
// may have an empty name.
QString SimRequestHandler::classificationName(qint32 id)
{
    for (const Classification& entry : classificationTable) {
        if (entry.id == id)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

// The result says whether the name was recognised, not whether the request succeeded. A recognised
// request can fail, or add no frame at all, and still return true.
bool SimRequestHandler::handle(const QString& name, SimFields& body, const QByteArray& payload,
                               SimReplies& replies, QStringList* problems, QStringList* answers)
{
    qint32 token = 0;
    body.int32("token", &token);
    SimDocument reply;
    reply.int32("token", token);

    if (name == QLatin1String("GetFileList") || name == QLatin1String("GetRecordDays")) {
        qint32 version = 0;
        // A wrong version is only noted; the request is answered all the same.
        if (!body.int32("version", &version) || version != 2)
            body.note(QStringLiteral("\"version\" is not 2"));
        // These two build their own messages from the body and leave the common reply unused: a
        // file list needs several messages, and the RecordDays body must not hold a token.
        if (name == QLatin1String("GetFileList"))
            fileList(body, replies);
        else
            recordDays(body, replies);
    } else if (name == QLatin1String("GetDvrNames")) {
        dvrNames(reply);
        replies.add("DvrNames", reply);
    } else if (name == QLatin1String("GetDriverNames")) {
        driverNames(reply);
        replies.add("DriverNames", reply);
    } else if (name == QLatin1String("GetClassifications")) {
        classifications(reply);
        replies.add("Classifications", reply);
    } else if (name == QLatin1String("SetClassification")) {
        setClassification(body, reply);
        replies.add("FileClassified", reply);
    } else if (name == QLatin1String("SetFileReviewed")) {
        // Recognised but not answered: no frame is added and no state changes.
        QString fileName;
        body.string("filename", &fileName);
    } else if (name == QLatin1String("GenerateReport")) {
        report(body, reply, answers);
        replies.add("ReportResults", reply);
    } else if (name == QLatin1String("GetStatusList")) {
        statusList(reply);
        replies.add("StatusList", reply);
    } else if (name == QLatin1String("GetScheduledDownloads")) {
        scheduledDownloads(body, reply);
        replies.add("ScheduledDownloads", reply);
    } else if (name == QLatin1String("AddScheduledDownload")) {
        // The reply goes out whether or not an entry was scheduled. The reason for a rejected one
        // appears only in the body's notes.
        addScheduledDownload(body);
        replies.add("DownloadScheduled", reply);
    } else if (name == QLatin1String("RemoveScheduledDownloads")) {
        removeScheduledDownloads(body);
        replies.add("DownloadsRemoved", reply);
    } else if (name == QLatin1String("GetVersionNumber")) {
        reply.string("version", QStringLiteral("tevsim 1.0")).int32("major", 1).int32("minor", 0);
        replies.add("VersionNumber", reply);
    } else if (name == QLatin1String("ImportStart")) {
        QString fileName;
        QString vehicle;
        body.string("filename", &fileName);
        body.string("dvrname", &vehicle);
        // The upload store is told whether the catalog already holds a file of this name, since
        // the two are separate stores.
        const SimUploads::Start start =
            m_server->uploads().start(fileName, m_server->catalog().holdsFileName(fileName));
        if (!start.success)
            problems->append(QStringLiteral("ImportStart: ") + start.refusal);
        reply.boolean("exists", start.exists).string("filepath", start.filePath).boolean("success", start.success);
        replies.add("ImportStartComplete", reply);
    } else if (name == QLatin1String("ImportPacket")) {
        QString filePath;
        QString refusal;
        body.string("filePath", &filePath);
        bool success = false;
        // The counter rises before the test, so refused packets count as well and the number in
        // the message is that of the current packet. A packet refused here never reaches the
        // upload store, which therefore does not hold its bytes.
        if (m_server->config().faults.refusesPacket(++m_packets))
            refusal = QStringLiteral("packet %1 refused (fault)").arg(m_packets);
        else
            success = m_server->uploads().packet(filePath, payload, &refusal);
        if (!success)
            problems->append(QStringLiteral("ImportPacket: ") + refusal);
        reply.boolean("success", success);
        replies.add("ImportPacketComplete", reply);
    } else if (name == QLatin1String("ImportFinished")) {
        QString filePath;
        qint64 size = -1;
        QString finished;
        QString refusal;
        body.string("filePath", &filePath);
        body.int64("size", &size);
        const bool success = m_server->uploads().finish(filePath, size, &finished, &refusal);
        // Success means that the upload was completed and stored. If the catalog then cannot list
        // the file, that is recorded as a problem, but the client is still told that the import
        // succeeded.
        if (!success)
            problems->append(QStringLiteral("ImportFinished: ") + refusal);
        else if (!m_server->catalog().add(finished, &refusal))
            problems->append(QStringLiteral("ImportFinished: stored, but not listed: ") + refusal);
        reply.boolean("success", success);
        replies.add("ImportFinishedComplete", reply);
    } else if (name == QLatin1String("ImportCancel")) {
        // The upload is cancelled without an answer to the client.
        QString filePath;
        body.string("filePath", &filePath);
        m_server->uploads().cancel(filePath);
    } else {
        return false;
    }
    return true;
}

void SimRequestHandler::fileList(SimFields& body, SimReplies& replies)
{
    qint32 token = 0;
    body.int32("token", &token);
    const SimFileFilter filter = SimFileFilter::fromRequest(body);
    QList<SimRecording> found = m_server->catalog().matching(filter);
    // The offset is clamped into the list, so a negative one starts at 0 and one past the end
    // yields an empty page. With 25 matches, firstResult 20 and 10 rows per page, 5 rows remain. A
    // page size of 0 or less becomes -1, which mid() takes as "all the rest".
    const int first = qBound(0, int(filter.firstResult), int(found.size()));
    found = found.mid(first, filter.rowsPerPage > 0 ? int(filter.rowsPerPage) : -1);

    SimDocument start;
    // The count is that of this page after the cut, and so equals the number of FileListFile
    // messages between start and end. It is not the total of all matches.
    start.int32("token", token).int32("count", found.size());
    replies.add("FileListStart", start);
    for (const SimRecording& recording : found) {
        SimDocument file;
        fileDocument(recording, file);
        SimDocument message;
        message.int32("token", token).document("file", file);
        replies.add("FileListFile", message);
    }
    SimDocument end;
    end.int32("token", token);
    replies.add("FileListEnd", end);
}

void SimRequestHandler::recordDays(SimFields& body, SimReplies& replies)
{
    const SimFileFilter filter = SimFileFilter::fromRequest(body);
    QMap<qint32, quint32> months;
    for (const SimRecording& recording : m_server->catalog().matching(filter)) {
        // The year sits in the upper 16 bits of the key and the month in the lower; each day sets
        // one bit, day 1 being bit 0. A recording of 5 March 2024 gives key 132644867 and bit
        // value 16. Several recordings on one day set the same bit, so duplicates do no harm.
        const QDate day = recording.startTime.date();
        months[day.year() * 65536 + day.month()] |= quint32(1) << (day.day() - 1);
    }
    // Every member is a month; nothing else goes into this body.
    SimDocument reply;
    // The map iterates by ascending key, so months go out in chronological order. Day 31 uses the
    // sign bit, so such a mask is sent as a negative int32 and must be read as 32 plain bits.
    for (auto it = months.constBegin(); it != months.constEnd(); ++it)
        reply.int32(QByteArray::number(it.key()).constData(), qint32(it.value()));
    replies.add("RecordDays", reply);
}

void SimRequestHandler::dvrNames(SimDocument& reply)
{
    // Names keep the order in which the catalog first shows them. Recordings without a vehicle are
    // left out.
    QStringList names;
    for (const SimRecording& recording : m_server->catalog().recordings()) {
        if (!recording.vehicle.isEmpty() && !names.contains(recording.vehicle))
            names.append(recording.vehicle);
    }
    reply.strings("list", names);
}

void SimRequestHandler::driverNames(SimDocument& reply)
{
    // Built like the vehicle list: first-seen order, no duplicates and no empty names.
    QStringList names;
    for (const SimRecording& recording : m_server->catalog().recordings()) {
        if (!recording.driver.isEmpty() && !names.contains(recording.driver))
            names.append(recording.driver);
    }
    reply.strings("list", names);
}

void SimRequestHandler::classifications(SimDocument& reply)
{
    // The list passed on holds bare pointers, so the documents must live until documents() has
    // run. Owning them through unique_ptr keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<SimDocument>> rows;
    QList<const SimDocument*> list;
    for (const Classification& entry : classificationTable) {
        rows.emplace_back(new SimDocument);
        rows.back()->int32("id", entry.id).string("name", QString::fromLatin1(entry.name));
        list.append(rows.back().get());
    }
    reply.documents("list", list);
}

void SimRequestHandler::setClassification(SimFields& body, SimDocument& reply)
{
    QString path;
    QString description;
    bson_iter_t ids;
    body.string("filepath", &path);
    body.string("desc", &description);
    QList<qint32> idList;
    // An element of another type is noted and skipped. It does not make the request fail; the
    // remaining ids are still applied.
    if (body.array("idlist", &ids)) {
        while (bson_iter_next(&ids)) {
            if (BSON_ITER_HOLDS_INT32(&ids))
                idList.append(bson_iter_int32(&ids));
            else
                body.note(QStringLiteral("an \"idlist\" element is not an int32"));
        }
    }
    if (path.contains(QLatin1Char('/')))
        body.note(QStringLiteral("\"filepath\" holds '/'; the server path uses '\\' only"));
    SimRecording* recording = m_server->catalog().find(path);
    // Everything is checked before anything is written, so one unknown id leaves the recording
    // untouched. With ids 1 and 9, the 9 has no name and neither is stored.
    bool success = recording && !path.contains(QLatin1Char('/'));
    for (const qint32 id : idList)
        success = success && !classificationName(id).isEmpty();
    // The new ids replace the old ones rather than adding to them, so an empty list removes all
    // classifications. The description is replaced along with them, also by an empty one.
    if (success) {
        recording->classificationIds = idList;
        recording->description = description;
    }
    reply.string("filepath", path).boolean("success", success);
}

void SimRequestHandler::report(SimFields& body, SimDocument& reply, QStringList* answers)
{
    // The filter is put together by hand because a report request splits it: the times lie in the
    // body itself, the other criteria in the nested "filter" document.
    SimFileFilter filter;
    filter.includeParking = true;
    body.dateTime("startTime", &filter.startTime);
    body.dateTime("endTime", &filter.endTime);
    qint32 type = 0;
    qint32 rankingField = 0;
    qint32 rankFilter = 0;
    bson_t document;
    if (body.document("filter", &document)) {
        SimFields fields(&document, QStringLiteral("filter"));
        if (!fields.int32("type", &type))
            fields.note(QStringLiteral("\"type\" is missing"));
        fields.int32("rankingField", &rankingField);
        fields.int32("rankFilter", &rankFilter);
        fields.string("dvrName", &filter.dvrName);
        fields.string("driverName", &filter.driverName);
        fields.string("description", &filter.description);
        fields.int32("classId", &filter.classId);
        // The nested reader ends with this block, so its notes are handed to the body's reader,
        // which the caller can still see.
        for (const QString& note : fields.notes())
            body.note(note);
    } else {
        body.note(QStringLiteral("\"filter\" is missing"));
    }

    // Full detail: one row per vehicle and driver; ranking: one row per driver.
    const bool ranking = type == 1;
    QMap<QPair<QString, QString>, ReportRow> rows;
    for (const SimRecording& recording : m_server->catalog().matching(filter)) {
        // In a ranking the vehicle part of the key is empty, so a driver's recordings from several
        // vehicles fall into one row. In full detail the same driver in two vehicles gives two
        // rows.
        const QPair<QString, QString> key(ranking ? QString() : recording.vehicle, recording.driver);
        // The first access to a key creates a row with all sums at 0, so the additions below need
        // no special case.
        ReportRow& row = rows[key];
        row.vehicle = key.first;
        row.driver = key.second;
        row.speed += recording.speedEvents;
        row.accel += recording.accelEvents;
        row.button += recording.buttonEvents;
    }
    QList<ReportRow> list = rows.values();
    if (ranking) {
        // Highest value first. The rows arrive sorted by driver from the map, and the stable sort
        // keeps that order among equal values, so the same data gives the same ranking each time.
        std::stable_sort(list.begin(), list.end(), [&](const ReportRow& a, const ReportRow& b) {
            return rankValue(a, rankingField) > rankValue(b, rankingField);
        });
        // Ranks are given before the list is cut, so they tell the place among all drivers. Equal
        // values still get different, consecutive ranks.
        for (int i = 0; i < list.size(); ++i)
            list[i].rank = i + 1;
        // 1 keeps the first ten and 2 the last ten: of 25 drivers the latter are ranks 16 to 25.
        // With fewer than ten rows the start is held at 0 and the whole list stays.
        if (rankFilter == 1)
            list = list.mid(0, 10);
        else if (rankFilter == 2)
            list = list.mid(qMax(0, list.size() - 10));
    }
    // A time that is missing from the request shows as "-" in the text.
    const auto timeText = [](const QDateTime& time) {
        return time.isValid() ? time.toString(Qt::ISODateWithMs) : QStringLiteral("-");
    };
    answers->append(QStringLiteral("ReportResults type %1 from %2 to %3: %4 rows")
                        .arg(type).arg(timeText(filter.startTime), timeText(filter.endTime)).arg(list.size()));
    std::vector<std::unique_ptr<SimDocument>> documents;
    QList<const SimDocument*> results;
    for (const ReportRow& row : list) {
        // The text repeats the values sent to the client in the same row order, so a received
        // report can be compared with it.
        answers->append(QStringLiteral("report row %1,%2,%3,%4,%5,%6")
                            .arg(row.vehicle, row.driver).arg(row.speed).arg(row.accel).arg(row.button).arg(row.rank));
        documents.emplace_back(new SimDocument);
        documents.back()->string("dvrName", row.vehicle).string("driverName", row.driver)
            .int32("speedEvents", row.speed).int32("accelEvents", row.accel)
            .int32("buttonEvents", row.button).int32("rank", row.rank);
        results.append(documents.back().get());
    }
    reply.documents("results", results);
}

void SimRequestHandler::statusList(SimDocument& reply)
{
    // The separate list keeps the catalog's first-seen order, which the map, sorted by name, would
    // lose. Unlike in dvrNames, recordings with an empty vehicle form a group here too.
    QStringList vehicles;
    QMap<QString, QList<const SimRecording*>> byVehicle;
    for (const SimRecording& recording : m_server->catalog().recordings()) {
        if (!byVehicle.contains(recording.vehicle))
            vehicles.append(recording.vehicle);
        byVehicle[recording.vehicle].append(&recording);
    }
    SimScheduleBook::Query pending;
    // One query serves all vehicles; only its vehicle name changes in the loop below.
    pending.byVehicle = true;
    pending.status = 0;
    std::vector<std::unique_ptr<SimDocument>> documents;
    QList<const SimDocument*> list;
    for (const QString& vehicle : vehicles) {
        QDateTime last;
        qint64 bytes = 0;
        QString firmware;
        for (const SimRecording* recording : byVehicle.value(vehicle)) {
            // The latest end time is searched for, whatever the catalog's order. The firmware, in
            // contrast, is that of the vehicle's last recording in catalog order, which need not
            // be the newest.
            if (!last.isValid() || recording->endTime > last)
                last = recording->endTime;
            bytes += recording->fileSize;
            firmware = recording->firmware;
        }
        pending.vehicle = vehicle;
        int waiting = 0;
        // Only the total is wanted, so the returned rows are ignored.
        m_server->schedule().page(pending, &waiting);
        SimDocument progress;
        // The vehicle's recordings count as fully downloaded: progress and total are the same sum.
        // Two files of 300 and 200 bytes give 500 for both, and waiting entries add only to
        // filesRemaining.
        progress.int32("filesRemaining", waiting).real("lastRate", 0.0).int64("progress", bytes)
            .int64("totalDownload", bytes);
        documents.emplace_back(new SimDocument);
        // Whether the vehicle is "Scheduled" or "Idle", and whether it is completed, both follow
        // from the waiting count, so the two members cannot contradict each other.
        documents.back()->string("dvrName", vehicle).boolean("connected", true)
            .string("status", waiting > 0 ? QStringLiteral("Scheduled") : QStringLiteral("Idle"))
            .boolean("completed", waiting == 0).dateTime("lastConnected", last).dateTime("lastCompleted", last)
            .string("firmware", firmware).document("downloadProgress", progress);
        list.append(documents.back().get());
    }
    reply.documents("list", list);
}

void SimRequestHandler::scheduledDownloads(SimFields& body, SimDocument& reply)
{
    SimScheduleBook::Query query;
    bson_t document;
    if (body.document("filter", &document)) {
        SimFields fields(&document, QStringLiteral("filter"));
        if (!fields.int32("firstResult", &query.firstResult))
            fields.note(QStringLiteral("\"firstResult\" is missing"));
        if (!fields.int32("rpp", &query.rowsPerPage))
            fields.note(QStringLiteral("\"rpp\" is missing"));
        // The vehicle criterion depends on whether "dvrName" could be read, not on whether its
        // text is empty.
        query.byVehicle = fields.string("dvrName", &query.vehicle);
        fields.dateTime("startTime", &query.startTime);
        fields.dateTime("endTime", &query.endTime);
        fields.int32("status", &query.status);
        for (const QString& note : fields.notes())
            body.note(note);
    } else {
        body.note(QStringLiteral("\"filter\" is missing"));
    }
    int total = 0;
    // The total comes from the schedule book and is sent beside the rows, because the page may
    // hold fewer rows than match.
    const QList<SimScheduleBook::Row> rows = m_server->schedule().page(query, &total);
    std::vector<std::unique_ptr<SimDocument>> documents;
    QList<const SimDocument*> list;
    for (const SimScheduleBook::Row& row : rows) {
        documents.emplace_back(new SimDocument);
        documents.back()->string("path", row.path).string("dvrName", row.vehicle)
            .dateTime("startTime", row.startTime).dateTime("endTime", row.endTime).int32("status", row.status);
        list.append(documents.back().get());
    }
    reply.int32("total", total).documents("list", list);
}

void SimRequestHandler::addScheduledDownload(SimFields& body)
{
    bson_t document;
    if (!body.document("schdl", &document)) {
        body.note(QStringLiteral("\"schdl\" is missing"));
        return;
    }
    SimFields fields(&document, QStringLiteral("schdl"));
    SimScheduleBook::Row row;
    // The reads stop at the first failure, so later members are then not looked at. The row may be
    // partly filled at that point and must not be used unless complete is true.
    const bool complete = fields.string("dvrName", &row.vehicle) && fields.dateTime("startTime", &row.startTime)
        && fields.dateTime("endTime", &row.endTime);
    // The notes are passed on before the outcome is decided, so they survive for complete and
    // incomplete entries alike.
    for (const QString& note : fields.notes())
        body.note(note);
    if (complete)
        m_server->schedule().add(row);
    else
        body.note(QStringLiteral("\"schdl\" lacks a vehicle or a time; nothing scheduled"));
}

void SimRequestHandler::removeScheduledDownloads(SimFields& body)
{
    bson_iter_t items;
    if (!body.array("list", &items)) {
        body.note(QStringLiteral("\"list\" is missing"));
        return;
    }
    while (bson_iter_next(&items)) {
        // A bad element is passed over, and the rest of the list is still processed.
        if (!BSON_ITER_HOLDS_DOCUMENT(&items)) {
            body.note(QStringLiteral("a \"list\" element is not a document"));
            continue;
        }
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_document(&items, &length, &data);
        bson_t document;
        // The document is a view of the bytes inside the request, not a copy. It needs no
        // bson_destroy, but is valid only while the request's body exists.
        if (!bson_init_static(&document, data, length))
            continue;
        SimFields fields(&document, QStringLiteral("list element"));
        SimScheduleBook::Row row;
        fields.string("dvrName", &row.vehicle);
        fields.dateTime("startTime", &row.startTime);
        fields.dateTime("endTime", &row.endTime);
        fields.int32("status", &row.status);
        // The path is read only for an entry of status 1; for any other status the row goes to
        // remove() with its path unset.
        if (row.status == 1)
            fields.string("path", &row.path);
        for (const QString& note : fields.notes())
            body.note(note);
        m_server->schedule().remove(row);
    }
}
