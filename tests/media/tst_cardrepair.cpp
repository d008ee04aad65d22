/*
 * Drives CardRepair through a scripted DiskUtility and checks which partition it picks, when it
 * refuses and how often it runs the repair tool. A repair reads the disk list, asks for details of
 * the last matching partition, judges them and then runs the tool on the whole disk.
 * FakeDiskUtility answers these steps from its fields and records what was asked, so a test fills
 * the fields first, calls repair() and then reads the records. Tool outputs are used up in order,
 * one per run.
 */
#include "CardRepair.h"
#include "DiskUtility.h"

#include "QtMessageGuard.h"

#include <QtTest>

namespace {

// Two external disks carry a Windows_NTFS partition, disk4s1 and then disk5s1. Their order
// matters, since the tests expect the last one to be taken.
const QString listWithTwoCards = QStringLiteral(
    "/dev/disk0 (internal, physical):\n"
    "   #:                       TYPE NAME                    SIZE       IDENTIFIER\n"
    "   0:      GUID_partition_scheme                        *500.3 GB   disk0\n"
    "   1:                        EFI EFI                     209.7 MB   disk0s1\n"
    "/dev/disk4 (external, physical):\n"
    "   0:     FDisk_partition_scheme                        *31.9 GB    disk4\n"
    "   1:               Windows_NTFS                         31.9 GB    disk4s1\n"
    "/dev/disk5 (external, physical):\n"
    "   0:     FDisk_partition_scheme                        *63.9 GB    disk5\n"
    "   1:               Windows_NTFS                         63.9 GB    disk5s1\n");

// Fills in the four values the decision depends on; the identifier is fixed to the last match in
// listWithTwoCards.
QString infoText(const QString& mounted, const QString& personality, const QString& protocol, const QString& block)
{
    return QStringLiteral("   Device Identifier:         disk5s1\n"
                          "   Mounted:                   %1\n"
                          "   File System Personality:   %2\n"
                          "   Protocol:                  %3\n"
                          "   Device Block Size:         %4\n")
        .arg(mounted, personality, protocol, block);
}

// Its initial values describe a card that qualifies for repair, so a test sets just the field it
// is about. With no output queued the tool appears to run and say nothing.
class FakeDiskUtility : public DiskUtility
{
public:
    bool isAvailable() const override { return available; }
    QString run(const QStringList& arguments) override
    {
        // Arguments are joined by a space, so a query for details is recorded as "info disk5s1".
        calls.append(arguments.join(QLatin1Char(' ')));
        // value(0) gives an empty string for an empty list where at(0) would assert. Anything
        // other than "list" is answered with the details text.
        return arguments.value(0) == QLatin1String("list") ? list : info;
    }
    ToolOutput runRepairTool(const QString& device) override
    {
        repairedDevices.append(device);
        // takeFirst() must not be called on an empty list, so a run beyond the queued outputs gets
        // an empty one.
        return repairOutputs.isEmpty() ? ToolOutput() : repairOutputs.takeFirst();
    }
    bool retriesRepair() const override { return retries; }
    // Recorded as width, a bar and the text, for example "300|...". The text is inserted last, so
    // a percent sign in it is not taken for a placeholder.
    void warn(const QString& text, int width) override { warnings.append(QStringLiteral("%1|%2").arg(width).arg(text)); }

    bool available = true;
    bool retries = true;
    QString list = listWithTwoCards;
    QString info = infoText(QStringLiteral("No"), QStringLiteral("ExFAT"), QStringLiteral("Secure Digital"),
                            QStringLiteral("512 Bytes"));
    QList<ToolOutput> repairOutputs;
    QStringList calls;
    QStringList repairedDevices;
    QStringList warnings;
};

// Keeps the order of the two streams in one place: standard output first, error output second.
DiskUtility::ToolOutput output(const QString& out, const QString& err)
{
    return DiskUtility::ToolOutput {out, err};
}

} // namespace

// Declaring the element type also makes a QList of it usable as a column type, which
// repairRuns_data() relies on.
Q_DECLARE_METATYPE(DiskUtility::ToolOutput)

class TestCardRepair : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QtMessageGuard::install(); }
    void cleanup() { QTMESSAGEGUARD_VERIFY_NONE(); }

    void lastNtfsPartitionIsExamined();
    void partitionDecision_data();
    void partitionDecision();
    void diskOfIdentifier_data();
    void diskOfIdentifier();
    void repairRuns_data();
    void repairRuns();
    void earlierSystemsRunOnceAndSucceed();
    void nothingWithoutDiskUtility();
    void identifierFromOutputIsChecked();
};

void TestCardRepair::lastNtfsPartitionIsExamined()
{
    FakeDiskUtility utility;
    utility.repairOutputs = {output(QStringLiteral("Writing current MBR to disk\n"), QString())};
    QVERIFY(CardRepair::repair(utility));
    // Exactly one query for details: the earlier match disk4s1 is not even looked at.
    QCOMPARE(utility.calls, QStringList({QStringLiteral("list"), QStringLiteral("info disk5s1")}));
    // The tool receives the whole disk, not the partition that led to it.
    QCOMPARE(utility.repairedDevices, QStringList {QStringLiteral("/dev/disk5")});
    // The first line has the right type but no identifier, the second an identifier but the type
    // in lower case. Neither counts as a match.
    QCOMPARE(CardRepair::findNtfsPartition(QStringLiteral("Windows_NTFS\n   1: windows_ntfs x disk2s1\n")), QString());
}

// A repair needs all four values to fit: not mounted, ExFAT, Secure Digital or USB, and 512-byte
// blocks. The rejected rows break one value at a time, except for the empty text.
void TestCardRepair::partitionDecision_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("repaired");
    QTest::newRow("sd card") << infoText("No", "ExFAT", "Secure Digital", "512 Bytes") << true;
    QTest::newRow("usb reader") << infoText("No", "ExFAT", "USB", "512 Bytes") << true;
    QTest::newRow("mounted") << infoText("Yes", "ExFAT", "USB", "512 Bytes") << false;
    // The comparison is exact, so "no" is not accepted for "No"; an unfamiliar spelling leads to
    // no repair.
    QTest::newRow("not mounted, lower case") << infoText("no", "ExFAT", "USB", "512 Bytes") << false;
    QTest::newRow("ntfs personality") << infoText("No", "NTFS", "USB", "512 Bytes") << false;
    QTest::newRow("exfat lower case") << infoText("No", "exfat", "USB", "512 Bytes") << false;
    QTest::newRow("sata") << infoText("No", "ExFAT", "SATA", "512 Bytes") << false;
    QTest::newRow("4K blocks") << infoText("No", "ExFAT", "USB", "4096 Bytes") << false;
    QTest::newRow("empty info") << QString() << false;
    // When a key occurs twice the last value counts: "No" is followed by "Yes", and the card is
    // treated as mounted.
    QTest::newRow("later line wins") << infoText("No", "ExFAT", "USB", "512 Bytes") + "   Mounted: Yes\n" << false;
}

void TestCardRepair::partitionDecision()
{
    QFETCH(QString, info);
    QFETCH(bool, repaired);
    FakeDiskUtility utility;
    utility.info = info;
    // A successful output is queued for the rejected rows too, so a false result can come only
    // from the decision itself.
    utility.repairOutputs = {output(QStringLiteral("Writing current MBR to disk"), QString())};
    QCOMPARE(CardRepair::repair(utility), repaired);
    // The number of runs shows that a rejected card was never handed to the tool, which the return
    // value alone would not prove.
    QCOMPARE(utility.repairedDevices.size(), repaired ? 1 : 0);
}

// The disk is derived for disk4s1 and disk4s12, while disk4s2 and a bare disk name give an empty
// string.
void TestCardRepair::diskOfIdentifier_data()
{
    QTest::addColumn<QString>("partition");
    QTest::addColumn<QString>("disk");
    QTest::newRow("first partition") << "disk4s1" << "disk4";
    QTest::newRow("partition 12") << "disk4s12" << "disk4";
    QTest::newRow("second partition") << "disk4s2" << "";
    QTest::newRow("no partition") << "disk4" << "";
}

void TestCardRepair::diskOfIdentifier()
{
    QFETCH(QString, partition);
    QFETCH(QString, disk);
    QCOMPARE(CardRepair::diskOf(partition), disk);
}

// Expected warnings use the recorded form of FakeDiskUtility::warn(), width before text. The rows
// separate the answers that end the attempts from those that lead to another one.
void TestCardRepair::repairRuns_data()
{
    using Outputs = QList<DiskUtility::ToolOutput>;
    QTest::addColumn<Outputs>("outputs");
    QTest::addColumn<bool>("repaired");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QStringList>("warnings");

    const QString refused = QStringLiteral("0|The provided password is incorrect");
    const QString noPermission = QStringLiteral(
        "300|Quellar 5 does not have permission\nTo allow permission navigate to System Preferences->Security & "
        "Privacy->Files and Folders->Quellar-5 and check Removable Volumes");
    // A refused password arrives on the error stream with nothing on standard output.
    const auto password = output(QString(), QStringLiteral("Sorry, try again.\nsudo: 1 incorrect password attempt"));
    const auto success = output(QStringLiteral("Writing current MBR to disk\n"), QString());

    QTest::newRow("repaired") << Outputs {success} << true << 1 << QStringList();
    // Silence on both streams ends the attempts after one run, without a warning.
    QTest::newRow("silent tool") << Outputs {output(QString(), QString())} << false << 1 << QStringList();
    // Three runs are the limit, and each refusal is reported, the last one included.
    QTest::newRow("three refused passwords")
        << Outputs {password, password, password} << false << 3 << QStringList {refused, refused, refused};
    QTest::newRow("refused, then repaired") << Outputs {password, success} << true << 2 << QStringList {refused};
    // Another attempt would not change a missing permission, so this error ends after one run with
    // its own hint.
    QTest::newRow("no permission")
        << Outputs {output(QString(), QStringLiteral("open: Operation not permitted"))} << false << 1
        << QStringList {noPermission};
    // Unknown text is retried without a warning, whichever stream it comes on, until the third run
    // fails.
    QTest::newRow("other error output three times")
        << Outputs {output(QStringLiteral("?"), QString()), output(QString(), QStringLiteral("x")),
                    output(QString(), QStringLiteral("y"))}
        << false << 3 << QStringList();
}

void TestCardRepair::repairRuns()
{
    using Outputs = QList<DiskUtility::ToolOutput>;
    QFETCH(Outputs, outputs);
    QFETCH(bool, repaired);
    QFETCH(int, runs);
    QFETCH(QStringList, warnings);
    FakeDiskUtility utility;
    utility.repairOutputs = outputs;
    QCOMPARE(CardRepair::repair(utility), repaired);
    QCOMPARE(utility.repairedDevices.size(), runs);
    // Compares the order and number of the warnings as well as their wording.
    QCOMPARE(utility.warnings, warnings);
}

// No output is queued, so the tool stays silent. With retries that counts as failure; without them
// a single run counts as success whatever it printed.
void TestCardRepair::earlierSystemsRunOnceAndSucceed()
{
    FakeDiskUtility utility;
    utility.retries = false;
    QVERIFY(CardRepair::repair(utility));
    QCOMPARE(utility.repairedDevices.size(), 1);
}

void TestCardRepair::nothingWithoutDiskUtility()
{
    FakeDiskUtility utility;
    utility.available = false;
    QVERIFY(!CardRepair::repair(utility));
    // Availability is asked before anything else, so not even the disk list is requested.
    QVERIFY(utility.calls.isEmpty());
    QVERIFY(!CardRepair::repair(*DiskUtility::createForSystem()));
}

// The identifier becomes part of a device path, so text such as "../disk4s1" must be rejected
// rather than passed on. Details and tool output would both allow a repair, which leaves the
// identifier as the reason for the refusal.
void TestCardRepair::identifierFromOutputIsChecked()
{
    FakeDiskUtility utility;
    utility.list = QStringLiteral("   1:  Windows_NTFS  card  31.9 GB  ../disk4s1\n");
    utility.repairOutputs = {output(QStringLiteral("Writing current MBR to disk"), QString())};
    QVERIFY(!CardRepair::repair(utility));
    QVERIFY(utility.repairedDevices.isEmpty());
}

QTEST_GUILESS_MAIN(TestCardRepair)
#include "tst_cardrepair.moc"
