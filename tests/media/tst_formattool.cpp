/*
 * Tests the card formatting code and the two installed command line tools on image files in a
 * temporary folder. makeCardImage() builds an 80 MiB disk image with the real sfdisk and mkfs
 * programs and puts noise outside its one partition. The tests then format the partition or write
 * the table again and compare bytes and hashes from before and after, so that a write outside the
 * intended range shows. The installed tools are only run with arguments they must refuse.
 */
#include "FatFormat.h"
#include "PartitionTable.h"
#include "ToolProcess.h"

#include "QtMessageGuard.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 mib = 1024 * 1024;
// The partition runs from 1 MiB to 65 MiB, which leaves 15 MiB behind it. Start and size must stay
// multiples of 512 and 1024, the units the tools count in.
constexpr qint64 imageSize = 80 * mib;
constexpr qint64 partitionStart = 2048 * 512;
constexpr qint64 partitionSize = 64 * mib;

// Reads in blocks of at most 1 MiB, so the 64 MiB partition is not held whole in memory. An empty
// result means that the file could not be opened or ended before the range did; a real SHA-256 has
// 32 bytes.
QByteArray hashOf(const QString& path, qint64 from, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = length;
    while (left > 0) {
        const QByteArray block = file.read(qMin<qint64>(left, mib));
        if (block.isEmpty())
            return QByteArray();
        hash.addData(block);
        left -= block.size();
    }
    return hash.result();
}

QByteArray bytesAt(const QString& path, qint64 from, int length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return QByteArray();
    return file.read(length);
}

/// Noise in the places a careless format would write: after the MBR, the tail.
bool scatterNoise(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Each place gets 4096 bytes. The first begins at 600, past the MBR in bytes 0 to 511, the
    // third ends right before the partition and the fourth begins right after it, so neither the
    // table nor the file system is damaged.
    const qint64 places[] = {600, 4096, partitionStart - 4096, partitionStart + partitionSize, imageSize - 8192};
    for (const qint64 place : places) {
        QByteArray noise(4096, Qt::Uninitialized);
        for (char& byte : noise)
            byte = char(QRandomGenerator::global()->bounded(256));
        if (!file.seek(place) || file.write(noise) != noise.size())
            return false;
    }
    return true;
}

} // namespace

class TestFormatTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { QTMESSAGEGUARD_VERIFY_NONE(); }

    void fatLabels_data();
    void fatLabels();
    void mkfsArgumentsKeepPathApart();
    void imagePartitionBecomesFat32WithItsLabel();
    void partitionTableWrittenAgainAsItWas();
    void installedToolsRefuseWhatIsNotACard_data();
    void installedToolsRefuseWhatIsNotACard();

private:
    QString makeCardImage(const QString& label);
    QTemporaryDir m_folder;
};

void TestFormatTool::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_folder.isValid());
    if (!QFile::exists(QString::fromLatin1(FatFormat::mkfsProgram)) || !QFile::exists(QString::fromLatin1(PartitionTable::sfdiskProgram)))
        QFAIL("dosfstools and fdisk are needed (scripts/install-packages)");
}

// Returns the path of a partitioned FAT16 image, or an empty string when a step fails. The label
// is also the file name, so tests sharing m_folder need different labels.
QString TestFormatTool::makeCardImage(const QString& label)
{
    const QString path = m_folder.filePath(label + QStringLiteral(".img"));
    QFile image(path);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(imageSize))
        return QString();
    image.close();
    // sfdisk reads this script from standard input and counts in sectors: start 2048, size 131072.
    // mkfs below takes its offset in sectors too, but its size in blocks of 1024 bytes, here
    // 65536.
    const QByteArray table = QStringLiteral("label: dos\nstart=%1, size=%2, type=c\n")
                                 .arg(partitionStart / 512)
                                 .arg(partitionSize / 512)
                                 .toLatin1();
    const ToolRun partition = ToolProcess::run(QString::fromLatin1(PartitionTable::sfdiskProgram),
                                               {QStringLiteral("--no-reread"), QStringLiteral("--"), path}, table);
    if (!partition.succeeded()) {
        qInfo() << partition.standardError;
        return QString();
    }
    // The card as the recorder left it: FAT16 with a label.
    const ToolRun mkfs = ToolProcess::run(
        QString::fromLatin1(FatFormat::mkfsProgram),
        {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-n"), label,
         QStringLiteral("--offset=%1").arg(partitionStart / 512), path, QString::number(partitionSize / 1024)});
    if (!mkfs.succeeded()) {
        qInfo() << mkfs.standardError;
        return QString();
    }
    // Noise comes last, so that neither tool can overwrite it.
    return scatterNoise(path) ? path : QString();
}

void TestFormatTool::fatLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << "RECORDER" << "RECORDER";
    // A FAT label field holds 11 bytes: this one fits exactly, while RECORDERCARD with 12 gives an
    // empty result instead of a shortened label.
    QTest::newRow("eleven with blank") << "NVR CARD 01" << "NVR CARD 01";
    QTest::newRow("lower case") << "Card" << "Card";
    QTest::newRow("too long") << "RECORDERCARD" << "";
    QTest::newRow("forbidden character") << "A:B" << "";
    QTest::newRow("not ASCII") << QString::fromUtf8("KÄRTE") << "";
    QTest::newRow("FAT's no-label") << "NO NAME" << "";
    QTest::newRow("none") << "" << "";
}

void TestFormatTool::fatLabels()
{
    QFETCH(QString, label);
    QFETCH(QString, kept);
    QCOMPARE(FatFormat::fatLabel(label), kept);
}

void TestFormatTool::mkfsArgumentsKeepPathApart()
{
    // Start and size of 0 stand for the whole device, so no offset and no block count appear.
    const FatFormat::Target device {QStringLiteral("/dev/sdb1"), 0, 0};
    QCOMPARE(FatFormat::mkfsArguments(device, QStringLiteral("CARD")),
             QStringList({"-F", "32", "-n", "CARD", "--", "/dev/sdb1"}));
    // 1048576 / 512 gives the offset 2048 and 67108864 / 1024 the count 65536. The path starts
    // with a dash, so only the -- before it keeps it from being read as an option; the empty label
    // drops -n.
    const FatFormat::Target image {QStringLiteral("-card.img"), 1048576, 67108864};
    QCOMPARE(FatFormat::mkfsArguments(image, QString()),
             QStringList({"-F", "32", "--offset=2048", "--", "-card.img", "65536"}));
}

void TestFormatTool::imagePartitionBecomesFat32WithItsLabel()
{
    const QString image = makeCardImage(QStringLiteral("NVR CARD"));
    QVERIFY(!image.isEmpty());
    QCOMPARE(bytesAt(image, partitionStart + 54, 8), QByteArray("FAT16   "));
    const QByteArray before = hashOf(image, 0, partitionStart);
    const QByteArray after = hashOf(image, partitionStart + partitionSize, imageSize - partitionStart - partitionSize);

    // The target carries no label, so formatFat32() has to find it on the card before the FAT16
    // file system is overwritten.
    const FatFormat::Target target {image, partitionStart, partitionSize};
    const FatFormat::Result result = FatFormat::formatFat32(target);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.label, QStringLiteral("NVR CARD"));

    // A FAT32 boot sector has its type text at byte 82, where FAT16 has it at 54, and the label at
    // 71, padded with blanks to 11 bytes.
    QCOMPARE(bytesAt(image, partitionStart + 82, 8), QByteArray("FAT32   "));
    QCOMPARE(bytesAt(image, partitionStart + 71, 11), QByteArray("NVR CARD   "));
    QCOMPARE(bytesAt(image, partitionStart + 510, 2), QByteArray("\x55\xaa"));
    QCOMPARE(FatFormat::readLabel(target), QStringLiteral("NVR CARD"));
    QCOMPARE(hashOf(image, 0, partitionStart), before);
    QCOMPARE(hashOf(image, partitionStart + partitionSize, imageSize - partitionStart - partitionSize), after);
}

void TestFormatTool::partitionTableWrittenAgainAsItWas()
{
    const QString image = makeCardImage(QStringLiteral("REPAIR"));
    QVERIFY(!image.isEmpty());
    const QString sfdisk = QString::fromLatin1(PartitionTable::sfdiskProgram);
    const ToolRun dumpBefore = ToolProcess::run(sfdisk, {QStringLiteral("--dump"), image});
    const QByteArray fileSystem = hashOf(image, partitionStart, partitionSize);

    const PartitionTable::Result result = PartitionTable::rewrite(image);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(ToolProcess::run(sfdisk, {QStringLiteral("--dump"), image}).standardOutput, dumpBefore.standardOutput);
    QCOMPARE(hashOf(image, partitionStart, partitionSize), fileSystem);

    // A disk without an MBR is left alone.
    const QString blank = m_folder.filePath(QStringLiteral("blank.img"));
    QFile file(blank);
    // resize() fills the file with zeros, so the signature 55 AA at byte 510 is absent.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(4 * mib));
    file.close();
    QVERIFY(!PartitionTable::rewrite(blank).ok);
}

void TestFormatTool::installedToolsRefuseWhatIsNotACard_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    const QString format = QStringLiteral(CARD_TOOL_FOLDER "/format");
    const QString fixmacsd = QStringLiteral(CARD_TOOL_FOLDER "/fixmacsd");
    // Exit code 1 is expected for arguments refused by their form, 2 for a well-formed /dev name
    // that is no block device on this machine.
    QTest::newRow("format: an image file") << format << QStringList {m_folder.filePath("x.img")} << 1;
    QTest::newRow("format: no such device") << format << QStringList {"/dev/quellarnone0"} << 2;
    QTest::newRow("format: not a block device") << format << QStringList {"/dev/null"} << 2;
    QTest::newRow("format: no arguments") << format << QStringList() << 1;
    QTest::newRow("fixmacsd: no such disk") << fixmacsd << QStringList {"/dev/quellarnone0"} << 2;
    QTest::newRow("fixmacsd: shell text") << fixmacsd << QStringList {"/dev/sda;true"} << 1;
}

void TestFormatTool::installedToolsRefuseWhatIsNotACard()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const ToolRun run = ToolProcess::run(tool, arguments);
    // Checked before the exit code, so that a tool that did not run is not mistaken for one that
    // refuses.
    QVERIFY(run.started);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!run.standardError.isEmpty());
    QVERIFY(!run.standardOutput.contains(QLatin1String("Writing current MBR")));
}

QTEST_GUILESS_MAIN(TestFormatTool)
#include "tst_formattool.moc"
