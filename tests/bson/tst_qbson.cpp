/*
 * Checks the QBson tree class against libbson as an independent reference for the byte format, and
 * pins its rules for types, assignment, merging and text dumps. Data rows carry small functions
 * that build a tree or a libbson document. The tests run them, then compare bytes, or compare
 * trees through the text form made by shape(). Qt messages are gathered during each test and must
 * be empty afterwards, while text expected on stderr is captured explicitly around the call that
 * writes it.
 */
#include "LibbsonDocument.h"
#include "Logger.h"
#include "OutputCapture.h"
#include "QBson.h"
#include "QtMessageGuard.h"

#include <QBuffer>
#include <QDataStream>
#include <QPoint>
#include <QtTest>

#include <algorithm>
#include <functional>

using TreeBuilder = std::function<void(QBson&)>;
using DocumentBuilder = std::function<void(LibbsonDocument&)>;
// QTest::addColumn and QFETCH pass values through the meta-type system, so both function types
// must be declared before a test can use them as columns.
Q_DECLARE_METATYPE(TreeBuilder)
Q_DECLARE_METATYPE(DocumentBuilder)

namespace {

// The expected stderr text is compared byte for byte, so these must match the colour escapes and
// the newline that QBson puts around a message.
const QByteArray errorPrefix = "\033[0m\033[41;1mERROR:\033[0m\033[41m ";
const QByteArray errorSuffix = "\033[0m\n";

// Order-independent picture of a tree: type, value and children sorted by key.
QString shape(const QBson& node)
{
    // The number is the node's type code. A leaf int 5 gives "16(5)", and an empty new root gives
    // "6()".
    QString text = QString::number(node.type);
    // An invalid value leaves out the parentheses while an empty string keeps them, so "6" and
    // "6()" are different trees to the tests.
    if (node.value.isValid())
        text += QLatin1Char('(') + node.value.toString() + QLatin1Char(')');
    // The keys are sorted because the expected strings are fixed text and must not depend on the
    // container's own order.
    QStringList keys = node.namedChildren.keys();
    std::sort(keys.begin(), keys.end());
    QStringList parts;
    for (const QString& key : keys)
        parts << key + QLatin1Char('=') + shape(*node.namedChildren.value(key));
    // Indexed children follow the named ones in numeric order, so 10 comes after 2. The '#' keeps
    // index 1 apart from a child named "1".
    QList<int> indexes = node.indexedChildren.keys();
    std::sort(indexes.begin(), indexes.end());
    for (int index : indexes)
        parts << QLatin1Char('#') + QString::number(index) + QLatin1Char('=')
                     + shape(*node.indexedChildren.value(index));
    if (!parts.isEmpty())
        text += QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    return text;
}

// What libbson itself reads from an element.
QVariant libbsonValue(const bson_iter_t* iter)
{
    switch (bson_iter_type(iter)) {
    case BSON_TYPE_DOUBLE:
        return bson_iter_double(iter);
    case BSON_TYPE_UTF8: {
        // The length is taken from libbson rather than from the first NUL, so text such as "a\0b"
        // comes back with its three characters.
        uint32_t length = 0;
        const char* text = bson_iter_utf8(iter, &length);
        return QString::fromUtf8(text, int(length));
    }
    case BSON_TYPE_BINARY: {
        bson_subtype_t subtype;
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_binary(iter, &subtype, &length, &data);
        // A different subtype yields a text that matches none of the expected byte arrays, so the
        // comparison fails instead of ignoring the subtype.
        if (subtype != BSON_SUBTYPE_BINARY)
            return QStringLiteral("wrong subtype");
        return QByteArray(reinterpret_cast<const char*>(data), int(length));
    }
    case BSON_TYPE_BOOL:
        return bson_iter_bool(iter);
    case BSON_TYPE_DATE_TIME:
        // BSON stores milliseconds since the epoch without a time zone. QDateTime compares
        // instants, so a UTC value here can equal a local one.
        return QDateTime::fromMSecsSinceEpoch(bson_iter_date_time(iter), Qt::UTC);
    case BSON_TYPE_INT32:
        return int(bson_iter_int32(iter));
    case BSON_TYPE_INT64:
        // The casts pick the exact QVariant type. int64_t may be a plain long, which has no
        // QVariant constructor of its own.
        return qlonglong(bson_iter_int64(iter));
    // Other types give an invalid variant, which does not equal the expected values used here.
    default:
        return QVariant();
    }
}

// Appends value as an element of the given BSON type with libbson.
void appendWithLibbson(bson_t* document, const char* key, const QVariant& value, int bsonType)
{
    // There is no default case: a type code outside this list leaves the document unchanged, so a
    // new scalar type needs a case here and one in libbsonValue().
    switch (bsonType) {
    case BSON_TYPE_DOUBLE:
        BSON_APPEND_DOUBLE(document, key, value.toDouble());
        break;
    case BSON_TYPE_UTF8: {
        const QByteArray text = value.toString().toUtf8();
        // The key length -1 means NUL-terminated, but the text length is given in bytes so that an
        // embedded NUL does not cut the string short.
        bson_append_utf8(document, key, -1, text.constData(), text.size());
        break;
    }
    case BSON_TYPE_BINARY: {
        const QByteArray bytes = value.toByteArray();
        BSON_APPEND_BINARY(document, key, BSON_SUBTYPE_BINARY,
                           reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()));
        break;
    }
    case BSON_TYPE_BOOL:
        BSON_APPEND_BOOL(document, key, value.toBool());
        break;
    case BSON_TYPE_DATE_TIME:
        BSON_APPEND_DATE_TIME(document, key, value.toDateTime().toMSecsSinceEpoch());
        break;
    case BSON_TYPE_INT32:
        BSON_APPEND_INT32(document, key, value.toInt());
        break;
    case BSON_TYPE_INT64:
        BSON_APPEND_INT64(document, key, value.toLongLong());
        break;
    }
}

// A little-endian length followed by filler bytes, for the length rules.
QByteArray lengthOnly(quint32 length)
{
    // The filler makes overreading visible: after a refused length the stream must stand at
    // position 4, with these 16 bytes still unread.
    return LibbsonDocument::le32(length) + QByteArray(16, '\x01');
}

// A valid document of exactly length bytes: one binary element "b".
QByteArray documentOfLength(int length)
{
    LibbsonDocument document;
    // 13 bytes are fixed: 4 for the document length, 1 for the element type, 2 for the key "b"
    // with its NUL, 4 for the binary length, 1 for the subtype and 1 for the terminator. A length
    // of 20 thus gets 7 payload bytes; length must not be below 13.
    const QByteArray payload(length - 13, 'p');
    BSON_APPEND_BINARY(document.get(), "b", BSON_SUBTYPE_BINARY,
                       reinterpret_cast<const uint8_t*>(payload.constData()), uint32_t(payload.size()));
    return document.bytes();
}

} // namespace

// Qt Test finds the private slots by name. initTestCase() runs once at the start, cleanup() runs
// after each test function or data row, and a slot ending in _data fills the table for the slot
// with the same name without that ending. Renaming one of a pair without the other breaks the
// link.
class TestQBson : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void typeCodes_data();
    void typeCodes();
    void unsupportedVariantMakesRoot();
    void lookupAndAccessors();

    void scalarElements_data();
    void scalarElements();
    void serialisesLikeLibbson_data();
    void serialisesLikeLibbson();
    void refusedByLibbsonGivesEmptyDocument();
    void parsesLibbsonDocument();
    void unsupportedElementsAreSkipped();

    void readLengthRules_data();
    void readLengthRules();
    void readReplacesSameKeysOnly();
    void corruptBuffersAreRefused_data();
    void corruptBuffersAreRefused();

    void assignmentRules();
    void assignmentWithinOwnTree_data();
    void assignmentWithinOwnTree();
    void mergeAndAppend();

    void dumpsAsIndentedText();
};

void TestQBson::initTestCase()
{
    // This has to come before the first test, because cleanup() judges each test by the messages
    // taken from the guard.
    QtMessageGuard::install();
}

void TestQBson::cleanup()
{
    // Taking the messages also matters when the test itself has failed, so that they are not
    // counted against the next row. Any message left fails the current row and is shown in the
    // failure text.
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestQBson::typeCodes_data()
{
    // Each row applies one assignment to a new node and names the type code and the QVariant type
    // it must leave behind. The two are separate because several C++ types share one code.
    QTest::addColumn<TreeBuilder>("build");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("valueType");

    // A new node is a root, code 6, and already holds a value of type QString. That is why shape()
    // prints "6()" for it.
    QTest::newRow("default") << TreeBuilder([](QBson&) {}) << 6 << int(QMetaType::QString);
    // The lookup creates the child "x" as an object, code 3. Assigning this non-root node then
    // passes its code on to the former root.
    QTest::newRow("lookup") << TreeBuilder([](QBson& n) { n = n["x"]; }) << 3 << int(QMetaType::QString);
    QTest::newRow("const char*") << TreeBuilder([](QBson& n) { n = "t\xc3\xa4"; }) << 2 << int(QMetaType::QString);
    QTest::newRow("QString") << TreeBuilder([](QBson& n) { n = QStringLiteral("t"); }) << 2 << int(QMetaType::QString);
    QTest::newRow("int") << TreeBuilder([](QBson& n) { n = 7; }) << 16 << int(QMetaType::Int);
    QTest::newRow("long long") << TreeBuilder([](QBson& n) { n = 7LL; }) << 18 << int(QMetaType::LongLong);
    QTest::newRow("double") << TreeBuilder([](QBson& n) { n = 0.5; }) << 1 << int(QMetaType::Double);
    // A float shares code 1 with double but stays a float inside the variant; it widens only when
    // written as BSON.
    QTest::newRow("float") << TreeBuilder([](QBson& n) { n = 0.5f; }) << 1 << int(QMetaType::Float);
    QTest::newRow("bool") << TreeBuilder([](QBson& n) { n = true; }) << 8 << int(QMetaType::Bool);
    QTest::newRow("QDateTime") << TreeBuilder([](QBson& n) { n = QDateTime::currentDateTime(); }) << 9
                               << int(QMetaType::QDateTime);
    QTest::newRow("QByteArray") << TreeBuilder([](QBson& n) { n = QByteArray("b"); }) << 5
                                << int(QMetaType::QByteArray);
    QTest::newRow("constructor float") << TreeBuilder([](QBson& n) { n = QBson(0.5f); }) << 1 << int(QMetaType::Float);
    QTest::newRow("constructor text") << TreeBuilder([](QBson& n) { n = QBson("t"); }) << 2 << int(QMetaType::QString);
    QTest::newRow("variant bool") << TreeBuilder([](QBson& n) { n = QVariant(true); }) << 8 << int(QMetaType::Bool);
    QTest::newRow("variant int") << TreeBuilder([](QBson& n) { n = QVariant(1); }) << 16 << int(QMetaType::Int);
    // Unsigned values take the code of the signed type of the same width, 16 or 18, while the
    // variant keeps its unsigned type.
    QTest::newRow("variant uint") << TreeBuilder([](QBson& n) { n = QVariant(1u); }) << 16 << int(QMetaType::UInt);
    QTest::newRow("variant long long") << TreeBuilder([](QBson& n) { n = QVariant(1LL); }) << 18
                                       << int(QMetaType::LongLong);
    QTest::newRow("variant unsigned long long") << TreeBuilder([](QBson& n) { n = QVariant(1ULL); }) << 18
                                                << int(QMetaType::ULongLong);
    QTest::newRow("variant double") << TreeBuilder([](QBson& n) { n = QVariant(1.5); }) << 1 << int(QMetaType::Double);
    QTest::newRow("variant float") << TreeBuilder([](QBson& n) { n = QVariant(1.5f); }) << 1 << int(QMetaType::Float);
    QTest::newRow("variant QString") << TreeBuilder([](QBson& n) { n = QVariant(QStringLiteral("s")); }) << 2
                                     << int(QMetaType::QString);
    QTest::newRow("variant QByteArray") << TreeBuilder([](QBson& n) { n = QVariant(QByteArray("b")); }) << 5
                                        << int(QMetaType::QByteArray);
    QTest::newRow("variant QDateTime") << TreeBuilder([](QBson& n) { n = QVariant(QDateTime::currentDateTime()); })
                                       << 9 << int(QMetaType::QDateTime);
}

void TestQBson::typeCodes()
{
    QFETCH(TreeBuilder, build);
    QFETCH(int, type);
    QFETCH(int, valueType);

    QBson node;
    build(node);
    QCOMPARE(node.type, type);
    QCOMPARE(node.value.userType(), valueType);
}

void TestQBson::unsupportedVariantMakesRoot()
{
    QBson node;
    node["child"] = 1;
    // The node is first made an int, code 16, so that the later code 6 can only come from the
    // failed conversion and not from the initial state.
    node = 5;
    // The capture must begin before the assignment, since the error text is written during the
    // conversion itself.
    OutputCapture error(stderr);
    node = QVariant(QPoint(3, 4));
    QCOMPARE(error.text(), errorPrefix + "Invalid QBson conversion!" + errorSuffix);
    QCOMPARE(node.type, 6);
    // The unsupported value is still stored and the existing child stays; the conversion changes
    // the type code and reports the error.
    QCOMPARE(node.value, QVariant(QPoint(3, 4)));
    QVERIFY(node.contains(QStringLiteral("child")));
}

void TestQBson::lookupAndAccessors()
{
    QBson root;
    // Without children, first() returns the node itself and firstName() an empty name, so callers
    // get a valid reference in either case.
    QCOMPARE(&root.first(), &root);
    QCOMPARE(root.firstName(), QString());
    QVERIFY(!root.contains(QStringLiteral("a")));
    QVERIFY(!root.contains(0));
    QCOMPARE(root.namedChildren.size(), 0); // contains never creates

    // Each lookup with [] creates the missing node, so this line builds "a", "b" and index 3 in
    // one go.
    root["a"]["b"][3] = 5;
    QCOMPARE(root["a"].type, 3);
    // An indexed child does not turn the type code into 4. Whether a node is written as an array
    // is decided during serialisation, as the "sparse indexes" row shows.
    QCOMPARE(root["a"]["b"].type, 3);
    // length() counts the children present: index 3 alone gives 1, not 4.
    QCOMPARE(root["a"]["b"].length(), 1);
    QVERIFY(root["a"]["b"].contains(3));
    QCOMPARE(root.keys(), QStringList{QStringLiteral("a")});
    QCOMPARE(root.firstName(), QStringLiteral("a"));
    QCOMPARE(&root.first(), &root["a"]);
    QCOMPARE(&root[QStringLiteral("a")], &root["a"]);

    root["z"] = 1;
    // With two named children it is not fixed which one comes first, so the test only asks that
    // firstName() and first() agree on the same one.
    QCOMPARE(root.namedChildren.value(root.firstName()), &root.first());

    root = 9;
    // clear() removes named and indexed children but leaves type and value, so the node is still
    // the int 9.
    root.clear();
    QCOMPARE(root.namedChildren.size(), 0);
    QCOMPARE(root.indexedChildren.size(), 0);
    QCOMPARE(root.type, 16);
    QCOMPARE(root.value, QVariant(9));
}

void TestQBson::scalarElements_data()
{
    // "input" is what goes into the tree and "expected" what both libbson and a re-read tree must
    // deliver. They differ where writing changes the value, as for float and local time.
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<int>("bsonType");
    QTest::addColumn<int>("nodeType");
    QTest::addColumn<QVariant>("expected");

    const QDateTime instant(QDate(2023, 5, 17), QTime(13, 45, 12, 345), Qt::UTC);
    // One millisecond before the epoch, stored as -1, shows that the signed range is kept.
    const QDateTime beforeEpoch(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);

    QTest::newRow("double") << QVariant(2.5) << int(BSON_TYPE_DOUBLE) << 1 << QVariant(2.5);
    QTest::newRow("double large") << QVariant(-1.25e300) << int(BSON_TYPE_DOUBLE) << 1 << QVariant(-1.25e300);
    // 0.1f widened to double is not the double 0.1, so the expected value must go through the same
    // float.
    QTest::newRow("float becomes double") << QVariant(0.1f) << int(BSON_TYPE_DOUBLE) << 1 << QVariant(double(0.1f));
    QTest::newRow("string") << QVariant(QStringLiteral("hello")) << int(BSON_TYPE_UTF8) << 2
                            << QVariant(QStringLiteral("hello"));
    // The literal is split before "e" because that letter is a hex digit and would otherwise be
    // read as part of the escape \x9f.
    const QString utf8 = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x9a\x97");
    QTest::newRow("string UTF-8") << QVariant(utf8) << int(BSON_TYPE_UTF8) << 2 << QVariant(utf8);
    // Text that looks like a format string must arrive as plain data, so it may not be used as a
    // format anywhere on the way.
    QTest::newRow("string with format text") << QVariant(QStringLiteral("%s%n%d%%")) << int(BSON_TYPE_UTF8) << 2
                                             << QVariant(QStringLiteral("%s%n%d%%"));
    QTest::newRow("string empty") << QVariant(QString("")) << int(BSON_TYPE_UTF8) << 2 << QVariant(QString(""));
    // The explicit length 3 keeps the NUL and the "b" after it; without it the literal would end
    // at "a".
    const QString withNul = QString::fromLatin1("a\0b", 3);
    QTest::newRow("string with NUL") << QVariant(withNul) << int(BSON_TYPE_UTF8) << 2 << QVariant(withNul);
    const QByteArray binary("\x00\x01\xff\x00", 4);
    QTest::newRow("binary") << QVariant(binary) << int(BSON_TYPE_BINARY) << 5 << QVariant(binary);
    QTest::newRow("binary empty") << QVariant(QByteArray()) << int(BSON_TYPE_BINARY) << 5 << QVariant(QByteArray());
    QTest::newRow("bool true") << QVariant(true) << int(BSON_TYPE_BOOL) << 8 << QVariant(true);
    QTest::newRow("bool false") << QVariant(false) << int(BSON_TYPE_BOOL) << 8 << QVariant(false);
    QTest::newRow("date-time") << QVariant(instant.toLocalTime()) << int(BSON_TYPE_DATE_TIME) << 9
                               << QVariant(instant);
    QTest::newRow("date-time before epoch") << QVariant(beforeEpoch) << int(BSON_TYPE_DATE_TIME) << 9
                                            << QVariant(beforeEpoch);
    QTest::newRow("int32 max") << QVariant(INT32_MAX) << int(BSON_TYPE_INT32) << 16 << QVariant(INT32_MAX);
    QTest::newRow("int32 min") << QVariant(INT32_MIN) << int(BSON_TYPE_INT32) << 16 << QVariant(INT32_MIN);
    // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
    QTest::newRow("int64 large") << QVariant(qlonglong(1) << 40) << int(BSON_TYPE_INT64) << 18
                                 << QVariant(qlonglong(1) << 40);
    QTest::newRow("int64 min") << QVariant(qlonglong(INT64_MIN)) << int(BSON_TYPE_INT64) << 18
                               << QVariant(qlonglong(INT64_MIN));
}

// Each value both ways: QBson's bytes read by libbson, libbson's bytes read
// by QBson, and QBson writing libbson's bytes again unchanged.
void TestQBson::scalarElements()
{
    QFETCH(QVariant, input);
    QFETCH(int, bsonType);
    QFETCH(int, nodeType);
    QFETCH(QVariant, expected);

    QBson root;
    root["v"] = input;
    const QByteArray written = root.toBson();
    QVERIFY(!written.isEmpty());
    bson_iter_t iter;
    // The iterator points into the bytes of written and copies nothing, so written must stay alive
    // and unchanged while it is in use.
    QVERIFY(bson_iter_init_from_data(&iter, reinterpret_cast<const uint8_t*>(written.constData()),
                                     size_t(written.size())));
    QVERIFY(bson_iter_next(&iter));
    QCOMPARE(QByteArray(bson_iter_key(&iter)), QByteArray("v"));
    QCOMPARE(int(bson_iter_type(&iter)), bsonType);
    QCOMPARE(libbsonValue(&iter), expected);
    QVERIFY(!bson_iter_next(&iter));
    // bson_iter_next() returns false both at the end and on corrupt data. An error offset of 0
    // shows that the end was reached properly.
    QCOMPARE(iter.err_off, 0u);

    LibbsonDocument reference;
    appendWithLibbson(reference.get(), "v", expected, bsonType);
    // Reading the value back is not enough: the bytes must be identical to those libbson itself
    // writes for the same element.
    QCOMPARE(written, reference.bytes());

    QBson parsed;
    QVERIFY(parsed.readFrom(reference.bytes().constData()));
    QCOMPARE(parsed.keys(), QStringList{QStringLiteral("v")});
    const QBson& node = parsed["v"];
    QCOMPARE(node.type, nodeType);
    QCOMPARE(node.value, expected);
    // QVariant compares numbers across numeric types, so the comparison above would not notice a
    // float in place of a double.
    if (nodeType == 1)
        QCOMPARE(node.value.userType(), int(QMetaType::Double));
    // QDateTime equality looks at the instant alone, so the conversion to local time needs its own
    // check.
    if (nodeType == 9)
        QCOMPARE(node.value.toDateTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(parsed.toBson(), reference.bytes());
}

void TestQBson::serialisesLikeLibbson_data()
{
    // Each row pairs a tree with the libbson calls that produce the expected bytes. A reference
    // that adds nothing stands for the empty document.
    QTest::addColumn<TreeBuilder>("build");
    QTest::addColumn<DocumentBuilder>("reference");

    QTest::newRow("empty root") << TreeBuilder([](QBson&) {}) << DocumentBuilder([](LibbsonDocument&) {});
    QTest::newRow("a.b = 5") << TreeBuilder([](QBson& r) { r["a"]["b"] = 5; })
                             << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get();
                                    bson_t a;
                                    BSON_APPEND_DOCUMENT_BEGIN(d, "a", &a);
                                    BSON_APPEND_INT32(&a, "b", 5);
                                    // libbson writes a sub-document into its parent's buffer, so
                                    // the child must be ended before the parent takes another
                                    // element. In nested cases the innermost one is ended first.
                                    bson_append_document_end(d, &a);
                                });
    // Code 4 alone does not make an array: without indexed children the node is written as an
    // empty sub-document.
    QTest::newRow("array without children") << TreeBuilder([](QBson& r) { r["e"].type = 4; })
                                            << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get();
                                                   bson_t e;
                                                   BSON_APPEND_DOCUMENT_BEGIN(d, "e", &e);
                                                   bson_append_document_end(d, &e);
                                               });
    // Once a node has a named child it is written as a document, and its indexed children are left
    // out: "k" is written, index 0 is not.
    QTest::newRow("named and indexed children") << TreeBuilder([](QBson& r) {
        r["o"]["k"] = 1;
        r["o"][0] = 2;
    }) << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get();
        bson_t o;
        BSON_APPEND_DOCUMENT_BEGIN(d, "o", &o);
        BSON_APPEND_INT32(&o, "k", 1);
        bson_append_document_end(d, &o);
    });
    // Elements come out in ascending index order, whatever the order of insertion, and use their
    // own index as key. The gaps at 1, 3 and 4 are not filled with nulls.
    QTest::newRow("sparse indexes") << TreeBuilder([](QBson& r) {
        r["arr"][5] = "five";
        r["arr"][0] = 0;
        r["arr"][2] = true;
    }) << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get();
        bson_t arr;
        BSON_APPEND_ARRAY_BEGIN(d, "arr", &arr);
        BSON_APPEND_INT32(&arr, "0", 0);
        BSON_APPEND_BOOL(&arr, "2", true);
        BSON_APPEND_UTF8(&arr, "5", "five");
        bson_append_array_end(d, &arr);
    });
    QTest::newRow("array in array") << TreeBuilder([](QBson& r) { r["m"][1][0] = 1.5; })
                                    << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get();
                                           bson_t m, inner;
                                           BSON_APPEND_ARRAY_BEGIN(d, "m", &m);
                                           BSON_APPEND_ARRAY_BEGIN(&m, "1", &inner);
                                           BSON_APPEND_DOUBLE(&inner, "0", 1.5);
                                           bson_append_array_end(&m, &inner);
                                           bson_append_array_end(d, &m);
                                       });
    QTest::newRow("null") << TreeBuilder([](QBson& r) { r["n"].type = 10; })
                          << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get(); BSON_APPEND_NULL(d, "n"); });
    // A child whose code the writer does not handle is skipped, and its siblings are still
    // written.
    QTest::newRow("unknown type code") << TreeBuilder([](QBson& r) {
        r["u"].type = 7;
        r["k"] = 1;
    }) << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get(); BSON_APPEND_INT32(d, "k", 1); });
    // A root writes its named children only, so a lone indexed child gives an empty document.
    QTest::newRow("indexed children of a root") << TreeBuilder([](QBson& r) { r[0] = 1; })
                                                << DocumentBuilder([](LibbsonDocument&) {});
    // A root nested in another root adds no level of its own: "x" lands directly in the outer
    // document and the key "g" disappears.
    QTest::newRow("nested root in place") << TreeBuilder([](QBson& r) {
        r["g"].type = 6;
        r["g"]["x"] = 1;
    }) << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get(); BSON_APPEND_INT32(d, "x", 1); });
    // BSON needs a document at the top, so a tree whose top is not a root becomes a single element
    // with an empty key. The next row shows the same for an object.
    QTest::newRow("non-root top") << TreeBuilder([](QBson& r) { r = QBson(5); })
                                  << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get(); BSON_APPEND_INT32(d, "", 5); });
    QTest::newRow("object top") << TreeBuilder([](QBson& r) {
        r.type = 3;
        r["x"] = 1LL;
    }) << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get();
        bson_t top;
        BSON_APPEND_DOCUMENT_BEGIN(d, "", &top);
        BSON_APPEND_INT64(&top, "x", 1);
        bson_append_document_end(d, &top);
    });
    QTest::newRow("UTF-8 key") << TreeBuilder([](QBson& r) { r["k\xc3\xa9y"] = "v"; })
                               << DocumentBuilder([](LibbsonDocument& doc) { bson_t* d = doc.get(); BSON_APPEND_UTF8(d, "k\xc3\xa9y", "v"); });
}

void TestQBson::serialisesLikeLibbson()
{
    QFETCH(TreeBuilder, build);
    QFETCH(DocumentBuilder, reference);

    QBson root;
    build(root);
    LibbsonDocument expected;
    reference(expected);
    const QByteArray bytes = root.toBson();
    // Comparing hex text makes a mismatch readable in the test log, where raw bytes would not be.
    QCOMPARE(bytes.toHex(' '), expected.bytes().toHex(' '));
    // The first four bytes hold the size of the whole document, themselves included, in
    // little-endian order.
    QCOMPARE(qFromLittleEndian<qint32>(bytes.constData()), bytes.size());

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    // writeTo() returns the number of bytes written and puts out the bare document. Streaming a
    // QByteArray with << would put an extra length in front.
    QCOMPARE(root.writeTo(stream), bytes.size());
    QCOMPARE(buffer.data(), bytes);
}

void TestQBson::refusedByLibbsonGivesEmptyDocument()
{
    // libbson refuses keys with an embedded NUL.
    QBson root;
    root["fine"] = 1;
    // The bad key sits one level down, beside a sound element, to show that one refusal anywhere
    // voids the whole document rather than dropping a part.
    root["inner"][QString::fromLatin1("a\0b", 3)] = 1;
    QCOMPARE(root.toBson(), QByteArray());

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    // After a refusal the stream gets nothing at all, not even a length, and the returned count is
    // 0.
    QCOMPARE(root.writeTo(stream), 0);
    QCOMPARE(buffer.size(), 0);
}

void TestQBson::parsesLibbsonDocument()
{
    LibbsonDocument document;
    bson_t* d = document.get();
    bson_t obj, inner, arr, words;
    BSON_APPEND_DOCUMENT_BEGIN(d, "obj", &obj);
    BSON_APPEND_UTF8(&obj, "s", "x");
    BSON_APPEND_NULL(&obj, "n");
    BSON_APPEND_DOCUMENT_BEGIN(&obj, "inner", &inner);
    BSON_APPEND_INT32(&inner, "i", 1);
    bson_append_document_end(&obj, &inner);
    bson_append_document_end(d, &obj);
    BSON_APPEND_ARRAY_BEGIN(d, "arr", &arr);
    BSON_APPEND_INT32(&arr, "0", 10);
    BSON_APPEND_INT32(&arr, "2", 12);
    BSON_APPEND_INT32(&arr, "5", 15);
    bson_append_array_end(d, &arr);
    BSON_APPEND_ARRAY_BEGIN(d, "words", &words);
    // Array keys that are not plain numbers, including "1x", become named children, although the
    // node itself keeps the array code 4.
    BSON_APPEND_UTF8(&words, "a", "alpha");
    BSON_APPEND_UTF8(&words, "1x", "mixed");
    bson_append_array_end(d, &words);
    // BSON allows the same key twice. The later element replaces the earlier one, so the tree ends
    // with dup=16(2).
    BSON_APPEND_INT32(d, "dup", 1);
    BSON_APPEND_INT32(d, "dup", 2);

    QBson root;
    QVERIFY(root.readFrom(document.bytes().constData()));
    QCOMPARE(root.type, 6);
    QCOMPARE(shape(root),
             QStringLiteral("6()"
                            "{arr=4(){#0=16(10),#2=16(12),#5=16(15)},"
                            "dup=16(2),"
                            "obj=3(){inner=3(){i=16(1)},n=10,s=2(x)},"
                            "words=4(){1x=2(mixed),a=2(alpha)}}"));
    // A null element has code 10 and an invalid value, which is why "n" stands without parentheses
    // in the text above.
    QVERIFY(!root["obj"]["n"].value.isValid());

    // Written again: the sparse array keeps its indexes, the named "array"
    // becomes a sub-document.
    const QByteArray written = root.toBson();
    bson_t again;
    // bson_init_static() only borrows the bytes, so written must outlive again and the iterators
    // on it.
    QVERIFY(bson_init_static(&again, reinterpret_cast<const uint8_t*>(written.constData()), size_t(written.size())));
    bson_iter_t iter, child;
    QVERIFY(bson_iter_init_find(&iter, &again, "arr"));
    QCOMPARE(int(bson_iter_type(&iter)), int(BSON_TYPE_ARRAY));
    QVERIFY(bson_iter_recurse(&iter, &child));
    QStringList keys;
    while (bson_iter_next(&child))
        keys << QString::fromUtf8(bson_iter_key(&child)) + QLatin1Char('=') + QString::number(bson_iter_int32(&child));
    QCOMPARE(keys, (QStringList{"0=10", "2=12", "5=15"}));
    QVERIFY(bson_iter_init_find(&iter, &again, "words"));
    QCOMPARE(int(bson_iter_type(&iter)), int(BSON_TYPE_DOCUMENT));
    QVERIFY(bson_iter_init_find(&iter, &again, "obj"));
    QVERIFY(bson_iter_recurse(&iter, &child));
    QVERIFY(bson_iter_find(&child, "n"));
    QCOMPARE(int(bson_iter_type(&child)), int(BSON_TYPE_NULL));

    QBson reread;
    QVERIFY(reread.readFrom(written.constData()));
    // One round trip changes a single thing: "words" was written as a document and so comes back
    // with code 3. The replacement states exactly that difference.
    QCOMPARE(shape(reread), shape(root).replace(QStringLiteral("words=4"), QStringLiteral("words=3")));
}

void TestQBson::unsupportedElementsAreSkipped()
{
    LibbsonDocument document;
    bson_t* d = document.get();
    bson_oid_t oid;
    bson_oid_init_from_string(&oid, "0123456789abcdef01234567");
    // The three unsupported elements stand between two supported ones, so the test proves that
    // reading carries on behind them.
    BSON_APPEND_INT32(d, "a", 1);
    BSON_APPEND_OID(d, "id", &oid);
    BSON_APPEND_REGEX(d, "re", "^x", "i");
    BSON_APPEND_TIMESTAMP(d, "ts", 1, 2);
    BSON_APPEND_UTF8(d, "b", "after");

    QBson root;
    // The capture starts before the read because one message is written for each skipped element,
    // in document order. The codes are printed in decimal: a regular expression, 0x0B, appears as
    // 11.
    OutputCapture error(stderr);
    QVERIFY(root.readFrom(document.bytes().constData()));
    QCOMPARE(error.text(), errorPrefix + "Unsupported BSON type 7" + errorSuffix + errorPrefix
                               + "Unsupported BSON type 11" + errorSuffix + errorPrefix
                               + "Unsupported BSON type 17" + errorSuffix);
    QCOMPARE(shape(root), QStringLiteral("6(){a=16(1),b=2(after)}"));
}

void TestQBson::readLengthRules_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("result");
    // The position is left open for input that ends too early, as the two read forms need not stop
    // at the same byte.
    QTest::addColumn<qint64>("consumed"); // -1: not fixed
    QTest::addColumn<QString>("tree");

    const QString untouched = QStringLiteral("6(){keep=16(1)}");
    LibbsonDocument small;
    BSON_APPEND_UTF8(small.get(), "s", "x");
    const QByteArray smallBytes = small.bytes();

    // A length of zero counts as success: the four length bytes are consumed and the tree stays as
    // it was.
    QTest::newRow("zero length") << lengthOnly(0) << true << qint64(4) << untouched;
    // The smallest BSON document has 5 bytes, 4 for the length and 1 for the terminator, so 1 to 4
    // are refused right after the length.
    for (quint32 length = 1; length <= 4; ++length)
        QTest::newRow(qPrintable(QStringLiteral("length %1").arg(length))) << lengthOnly(length) << false
                                                                           << qint64(4) << untouched;
    // 0x400000 bytes is the largest accepted document; its payload is 4194304 - 13 = 4194291
    // bytes. One byte more, in the next row, is refused with only the length consumed.
    QTest::newRow("length at limit") << documentOfLength(0x400000) << true << qint64(0x400000)
                                     << QStringLiteral("6(){b=5(%1),keep=16(1)}").arg(QString(0x400000 - 13, 'p'));
    QTest::newRow("length above limit") << documentOfLength(0x400001) << false << qint64(4) << untouched;
    // As a signed 32-bit number this is -1, which must not pass the upper limit check as a small
    // value.
    QTest::newRow("negative length") << lengthOnly(0xffffffffu) << false << qint64(4) << untouched;
    QTest::newRow("short body") << smallBytes.left(smallBytes.size() - 3) << false << qint64(-1) << untouched;
    QTest::newRow("short length") << QByteArray("\x05\x00", 2) << false << qint64(-1) << untouched;
    QTest::newRow("empty input") << QByteArray() << false << qint64(0) << untouched;
    // The string claims 9 bytes, but only its two bytes and the terminator are left. The outer
    // length is right, so the whole document of 4 + 9 + 1 = 14 bytes is consumed before parsing
    // fails.
    QTest::newRow("corrupt body") << LibbsonDocument::raw(QByteArray("\x02s\x00\x09\x00\x00\x00x\x00", 9)) << false
                                  << qint64(14) << untouched;
    // Reading stops at the end of the document and leaves what follows in place, so documents can
    // be read one after another.
    QTest::newRow("document and more") << smallBytes + QByteArray("more") << true << qint64(smallBytes.size())
                                       << QStringLiteral("6(){keep=16(1),s=2(x)}");
}

// The same rules for a data stream and for a device.
void TestQBson::readLengthRules()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, result);
    QFETCH(qint64, consumed);
    QFETCH(QString, tree);

    // Each pass opens a new buffer on the same input and starts with a new tree, so the second
    // form does not depend on what the first one consumed or added.
    for (bool viaStream : {true, false}) {
        QBuffer buffer(&input);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QBson root;
        // This entry shows both that a refused read leaves the tree alone and that a successful
        // one adds to it.
        root["keep"] = 1;
        bool read = false;
        if (viaStream) {
            QDataStream stream(&buffer);
            read = root.readFrom(stream);
        } else {
            read = root.readFrom(&buffer);
        }
        const char* form = viaStream ? "stream" : "device";
        QVERIFY2(read == result, form);
        if (consumed >= 0)
            QVERIFY2(buffer.pos() == consumed, form);
        QVERIFY2(shape(root) == tree, form);
    }
}

void TestQBson::readReplacesSameKeysOnly()
{
    QBson root;
    root["a"]["old"] = 1;
    root["keep"] = 2;
    root["obj"]["x"] = 3;
    LibbsonDocument document;
    BSON_APPEND_UTF8(document.get(), "a", "new");
    bson_t obj;
    BSON_APPEND_DOCUMENT_BEGIN(document.get(), "obj", &obj);
    BSON_APPEND_INT32(&obj, "y", 4);
    bson_append_document_end(document.get(), &obj);
    QVERIFY(root.readFrom(document.bytes().constData()));
    // A key found in the document replaces the old child with its whole subtree: "a" loses "old"
    // and "obj" loses "x". "keep" is not in the document and survives.
    QCOMPARE(shape(root), QStringLiteral("6(){a=2(new),keep=16(2),obj=3(){y=16(4)}}"));
}

void TestQBson::corruptBuffersAreRefused_data()
{
    QTest::addColumn<QByteArray>("input");
    using Raw = LibbsonDocument;

    // A complete int32 element "a" of 7 bytes. Placed first, it shows that sound data before the
    // fault is not kept. The literal is split because "a" is a hex digit and would extend the
    // escape.
    const QByteArray goodElement("\x10" "a\x00\x01\x00\x00\x00", 7);
    QTest::newRow("inner length too large")
        << Raw::raw(goodElement + QByteArray("\x03" "d\x00", 3) + Raw::le32(40) + QByteArray(1, '\0'));
    // The inner document claims 5 bytes but takes 4 + 7 + 1 = 12, so the byte where its terminator
    // should be is the start of an element.
    QTest::newRow("inner length too small")
        << Raw::raw(QByteArray("\x03" "d\x00", 3) + Raw::le32(5) + goodElement + QByteArray(1, '\0'));
    QTest::newRow("inner length below minimum")
        << Raw::raw(QByteArray("\x03" "d\x00", 3) + Raw::le32(3) + QByteArray(1, '\0'));
    QTest::newRow("inner terminator missing")
        << Raw::raw(QByteArray("\x04" "l\x00", 3) + Raw::le32(5) + QByteArray("\x01", 1));
    // An int64 needs 8 bytes, but only two follow the key before the document's terminator.
    QTest::newRow("truncated element") << Raw::raw(goodElement + QByteArray("\x12" "b\x00\x01\x02", 5));
    QTest::newRow("string length beyond document")
        << Raw::raw(QByteArray("\x02s\x00", 3) + Raw::le32(100) + QByteArray("x\0", 2));
    QTest::newRow("string without NUL")
        << Raw::raw(QByteArray("\x02s\x00", 3) + Raw::le32(2) + QByteArray("xy", 2));
    // Built by hand, because the terminator that raw() appends would end the key. Here the 8 bytes
    // finish in the middle of it.
    QTest::newRow("key without NUL") << Raw::le32(8) + QByteArray("\x10" "abc", 4);
    QTest::newRow("binary length beyond document")
        << Raw::raw(QByteArray("\x05" "b\x00", 3) + Raw::le32(50) + QByteArray("\x00xy", 3));
    QTest::newRow("unknown element type") << Raw::raw(goodElement + QByteArray("\x42" "q\x00\x01", 4));
    // The length 4 + 7 + 1 = 12 is right, but the last byte is 1 instead of 0.
    QTest::newRow("terminator missing") << Raw::le32(12) + goodElement + QByteArray(1, '\x01');
    // The zero byte ends the element list while the length still covers another element, so the
    // two disagree and the document is refused.
    QTest::newRow("early terminator") << Raw::raw(goodElement + QByteArray(1, '\0') + goodElement);
    QTest::newRow("length below minimum") << Raw::le32(4) + QByteArray(4, '\0');
    QTest::newRow("negative length") << Raw::le32(0x80000000u) + QByteArray(4, '\0');
}

// A refused buffer adds nothing, even when its first elements were sound.
void TestQBson::corruptBuffersAreRefused()
{
    QFETCH(QByteArray, input);

    QBson root;
    root["keep"] = 1;
    // This form gets a bare pointer with no size, so the length in the first four bytes is the
    // only bound it has.
    QVERIFY(!root.readFrom(input.constData()));
    QCOMPARE(shape(root), QStringLiteral("6(){keep=16(1)}"));
}

void TestQBson::assignmentRules()
{
    QBson source;
    source = QStringLiteral("src");
    source["x"] = 1;
    source["y"]["deep"] = 2;
    source[4] = 3;

    QBson target;
    target = 7;
    target["x"]["old"] = 9;
    target["own"] = 5;
    target = source;
    // Assignment takes over type and value and replaces children key by key: "x" loses its old
    // subtree, "y" and index 4 are added, and "own" stays because the source has no such key.
    QCOMPARE(shape(target), QStringLiteral("2(src){own=16(5),x=16(1),y=3(){deep=16(2)},#4=16(3)}"));

    // Copies are deep: changing the copy leaves the source alone.
    target["y"]["deep"] = 20;
    QCOMPARE(source["y"]["deep"].value, QVariant(2));

    // A root source: a root takes its type and value, any other node
    // becomes an object and keeps its own value.
    QBson rootSource;
    rootSource.value = QStringLiteral("root value");
    rootSource["r"] = 1;
    QBson rootTarget;
    rootTarget = rootSource;
    QCOMPARE(shape(rootTarget), QStringLiteral("6(root value){r=16(1)}"));
    QBson scalarTarget(2.5);
    scalarTarget = rootSource;
    QCOMPARE(shape(scalarTarget), QStringLiteral("3(2.5){r=16(1)}"));

    // Copy construction and clone drop a root's value.
    QCOMPARE(shape(QBson(rootSource)), QStringLiteral("6{r=16(1)}"));
    // clone() returns a new node that the caller owns, hence the scoped pointer.
    QScopedPointer<QBson> clone(source.clone());
    QCOMPARE(shape(*clone), shape(source));
    (*clone)["x"] = 100;
    QCOMPARE(source["x"].value, QVariant(1));
}

void TestQBson::assignmentWithinOwnTree_data()
{
    QTest::addColumn<TreeBuilder>("operation");
    QTest::addColumn<QString>("expected");

    // Fixture: {a: {x: 1, a: {y: 2}}, b: "s"}
    QTest::newRow("node = node[a]") << TreeBuilder([](QBson& r) { r = r["a"]; })
                                    << QStringLiteral("3(){a=3(){y=16(2)},b=2(s),x=16(1)}");
    QTest::newRow("node = node[a][a]") << TreeBuilder([](QBson& r) { r = r["a"]["a"]; })
                                       << QStringLiteral("3(){a=3(){a=3(){y=16(2)},x=16(1)},b=2(s),y=16(2)}");
    // The copy shows the tree as it was before the assignment, so the nesting stops after one
    // extra level. The source is a root, so "a" stays an object, and it keeps its own "x".
    QTest::newRow("node[a] = node") << TreeBuilder([](QBson& r) { r["a"] = r; })
                                    << QStringLiteral("6(){a=3(){a=3(){a=3(){y=16(2)},x=16(1)},b=2(s),x=16(1)},b=2(s)}");
    QTest::newRow("node[a][a] = node[a]") << TreeBuilder([](QBson& r) { r["a"]["a"] = r["a"]; })
                                          << QStringLiteral("6(){a=3(){a=3(){a=3(){y=16(2)},x=16(1),y=16(2)},x=16(1)},b=2(s)}");
    QTest::newRow("node = node") << TreeBuilder([](QBson& r) { r = r; })
                                 << QStringLiteral("6(){a=3(){a=3(){y=16(2)},x=16(1)},b=2(s)}");
    // Unlike assignment, append goes down into keys present on both sides: the root's "a" keeps
    // its children and gains "y", where assignment would have replaced it.
    QTest::newRow("node.append(node[a])") << TreeBuilder([](QBson& r) { r.append(r["a"]); })
                                          << QStringLiteral("6(){a=3(){a=3(){y=16(2)},x=16(1),y=16(2)},b=2(s),x=16(1)}");
    QTest::newRow("node[a].append(node)") << TreeBuilder([](QBson& r) { r["a"].append(r); })
                                          << QStringLiteral("6(){a=3(){a=3(){a=3(){y=16(2)},x=16(1),y=16(2)},b=2(s),x=16(1)},b=2(s)}");
    // Setting 3 makes the inner "a" an int that still has its child "y". The merge gives it back
    // code 3 and the empty value, and adds no child because "x" and "a" are not among its keys.
    // The tree ends in its initial shape.
    QTest::newRow("node[a][a].merge(node[a])") << TreeBuilder([](QBson& r) {
        r["a"]["a"] = 3;
        r["a"]["a"].merge(r["a"]);
    }) << QStringLiteral("6(){a=3(){a=3(){y=16(2)},x=16(1)},b=2(s)}");
}

void TestQBson::assignmentWithinOwnTree()
{
    QFETCH(TreeBuilder, operation);
    QFETCH(QString, expected);

    QBson root;
    root["a"]["x"] = 1;
    root["a"]["a"]["y"] = 2;
    root["b"] = "s";
    operation(root);
    QCOMPARE(shape(root), expected);
}

void TestQBson::mergeAndAppend()
{
    QBson other;
    other["shared"] = QStringLiteral("new");
    other["nested"]["inner"] = 2;
    other["nested"]["extra"] = 3;
    other["only"] = 4;
    other[1] = 5;
    other[2] = 6;

    QBson merged;
    merged["shared"] = 1;
    merged["nested"]["inner"] = 1;
    merged["mine"] = 1;
    merged[1] = 1;
    merged.merge(other);
    QCOMPARE(shape(merged),
             QStringLiteral("6(){mine=16(1),nested=3(){inner=16(2)},shared=2(new),#1=16(5)}"));

    QBson appended;
    appended["shared"] = 1;
    appended["nested"]["inner"] = 1;
    appended["mine"] = 1;
    appended.append(other);
    // append() makes the same updates and also adds the missing children, including "extra" one
    // level down.
    QCOMPARE(shape(appended), QStringLiteral("6(){mine=16(1),nested=3(){extra=16(3),inner=16(2)},"
                                             "only=16(4),shared=2(new),#1=16(5),#2=16(6)}"));
    // The added children are copies, so changing one must not reach the tree it came from.
    appended["only"] = 40;
    QCOMPARE(other["only"].value, QVariant(4));

    // Type and value pass only between two non-root nodes.
    QBson scalar(1.5);
    QBson root;
    scalar.merge(root);
    QCOMPARE(shape(scalar), QStringLiteral("1(1.5)"));
    root.append(QBson(7));
    QCOMPARE(shape(root), QStringLiteral("6()"));
    QBson leaf(1);
    leaf.append(QBson("text"));
    QCOMPARE(shape(leaf), QStringLiteral("2(text)"));
}

void TestQBson::dumpsAsIndentedText()
{
    QBson root;
    root["a"] = 1;
    root["b"]["c"] = "x";
    const QString a = QStringLiteral("\n a: 1");
    const QString b = QStringLiteral("\n b: \n   c: \"x\"");
    const QString text = root.toString(0);
    // The order of named children is not fixed, so both sequences are accepted.
    QVERIFY2(text == a + b || text == b + a, qPrintable(text));

    QBson list;
    // The indexes are created out of order to show that the dump sorts them.
    list["l"][2] = QStringLiteral("two");
    list["l"][0] = true;
    list["l"][1].type = 10;
    // With an invalid value the dump prints the index and nothing after it.
    list["l"][1].value = QVariant();
    QCOMPARE(list.toString(0), QStringLiteral("\n l: \n   [0]true\n   [1]\n   [2]\"two\""));
    // The argument is a nesting level, not a number of spaces: children stand 2 * level + 1 spaces
    // in, so 1 at level 0 and 5 at level 2.
    QCOMPARE(list["l"].toString(2), QStringLiteral("\n     [0]true\n     [1]\n     [2]\"two\""));
    QCOMPARE(QBson().toString(0), QString());
}

// Runs the tests without a GUI application, so no display is needed. The moc file must be included
// here because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestQBson)
#include "tst_qbson.moc"
