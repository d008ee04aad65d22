/*
 * Exercises the client side of the protocol by joining a TevProtocol to an in-memory PipeDevice
 * and playing the server by hand. Outgoing tests call a builder method, decode what was written to
 * the pipe and compare message name, fields and payload. Incoming tests feed framed BSON documents
 * into the same pipe and look at the signals, the created objects or the MethodObject that the
 * reply completes. Tokens tie the two directions together: a request carries either the protocol's
 * own running number or the token of a waiting call, and a reply finds that call through
 * NetworkTokenManager. The tests build a new Link per function or data row, so counters and file
 * lists do not carry over between them.
 */
#include "ComboBoxObject.h"
#include "FileSearchFilter.h"
#include "FuzzCases.h"
#include "ImportStartResponse.h"
#include "MessagesFuzzTarget.h"
#include "MethodObject.h"
#include "NetworkTokenManager.h"
#include "NvrPlaybackFile.h"
#include "PeerCodec.h"
#include "PipeDevice.h"
#include "QtMessageGuard.h"
#include "SDSearchFilter.h"
#include "TevProtocol.h"
#include "TevReportFilter.h"
#include "TevReportResult.h"
#include "TevScheduledDownload.h"
#include "TevStatus.h"

#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace PeerCodec;

using Builder = std::function<void(TevProtocol&)>;
// Test data columns travel through QVariant, so the std::function type must be known to the meta
// type system before addColumn<Builder>() and QFETCH(Builder, ...) can use it. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Builder)

namespace {

// Time fields are compared as milliseconds since the epoch, so the expected values do not depend
// on the time zone of the machine.
const qint64 startMs = 1686823200000;  // 2023-06-15 10:00:00 UTC
// One hour after startMs: the difference is 3600000 ms.
const qint64 endMs = 1686826800000;
QDateTime start() { return QDateTime::fromMSecsSinceEpoch(startMs); }
QDateTime end() { return QDateTime::fromMSecsSinceEpoch(endMs); }

// A name that the protocol accepts for listing. Tests that need a record to show up in the file
// list use it, also as the good neighbour of a record that gets dropped.
const char* const recordingName = "0000000000001234-190305-081500-082000-1HU70CC1F001.nvr";

// The server id set here is the one a HelloResponse is measured against, which is why
// helloResponse_data() derives its matching and near-matching ids from the same testServerId().
TevLinkConfig testConfig()
{
    TevLinkConfig config;
    config.cipherKey = testKey();
    config.cipherIv = testIv();
    config.serverId = testServerId();
    return config;
}

// One client with its pipe. The member order matters: device is initialised before protocol, whose
// initialiser passes the pointer on. Swapping the two would hand an uninitialised pointer to the
// constructor.
struct Link {
    PipeDevice* device = new PipeDevice;
    std::unique_ptr<TevProtocol> protocol{new TevProtocol(device, testConfig())};

    // Decodes what the client has written to the pipe, in the order of writing, so a test can
    // check both the number of messages and their sequence.
    QList<Message> sent()
    {
        // A decoding failure ends the whole run through qFatal. QVERIFY is no option here, because
        // on failure it executes a plain return, which does not compile in a function that returns
        // a list.
        bool ok = false;
        const QList<Message> messages = decodeStream(device->takeWritten(), &ok);
        if (!ok)
            qFatal("the client wrote an undecodable stream");
        return messages;
    }
    // Encodes the document, frames it with the optional payload and feeds it to the pipe as if the
    // server had sent it. Callers check signals and results on the next line without running an
    // event loop, so they rely on the protocol handling the bytes before feed() returns.
    void reply(bson_t* document, const QByteArray& payload = QByteArray()) { device->feed(frame(take(document), payload)); }
};

// Gives the bare document bytes of one file list entry. The caller still has to wrap them in
// frame() before feeding them, unlike with Link::reply(), which does the framing itself.
QByteArray fileRecord(const char* name, const char* location)
{
    return take(BCON_NEW("FileListFile", "{", "file", "{", "filename", BCON_UTF8(name), "location", BCON_UTF8(location),
                         "startTime", BCON_DATE_TIME(startMs), "endTime", BCON_DATE_TIME(endMs), "dvrName",
                         BCON_UTF8("BUS-7"), "fileSize", BCON_INT64(123456), "}", "}"));
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order of declaration. A
// slot whose name ends in _data supplies the rows for the slot with the same name without that
// ending, so the two must be renamed together.
class TestTevProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the guard is in place before a protocol object exists.
    void initTestCase() { QtMessageGuard::install(); }
    // Qt Test calls this after each test function and, for functions with data, after each row. A
    // message held by the guard is therefore blamed on the row that produced it and not on the end
    // of the run.
    void cleanup()
    {
        QTMESSAGEGUARD_VERIFY_NONE();
    }

    void requests_data();
    void requests();
    void tokens();
    void helloResponse_data();
    void helloResponse();
    void synchronousReplies_data();
    void synchronousReplies();
    void lateOrUnknownTokensAreIgnored();
    void fileListSequence();
    void unsafeFileNamesAreNotListed_data();
    void unsafeFileNamesAreNotListed();
    void recordDays_data();
    void recordDays();
    void names();
    void classificationsAndReports();
    void statusList();
    void scheduledDownloads();
    void simpleNotices();
    void fuzzCases_data();
    void fuzzCases();
};

// Each row holds a builder call and the message it must produce. Fields are written as
// path=type:value, so a change of BSON type, say int32 to int64, fails a row even if the number is
// the same. The lists are in sorted order: filter.classId stands before filter=document because a
// dot sorts before an equals sign. New rows must keep that order, as the lists are compared
// element by element.
void TestTevProtocol::requests_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("payload");
    const QString s = QString::number(startMs);
    const QString e = QString::number(endMs);

    // Without a call object the request is marked as not synchronous and takes the first number of
    // the protocol's own counter, which is 1 on a new link.
    QTest::newRow("hello") << Builder([](TevProtocol& p) { p.sayHello(QStringLiteral("share-key")); })
                           << "Hello" << QStringList{"auth=string:share-key", "sync=bool:false", "token=int32:1"}
                           << QByteArray();
    // Passing a call object turns sync to true and replaces the counter value by the token of the
    // call. The call may live on the stack here, since the row checks just the request and no
    // reply arrives for it.
    QTest::newRow("hello, synchronous") << Builder([](TevProtocol& p) {
        MethodObject call(4242);
        p.sayHello(QStringLiteral("k"), &call);
    }) << "Hello" << QStringList{"auth=string:k", "sync=bool:true", "token=int32:4242"} << QByteArray();

    QTest::newRow("file list, no filter") << Builder([](TevProtocol& p) { p.getFileList(nullptr); }) << "GetFileList"
                                          << QStringList{"token=int32:1", "version=int32:2"} << QByteArray();
    // A filter left at its defaults must give the same message as a null pointer, with no empty
    // filter document.
    QTest::newRow("file list, default filter") << Builder([](TevProtocol& p) {
        FileSearchFilter filter;
        p.getFileList(&filter);
    }) << "GetFileList" << QStringList{"token=int32:1", "version=int32:2"} << QByteArray();
    // The unit id and the record type are set on purpose but missing from the expected fields:
    // this request does not transmit them. The times sit at the top level beside the filter
    // document, not inside it.
    QTest::newRow("file list, every field") << Builder([](TevProtocol& p) {
        FileSearchFilter filter;
        filter.setStartTime(start());
        filter.setEndTime(end());
        filter.setDvrName(QStringLiteral("BUS-7"));
        filter.setDriverName(QStringLiteral("Jan"));
        filter.setDescription(QStringLiteral("depot"));
        filter.setClassificationId(3);
        filter.setUnitId(QStringLiteral("not sent"));
        filter.setRecordType(4);
        filter.setSearchAccelEvents(true);
        filter.setSearchDriverEvents(true);
        filter.setSearchSpeedEvents(true);
        filter.setIncludeParkingFiles(true);
        p.getFileList(&filter);
    }) << "GetFileList"
       << QStringList{"endTime=date:" + e, "filter.classId=int32:3", "filter.description=string:depot",
                      "filter.driverName=string:Jan", "filter.dvrName=string:BUS-7", "filter.includeParking=bool:true",
                      "filter.searchAccel=bool:true", "filter.searchDriver=bool:true", "filter.searchSpeed=bool:true",
                      "filter=document", "startTime=date:" + s, "token=int32:1", "version=int32:2"}
       << QByteArray();
    // A single value that differs from its default is enough to bring the filter document in, and
    // it then holds that one field. Times that were not set are left out.
    QTest::newRow("record days, parking only") << Builder([](TevProtocol& p) {
        FileSearchFilter filter;
        filter.setIncludeParkingFiles(true);
        p.getRecordDays(&filter);
    }) << "GetRecordDays"
       << QStringList{"filter.includeParking=bool:true", "filter=document", "token=int32:1", "version=int32:2"}
       << QByteArray();

    QTest::newRow("vehicle names") << Builder([](TevProtocol& p) { p.getDvrNames(); }) << "GetDvrNames"
                                   << QStringList{"token=int32:1"} << QByteArray();
    QTest::newRow("driver names") << Builder([](TevProtocol& p) { p.getDriverNames(); }) << "GetDriverNames"
                                  << QStringList{"token=int32:1"} << QByteArray();
    QTest::newRow("classifications") << Builder([](TevProtocol& p) { p.getClassifications(); })
                                     << "GetClassifications" << QStringList{"token=int32:1"} << QByteArray();
    QTest::newRow("status list") << Builder([](TevProtocol& p) { p.getStatusList(); }) << "GetStatusList"
                                 << QStringList{"token=int32:1"} << QByteArray();
    QTest::newRow("version") << Builder([](TevProtocol& p) { p.getVersionNumber(); }) << "GetVersionNumber"
                             << QStringList{"token=int32:1"} << QByteArray();
    // The path goes in with forward slashes and must be sent with backslashes: D:/a/b.nvr becomes
    // D:\a\b.nvr. The single classification id is still wrapped in an array, hence idlist.0.
    QTest::newRow("classify") << Builder([](TevProtocol& p) {
        p.setFileClassification(QStringLiteral("D:/a/b.nvr"), 5, QStringLiteral("near miss"));
    }) << "SetClassification"
       << QStringList{"desc=string:near miss", "filepath=string:D:\\a\\b.nvr", "idlist.0=int32:5", "idlist=array",
                      "token=int32:1"}
       << QByteArray();
    QTest::newRow("reviewed") << Builder([](TevProtocol& p) { p.setFileReviewed(QStringLiteral("x.nvr")); })
                              << "SetFileReviewed" << QStringList{"filename=string:x.nvr", "token=int32:1"}
                              << QByteArray();
    // Unlike the file list, a report request sends its filter document even with defaults, because
    // the report type, 0 here, is part of it.
    QTest::newRow("report, defaults") << Builder([](TevProtocol& p) {
        TevReportFilter filter;
        p.generateReport(&filter);
    }) << "GenerateReport" << QStringList{"filter.type=int32:0", "filter=document", "token=int32:1"} << QByteArray();
    // The enum values go over the wire as plain int32 numbers: DriverRanking as 1, SpeedEvents as
    // 2 and BottomTen as 2. Renumbering an enum would thus change the protocol, and this row would
    // notice.
    QTest::newRow("report, ranking") << Builder([](TevProtocol& p) {
        TevReportFilter filter;
        filter.setReportType(TevReportFilter::DriverRanking);
        filter.setRankingField(TevReportFilter::SpeedEvents);
        filter.setRankFilter(TevReportFilter::BottomTen);
        filter.setDvrName(QStringLiteral("BUS-7"));
        filter.setDriverName(QStringLiteral("Jan"));
        filter.setDescription(QStringLiteral("d"));
        filter.setClassificationId(2);
        filter.setStartTime(start());
        filter.setEndTime(end());
        p.generateReport(&filter);
    }) << "GenerateReport"
       << QStringList{"endTime=date:" + e, "filter.classId=int32:2", "filter.description=string:d",
                      "filter.driverName=string:Jan", "filter.dvrName=string:BUS-7", "filter.rankFilter=int32:2",
                      "filter.rankingField=int32:2", "filter.type=int32:1", "filter=document",
                      "startTime=date:" + s, "token=int32:1"}
       << QByteArray();
    // An untouched filter still sends its paging values. The first result counts from 1, not from
    // 0.
    QTest::newRow("scheduled downloads, new filter") << Builder([](TevProtocol& p) {
        SDSearchFilter filter;
        p.getScheduledDownloads(&filter);
    }) << "GetScheduledDownloads"
       << QStringList{"filter.firstResult=int32:1", "filter.rpp=int32:0", "filter=document", "token=int32:1"}
       << QByteArray();
    // A name that was set, even to a null string, is sent as an empty string, while the row above
    // shows that a name never set is left out. setDlOnly(true) becomes status 1. Here the times
    // belong inside the filter document, in contrast to the file list and report requests.
    QTest::newRow("scheduled downloads, every field") << Builder([](TevProtocol& p) {
        SDSearchFilter filter;
        filter.setDvrName(QString());
        filter.setDlOnly(true);
        filter.setFirstResult(21);
        filter.setResultsPerPage(20);
        filter.setStartTime(start());
        filter.setEndTime(end());
        p.getScheduledDownloads(&filter);
    }) << "GetScheduledDownloads"
       << QStringList{"filter.dvrName=string:", "filter.endTime=date:" + e, "filter.firstResult=int32:21",
                      "filter.rpp=int32:20", "filter.startTime=date:" + s, "filter.status=int32:1",
                      "filter=document", "token=int32:1"}
       << QByteArray();
    QTest::newRow("schedule a download") << Builder([](TevProtocol& p) {
        p.addScheduledDownload(QStringLiteral("BUS-7"), start(), end());
    }) << "AddScheduledDownload"
       << QStringList{"schdl.dvrName=string:BUS-7", "schdl.endTime=date:" + e, "schdl.startTime=date:" + s,
                      "schdl=document", "token=int32:1"}
       << QByteArray();
    // The path is sent for the entry with status 1 and dropped for the one that keeps status 0,
    // although both have a path set. The list keeps the order of the arguments, so the entries
    // appear as list.0 and list.1.
    QTest::newRow("remove downloads") << Builder([](TevProtocol& p) {
        TevScheduledDownload done;
        done.setVehicleName(QStringLiteral("A"));
        done.setStartTime(start());
        done.setEndTime(end());
        done.setStatus(1);
        done.setFilePath(QStringLiteral("D:\\r\\a.nvr"));
        TevScheduledDownload waiting;
        waiting.setVehicleName(QStringLiteral("B"));
        waiting.setStartTime(start());
        waiting.setEndTime(end());
        waiting.setFilePath(QStringLiteral("ignored"));
        p.removeScheduledDownloads({&done, &waiting});
    }) << "RemoveScheduledDownloads"
       << QStringList{"list.0.dvrName=string:A", "list.0.endTime=date:" + e, "list.0.path=string:D:\\r\\a.nvr",
                      "list.0.startTime=date:" + s, "list.0.status=int32:1", "list.0=document",
                      "list.1.dvrName=string:B", "list.1.endTime=date:" + e, "list.1.startTime=date:" + s,
                      "list.1.status=int32:0", "list.1=document", "list=array", "token=int32:1"}
       << QByteArray();

    // With no token argument the import start takes the next number of the protocol's counter, as
    // the other plain requests do.
    QTest::newRow("import start, next token") << Builder([](TevProtocol& p) {
        p.importStart(QStringLiteral("a.nvr"), QStringLiteral("BUS-7"));
    }) << "ImportStart" << QStringList{"dvrname=string:BUS-7", "filename=string:a.nvr", "token=int32:1"}
       << QByteArray();
    // A token given by the caller is used unchanged, so the reply can be matched to a call the
    // caller is waiting on.
    QTest::newRow("import start, call token") << Builder([](TevProtocol& p) {
        p.importStart(QStringLiteral("a.nvr"), QStringLiteral("BUS-7"), 77);
    }) << "ImportStart" << QStringList{"dvrname=string:BUS-7", "filename=string:a.nvr", "token=int32:77"}
       << QByteArray();
    // The data travels as the payload beside the document, and len states its size: the five bytes
    // of chunk give len=int32:5.
    QTest::newRow("import packet") << Builder([](TevProtocol& p) {
        p.importPacket(QStringLiteral("S:\\up\\a.nvr"), QByteArray("chunk"), 78);
    }) << "ImportPacket" << QStringList{"filePath=string:S:\\up\\a.nvr", "len=int32:5", "token=int32:78"}
       << QByteArray("chunk");
    // The size is larger than 4294967295, the highest unsigned 32-bit value, so a narrowing
    // anywhere on the way would show up as a different number.
    QTest::newRow("import finished") << Builder([](TevProtocol& p) {
        p.importFinished(QStringLiteral("S:\\up\\a.nvr"), 5000000000LL, 79);
    }) << "ImportFinished" << QStringList{"filePath=string:S:\\up\\a.nvr", "size=int64:5000000000", "token=int32:79"}
       << QByteArray();
    QTest::newRow("import cancel") << Builder([](TevProtocol& p) { p.importCancel(QStringLiteral("S:\\up\\a.nvr")); })
                                   << "ImportCancel" << QStringList{"filePath=string:S:\\up\\a.nvr", "token=int32:1"}
                                   << QByteArray();

    QTest::newRow("open file") << Builder([](TevProtocol& p) {
        MethodObject call(500);
        p.openFile(QStringLiteral("D:\\r\\a.nvr"), QStringLiteral("read"), &call);
    }) << "OpenFile" << QStringList{"mode=string:read", "path=string:D:\\r\\a.nvr", "token=int32:500", "type=int32:0"}
       << QByteArray();
    QTest::newRow("file length") << Builder([](TevProtocol& p) {
        MethodObject call(501);
        p.getFileLength(&call);
    }) << "GetFileLength" << QStringList{"token=int32:501"} << QByteArray();
    // Again a value beyond 32 bits, and an odd one, so that a detour through a less exact type is
    // easier to see.
    QTest::newRow("file position") << Builder([](TevProtocol& p) {
        MethodObject call(502);
        p.setFilePosition(5000000001LL, &call);
    }) << "SetFilePosition" << QStringList{"position=int64:5000000001", "token=int32:502"} << QByteArray();
    // The arguments are count first and position second. The two numbers differ, so swapping them
    // fails the row.
    QTest::newRow("read at a position") << Builder([](TevProtocol& p) {
        MethodObject call(503);
        p.readFile(65536, 131072, &call);
    }) << "ReadFilePayload" << QStringList{"count=int64:65536", "pos=int64:131072", "token=int32:503"}
       << QByteArray();
    // The overload without a position leaves pos out altogether. Sending 0 in its place would ask
    // for a read at the start of the file.
    QTest::newRow("read on") << Builder([](TevProtocol& p) {
        MethodObject call(504);
        p.readFile(100000, &call);
    }) << "ReadFilePayload" << QStringList{"count=int64:100000", "token=int32:504"} << QByteArray();
    QTest::newRow("write") << Builder([](TevProtocol& p) {
        MethodObject call(505);
        p.writeFile("abc", 3, &call);
    }) << "WriteFilePayload" << QStringList{"len=int32:3", "token=int32:505"} << QByteArray("abc");
    QTest::newRow("close") << Builder([](TevProtocol& p) {
        MethodObject call(506);
        p.closeFile(&call);
    }) << "CloseFile" << QStringList{"token=int32:506"} << QByteArray();
}

// Each builder must write exactly one message. The fresh Link per row is what makes token=int32:1
// predictable in the rows that use the protocol's counter.
void TestTevProtocol::requests()
{
    QFETCH(Builder, build);
    QFETCH(QString, name);
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, payload);
    Link link;
    build(*link.protocol);
    const QList<Message> sent = link.sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).name, name);
    QCOMPARE(sent.at(0).fields, fields);
    QCOMPARE(sent.at(0).payload, payload);
}

// Mixes requests that draw from the counter with requests that bring their own token, to show that
// the two do not disturb each other.
void TestTevProtocol::tokens()
{
    Link link;
    MethodObject call(900);
    link.protocol->getDvrNames();
    link.protocol->getFileLength(&call);
    link.protocol->getDriverNames();
    link.protocol->importStart(QStringLiteral("a"), QStringLiteral("b"), 901);
    link.protocol->importCancel(QStringLiteral("a"));
    QStringList tokens;
    for (const Message& message : link.sent())
        tokens << message.values.value(QStringLiteral("token"));
    // The supplied tokens 900 and 901 do not advance the counter, so the requests around them get
    // 1, 2 and 3 without gaps.
    QCOMPARE(tokens, (QStringList{"1", "900", "2", "901", "3"}));
    // A second link counts from 1 again.
    Link second;
    second.protocol->getStatusList();
    QCOMPARE(second.sent().at(0).values.value(QStringLiteral("token")), QStringLiteral("1"));
}

// The two results are independent of each other: valid tells whether the id in the reply is the
// configured one, and authenticated passes on the auth flag even if the id is wrong.
void TestTevProtocol::helloResponse_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("authenticated");
    QTest::newRow("valid") << testServerId() << true << true << true;
    QTest::newRow("refused key") << testServerId() << false << true << false;
    QTest::newRow("other identity") << QStringLiteral("qtex") << true << false << true;
    // The id is compared with regard to case, so the same letters in capitals do not match.
    QTest::newRow("identity in capitals") << testServerId().toUpper() << true << false << true;
    // The whole id must match; having the right one as a prefix is not enough.
    QTest::newRow("longer identity") << testServerId() + QStringLiteral("x") << true << false << true;
    // The null string makes the test leave the id field out of the reply, so this row covers a
    // missing field and not an empty value.
    QTest::newRow("no identity") << QString() << true << false << true;
}

// The replies carry sync=false, which makes the protocol answer through the signal. The
// synchronous form, which completes a waiting call, is covered by synchronousReplies().
void TestTevProtocol::helloResponse()
{
    QFETCH(QString, id);
    QFETCH(bool, auth);
    QFETCH(bool, valid);
    QFETCH(bool, authenticated);
    Link link;
    QSignalSpy spy(link.protocol.get(), &TevProtocol::helloResponse);
    const QByteArray idText = id.toUtf8();
    if (id.isEmpty())
        link.reply(BCON_NEW("HelloResponse", "{", "sync", BCON_BOOL(false), "auth", BCON_BOOL(auth), "}"));
    else
        link.reply(BCON_NEW("HelloResponse", "{", "sync", BCON_BOOL(false), "id", BCON_UTF8(idText.constData()),
                            "auth", BCON_BOOL(auth), "}"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), valid);
    QCOMPARE(spy.at(0).at(1).toBool(), authenticated);
}

// Each reply type yields a result of its own kind: a flag, a 64-bit number, the payload bytes, or
// text for the two import replies, whose success flag arrives as the string true or false.
void TestTevProtocol::synchronousReplies_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("hello") << QByteArray("HelloResponse") << QVariant(true);
    QTest::newRow("open") << QByteArray("OpenFileComplete") << QVariant(true);
    QTest::newRow("length") << QByteArray("GetFileLengthComplete") << QVariant(qint64(5000000000LL));
    QTest::newRow("position") << QByteArray("SetFilePositionComplete") << QVariant(true);
    QTest::newRow("read") << QByteArray("ReadFileComplete") << QVariant(QByteArray("bytes"));
    QTest::newRow("write") << QByteArray("WriteFileComplete") << QVariant(qint64(3));
    // A close has no value to report, so the call is done while its result stays an invalid
    // QVariant.
    QTest::newRow("close") << QByteArray("CloseFileComplete") << QVariant();
    QTest::newRow("packet") << QByteArray("ImportPacketComplete") << QVariant(QStringLiteral("true"));
    QTest::newRow("finished") << QByteArray("ImportFinishedComplete") << QVariant(QStringLiteral("false"));
}

void TestTevProtocol::synchronousReplies()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariant, expected);
    Link link;
    // Registering the call is what lets the protocol find it: the reply carries just the token,
    // and the lookup goes through NetworkTokenManager.
    MethodObject* call = NetworkTokenManager::addMethodObject();
    const int token = call->token();
    // Points into name, which lives until the end of the function and so outlasts the documents
    // built from it.
    const char* n = name.constData();
    // Builds the smallest reply of each type. The final branch serves SetFilePositionComplete and
    // CloseFileComplete, which carry nothing but the token; for the position, the arrival of the
    // reply itself counts as success and gives true.
    if (name == "HelloResponse")
        link.reply(BCON_NEW(n, "{", "sync", BCON_BOOL(true), "token", BCON_INT32(token), "auth", BCON_BOOL(true), "}"));
    else if (name == "OpenFileComplete")
        link.reply(BCON_NEW(n, "{", "token", BCON_INT32(token), "open", BCON_BOOL(true), "}"));
    else if (name == "GetFileLengthComplete")
        link.reply(BCON_NEW(n, "{", "token", BCON_INT32(token), "length", BCON_INT64(5000000000LL), "}"));
    else if (name == "ReadFileComplete")
        link.reply(BCON_NEW(n, "{", "token", BCON_INT32(token), "len", BCON_INT32(5), "}"), "bytes");
    else if (name == "WriteFileComplete")
        link.reply(BCON_NEW(n, "{", "token", BCON_INT32(token), "count", BCON_INT64(3), "}"));
    else if (name == "ImportPacketComplete")
        link.reply(BCON_NEW(n, "{", "token", BCON_INT32(token), "success", BCON_BOOL(true), "}"));
    else if (name == "ImportFinishedComplete")
        link.reply(BCON_NEW(n, "{", "token", BCON_INT32(token), "success", BCON_BOOL(false), "}"));
    else
        link.reply(BCON_NEW(n, "{", "token", BCON_INT32(token), "}"));
    // The call must be done as soon as the reply has been fed. The wait below then has nothing
    // left to wait for and just reports success.
    QVERIFY(call->isDone());
    QVERIFY(NetworkTokenManager::waitForSynchronousCall(call));
    QCOMPARE(call->result(), expected);
    NetworkTokenManager::removeMethodObject(call);
}

// Covers a reply that comes after its call was given up, and then reuses a live call for a second
// request.
void TestTevProtocol::lateOrUnknownTokensAreIgnored()
{
    Link link;
    MethodObject* call = NetworkTokenManager::addMethodObject();
    const int token = call->token();
    NetworkTokenManager::removeMethodObject(call);
    MethodObject* next = NetworkTokenManager::addMethodObject();
    // The token of a removed call must not be handed straight to the next one. Otherwise the late
    // reply below would complete a call that asked for something else.
    QVERIFY(next->token() != token);
    link.reply(BCON_NEW("OpenFileComplete", "{", "token", BCON_INT32(token), "open", BCON_BOOL(true), "}"));
    QVERIFY(!next->isDone());

    ImportStartResponse response;
    // The same link still works after the ignored reply. The answer to an import start has several
    // parts, so the result is an ImportStartResponse wrapped in a QVariant.
    link.reply(BCON_NEW("ImportStartComplete", "{", "token", BCON_INT32(next->token()), "exists", BCON_BOOL(true),
                        "filepath", BCON_UTF8("S:\\up\\a.nvr"), "success", BCON_BOOL(true), "}"));
    QVERIFY(next->isDone());
    response = next->result().value<ImportStartResponse>();
    QCOMPARE(response.filePath, QStringLiteral("S:\\up\\a.nvr"));
    QVERIFY(response.exists);
    QVERIFY(response.success);
    // A builder taking the call clears the earlier answer first.
    link.protocol->getFileLength(next);
    // Had the old state survived, a wait for the new request would return at once with the import
    // answer as its result.
    QVERIFY(!next->isDone());
    QVERIFY(!next->result().isValid());
    NetworkTokenManager::removeMethodObject(next);
}

// Follows a list from start to end, then begins a second one to check when the file objects are
// freed.
void TestTevProtocol::fileListSequence()
{
    Link link;
    // One shared log for the three signals, because their order relative to each other is part of
    // the contract; separate signal spies would show just the order within each signal.
    QStringList events;
    QList<QList<QObject*>> lists;
    connect(link.protocol.get(), &TevProtocol::fileListStart, this, [&]() { events << "start"; });
    connect(link.protocol.get(), &TevProtocol::fileListProgress, this,
            [&](int completed, int total) { events << QStringLiteral("progress %1/%2").arg(completed).arg(total); });
    connect(link.protocol.get(), &TevProtocol::fileList, this, [&](QList<QObject*> list) {
        events << QStringLiteral("list %1").arg(list.size());
        lists << list;
    });

    // The count becomes the total in the progress signal: the two records that follow report 1/2
    // and 2/2.
    link.reply(BCON_NEW("FileListStart", "{", "count", BCON_INT32(2), "}"));
    QVERIFY(link.protocol->getAreFilesIncoming());
    link.device->feed(frame(fileRecord(recordingName, "D:\\Recordings\\BUS-7")));
    link.device->feed(frame(fileRecord("0000000000001234-190305-083000-083500-1HU70CC1F001.nvr", "\\\\share\\r")));
    link.reply(BCON_NEW("FileListEnd", "{", "}"));
    QVERIFY(!link.protocol->getAreFilesIncoming());
    // The start message first publishes an empty list and then signals the start, so receivers let
    // go of old entries before new ones are loaded. The filled list comes once, after the end
    // message.
    QCOMPARE(events, (QStringList{"list 0", "start", "progress 1/2", "progress 2/2", "list 2"}));

    auto* first = qobject_cast<NvrPlaybackFile*>(lists.last().at(0));
    QVERIFY(first);
    QCOMPARE(first->FileName(), QString::fromLatin1(recordingName));
    QCOMPARE(first->getFileSource(), NvrPlaybackFile::TEV);
    // The protocol is the parent and keeps ownership of the listed files. Receivers must not
    // delete them, in contrast to the rows of the other lists in this test.
    QCOMPARE(first->parent(), link.protocol.get());
    QCOMPARE(first->getFileSize(), qint64(123456));
    // The folder and the name are joined into one path with forward slashes: D:\Recordings\BUS-7
    // plus the name gives D:/Recordings/BUS-7/ followed by the name.
    QCOMPARE(first->FilePath(), QStringLiteral("D:/Recordings/BUS-7/") + QLatin1String(recordingName));
    // A QPointer turns null when its object is destroyed, which allows the check below without
    // touching freed memory.
    QPointer<QObject> old(first);

    // A second list announces the empty list first, then frees the first list.
    events.clear();
    link.reply(BCON_NEW("FileListStart", "{", "count", BCON_INT32(0), "}"));
    QCOMPARE(events, (QStringList{"list 0", "start"}));
    // No event loop has run since the second start message, so the old objects must have been
    // deleted directly and not through deleteLater().
    QVERIFY(!old);

    // This list is never finished, so its entry has not been published when the protocol goes
    // away. It must still be freed together with the protocol.
    link.device->feed(frame(fileRecord(recordingName, "D:\\r")));
    QPointer<QObject> last(link.protocol->findChild<NvrPlaybackFile*>());
    QVERIFY(last);
    link.protocol.reset();
    QVERIFY(!last);
}

// Names with a folder part, the bare parent folder name and the empty name. A recording's name is
// joined to its location to form a path, so it has to be a plain file name.
void TestTevProtocol::unsafeFileNamesAreNotListed_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << QStringLiteral("../0000000000001234-190305-081500-082000-1HU70CC1F001.nvr");
    QTest::newRow("backslash") << QStringLiteral("..\\..\\x.nvr");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("empty") << QString();
}

// Sends one record with the name under test and one good record, and expects that just the good
// one is listed.
void TestTevProtocol::unsafeFileNamesAreNotListed()
{
    QFETCH(QString, name);
    Link link;
    QSignalSpy lists(link.protocol.get(), &TevProtocol::fileList);
    link.reply(BCON_NEW("FileListStart", "{", "count", BCON_INT32(2), "}"));
    // Kept in a variable because fileRecord() takes a plain pointer; the bytes must stay alive
    // while the document is built.
    const QByteArray utf8 = name.toUtf8();
    link.device->feed(frame(fileRecord(utf8.constData(), "D:\\r")));
    link.device->feed(frame(fileRecord(recordingName, "D:\\r")));
    link.reply(BCON_NEW("FileListEnd", "{", "}"));
    // A rejected name costs that one record. It is not treated as a protocol error, so the link
    // stays up and the rest of the list is still read.
    QVERIFY(link.device->isOpen());
    // The last emission is the one to look at, since the start message has already published an
    // empty list.
    const QList<QObject*> list = lists.last().at(0).value<QList<QObject*>>();
    QCOMPARE(list.size(), 1);
    QCOMPARE(qobject_cast<NvrPlaybackFile*>(list.at(0))->FileName(), QString::fromLatin1(recordingName));
}

// Each key packs a month as year * 65536 + month, and the value is a mask in which bit n stands
// for day n + 1. For example 2023 * 65536 + 6 = 132579334 is June 2023, and 16385 = 16384 + 1 has
// bits 14 and 0 set, giving the 15th and the 1st.
void TestTevProtocol::recordDays_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("days");
    // Turns a document into bytes right away, so that the row stores a QByteArray and not a raw
    // bson_t pointer.
    const auto doc = [](bson_t* b) { return take(b); };
    QTest::newRow("June 2023") << doc(BCON_NEW("132579334", BCON_INT32(16385)))
                               << QStringList{"2023-06-01", "2023-06-15"};
    // With no day to report the signal still carries one entry, 1970-01-01, so receivers do not
    // get an empty list.
    QTest::newRow("empty") << doc(bson_new()) << QStringList{"1970-01-01"};
    // July comes first in the document and January last, yet the days must come out in ascending
    // order. The June mask has just bit 30 set and adds nothing.
    QTest::newRow("sorted over months")
        << doc(BCON_NEW("132579335", BCON_INT32(1), "132579334", BCON_INT32(int(0x80000000u >> 1)), "132579329",
                        BCON_INT32(2)))
        << QStringList{"2023-01-02", "2023-07-01"};  // bit 30 is day 31: June has none
    // The same bit 30 that June ignores is a real day in January, so the check has to use the
    // length of the actual month.
    QTest::newRow("day 31 in a long month") << doc(BCON_NEW("132579329", BCON_INT32(int(1u << 30))))
                                            << QStringList{"2023-01-31"};
    // Bit 31 would be day 32. It is ignored, and since nothing else is set, the result falls back
    // to the single 1970 entry.
    QTest::newRow("bit 31 never a day") << doc(BCON_NEW("132579329", BCON_INT32(int(0x80000000u))))
                                        << QStringList{"1970-01-01"};
    // Each bad key or value is passed over on its own, without giving up the document. What
    // remains is 132579330, February 2023, whose mask 4 is bit 2 and so the 3rd. The keys must be
    // plain digits: a sign or a leading space rules them out.
    QTest::newRow("invalid keys skipped")
        << doc(BCON_NEW("132579328", BCON_INT32(1),      // month 0
                        "132579341", BCON_INT32(1),      // month 13
                        "6", BCON_INT32(1),              // year 0
                        "June", BCON_INT32(1), "-132579334", BCON_INT32(1), " 132579334", BCON_INT32(1),
                        "99999999999", BCON_INT32(1), "132579334", BCON_UTF8("1"),  // not a mask
                        "132579330", BCON_INT32(4)))
        << QStringList{"2023-02-03"};
    // The mask is accepted as int64 as well as int32; 2 is bit 1 and gives the 2nd.
    QTest::newRow("64-bit mask") << doc(BCON_NEW("132579334", BCON_INT64(2))) << QStringList{"2023-06-02"};
}

// The body is prepared by the data function, so it has to be placed as a nested document under the
// message name before it can be sent.
void TestTevProtocol::recordDays()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, days);
    Link link;
    QSignalSpy spy(link.protocol.get(), &TevProtocol::recordDays);
    // {"RecordDays": body}
    bson_t* envelope = bson_new();
    bson_t inner;
    // bson_init_static() only borrows the bytes, so body must outlive inner. Appending copies them
    // into the envelope, and inner itself needs no bson_destroy().
    QVERIFY(bson_init_static(&inner, reinterpret_cast<const uint8_t*>(body.constData()), size_t(body.size())));
    bson_append_document(envelope, "RecordDays", -1, &inner);
    link.reply(envelope);
    QCOMPARE(spy.count(), 1);
    QStringList got;
    for (const QVariant& day : spy.at(0).at(0).toList()) {
        const QDateTime time = day.toDateTime();
        // The days are local midnights. A UTC midnight could show as the day before in time zones
        // west of Greenwich, so both the time and the time spec are checked.
        QCOMPARE(time.time(), QTime(0, 0));
        QCOMPARE(time.timeSpec(), Qt::LocalTime);
        got << time.date().toString(Qt::ISODate);
    }
    QCOMPARE(got, days);
}

// The two lists are treated differently. Vehicle names are sorted without regard to case, so beta
// moves behind both spellings of alpha, and the number 5 is dropped because it is no string.
// Driver names keep the order in which they arrived.
void TestTevProtocol::names()
{
    Link link;
    QSignalSpy vehicles(link.protocol.get(), &TevProtocol::dvrNames);
    QSignalSpy drivers(link.protocol.get(), &TevProtocol::driverNames);
    link.reply(BCON_NEW("DvrNames", "{", "list", "[", BCON_UTF8("beta"), BCON_UTF8("Alpha"), BCON_UTF8("alpha"),
                        BCON_INT32(5), "]", "}"));
    link.reply(BCON_NEW("DriverNames", "{", "list", "[", BCON_UTF8("zed"), BCON_UTF8("Amy"), "]", "}"));
    QCOMPARE(vehicles.at(0).at(0).value<QList<QString>>(), (QList<QString>{"Alpha", "alpha", "beta"}));
    QCOMPARE(drivers.at(0).at(0).value<QList<QString>>(), (QList<QString>{"zed", "Amy"}));
}

// Both messages turn into lists of newly created objects that the test deletes itself after
// checking them.
void TestTevProtocol::classificationsAndReports()
{
    Link link;
    QSignalSpy classes(link.protocol.get(), &TevProtocol::classifications);
    QSignalSpy reports(link.protocol.get(), &TevProtocol::report);
    link.reply(BCON_NEW("Classifications", "{", "list", "[", "{", "id", BCON_INT32(3), "name", BCON_UTF8("Crash"), "}",
                        "{", "name", BCON_UTF8("No id"), "}", "]", "}"));
    const QList<QObject*> classList = classes.at(0).at(0).value<QList<QObject*>>();
    QCOMPARE(classList.size(), 2);
    auto* crash = qobject_cast<ComboBoxObject*>(classList.at(0));
    QCOMPARE(crash->value(), 3);
    QCOMPARE(crash->name(), QStringLiteral("Crash"));
    // An entry without an id is kept and gets the value 0.
    QCOMPARE(qobject_cast<ComboBoxObject*>(classList.at(1))->value(), 0);
    // No parent means that the receiver owns the object, which is why the test deletes the list
    // itself.
    QVERIFY(!crash->parent());
    qDeleteAll(classList);

    link.reply(BCON_NEW("ReportResults", "{", "results", "[", "{", "dvrName", BCON_UTF8("V1"), "driverName",
                        BCON_UTF8("D1"), "speedEvents", BCON_INT32(2), "accelEvents", BCON_INT32(3), "buttonEvents",
                        BCON_INT32(1), "rank", BCON_INT32(4), "}", "]", "}"));
    const QList<QObject*> rows = reports.at(0).at(0).value<QList<QObject*>>();
    QCOMPARE(rows.size(), 1);
    auto* row = qobject_cast<TevReportResult*>(rows.at(0));
    QCOMPARE(row->getDvrName(), QStringLiteral("V1"));
    QCOMPARE(row->getDriverName(), QStringLiteral("D1"));
    QCOMPARE(row->getRank(), 4);
    // The total is not part of the message; it is the sum of the speed, accel and button events, 2
    // + 3 + 1 = 6.
    QCOMPARE(row->getAllEvents(), 6);
    qDeleteAll(rows);
}

// The first entry has its fields filled, with the progress values in a nested document, and the
// second is an empty document. The byte counts exceed 32 bits to catch a narrowing.
void TestTevProtocol::statusList()
{
    Link link;
    QSignalSpy spy(link.protocol.get(), &TevProtocol::statusList);
    link.reply(BCON_NEW("StatusList", "{", "list", "[", "{", "dvrName", BCON_UTF8("BUS-7"), "connected", BCON_BOOL(true),
                        "status", BCON_UTF8("Idle"), "completed", BCON_BOOL(true), "lastConnected",
                        BCON_DATE_TIME(startMs), "lastCompleted", BCON_DATE_TIME(endMs), "firmware", BCON_UTF8("4.2"),
                        "downloadProgress", "{", "filesRemaining", BCON_INT32(3), "lastRate", BCON_DOUBLE(1.5),
                        "progress", BCON_INT64(5000000000LL), "totalDownload", BCON_INT64(6000000000LL), "}", "}",
                        "{", "}", "]", "}"));
    const QList<QObject*> list = spy.at(0).at(0).value<QList<QObject*>>();
    QCOMPARE(list.size(), 2);
    auto* status = qobject_cast<TevStatus*>(list.at(0));
    QCOMPARE(status->getVehicleName(), QStringLiteral("BUS-7"));
    QVERIFY(status->getConnected());
    QCOMPARE(status->getStatus(), QStringLiteral("Idle"));
    QVERIFY(status->getCompleted());
    QCOMPARE(status->getLastConnected(), start());
    QCOMPARE(status->getLastCompleted(), end());
    QCOMPARE(status->getFirmware(), QStringLiteral("4.2"));
    QCOMPARE(status->getProgressFilesRemaining(), 3);
    QCOMPARE(status->getProgressLastRate(), 1.5);
    QCOMPARE(status->getProgressProgress(), qint64(5000000000LL));
    QCOMPARE(status->getProgressTotalDownload(), qint64(6000000000LL));
    // An empty document still gives a status object, with an empty name, an invalid time and zero
    // progress, and does not make the list shorter.
    auto* empty = qobject_cast<TevStatus*>(list.at(1));
    QVERIFY(empty->getVehicleName().isEmpty());
    QVERIFY(!empty->getLastConnected().isValid());
    QCOMPARE(empty->getProgressTotalDownload(), qint64(0));
    qDeleteAll(list);
}

// Five entries go in and three come out. B is dropped because it is a finished download with the
// same path as A, and C because it is finished but has no path. E repeats the path too, but its
// status is 0, so it stays.
void TestTevProtocol::scheduledDownloads()
{
    Link link;
    QSignalSpy spy(link.protocol.get(), &TevProtocol::sdList);
    const char* path = "D:\\Downloads\\ABC-230615-101500-103000-x.nvr";
    link.reply(BCON_NEW("ScheduledDownloads", "{", "total", BCON_INT32(9), "list", "[",
                        "{", "dvrName", BCON_UTF8("A"), "path", BCON_UTF8(path), "status", BCON_INT32(1), "}",
                        "{", "dvrName", BCON_UTF8("B"), "path", BCON_UTF8(path), "status", BCON_INT32(1), "}",
                        "{", "dvrName", BCON_UTF8("C"), "path", BCON_UTF8(""), "status", BCON_INT32(1), "}",
                        "{", "dvrName", BCON_UTF8("D"), "status", BCON_INT32(0), "startTime", BCON_DATE_TIME(startMs),
                        "endTime", BCON_DATE_TIME(endMs), "}",
                        "{", "dvrName", BCON_UTF8("E"), "path", BCON_UTF8(path), "status", BCON_INT32(0), "}",
                        "]", "}"));
    QCOMPARE(spy.count(), 1);
    // The total is passed on as the server sent it, 9, and is not adjusted to the number of rows,
    // since the message may hold just one page of the results.
    QCOMPARE(spy.at(0).at(1).toInt(), 9);
    const QList<QObject*> rows = spy.at(0).at(0).value<QList<QObject*>>();
    QStringList names;
    for (QObject* object : rows)
        names << qobject_cast<TevScheduledDownload*>(object)->getVehicleName();
    QCOMPARE(names, (QStringList{"A", "D", "E"}));
    auto* downloaded = qobject_cast<TevScheduledDownload*>(rows.at(0));
    QVERIFY(downloaded->getIsDownloaded());
    // The file times are read from the name: 230615-101500-103000 gives 15 June 2023, 10:15 to
    // 10:30, taken as local time.
    QCOMPARE(downloaded->getFileStartTime(), QDateTime(QDate(2023, 6, 15), QTime(10, 15), Qt::LocalTime));
    QCOMPARE(downloaded->getFileEndTime(), QDateTime(QDate(2023, 6, 15), QTime(10, 30), Qt::LocalTime));
    auto* scheduled = qobject_cast<TevScheduledDownload*>(rows.at(1));
    QCOMPARE(scheduled->getStartTime(), start());
    QCOMPARE(scheduled->getStatusString(), QStringLiteral("Scheduled"));
    // E has a path with times in its name, but with status 0 the name is not evaluated and the
    // file time stays invalid.
    QVERIFY(!qobject_cast<TevScheduledDownload*>(rows.at(2))->getFileStartTime().isValid());
    qDeleteAll(rows);
}

// Messages that cause little more than a signal. The path of the classified file is handed on with
// its backslashes unchanged.
void TestTevProtocol::simpleNotices()
{
    Link link;
    QSignalSpy classified(link.protocol.get(), &TevProtocol::fileClassified);
    QSignalSpy scheduled(link.protocol.get(), &TevProtocol::downloadScheduled);
    QSignalSpy removed(link.protocol.get(), &TevProtocol::downloadsRemoved);
    link.reply(BCON_NEW("FileClassified", "{", "filepath", BCON_UTF8("D:\\a.nvr"), "success", BCON_BOOL(true), "}"));
    link.reply(BCON_NEW("DownloadScheduled", "{", "}"));
    link.reply(BCON_NEW("DownloadsRemoved", "{", "}"));
    // Nothing is observed for this message itself; the check at the end just shows that it does
    // not close the link.
    link.reply(BCON_NEW("VersionNumber", "{", "version", BCON_UTF8("1.0"), "}"));
    QCOMPARE(classified.count(), 1);
    QCOMPARE(classified.at(0).at(0).toString(), QStringLiteral("D:\\a.nvr"));
    QVERIFY(classified.at(0).at(1).toBool());
    QCOMPARE(scheduled.count(), 1);
    QCOMPARE(removed.count(), 1);
    QVERIFY(link.device->isOpen());
}

// Streams that once made the fuzz target of the receive path fail, run through the same
// target, with the state of the link they end in.
void TestTevProtocol::fuzzCases_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("open");
    // A case is expected to end with a closed link unless it is named here. A new case whose
    // stream is valid must be added to this map, or its row will fail.
    const QMap<QString, bool> staysOpen = {{QStringLiteral("big-payload-byte-by-byte"), true}};
    for (const FuzzCase& each : FuzzCases::messages())
        QTest::newRow(each.name) << each.input << staysOpen.value(QString::fromLatin1(each.name), false);
}

void TestTevProtocol::fuzzCases()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, open);
    MessagesFuzzTarget target;
    // The target builds its own link, so the test needs no Link here. Getting through run()
    // without a crash is half of the check; the other half is whether the link is open at the end.
    QCOMPARE(target.run(input).open, open);
}

// Starts a QCoreApplication without GUI support, so the test also runs on machines with no
// display. The moc include after it is needed because a class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestTevProtocol)
#include "tst_tevprotocol.moc"
