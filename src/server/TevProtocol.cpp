/*
 * Builds the requests to the storage server as BSON documents and turns its replies into signals
 * or into results of waiting calls. Each request is an envelope with one named document that
 * carries a token, and the base engine sends it. Replies with lists and notices are emitted as
 * signals; those to upload and file calls complete the pending call whose token they carry. The
 * recordings of a file list arrive one by one between a start and an end message and belong to the
 * protocol until the list is cleared.
 */
#include "TevProtocol.h"

#include "ComboBoxObject.h"
#include "FileSearchFilter.h"
#include "ImportStartResponse.h"
#include "Logger.h"
#include "MethodObject.h"
#include "NetworkTokenManager.h"
#include "NvrPlaybackFile.h"
#include "QBson.h"
#include "SDSearchFilter.h"
#include "TevReportFilter.h"
#include "TevReportResult.h"
#include "TevScheduledDownload.h"
#include "TevStatus.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Reading replies: a missing field reads as 0, false, empty or null, and a field of
// another type than expected reads the same way, never as a converted text.
QBson* field(QBson& node, const char* key)
{
    const QString name = QString::fromLatin1(key);
    // Tested first because the index operator is also what adds fields when a request is built;
    // reading must not put missing ones into the message.
    return node.contains(name) ? &node[name] : nullptr;
}

// Accepts null, so the result of field() can be passed in unchecked.
bool isNumber(const QBson* node)
{
    return node && (node->type == QBson::Int32 || node->type == QBson::Int64 || node->type == QBson::Double);
}

qint64 int64Field(QBson& node, const char* key)
{
    QBson* child = field(node, key);
    return isNumber(child) ? child->value.toLongLong() : 0;
}

qint32 int32Field(QBson& node, const char* key)
{
    QBson* child = field(node, key);
    return isNumber(child) ? child->value.toInt() : 0;
}

double doubleField(QBson& node, const char* key)
{
    QBson* child = field(node, key);
    return isNumber(child) ? child->value.toDouble() : 0.0;
}

// A number is accepted too: 1 reads as true and 0 as false. The text "true" reads as false.
bool boolField(QBson& node, const char* key)
{
    QBson* child = field(node, key);
    if (!child)
        return false;
    if (child->type == QBson::Boolean)
        return child->value.toBool();
    return isNumber(child) && child->value.toLongLong() != 0;
}

QString stringField(QBson& node, const char* key)
{
    QBson* child = field(node, key);
    return child && child->type == QBson::String ? child->value.toString() : QString();
}

QDateTime timeField(QBson& node, const char* key)
{
    QBson* child = field(node, key);
    return child && child->type == QBson::DateTime ? child->value.toDateTime().toLocalTime() : QDateTime();
}

// The elements of an array (or document) field in index order.
QList<QBson*> elements(QBson& node, const char* key)
{
    QList<QBson*> result;
    QBson* child = field(node, key);
    if (!child)
        return result;
    QList<int> indexes = child->indexedChildren.keys();
    std::sort(indexes.begin(), indexes.end());
    for (int index : qAsConst(indexes))
        result.append(child->indexedChildren.value(index));
    return result;
}

bool isDocument(const QBson* node)
{
    return node && node->type == QBson::Object;
}

QList<QString> stringList(QBson& node, const char* key)
{
    QList<QString> names;
    for (QBson* element : elements(node, key)) {
        if (element->type == QBson::String)
            names.append(element->value.toString());
    }
    return names;
}

// Ten digits always fit into 64 bits, so the later conversion cannot overflow, and the largest key
// that onRecordDays accepts has only nine. The comparison is with ASCII digits, since
// QChar::isDigit would also accept digits of other scripts.
bool isDecimal(const QString& text)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The server gets backslashes: "a/b/c" becomes "a\b\c". Only the classification request sends its
// path through here; the others pass theirs on unchanged.
QString serverPath(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

// A body or sub-document built aside is a root node, which would be written flat
// into its parent: it goes in as a document.
void putDocument(QBson& slot, const QBson& document)
{
    // The type is set after the assignment, which would otherwise overwrite it with the root type
    // of the source.
    slot = document;
    slot.type = QBson::Object;
}

} // namespace

TevProtocol::TevProtocol(QIODevice* device, const TevLinkConfig& config, QObject* parent)
    : BsonProtocolEngine(device, true, true, config.cipherKey, config.cipherIv, parent)
    , m_serverId(config.serverId)
{
    static const int registered = qRegisterMetaType<ImportStartResponse>();
    Q_UNUSED(registered)
}

TevProtocol::~TevProtocol()
{
    // Done here and not left to the parent's clean-up, so that listeners still connected get an
    // empty list before the records are deleted.
    clearIncomingFileList();
}

// The atomic addition returns the value before it, hence the + 1: a counter at 7 goes to 8 and 8
// is returned. It has to be atomic because importCancel may draw a token on the pool thread while
// the main thread sends another request.
int TevProtocol::nextToken()
{
    return m_tokenCounter.fetchAndAddOrdered(1) + 1;
}

// Wraps the body under the request's name, for example {"GetDvrNames": {"token": 5}}. The payload
// travels beside the document, not in it, and the result is that of sendBson.
bool TevProtocol::sendRequest(const char* name, QBson& body, const QByteArray& payload)
{
    QBson envelope;
    putDocument(envelope[name], body);
    return sendBson(envelope, payload);
}

// The "sync" flag decides how the answer is delivered: onHelloResponse reads it from the reply and
// either completes the given call or emits helloResponse. Without a call the token is a fresh one
// that nobody waits for.
void TevProtocol::sayHello(QString shareKey, MethodObject* call)
{
    QBson body;
    body["token"] = call ? call->token() : nextToken();
    body["sync"] = call != nullptr;
    body["auth"] = shareKey;
    sendRequest("Hello", body);
}

// Shared by the file list and the recording days. The time limits stand directly in the body, the
// other criteria in a "filter" document. A null filter sends just the token and the version.
void TevProtocol::sendFilterRequest(const char* name, FileSearchFilter* filter)
{
    QBson body;
    body["token"] = nextToken();
    body["version"] = 2;
    if (filter) {
        if (filter->getStartTime().isValid())
            body["startTime"] = filter->getStartTime();
        if (filter->getEndTime().isValid())
            body["endTime"] = filter->getEndTime();
        QBson criteria;
        // Notes whether a criterion was set at all, because the "filter" document is left out when
        // none was. A filter with only class 3 gives {"classId": 3}; switches that are off are not
        // sent.
        bool any = false;
        auto text = [&](const char* key, const QString& value) {
            if (!value.isEmpty()) {
                criteria[key] = value;
                any = true;
            }
        };
        auto flag = [&](const char* key, bool value) {
            if (value) {
                criteria[key] = true;
                any = true;
            }
        };
        text("dvrName", filter->getDvrName());
        text("driverName", filter->getDriverName());
        text("description", filter->getDescription());
        // Here -1 means that no class was chosen; 0 is a class id like others and is sent.
        if (filter->getClassificationId() != -1) {
            criteria["classId"] = filter->getClassificationId();
            any = true;
        }
        flag("searchAccel", filter->getSearchAccelEvents());
        flag("searchDriver", filter->getSearchDriverEvents());
        flag("searchSpeed", filter->getSearchSpeedEvents());
        flag("includeParking", filter->getIncludeParkingFiles());
        if (any)
            putDocument(body["filter"], criteria);
    }
    sendRequest(name, body);
}

void TevProtocol::getFileList(FileSearchFilter* filter)
{
    sendFilterRequest("GetFileList", filter);
}

void TevProtocol::getRecordDays(FileSearchFilter* filter)
{
    sendFilterRequest("GetRecordDays", filter);
}

namespace {
QBson tokenOnly(int token)
{
    QBson body;
    body["token"] = token;
    return body;
}
} // namespace

void TevProtocol::getDvrNames()
{
    QBson body = tokenOnly(nextToken());
    sendRequest("GetDvrNames", body);
}

void TevProtocol::getDriverNames()
{
    QBson body = tokenOnly(nextToken());
    sendRequest("GetDriverNames", body);
}

void TevProtocol::getClassifications()
{
    QBson body = tokenOnly(nextToken());
    sendRequest("GetClassifications", body);
}

void TevProtocol::getStatusList()
{
    QBson body = tokenOnly(nextToken());
    sendRequest("GetStatusList", body);
}

void TevProtocol::getVersionNumber()
{
    QBson body = tokenOnly(nextToken());
    sendRequest("GetVersionNumber", body);
}

void TevProtocol::setFileClassification(QString filePath, int classId, QString desc)
{
    QBson body = tokenOnly(nextToken());
    body["filepath"] = serverPath(filePath);
    // The request takes a list of ids, and this call always sends exactly one, at index 0.
    body["idlist"][0] = classId;
    body["desc"] = desc;
    sendRequest("SetClassification", body);
}

void TevProtocol::setFileReviewed(QString filename)
{
    QBson body = tokenOnly(nextToken());
    body["filename"] = filename;
    sendRequest("SetFileReviewed", body);
}

// Unlike in the file search, the "filter" document is always sent, since it holds the report type,
// which is 0 without a filter. Ranking values of 0 and a class of -1 count as not set and are left
// out. The time limits go into the body beside it.
void TevProtocol::generateReport(TevReportFilter* filter)
{
    QBson body = tokenOnly(nextToken());
    QBson criteria;
    criteria["type"] = filter ? int(filter->getReportType()) : 0;
    if (filter) {
        if (filter->getRankingField() != 0)
            criteria["rankingField"] = int(filter->getRankingField());
        if (filter->getRankFilter() != 0)
            criteria["rankFilter"] = int(filter->getRankFilter());
        if (!filter->getDvrName().isEmpty())
            criteria["dvrName"] = filter->getDvrName();
        if (!filter->getDriverName().isEmpty())
            criteria["driverName"] = filter->getDriverName();
        if (!filter->getDescription().isEmpty())
            criteria["description"] = filter->getDescription();
        if (filter->getClassificationId() != -1)
            criteria["classId"] = filter->getClassificationId();
        if (filter->getStartTime().isValid())
            body["startTime"] = filter->getStartTime();
        if (filter->getEndTime().isValid())
            body["endTime"] = filter->getEndTime();
    }
    putDocument(body["filter"], criteria);
    sendRequest("GenerateReport", body);
}

// Without a filter the request asks from result 1 with a page size of 0. Here the time limits
// belong inside the "filter" document, not beside it, and only a status of -1 is left out, so 0 is
// a status that can be searched for.
void TevProtocol::getScheduledDownloads(SDSearchFilter* filter)
{
    QBson body = tokenOnly(nextToken());
    QBson criteria;
    criteria["firstResult"] = filter ? filter->getFirstResult() : 1;
    criteria["rpp"] = filter ? filter->getResultsPerPage() : 0;
    if (filter) {
        if (filter->isDvrNameSet())
            criteria["dvrName"] = filter->getDvrName();
        if (filter->getStartTime().isValid())
            criteria["startTime"] = filter->getStartTime();
        if (filter->getEndTime().isValid())
            criteria["endTime"] = filter->getEndTime();
        if (filter->getStatus() != -1)
            criteria["status"] = filter->getStatus();
    }
    putDocument(body["filter"], criteria);
    sendRequest("GetScheduledDownloads", body);
}

void TevProtocol::addScheduledDownload(QString vehicleName, QDateTime startTime, QDateTime endTime)
{
    QBson body = tokenOnly(nextToken());
    QBson schedule;
    schedule["dvrName"] = vehicleName;
    schedule["startTime"] = startTime;
    schedule["endTime"] = endTime;
    putDocument(body["schdl"], schedule);
    sendRequest("AddScheduledDownload", body);
}

void TevProtocol::removeScheduledDownloads(QList<QObject*> list)
{
    QBson body = tokenOnly(nextToken());
    QBson rows;
    // Set explicitly, so that the list goes out as an array even when no row ends up in it.
    rows.type = QBson::Array;
    int index = 0;
    for (QObject* object : qAsConst(list)) {
        // Null entries and objects of another type are skipped. The index moves on only for rows
        // that are kept, so a row, a foreign object and a row land at 0 and 1 without a gap.
        auto* row = qobject_cast<TevScheduledDownload*>(object);
        if (!row)
            continue;
        QBson entry;
        entry["dvrName"] = row->getVehicleName();
        entry["startTime"] = row->getStartTime();
        entry["endTime"] = row->getEndTime();
        entry["status"] = row->getStatus();
        // The path is sent only for status 1, the status for which onScheduledDownloads insists on
        // a path.
        if (row->getStatus() == 1)
            entry["path"] = row->getFilePath();
        putDocument(rows[index++], entry);
    }
    body["list"] = rows;
    sendRequest("RemoveScheduledDownloads", body);
}

// A token of -1 draws a fresh one for a caller that does not wait. Otherwise it is the token of
// the caller's pending call, by which onImportStartComplete finds that call again. The return
// value speaks only of the sending, not of the server's answer; the same holds for the two calls
// below.
bool TevProtocol::importStart(QString filename, QString dvrName, int token)
{
    QBson body = tokenOnly(token == -1 ? nextToken() : token);
    body["filename"] = filename;
    body["dvrname"] = dvrName;
    return sendRequest("ImportStart", body);
}

bool TevProtocol::importPacket(QString filePath, QByteArray packet, int token)
{
    QBson body = tokenOnly(token == -1 ? nextToken() : token);
    body["filePath"] = filePath;
    // Describes the payload sent along with the document: a packet of 4096 bytes is announced as
    // 4096.
    body["len"] = packet.size();
    return sendRequest("ImportPacket", body, packet);
}

bool TevProtocol::importFinished(QString filePath, qint64 size, int token)
{
    QBson body = tokenOnly(token == -1 ? nextToken() : token);
    body["filePath"] = filePath;
    body["size"] = static_cast<long long>(size);
    return sendRequest("ImportFinished", body);
}

void TevProtocol::importCancel(QString filePath)
{
    QBson body = tokenOnly(nextToken());
    body["filePath"] = filePath;
    sendRequest("ImportCancel", body);
}

bool TevProtocol::openFile(QString path, QString mode, MethodObject* call)
{
    if (!call)
        return false;
    // The call object can serve several requests in turn, so it is reset each time. This has to
    // happen before sending; done afterwards it could wipe out an answer that has already arrived.
    call->reset();
    QBson body = tokenOnly(call->token());
    body["path"] = path;
    body["mode"] = mode;
    body["type"] = 0;
    return sendRequest("OpenFile", body);
}

bool TevProtocol::getFileLength(MethodObject* call)
{
    if (!call)
        return false;
    call->reset();
    QBson body = tokenOnly(call->token());
    return sendRequest("GetFileLength", body);
}

bool TevProtocol::setFilePosition(qint64 position, MethodObject* call)
{
    if (!call)
        return false;
    call->reset();
    QBson body = tokenOnly(call->token());
    body["position"] = static_cast<long long>(position);
    return sendRequest("SetFilePosition", body);
}

// Does not check the call itself; both users test it for null first. A position of -1 leaves "pos"
// out of the request, while 0 is sent and means the start of the file.
QBson TevProtocol::readFileRequest(qint64 count, qint64 pos, MethodObject* call)
{
    call->reset();
    QBson body = tokenOnly(call->token());
    body["count"] = static_cast<long long>(count);
    if (pos != -1)
        body["pos"] = static_cast<long long>(pos);
    QBson envelope;
    putDocument(envelope["ReadFilePayload"], body);
    return envelope;
}

bool TevProtocol::readFile(qint64 count, qint64 pos, MethodObject* call)
{
    if (!call)
        return false;
    QBson envelope = readFileRequest(count, pos, call);
    return sendBson(envelope, QByteArray());
}

// Makes the same request as readFile but hands it to postBson instead of sendBson.
bool TevProtocol::postReadFile(qint64 count, qint64 pos, MethodObject* call)
{
    if (!call)
        return false;
    return postBson(readFileRequest(count, pos, call));
}

bool TevProtocol::readFile(qint64 count, MethodObject* call)
{
    return readFile(count, -1, call);
}

bool TevProtocol::writeFile(const char* data, qint64 len, MethodObject* call)
{
    // The length must fit into an int, which is what QByteArray takes here, so more than
    // 2147483647 bytes are refused. A null pointer is allowed only together with a length of 0.
    if (!call || len < 0 || len > std::numeric_limits<int>::max() || (len > 0 && !data))
        return false;
    call->reset();
    QBson body = tokenOnly(call->token());
    body["len"] = int(len);
    // QByteArray copies the bytes, so the caller may reuse its buffer as soon as this returns.
    return sendRequest("WriteFilePayload", body, QByteArray(data, int(len)));
}

bool TevProtocol::closeFile(MethodObject* call)
{
    if (!call)
        return false;
    call->reset();
    QBson body = tokenOnly(call->token());
    return sendRequest("CloseFile", body);
}

// The order protects the listeners: the member is emptied and the empty list announced while the
// records still exist, and only then are they deleted, so a view can let go of them first.
void TevProtocol::clearIncomingFileList()
{
    const QList<NvrPlaybackFile*> taken = m_incomingFiles;
    m_incomingFiles.clear();
    emit fileList(QList<QObject*>());
    qDeleteAll(taken);
}

void TevProtocol::onHelloResponse(QBson& message)
{
    if (boolField(message, "sync")) {
        NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), boolField(message, "auth"));
        return;
    }
    const QString id = stringField(message, "id");
    // An empty identity of our own never matches. Without that test a reply lacking "id" would
    // read as empty and count as valid.
    const bool valid = !m_serverId.isEmpty() && id == m_serverId;
    emit helloResponse(valid, boolField(message, "auth"));
}

void TevProtocol::onFileListStart(QBson& message)
{
    m_areFilesIncoming = true;
    // Also discards a list that was cut short before its end message, so records of two lists
    // never mix.
    clearIncomingFileList();
    // Used only for the progress signal; the end message completes the list whatever number has
    // arrived.
    m_expectedFileCount = int32Field(message, "count");
    emit fileListStart();
}

void TevProtocol::onFileListFile(QBson& message)
{
    QBson* record = field(message, "file");
    if (!isDocument(record))
        return;
    auto* file = new NvrPlaybackFile();
    file->loadTevBson(*record);
    // The name ends up in local file names (exports, imports): a record whose name
    // was refused as not plain is not listed at all.
    if (file->FileName().isEmpty()) {
        delete file;
        // A refused record is not counted either, so progress may stop short of the total: with 10
        // announced and one refused, the last signal says 9 of 10.
        return;
    }
    file->setFileSource(NvrPlaybackFile::TEV);
    // The protocol owns the record from here on. Receivers of the list must not delete it, and may
    // use it only until the next clear.
    file->setParent(this);
    m_incomingFiles.append(file);
    emit fileListProgress(m_incomingFiles.size(), m_expectedFileCount);
}

// The records stay in the member after the signal, which is what keeps the emitted pointers valid
// until another list starts or the link is dropped.
void TevProtocol::onFileListEnd(QBson& message)
{
    Q_UNUSED(message)
    m_areFilesIncoming = false;
    QList<QObject*> files;
    files.reserve(m_incomingFiles.size());
    for (NvrPlaybackFile* file : qAsConst(m_incomingFiles))
        files.append(file);
    emit fileList(files);
}

// Each month comes as a numbered field whose value has one bit per day, the lowest for the first.
// Key 132644866 is 2024 * 65536 + 2, so February 2024; the value 5 has bits 0 and 2 set and gives
// the 1st and the 3rd. Fields such as "token" fail the digit test and are skipped.
void TevProtocol::onRecordDays(QBson& message)
{
    QList<QDateTime> days;
    for (auto it = message.namedChildren.cbegin(); it != message.namedChildren.cend(); ++it) {
        // Keys are year * 65536 + month; anything else is skipped.
        if (!isDecimal(it.key()) || !isNumber(it.value()))
            continue;
        const qint64 key = it.key().toLongLong();
        const int year = int(key >> 16);
        const int month = int(key & 0xffff);
        if (year < 1 || year > 9999 || month < 1 || month > 12)
            continue;
        // Only the low 32 bits count. A negative Int32 is widened with ones above them, and the
        // mask cuts these off: -1 becomes 32 set bits.
        const quint32 mask = quint32(it.value()->value.toLongLong() & 0xffffffff);
        const int daysInMonth = QDate(year, month, 1).daysInMonth();
        // Bits beyond the end of the month are ignored; in February 2023 only bits 0 to 27 count,
        // so no invalid date is built.
        for (int bit = 0; bit < 32 && bit < daysInMonth; ++bit) {
            if (mask & (quint32(1) << bit))
                days.append(QDateTime(QDate(year, month, bit + 1), QTime(0, 0), Qt::LocalTime));
        }
    }
    // The fields are not visited in order of date, so the days are sorted once all months are in.
    std::sort(days.begin(), days.end());
    QVariantList dateList;
    // With no day at all the list holds 1 January 1970 as its only entry, so receivers never get
    // an empty list and have to know this date as "none".
    if (days.isEmpty())
        dateList.append(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
    for (const QDateTime& day : qAsConst(days))
        dateList.append(day);
    emit recordDays(dateList);
}

void TevProtocol::onDvrNames(QBson& message)
{
    QList<QString> names = stringList(message, "list");
    // Sorted by character code, so capitals come before small letters. The manager numbers the
    // names after this, so their ids follow the sorted order; driver names keep the server's
    // order.
    std::sort(names.begin(), names.end());
    emit dvrNames(names);
}

void TevProtocol::onDriverNames(QBson& message)
{
    emit driverNames(stringList(message, "list"));
}

// Here the ids are the server's own, the ones setFileClassification sends back, and not positions
// in the list.
void TevProtocol::onClassifications(QBson& message)
{
    QList<QObject*> list;
    for (QBson* element : elements(message, "list")) {
        if (isDocument(element))
            list.append(new ComboBoxObject(int32Field(*element, "id"), stringField(*element, "name")));
    }
    emit classifications(list);
}

void TevProtocol::onFileClassified(QBson& message)
{
    emit fileClassified(stringField(message, "filepath"), boolField(message, "success"));
}

// The rows are made without a parent and pass to whoever takes the signal; elements that are not
// documents are skipped.
void TevProtocol::onReportResults(QBson& message)
{
    QList<QObject*> list;
    for (QBson* element : elements(message, "results")) {
        if (!isDocument(element))
            continue;
        auto* row = new TevReportResult();
        row->setDvrName(stringField(*element, "dvrName"));
        row->setDriverName(stringField(*element, "driverName"));
        row->setSpeedEvents(int32Field(*element, "speedEvents"));
        row->setAccelEvents(int32Field(*element, "accelEvents"));
        row->setButtonEvents(int32Field(*element, "buttonEvents"));
        row->setRank(int32Field(*element, "rank"));
        list.append(row);
    }
    emit report(list);
}

void TevProtocol::onStatusList(QBson& message)
{
    QList<QObject*> list;
    for (QBson* element : elements(message, "list")) {
        if (!isDocument(element))
            continue;
        auto* status = new TevStatus();
        status->setVehicleName(stringField(*element, "dvrName"));
        status->setConnected(boolField(*element, "connected"));
        status->setStatus(stringField(*element, "status"));
        status->setCompleted(boolField(*element, "completed"));
        status->setLastConnected(timeField(*element, "lastConnected"));
        status->setLastCompleted(timeField(*element, "lastCompleted"));
        status->setFirmware(stringField(*element, "firmware"));
        QBson* progress = field(*element, "downloadProgress");
        // The progress part is optional. Without it the four values keep what a new TevStatus
        // starts with.
        if (isDocument(progress)) {
            status->setProgressFilesRemaining(int32Field(*progress, "filesRemaining"));
            status->setProgressLastRate(doubleField(*progress, "lastRate"));
            status->setProgressProgress(int64Field(*progress, "progress"));
            status->setProgressTotalDownload(int64Field(*progress, "totalDownload"));
        }
        list.append(status);
    }
    emit statusList(list);
}

void TevProtocol::onScheduledDownloads(QBson& message)
{
    QList<QObject*> rows;
    QSet<QString> downloadedPaths;
    for (QBson* element : elements(message, "list")) {
        if (!isDocument(element))
            continue;
        auto* row = new TevScheduledDownload();
        row->setVehicleName(stringField(*element, "dvrName"));
        row->setFilePath(stringField(*element, "path"));
        row->setStatus(int32Field(*element, "status"));
        row->setStartTime(timeField(*element, "startTime"));
        row->setEndTime(timeField(*element, "endTime"));
        row->parseFileTimes();
        if (row->getStatus() == 1) {
            // A downloaded row, status 1, is listed only with a path and only once per path: of
            // three such rows with the paths A, A and none, the first remains. Rows with another
            // status are never dropped as duplicates.
            if (row->getFilePath().isEmpty() || downloadedPaths.contains(row->getFilePath())) {
                delete row;
                continue;
            }
            downloadedPaths.insert(row->getFilePath());
        }
        rows.append(row);
    }
    // The total is the server's figure and is not reduced by the rows skipped above, so it may
    // exceed the number of rows.
    emit sdList(rows, int32Field(message, "total"));
}

void TevProtocol::onDownloadScheduled(QBson& message)
{
    Q_UNUSED(message)
    emit downloadScheduled();
}

void TevProtocol::onDownloadsRemoved(QBson& message)
{
    Q_UNUSED(message)
    emit downloadsRemoved();
}

// The version is only written to the log; no signal tells of it.
void TevProtocol::onVersionNumber(QBson& message)
{
    Logger::PrintBson(message);
}

// Packs the answer into one value for the thread waiting in TevManager::importStart. Missing
// fields read as an empty path and false, so an incomplete reply counts as a failure.
void TevProtocol::onImportStartComplete(QBson& message)
{
    ImportStartResponse response;
    response.filePath = stringField(message, "filepath");
    response.exists = boolField(message, "exists");
    response.success = boolField(message, "success");
    NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), QVariant::fromValue(response));
}

void TevProtocol::onImportPacketComplete(QBson& message)
{
    // Passed on as text because TevManager::importPacket and importFinished compare the result
    // with "true"; a plain bool here would have to be changed there too.
    const QString success = boolField(message, "success") ? QStringLiteral("true") : QStringLiteral("false");
    NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), success);
}

void TevProtocol::onImportFinishedComplete(QBson& message)
{
    onImportPacketComplete(message);
}

void TevProtocol::onOpenFileComplete(QBson& message)
{
    NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), boolField(message, "open"));
}

void TevProtocol::onGetFileLengthComplete(QBson& message)
{
    const qint64 length = int64Field(message, "length");
    NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), length);
}

// The reply itself is the confirmation; none of its fields but the token is read.
void TevProtocol::onSetFilePositionComplete(QBson& message)
{
    NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), true);
}

void TevProtocol::onReadFileComplete(QBson& message, QByteArray data)
{
    NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), data);
}

void TevProtocol::onWriteFileComplete(QBson& message)
{
    const qint64 count = int64Field(message, "count");
    NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), count);
}

// Completes the call with an empty value: the waiting side learns that the answer came, and
// nothing more.
void TevProtocol::onCloseFileComplete(QBson& message)
{
    NetworkTokenManager::continueSynchronousCall(int32Field(message, "token"), QVariant());
}
