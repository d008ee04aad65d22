// fuzzseeds: writes the seed corpora and the regression cases of the fuzz targets.
//   fuzzseeds bson DIR RECORDING...    documents made with libbson, and the header and
//                                      metadata documents of the recordings
//   fuzzseeds header DIR RECORDING...  the header area of each recording, cut after its document
//   fuzzseeds stream DIR RECORDING...  the record stream of each recording
//   fuzzseeds h264 DIR RECORDING...    the bytes from each recording's first video record on,
//                                      its stream's parameter sets among them
//   fuzzseeds messages DIR             streams of storage-server replies, encrypted and in
//                                      clear form, each behind the fuzz target's mode byte
//   fuzzseeds cases TARGET DIR         the cases of FuzzCases.h for qbson, header, stream or messages

#include "FuzzCases.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <bson.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Length of the header area; the record stream begins at this byte. It bounds the header document,
// and record searches start here so that header bytes are not taken for a record.
constexpr int HeaderAreaSize = 65536;
// The header document starts here with its own length, which leaves it at most 65536 - 164 = 65372
// bytes of the header area.
constexpr int DocumentOffset = 164;

// An existing file of that name is truncated, and a missing folder makes the open fail. A short
// write counts as a failure too.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        fprintf(stderr, "fuzzseeds: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// An empty result stands for an unreadable file and for an empty one. main() stops on both, but
// only the failed open prints a message.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "fuzzseeds: cannot read %s\n", qPrintable(path));
        return QByteArray();
    }
    return file.readAll();
}

// Takes over the document: the bytes are copied first because bson_get_data() points into storage
// that bson_destroy() releases. It serves the heap documents of BCON_NEW and the local ones of
// libbsonDocuments() alike; a local one has to go through bson_init() again before its next use.
QByteArray finished(bson_t* document)
{
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(document)), int(document->len));
    bson_destroy(document);
    return bytes;
}

// One document of every element type the tree reads, with nesting, and a few the
// tree refuses or skips.
QList<QByteArray> libbsonDocuments()
{
    QList<QByteArray> documents;
    bson_t document;

    // The empty document is the shortest valid one: four length bytes and the closing zero, five
    // bytes in all.
    bson_init(&document);
    documents.append(finished(&document));

    bson_init(&document);
    BSON_APPEND_DOUBLE(&document, "d", 1.5);
    BSON_APPEND_UTF8(&document, "s", "text");
    // Zero bytes inside the value mean that only the stored length can tell where it ends.
    const uint8_t binary[] = {0, 1, 2, 0xff};
    BSON_APPEND_BINARY(&document, "b", BSON_SUBTYPE_BINARY, binary, sizeof binary);
    BSON_APPEND_BOOL(&document, "t", true);
    BSON_APPEND_DATE_TIME(&document, "ts", 1551770100000);
    BSON_APPEND_NULL(&document, "n");
    BSON_APPEND_INT32(&document, "i", -7);
    // 2^40 lies outside the 32-bit range, so this element carries a value that the int32 above
    // could not.
    BSON_APPEND_INT64(&document, "l", 1ll << 40);
    documents.append(finished(&document));

    // Sub-documents and arrays, with holes and non-decimal keys in an array.
    bson_init(&document);
    // A child opened with BEGIN is written into its parent's buffer, so the parent takes no other
    // element until the child is ended. Hence gps is closed before meta, and meta before the
    // document.
    bson_t meta, gps, array;
    BSON_APPEND_DOCUMENT_BEGIN(&document, "meta", &meta);
    BSON_APPEND_DATE_TIME(&meta, "ts", 1551770100000);
    BSON_APPEND_DOCUMENT_BEGIN(&meta, "gps", &gps);
    BSON_APPEND_DOUBLE(&gps, "lat", 52.37);
    BSON_APPEND_DOUBLE(&gps, "lon", 4.89);
    BSON_APPEND_INT32(&gps, "dir", 90);
    bson_append_document_end(&meta, &gps);
    bson_append_document_end(&document, &meta);
    BSON_APPEND_ARRAY_BEGIN(&document, "list", &array);
    // libbson stores array keys as given and does not renumber them, so the reader gets "0", "2",
    // "x" and "-1" in this order.
    BSON_APPEND_INT32(&array, "0", 0);
    BSON_APPEND_INT32(&array, "2", 2);
    BSON_APPEND_UTF8(&array, "x", "named");
    BSON_APPEND_INT32(&array, "-1", -1);
    bson_append_array_end(&document, &array);
    documents.append(finished(&document));

    // Types the tree does not hold.
    bson_init(&document);
    bson_oid_t oid;
    bson_oid_init_from_string(&oid, "0123456789abcdef01234567");
    BSON_APPEND_OID(&document, "oid", &oid);
    BSON_APPEND_REGEX(&document, "re", "a+", "i");
    BSON_APPEND_TIMESTAMP(&document, "tsp", 1, 2);
    BSON_APPEND_CODE(&document, "code", "x");
    // A plain element behind the four others: a reader that skips them reaches it only if it
    // worked out the length of each one correctly.
    BSON_APPEND_INT32(&document, "after", 1);
    documents.append(finished(&document));

    // Nested as deep as the tree reads.
    bson_t levels[65];
    // levels[0] is the outer document and levels[1] to levels[64] are opened inside one another,
    // which makes 64 nested documents with "x" in the innermost.
    bson_init(&levels[0]);
    for (int i = 1; i < 65; ++i)
        BSON_APPEND_DOCUMENT_BEGIN(&levels[i - 1], "a", &levels[i]);
    BSON_APPEND_INT32(&levels[64], "x", 1);
    // Closing runs from the innermost outwards, since ending a child fixes up the length of the
    // parent that holds it.
    for (int i = 64; i >= 1; --i)
        bson_append_document_end(&levels[i - 1], &levels[i]);
    documents.append(finished(&levels[0]));
    return documents;
}

// The header document and the first metadata documents of a recording.
QList<QByteArray> recordingDocuments(const QByteArray& recording)
{
    QList<QByteArray> documents;
    // The length field needs bytes 164 to 167, so a recording under 168 bytes yields no header
    // document.
    if (recording.size() >= DocumentOffset + 4) {
        const quint32 length = qFromLittleEndian<quint32>(recording.constData() + DocumentOffset);
        // The length counts its own four bytes. Below 5 it cannot be a document, and above 65372
        // it would run into the record stream. If the recording ends early, mid() returns the
        // shorter rest.
        if (length >= 5 && length <= quint32(HeaderAreaSize - DocumentOffset))
            documents.append(recording.mid(DocumentOffset, int(length)));
    }
    // A record starts two bytes before its "dcH264" marker. The search ends at -1 or once four
    // documents are collected, the header document included, so usually three come from records.
    // Each new search starts behind the marker just found.
    for (int at = recording.indexOf("dcH264", HeaderAreaSize); at >= 2 && documents.size() < 4;
         at = recording.indexOf("dcH264", at + 6)) {
        const int start = at - 2;
        // The 24 bytes before the metadata must be present before the size is read from them. With
        // the marker at 65538, the record starts at 65536, its metadata size is at 65548 and the
        // metadata at 65560.
        if (start + 24 > recording.size())
            break;
        const int metadataSize = qFromLittleEndian<quint16>(recording.constData() + start + 12);
        // Records without metadata are passed over and do not use up one of the four places.
        if (metadataSize > 0)
            documents.append(recording.mid(start + 24, metadataSize));
    }
    return documents;
}

// The header area up to the end of its document: the rest is zeros.
QByteArray headerSeed(const QByteArray& recording)
{
    // A length of 300 gives a seed of 164 + 300 = 464 bytes. If the length is missing or above
    // 65372, the seed is only the first 164 bytes, and left() returns a shorter recording whole.
    int end = DocumentOffset;
    if (recording.size() >= DocumentOffset + 4) {
        const quint32 length = qFromLittleEndian<quint32>(recording.constData() + DocumentOffset);
        if (length <= quint32(HeaderAreaSize - DocumentOffset))
            end += int(length);
    }
    return recording.left(end);
}

// The storage-server side of the link, made with libbson and OpenSSL's own CBC mode
// and padding rather than the client's classes.
namespace Messages {

// Key and iv are 16 bytes each, as AES-128 in CBC mode requires. OpenSSL gets bare pointers and
// cannot check the lengths.
const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray iv = QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
constexpr qint64 startMs = 1686823200000;  // 2023-06-15 10:00:00 UTC
// One hour after startMs.
constexpr qint64 endMs = 1686826800000;

// Writes the low byte first whatever the host's byte order: 48 becomes 30 00 00 00 in hex.
QByteArray le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Padding always adds 1 to 16 bytes, so the result is the next higher multiple of 16: 37 bytes
// become 48, and so do 32. The 32 spare bytes of the buffer cover that. Every call starts again
// from the same iv, so each frame can be decrypted on its own.
QByteArray encrypt(const QByteArray& document)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    QByteArray output(document.size() + 32, '\0');
    int length = 0;
    int tail = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    bool ok = EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.constData()),
                                 reinterpret_cast<const unsigned char*>(iv.constData()))
        == 1;
    ok = ok
        && EVP_EncryptUpdate(context, out, &length, reinterpret_cast<const unsigned char*>(document.constData()),
                             document.size())
            == 1;
    // The last block goes behind what the update step wrote, hence out + length; tail receives its
    // size.
    ok = ok && EVP_EncryptFinal_ex(context, out + length, &tail) == 1;
    EVP_CIPHER_CTX_free(context);
    // The program ends here rather than return a partly encrypted document that would be written
    // out as a seed.
    if (!ok) {
        fprintf(stderr, "fuzzseeds: cannot encrypt\n");
        exit(1);
    }
    output.resize(length + tail);
    return output;
}

// One reply before framing: a BSON document and the raw bytes that follow it. An empty document
// marks a keep-alive, which seeds() writes without calling frame().
struct Reply {
    QByteArray document;
    QByteArray payload;
};

// The clear form needs no length, as a BSON document begins with its own. The encrypted form puts
// the size of the cipher text in front, and the payload follows unencrypted and uncounted. An
// empty document must not come here: its padding alone would encrypt to 16 bytes instead of the
// zero length of a keep-alive.
QByteArray frame(const Reply& reply, bool clear)
{
    if (clear)
        return QByteArray("tevf") + reply.document + reply.payload;
    const QByteArray cipherText = encrypt(reply.document);
    return le32(cipherText.size()) + cipherText + reply.payload;
}

Reply hello(bool sync)
{
    if (sync)
        return {finished(BCON_NEW("HelloResponse", "{", "sync", BCON_BOOL(true), "token", BCON_INT32(3), "auth",
                                  BCON_BOOL(true), "}")),
                {}};
    return {finished(BCON_NEW("HelloResponse", "{", "id", BCON_UTF8("qtev"), "auth", BCON_BOOL(true), "}")), {}};
}

// A start, one reply per file and an end. The count of 2 agrees with the two file replies, so
// change them together. The second file starts where the first ends and lasts five minutes.
QList<Reply> fileList()
{
    return {
        {finished(BCON_NEW("FileListStart", "{", "count", BCON_INT32(2), "}")), {}},
        {finished(BCON_NEW("FileListFile", "{", "file", "{", "filename",
                           BCON_UTF8("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr"), "location",
                           BCON_UTF8("/store/BUS-7/2019-03-05"), "startTime", BCON_DATE_TIME(startMs), "endTime",
                           BCON_DATE_TIME(endMs), "dvrName", BCON_UTF8("BUS-7"), "fileSize", BCON_INT64(123456),
                           "}", "}")),
         {}},
        {finished(BCON_NEW("FileListFile", "{", "file", "{", "filename",
                           BCON_UTF8("0000000000001235-190305-082000-082500-1HU70CC1F001.nvr"), "location",
                           BCON_UTF8("/store/BUS-7/2019-03-05"), "startTime", BCON_DATE_TIME(endMs), "endTime",
                           BCON_DATE_TIME(endMs + 300000), "dvrName", BCON_UTF8("BUS-7"), "fileSize",
                           BCON_INT64(654321), "}", "}")),
         {}},
        {finished(BCON_NEW("FileListEnd", "{", "}")), {}},
    };
}

// 2023 * 65536 + 6 = 132579334 is June 2023, and the next key is July. The masks set bits 0, 2 and
// 4, then bits 0 and 30; one is stored as int32 and the other as int64.
Reply recordDays()
{
    // Keys are year * 65536 + month, values a mask of days.
    return {finished(BCON_NEW("RecordDays", "{", "132579334", BCON_INT32(0x00000015), "132579335",
                              BCON_INT64(0x40000001), "}")),
            {}};
}

Reply dvrNames()
{
    return {finished(BCON_NEW("DvrNames", "{", "list", "[", BCON_UTF8("BUS-7"), BCON_UTF8("BUS-12"), "]", "}")), {}};
}

Reply statusList()
{
    return {finished(BCON_NEW("StatusList", "{", "list", "[", "{", "dvrName", BCON_UTF8("BUS-7"), "connected",
                              BCON_BOOL(true), "status", BCON_UTF8("Downloading"), "completed", BCON_BOOL(false),
                              "lastConnected", BCON_DATE_TIME(startMs), "lastCompleted", BCON_DATE_TIME(endMs),
                              "firmware", BCON_UTF8("4.2.1"), "downloadProgress", "{", "filesRemaining",
                              BCON_INT32(3), "lastRate", BCON_DOUBLE(1.5), "progress", BCON_INT64(1000),
                              "totalDownload", BCON_INT64(4000), "}", "}", "]", "}")),
            {}};
}

// The total of 2 agrees with the two entries of the list.
Reply scheduledDownloads()
{
    return {finished(BCON_NEW("ScheduledDownloads", "{", "list", "[", "{", "dvrName", BCON_UTF8("BUS-7"), "path",
                              BCON_UTF8("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr"), "status",
                              BCON_INT32(1), "startTime", BCON_DATE_TIME(startMs), "endTime", BCON_DATE_TIME(endMs),
                              "}", "{", "dvrName", BCON_UTF8("BUS-12"), "path", BCON_UTF8(""), "status",
                              BCON_INT32(0), "startTime", BCON_DATE_TIME(startMs), "endTime", BCON_DATE_TIME(endMs),
                              "}", "]", "total", BCON_INT32(2), "}")),
            {}};
}

Reply reportResults()
{
    return {finished(BCON_NEW("ReportResults", "{", "results", "[", "{", "dvrName", BCON_UTF8("BUS-7"),
                              "driverName", BCON_UTF8("Jan"), "speedEvents", BCON_INT32(4), "accelEvents",
                              BCON_INT32(2), "buttonEvents", BCON_INT32(1), "rank", BCON_INT32(1), "}", "]", "}")),
            {}};
}

// Neither frame form tells how long the payload is, so "len" has to equal its size.
Reply readFileComplete(int length)
{
    QByteArray payload(length, '\0');
    // The bytes run 1, 8, 15 and so on, wrapping at 256 (253 is followed by 4). As 7 is odd, all
    // 256 values occur before the pattern repeats.
    for (int i = 0; i < length; ++i)
        payload[i] = char(i * 7 + 1);
    return {finished(BCON_NEW("ReadFileComplete", "{", "token", BCON_INT32(5), "len", BCON_INT32(length), "}")),
            payload};
}

Reply keepAlive()
{
    return {QByteArray(), QByteArray()};
}

// Streams of replies with keep-alives between them, each in both forms and in the
// arrival modes the target offers.
QList<QByteArray> seeds()
{
    // Seven streams, each in two forms and four modes, give 56 seeds.
    QList<QList<Reply>> streams;
    streams.append({hello(false)});
    streams.append({hello(true), keepAlive(), readFileComplete(100)});
    streams.append(fileList());
    streams.append({recordDays(), keepAlive(), dvrNames(), keepAlive(), statusList()});
    streams.append({scheduledDownloads(), reportResults()});
    streams.append({readFileComplete(4096), keepAlive(), readFileComplete(1)});
    QList<Reply> all{hello(false), keepAlive()};
    all += fileList();
    all += {keepAlive(), recordDays(), dvrNames(), statusList(), scheduledDownloads(), reportResults(),
            keepAlive(), readFileComplete(300), hello(true)};
    streams.append(all);

    // Bit 0 is clear in all of these because it is added below to mark the clear form: 0x02
    // becomes 0x03.
    const unsigned char modes[] = {0x00, 0x02, 0x0e, 0x7e};
    QList<QByteArray> seeds;
    for (const QList<Reply>& stream : qAsConst(streams)) {
        for (const bool clear : {false, true}) {
            QByteArray bytes;
            // A keep-alive is a bare "tevf" in clear form and a zero length in encrypted form,
            // with nothing behind either.
            for (const Reply& reply : stream)
                bytes += reply.document.isEmpty() ? (clear ? QByteArray("tevf") : le32(0)) : frame(reply, clear);
            for (const unsigned char mode : modes)
                seeds.append(char(mode | (clear ? 1 : 0)) + bytes);
        }
    }
    return seeds;
}

} // namespace Messages

// Returns the exit status for main(): 2 for an unknown target, before anything is written, 1 at
// the first file that cannot be written, otherwise 0. Case names serve as file names, so they have
// to differ within a target.
int writeCases(const QString& target, const QString& folder)
{
    QList<FuzzCase> cases;
    if (target == QLatin1String("qbson"))
        cases = FuzzCases::qbson();
    else if (target == QLatin1String("header"))
        cases = FuzzCases::fileHeader();
    else if (target == QLatin1String("stream"))
        cases = FuzzCases::recordStream();
    else if (target == QLatin1String("messages"))
        cases = FuzzCases::messages();
    else {
        fprintf(stderr, "fuzzseeds: no cases for %s\n", qPrintable(target));
        return 2;
    }
    for (const FuzzCase& each : qAsConst(cases)) {
        if (!writeFile(QDir(folder).filePath(QString::fromLatin1(each.name)), each.input))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 2) {
        fprintf(stderr, "usage: fuzzseeds bson|header|stream|h264 DIR RECORDING... | fuzzseeds messages DIR"
                        " | fuzzseeds cases TARGET DIR\n");
        return 2;
    }
    const QString command = arguments.at(0);
    // Handled first because its second argument is a target and not the folder, which comes third
    // here.
    if (command == QLatin1String("cases"))
        return arguments.size() == 3 ? writeCases(arguments.at(1), arguments.at(2)) : 2;

    const QDir folder(arguments.at(1));
    QList<QByteArray> seeds;
    if (command == QLatin1String("bson"))
        seeds = libbsonDocuments();
    else if (command == QLatin1String("messages"))
        seeds = Messages::seeds();
    // All recordings are read before the first seed is written, so an unreadable one leaves the
    // folder as it was.
    for (const QString& path : arguments.mid(2)) {
        const QByteArray recording = readFile(path);
        if (recording.isEmpty())
            return 1;
        // For h264, a search without a match returns -1 and qMax() falls back to the start of the
        // record stream; the seed is at most 4096 bytes long.
        if (command == QLatin1String("bson"))
            seeds += recordingDocuments(recording);
        else if (command == QLatin1String("header"))
            seeds.append(headerSeed(recording));
        else if (command == QLatin1String("stream"))
            seeds.append(recording.mid(HeaderAreaSize));
        else if (command == QLatin1String("h264"))
            seeds.append(recording.mid(qMax(HeaderAreaSize, recording.indexOf("dcH264", HeaderAreaSize)), 4096));
        else
            return 2;
    }
    // Names run seed000, seed001 and so on from zero in every run, so a second run into the same
    // folder overwrites the first one's seeds.
    for (int i = 0; i < seeds.size(); ++i) {
        if (!writeFile(folder.filePath(QStringLiteral("seed%1").arg(i, 3, 10, QLatin1Char('0'))), seeds.at(i)))
            return 1;
    }
    return 0;
}
