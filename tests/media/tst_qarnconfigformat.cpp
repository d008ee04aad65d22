/*
 * Tests the reader and writer of a text configuration format with one "key = value" per line,
 * where the spelling of a value decides its type: quotes make a string, a point makes a float, and
 * what fits no type is kept as text. The data tables take parsing, reading, writing and decoding
 * one at a time; other tests chain reader and writer or go through QSettings. Parsed values and
 * maps are compared through describe(), which turns them into text that names the type.
 */
#include "QarnConfigFormat.h"
#include "QtMessageGuard.h"
#include "UnparsedValue.h"

#include <QBuffer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using SettingsMap = QSettings::SettingsMap;

Q_DECLARE_METATYPE(SettingsMap)

namespace {

// Expected value for text that is neither bool, number nor quoted string. A plain QString would be
// described as QString(...) and not match.
QVariant unparsed(const QString& text)
{
    return QVariant::fromValue(UnparsedValue{text});
}

// Type and value as one text, so that an int read as a float (or the reverse) shows.
QString describe(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("absent");
    // The text sits in a field of UnparsedValue, so it is taken out directly: 12a becomes
    // text(12a), while a quoted "12a" becomes QString(12a).
    if (QarnConfigFormat::isUnparsed(value))
        return QStringLiteral("text(%1)").arg(value.value<UnparsedValue>().text);
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(value.typeName()), value.toString());
}

// A QMap iterates in key order, so equal maps give equal lists, and QCOMPARE points to the first
// line that differs, such as "A.b -> int(1)".
QStringList describe(const SettingsMap& map)
{
    QStringList lines;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        lines << it.key() + QStringLiteral(" -> ") + describe(it.value());
    return lines;
}

} // namespace

class TestQarnConfigFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void typing_data();
    void typing();
    void reading_data();
    void reading();
    void writing_data();
    void writing();
    void writtenValuesReadBackWithTheirTypes();
    void rewriteNormalisesTheFile();
    void textEncodings_data();
    void textEncodings();
    void registeredSettingsFormat();
};

void TestQarnConfigFormat::initTestCase()
{
    QtMessageGuard::install();
}

void TestQarnConfigFormat::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestQarnConfigFormat::typing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("true") << "true" << QVariant(true);
    QTest::newRow("TRUE") << "TRUE" << QVariant(true);
    QTest::newRow("False") << "False" << QVariant(false);
    QTest::newRow("quoted true is a string") << "\"true\"" << QVariant(QStringLiteral("true"));
    QTest::newRow("string holding =") << "\"pa=ss\"" << QVariant(QStringLiteral("pa=ss"));
    // All four quotes go, not just the outer pair, so quotes inside a string do not survive
    // reading.
    QTest::newRow("every quote removed") << "\"say \"hi\"\"" << QVariant(QStringLiteral("say hi"));
    QTest::newRow("quoted number is a string") << "\"42\"" << QVariant(QStringLiteral("42"));
    QTest::newRow("empty string") << "\"\"" << QVariant(QString());
    QTest::newRow("int") << "42" << QVariant(42);
    QTest::newRow("negative int") << "-1" << QVariant(-1);
    // The point decides: 5.0 must be described as float(5), not int(5). Without a point, 1e5 below
    // is no float and stays text.
    QTest::newRow("whole number with a point is a float") << "5.0" << QVariant(5.0f);
    QTest::newRow("float") << "112.65" << QVariant(112.65f);
    QTest::newRow("letter inside a number") << "12a" << unparsed(QStringLiteral("12a"));
    QTest::newRow("exponent without a point") << "1e5" << unparsed(QStringLiteral("1e5"));
    // One above the largest 32-bit int, 2147483647. It stays text, so the digits are neither
    // wrapped nor rounded.
    QTest::newRow("int out of range") << "2147483648" << unparsed(QStringLiteral("2147483648"));
    QTest::newRow("IP address") << "192.168.1.20" << unparsed(QStringLiteral("192.168.1.20"));
    QTest::newRow("host name") << "tev.example.com" << unparsed(QStringLiteral("tev.example.com"));
    QTest::newRow("nothing") << "" << unparsed(QString());
}

void TestQarnConfigFormat::typing()
{
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    QCOMPARE(describe(QarnConfigFormat::parseValue(text)), describe(expected));
}

void TestQarnConfigFormat::reading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<SettingsMap>("expected");

    const SettingsMap two{{QStringLiteral("A.b"), 1}, {QStringLiteral("C.d"), QStringLiteral("x")}};
    QTest::newRow("CR LF") << QByteArray("A.b = 1\r\nC.d = \"x\"\r\n") << two;
    QTest::newRow("LF") << QByteArray("A.b = 1\nC.d = \"x\"\n") << two;
    QTest::newRow("no final line end") << QByteArray("A.b = 1\r\nC.d = \"x\"") << two;
    QTest::newRow("spaces and tabs trimmed") << QByteArray("  A.b\t=   1  \r\n\tC.d=\"x\"\t\r\n") << two;
    // Were the first line not skipped, it would add a third entry with the key "# A.b".
    QTest::newRow("comments and blanks skipped")
        << QByteArray("# A.b = 5\r\n\r\n   # indented comment\r\n   \r\nA.b = 1\r\nC.d = \"x\"\r\n") << two;
    QTest::newRow("line without = skipped") << QByteArray("A.b = 1\r\nnonsense\r\nC.d = \"x\"\r\n") << two;
    QTest::newRow("last of a duplicate wins") << QByteArray("A.b = 7\r\nC.d = \"x\"\r\nA.b = 1\r\n") << two;
    QTest::newRow("keys are case-sensitive")
        << QByteArray("a.b = 1\r\nA.b = 2\r\n") << SettingsMap{{QStringLiteral("a.b"), 1}, {QStringLiteral("A.b"), 2}};
    QTest::newRow("value split at the first =")
        << QByteArray("Network.Wifi.Configs.0.Password = \"a=b=c\"\r\n")
        << SettingsMap{{QStringLiteral("Network.Wifi.Configs.0.Password"), QStringLiteral("a=b=c")}};
    // The key is kept although nothing follows the =. Its value is unparsed empty text, unlike "",
    // which is an empty string.
    QTest::newRow("empty value kept as text")
        << QByteArray("A.b =\r\n") << SettingsMap{{QStringLiteral("A.b"), unparsed(QString())}};
    // The literal is split because a hex escape takes in every hex digit after it, and the A of
    // A.b would join \xBF. The mark itself must not end up in the first key.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "A.b = 1\r\nC.d = \"x\"\r\n") << two;
    QTest::newRow("empty file") << QByteArray() << SettingsMap();
}

void TestQarnConfigFormat::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(SettingsMap, expected);
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SettingsMap map;
    QVERIFY(QarnConfigFormat::readQarnFile(buffer, map));
    QCOMPARE(describe(map), describe(expected));
}

void TestQarnConfigFormat::writing_data()
{
    QTest::addColumn<SettingsMap>("map");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("string") << SettingsMap{{QStringLiteral("General.TimeZone"), QStringLiteral("US/Eastern")}}
                            << QByteArray("General.TimeZone = \"US/Eastern\"\r\n");
    // The inner quotes are written as they are. Since the reader removes every quote, this value
    // would read back as a b c.
    QTest::newRow("string not escaped")
        << SettingsMap{{QStringLiteral("K"), QStringLiteral("a \"b\" c")}} << QByteArray("K = \"a \"b\" c\"\r\n");
    // Text such as %1 would be replaced if the value went into a pattern on which QString::arg()
    // is called again.
    QTest::newRow("place markers kept")
        << SettingsMap{{QStringLiteral("K"), QStringLiteral("%1 %2 %3")}} << QByteArray("K = \"%1 %2 %3\"\r\n");
    QTest::newRow("bools") << SettingsMap{{QStringLiteral("A"), true}, {QStringLiteral("B"), false}}
                           << QByteArray("A = true\r\nB = false\r\n");
    QTest::newRow("ints") << SettingsMap{{QStringLiteral("A"), -1}, {QStringLiteral("B"), 1440}}
                          << QByteArray("A = -1\r\nB = 1440\r\n");
    // Two decimals are written even for 6.0, and the point in 6.00 is what makes it a float again
    // when read.
    QTest::newRow("float, 2 decimals")
        << SettingsMap{{QStringLiteral("A"), 0.8f}, {QStringLiteral("B"), 112.65f}, {QStringLiteral("C"), 6.0f}}
        << QByteArray("A = 0.80\r\nB = 112.65\r\nC = 6.00\r\n");
    // 2.005 as a double lies just below that number and would round to 2.00; the nearest float is
    // about 2.0050001 and gives 2.01.
    QTest::newRow("double through single precision")
        << SettingsMap{{QStringLiteral("A"), 112.654}, {QStringLiteral("B"), 2.005}}
        << QByteArray("A = 112.65\r\nB = 2.01\r\n");
    QTest::newRow("absent value written as nothing")
        << SettingsMap{{QStringLiteral("A"), QVariant()}} << QByteArray("A = \r\n");
    // Written without quotes, since quotes would turn it into a string at the next reading.
    QTest::newRow("kept text as it was")
        << SettingsMap{{QStringLiteral("Servers.Tev.Host"), unparsed(QStringLiteral("tev.example.com"))}}
        << QByteArray("Servers.Tev.Host = tev.example.com\r\n");
    // Code units decide, not the alphabet: A is 0x41, Z 0x5A, _ 0x5F and a 0x61, so a.B comes
    // before a.a.
    QTest::newRow("keys by UTF-16 code units")
        << SettingsMap{{QStringLiteral("a.a"), 1}, {QStringLiteral("a.B"), 2}, {QStringLiteral("A"), 3},
                       {QStringLiteral("_"), 4}, {QStringLiteral("Z"), 5}}
        << QByteArray("A = 3\r\nZ = 5\r\n_ = 4\r\na.B = 2\r\na.a = 1\r\n");
    QTest::newRow("UTF-8") << SettingsMap{{QStringLiteral("IdInfo.DriverName"), QStringLiteral("J\u00fcrgen \u00c5se")}}
                           << QByteArray("IdInfo.DriverName = \"J\xc3\xbcrgen \xc3\x85se\"\r\n");
    QTest::newRow("empty map") << SettingsMap() << QByteArray();
}

void TestQarnConfigFormat::writing()
{
    QFETCH(SettingsMap, map);
    QFETCH(QByteArray, expected);
    QByteArray written;
    QBuffer buffer(&written);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(QarnConfigFormat::writeQarnFile(buffer, map));
    QCOMPARE(written, expected);
}

// A double has no type of its own in the file: 2.6 is written as 2.60 and comes back as a float,
// so only that entry of the expected map is changed. The numbers have at most two decimals, as
// more would be lost. Dotted stays a string because it is written in quotes.
void TestQarnConfigFormat::writtenValuesReadBackWithTheirTypes()
{
    const SettingsMap map{{QStringLiteral("Bool"), true},
                          {QStringLiteral("Int"), 5601},
                          {QStringLiteral("Float"), 0.8f},
                          {QStringLiteral("Double"), 2.6},
                          {QStringLiteral("String"), QStringLiteral("Sensor #1")},
                          {QStringLiteral("Password"), QStringLiteral("x=y")},
                          {QStringLiteral("Dotted"), QStringLiteral("0.0.0.0")}};
    const SettingsMap back = QarnConfigFormat::read(QarnConfigFormat::write(map));
    SettingsMap expected = map;
    expected[QStringLiteral("Double")] = 2.6f;
    QCOMPARE(describe(back), describe(expected));
}

// One pass drops the comment and the blank line, sorts the keys, ends each line with CR LF, keeps
// the later port 5602 and turns 0.8 into 0.80 and TRUE into true.
void TestQarnConfigFormat::rewriteNormalisesTheFile()
{
    const QByteArray content("# recorder settings\n"
                             "Servers.Tev.Port = 5601\n"
                             "\n"
                             "General.TimeZone=\"US/Eastern\"\n"
                             "  Event.Accelerometer.Threshold.X = 0.8\r\n"
                             "Servers.Tev.Host = tev.example.com\n"
                             "System.DisplaySpeed = TRUE\n"
                             "Servers.Tev.Port = 5602\n");
    QCOMPARE(QarnConfigFormat::write(QarnConfigFormat::read(content)),
             QByteArray("Event.Accelerometer.Threshold.X = 0.80\r\n"
                        "General.TimeZone = \"US/Eastern\"\r\n"
                        "Servers.Tev.Host = tev.example.com\r\n"
                        "Servers.Tev.Port = 5602\r\n"
                        "System.DisplaySpeed = true\r\n"));
}

void TestQarnConfigFormat::textEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("abc") << QStringLiteral("abc");
    QTest::newRow("UTF-8") << QByteArray("J\xc3\xbcrgen") << QStringLiteral("J\u00fcrgen");
    QTest::newRow("UTF-8 beyond the BMP") << QByteArray("\xf0\x9f\x9a\x97") << QStringLiteral("\U0001F697");
    QTest::newRow("Latin-1") << QByteArray("M\xfcller") << QStringLiteral("M\u00fcller");
    // Decoding goes sequence by sequence: a lone E9 is taken as Latin-1, while C3 A9 is valid
    // UTF-8, and both give the same letter.
    QTest::newRow("Latin-1 and UTF-8 in one text")
        << QByteArray("\xe9t\xe9 \xc3\xa9t\xc3\xa9") << QStringLiteral("\u00e9t\u00e9 \u00e9t\u00e9");
    QTest::newRow("truncated sequence at the end") << QByteArray("a\xc3") << QStringLiteral("a\u00c3");
    // C0 AF would decode to a slash, which UTF-8 forbids in this long form, so each byte becomes
    // its own character. ED A0 80 below would be the surrogate U+D800 and is treated alike.
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << QStringLiteral("\u00c0\u00af");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\u00ed\u00a0\u0080");
}

void TestQarnConfigFormat::textEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QarnConfigFormat::decode(bytes), text);
}

void TestQarnConfigFormat::registeredSettingsFormat()
{
    // QSettings has only a small number of slots for custom formats, so a second call must return
    // the format registered by the first.
    const QSettings::Format format = QarnConfigFormat::registerFormat();
    QCOMPARE(QarnConfigFormat::registerFormat(), format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("config.qarn"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two keys differ only in case; both must survive, which needs a format registered as
    // case-sensitive.
    file.write("General.TimeZone = \"US/Eastern\"\r\nSystem.SpeedUnit = 2\r\nsystem.speedunit = 1\r\n");
    file.close();
    {
        // The block ends the life of settings before the file is read again, so nothing can be
        // written to it afterwards.
        QSettings settings(path, format);
        QCOMPARE(settings.value(QStringLiteral("General.TimeZone")), QVariant(QStringLiteral("US/Eastern")));
        QCOMPARE(settings.value(QStringLiteral("System.SpeedUnit")), QVariant(2));
        QCOMPARE(settings.value(QStringLiteral("system.speedunit")), QVariant(1));
        settings.setValue(QStringLiteral("Overlay.ShowSpeed"), true);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("General.TimeZone = \"US/Eastern\"\r\nOverlay.ShowSpeed = true\r\n"
                                        "System.SpeedUnit = 2\r\nsystem.speedunit = 1\r\n"));
}

QTEST_GUILESS_MAIN(TestQarnConfigFormat)
#include "tst_qarnconfigformat.moc"
