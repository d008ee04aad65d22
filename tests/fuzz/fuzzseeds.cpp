// fuzzseeds: writes the seed corpora and the regression cases of the fuzz targets.
//   fuzzseeds bson DIR RECORDING...    documents made with libbson, and the header and
//                                      metadata documents of the recordings
//   fuzzseeds header DIR RECORDING...  the header area of each recording, cut after its document
//   fuzzseeds stream DIR RECORDING...  the record stream of each recording
//   fuzzseeds cases TARGET DIR         the cases of FuzzCases.h for qbson, header or stream

#include "FuzzCases.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <bson.h>

#include <cstdio>

namespace {

constexpr int HeaderAreaSize = 65536;
constexpr int DocumentOffset = 164;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        fprintf(stderr, "fuzzseeds: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "fuzzseeds: cannot read %s\n", qPrintable(path));
        return QByteArray();
    }
    return file.readAll();
}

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

    bson_init(&document);
    documents.append(finished(&document));

    bson_init(&document);
    BSON_APPEND_DOUBLE(&document, "d", 1.5);
    BSON_APPEND_UTF8(&document, "s", "text");
    const uint8_t binary[] = {0, 1, 2, 0xff};
    BSON_APPEND_BINARY(&document, "b", BSON_SUBTYPE_BINARY, binary, sizeof binary);
    BSON_APPEND_BOOL(&document, "t", true);
    BSON_APPEND_DATE_TIME(&document, "ts", 1551770100000);
    BSON_APPEND_NULL(&document, "n");
    BSON_APPEND_INT32(&document, "i", -7);
    BSON_APPEND_INT64(&document, "l", 1ll << 40);
    documents.append(finished(&document));

    // Sub-documents and arrays, with holes and non-decimal keys in an array.
    bson_init(&document);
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
    BSON_APPEND_INT32(&document, "after", 1);
    documents.append(finished(&document));

    // Nested as deep as the tree reads.
    bson_t levels[65];
    bson_init(&levels[0]);
    for (int i = 1; i < 65; ++i)
        BSON_APPEND_DOCUMENT_BEGIN(&levels[i - 1], "a", &levels[i]);
    BSON_APPEND_INT32(&levels[64], "x", 1);
    for (int i = 64; i >= 1; --i)
        bson_append_document_end(&levels[i - 1], &levels[i]);
    documents.append(finished(&levels[0]));
    return documents;
}

// The header document and the first metadata documents of a recording.
QList<QByteArray> recordingDocuments(const QByteArray& recording)
{
    QList<QByteArray> documents;
    if (recording.size() >= DocumentOffset + 4) {
        const quint32 length = qFromLittleEndian<quint32>(recording.constData() + DocumentOffset);
        if (length >= 5 && length <= quint32(HeaderAreaSize - DocumentOffset))
            documents.append(recording.mid(DocumentOffset, int(length)));
    }
    for (int at = recording.indexOf("dcH264", HeaderAreaSize); at >= 2 && documents.size() < 4;
         at = recording.indexOf("dcH264", at + 6)) {
        const int start = at - 2;
        if (start + 24 > recording.size())
            break;
        const int metadataSize = qFromLittleEndian<quint16>(recording.constData() + start + 12);
        if (metadataSize > 0)
            documents.append(recording.mid(start + 24, metadataSize));
    }
    return documents;
}

// The header area up to the end of its document: the rest is zeros.
QByteArray headerSeed(const QByteArray& recording)
{
    int end = DocumentOffset;
    if (recording.size() >= DocumentOffset + 4) {
        const quint32 length = qFromLittleEndian<quint32>(recording.constData() + DocumentOffset);
        if (length <= quint32(HeaderAreaSize - DocumentOffset))
            end += int(length);
    }
    return recording.left(end);
}

int writeCases(const QString& target, const QString& folder)
{
    QList<FuzzCase> cases;
    if (target == QLatin1String("qbson"))
        cases = FuzzCases::qbson();
    else if (target == QLatin1String("header"))
        cases = FuzzCases::fileHeader();
    else if (target == QLatin1String("stream"))
        cases = FuzzCases::recordStream();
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
        fprintf(stderr, "usage: fuzzseeds bson|header|stream DIR RECORDING... | fuzzseeds cases TARGET DIR\n");
        return 2;
    }
    const QString command = arguments.at(0);
    if (command == QLatin1String("cases"))
        return arguments.size() == 3 ? writeCases(arguments.at(1), arguments.at(2)) : 2;

    const QDir folder(arguments.at(1));
    QList<QByteArray> seeds;
    if (command == QLatin1String("bson"))
        seeds = libbsonDocuments();
    for (const QString& path : arguments.mid(2)) {
        const QByteArray recording = readFile(path);
        if (recording.isEmpty())
            return 1;
        if (command == QLatin1String("bson"))
            seeds += recordingDocuments(recording);
        else if (command == QLatin1String("header"))
            seeds.append(headerSeed(recording));
        else if (command == QLatin1String("stream"))
            seeds.append(recording.mid(HeaderAreaSize));
        else
            return 2;
    }
    for (int i = 0; i < seeds.size(); ++i) {
        if (!writeFile(folder.filePath(QStringLiteral("seed%1").arg(i, 3, 10, QLatin1Char('0'))), seeds.at(i)))
            return 1;
    }
    return 0;
}
