/*
 * Feeds made-up mount tables, swap lists and device facts to CardDeviceSafety::refusalReason(),
 * MountTable and RemovableVolumes::isCardVolume(), and compares what they answer. usbCard() and
 * sdCard() describe two cards that agree with the lines of mountInfo, so unchanged they are
 * accepted; a test row changes a part of that picture and names the words expected in the refusal.
 * The inputs reach refusalReason() in a CardDeviceSnapshot, so a row means the same on any
 * machine. The numbers in the facts and in the mount lines have to stay in step, because rows tie
 * a mount to a disk through them.
 */
#include "CardDeviceSafety.h"
#include "MountTable.h"
#include "RemovableVolumes.h"

#include "QtMessageGuard.h"

#include <QtTest>

namespace {

// A laptop: root and home on NVMe, a USB card reader with sdb1 (and sdb2), an SD slot.
const QString mountInfo = QStringLiteral(
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "23 22 0:21 / /proc rw,nosuid shared:5 - proc proc rw\n"
    "24 22 259:3 / /home rw,relatime shared:2 - ext4 /dev/nvme0n1p3 rw\n"
    "90 22 8:17 / /media/anna/CARD rw,nosuid,nodev,relatime shared:40 - vfat /dev/sdb1 rw,uid=1000\n"
    "91 22 179:1 / /run/media/anna/REC\\040CARD rw,nosuid shared:41 - exfat /dev/mmcblk0p1 rw\n");

// The header line alone, which means no swap in use. It ends with a newline because rows append
// further swap lines directly to it.
const QString noSwaps = QStringLiteral("Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n");

// Describes /dev/sdb1 as mountInfo has it: 8:17 is the line mounted at /media/anna/CARD. The disk
// 8:16 and the sibling 8:18 have no line there, so a row that adds one creates exactly one new
// conflict.
CardDeviceFacts usbCard()
{
    CardDeviceFacts facts;
    facts.isBlockDevice = true;
    facts.name = QStringLiteral("sdb1");
    facts.deviceNumber = QStringLiteral("8:17");
    facts.disk = QStringLiteral("sdb");
    facts.diskNumber = QStringLiteral("8:16");
    facts.removable = true;
    facts.transport = CardDeviceFacts::Usb;
    // Both partitions are listed although the rows ask for sdb1, so that a mount or swap on sdb2
    // can be recognised as use of the same disk.
    facts.partitions = {{QStringLiteral("sdb1"), QStringLiteral("8:17")}, {QStringLiteral("sdb2"), QStringLiteral("8:18")}};
    return facts;
}

// Matches the mmcblk0p1 line, 179:1. The removable flag is not set here, and the eMMC rows differ
// from this card in transport alone, so transport decides between accepted and refused.
CardDeviceFacts sdCard()
{
    CardDeviceFacts facts;
    facts.isBlockDevice = true;
    facts.name = QStringLiteral("mmcblk0p1");
    facts.deviceNumber = QStringLiteral("179:1");
    facts.disk = QStringLiteral("mmcblk0");
    facts.diskNumber = QStringLiteral("179:0");
    facts.transport = CardDeviceFacts::SdCard;
    facts.partitions = {{QStringLiteral("mmcblk0p1"), QStringLiteral("179:1")}};
    return facts;
}

} // namespace

// Lets QTest::addColumn() and QFETCH keep the struct in a QVariant. It has to stand at global
// scope and before the first use as a column type.
Q_DECLARE_METATYPE(CardDeviceFacts)

class TestCardDeviceSafety : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls cleanup() after each data row, not just after each function, so a failure of
    // the guard is reported against the row that caused it.
    void initTestCase() { QtMessageGuard::install(); }
    void cleanup() { QTMESSAGEGUARD_VERIFY_NONE(); }

    void refusals_data();
    void refusals();
    void mountTableDecodesEscapes();
    void cardVolumes_data();
    void cardVolumes();
};

// A row holds the whole input of one call plus a fragment of the expected reason. Starting from an
// accepted combination keeps the cause of a refusal unambiguous.
void TestCardDeviceSafety::refusals_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("mounts");
    QTest::addColumn<QString>("swaps");
    QTest::addColumn<CardDeviceFacts>("facts");
    QTest::addColumn<QString>("refusal"); // a word of the reason; empty when allowed

    const QString card = QStringLiteral("/media/anna/CARD");
    // The mount table spells this path with \040 for the space. The SD row is accepted only if the
    // table's escapes are decoded before the paths are compared.
    const QString sdPoint = QStringLiteral("/run/media/anna/REC CARD");

    QTest::newRow("usb card at its mount") << "/dev/sdb1" << card << mountInfo << noSwaps << usbCard() << "";
    // The mount point is optional: left empty, the device has to pass on its own facts and mounts.
    QTest::newRow("usb card, no mount point given") << "/dev/sdb1" << "" << mountInfo << noSwaps << usbCard() << "";
    QTest::newRow("sd card below /run/media") << "/dev/mmcblk0p1" << sdPoint << mountInfo << noSwaps << sdCard() << "";

    // These three rows keep valid facts and a valid mount, so the spelling of the device alone
    // must cause the refusal.
    QTest::newRow("not a device name") << "/dev/sd b1" << card << mountInfo << noSwaps << usbCard() << "device name";
    QTest::newRow("dot dot") << "/dev/../sdb1" << card << mountInfo << noSwaps << usbCard() << "device name";
    QTest::newRow("without /dev") << "sdb1" << card << mountInfo << noSwaps << usbCard() << "device name";

    CardDeviceFacts notBlock = usbCard();
    notBlock.isBlockDevice = false;
    QTest::newRow("not a block device") << "/dev/sdb1" << card << mountInfo << noSwaps << notBlock << "block device";
    // The facts describe sdb1 while sdc1 is asked for. Facts that belong to another device must
    // count as no proof of a block device.
    QTest::newRow("facts of another device") << "/dev/sdc1" << card << mountInfo << noSwaps << usbCard() << "block device";

    // A USB disk needs the removable flag, and the next row shows that the flag without an
    // accepted transport is not enough either.
    CardDeviceFacts fixedUsb = usbCard();
    fixedUsb.removable = false;
    QTest::newRow("usb disk, not removable") << "/dev/sdb1" << card << mountInfo << noSwaps << fixedUsb << "removable";
    CardDeviceFacts sata = usbCard();
    sata.transport = CardDeviceFacts::OtherTransport;
    QTest::newRow("removable sata disk") << "/dev/sdb1" << card << mountInfo << noSwaps << sata << "removable";
    CardDeviceFacts emmc = sdCard();
    emmc.transport = CardDeviceFacts::BuiltInMmc;
    QTest::newRow("built-in eMMC") << "/dev/mmcblk0p1" << sdPoint << mountInfo << noSwaps << emmc << "removable";

    // 8:18 is sdb2 in the facts. The card itself is still mounted where it should be, but a
    // sibling in use outside the media folders rules out the whole disk.
    const QString sdb2AtHome = mountInfo + QStringLiteral("95 22 8:18 / /home/anna/data rw - ext4 /dev/sdb2 rw\n");
    QTest::newRow("other partition mounted at home")
        << "/dev/sdb1" << card << sdb2AtHome << noSwaps << usbCard() << "mounted at /home/anna/data";
    // 8:16 is the disk number, so a mount of the unpartitioned disk is caught as well as one of
    // its partitions.
    const QString diskAtMnt = mountInfo + QStringLiteral("95 22 8:16 / /mnt rw - vfat /dev/sdb rw\n");
    QTest::newRow("whole disk mounted at /mnt") << "/dev/sdb1" << card << diskAtMnt << noSwaps << usbCard() << "/mnt";
    // The path begins with the letters "/media" without lying below /media/, so a prefix test
    // lacking the slash would accept it.
    const QString alsoAtMediaX = mountInfo + QStringLiteral("95 22 8:17 / /mediastore rw - vfat /dev/sdb1 rw\n");
    QTest::newRow("also mounted at a look-alike") << "/dev/sdb1" << card << alsoAtMediaX << noSwaps << usbCard() << "/mediastore";
    // This path does begin with "/media/" but leads to /srv. A comparison of the plain text would
    // let it through.
    const QString bindRoot = mountInfo + QStringLiteral("95 22 8:17 / /media/../srv rw - vfat /dev/sdb1 rw\n");
    QTest::newRow("mounted through ..") << "/dev/sdb1" << card << bindRoot << noSwaps << usbCard() << "mounted at";

    // Swap on sdb2 blocks a request for sdb1, since both belong to the same disk.
    const QString swapPartition = noSwaps + QStringLiteral("/dev/sdb2  partition\t1048572\t0\t-2\n");
    QTest::newRow("partition in use as swap") << "/dev/sdb1" << card << mountInfo << swapPartition << usbCard() << "swap";
    // A swap file names no device, so it can be tied to the card only through the mount point it
    // lies below.
    const QString swapFile = noSwaps + QStringLiteral("/media/anna/CARD/swapfile  file\t1048572\t0\t-3\n");
    QTest::newRow("swap file on the card") << "/dev/sdb1" << card << mountInfo << swapFile << usbCard() << "swap";
    // The counterpart of the two rows above: swap on a foreign disk must not block the card.
    const QString otherSwap = noSwaps + QStringLiteral("/dev/nvme0n1p4  partition\t1048572\t0\t-2\n");
    QTest::newRow("swap elsewhere") << "/dev/sdb1" << card << mountInfo << otherSwap << usbCard() << "";

    CardDeviceFacts raid = usbCard();
    raid.holders = QStringList {QStringLiteral("sdb2 -> md0")};
    QTest::newRow("raid member") << "/dev/sdb1" << card << mountInfo << noSwaps << raid << "part of another device";

    // Here the volume exists but is 179:1, while the facts say 8:17. The next row has no volume at
    // all at the path and expects a different reason.
    QTest::newRow("mount point of another device")
        << "/dev/sdb1" << sdPoint << mountInfo << noSwaps << usbCard() << "is not the volume";
    QTest::newRow("mount point not mounted")
        << "/dev/sdb1" << "/media/anna/OTHER" << mountInfo << noSwaps << usbCard() << "Nothing is mounted";
    // /home is mounted in the table, so the refusal comes from where it lies and not from a
    // missing mount.
    QTest::newRow("mount point outside /media") << "/dev/sdb1" << "/home" << mountInfo << noSwaps << usbCard() << "not a removable volume";
    // The parent ID 96 names is 90, the card's own mount, so sdc1 now lies on top of it at the
    // same path. The card's line is still in the table, yet the path reaches the other device.
    const QString covered = mountInfo + QStringLiteral("96 90 8:33 / /media/anna/CARD rw - vfat /dev/sdc1 rw\n");
    QTest::newRow("another device mounted over the card")
        << "/dev/sdb1" << card << covered << noSwaps << usbCard() << "is not the volume";
}

void TestCardDeviceSafety::refusals()
{
    QFETCH(QString, device);
    QFETCH(QString, mountPoint);
    QFETCH(QString, mounts);
    QFETCH(QString, swaps);
    QFETCH(CardDeviceFacts, facts);
    QFETCH(QString, refusal);

    CardDeviceSnapshot snapshot;
    snapshot.mountInfo = mounts;
    snapshot.swaps = swaps;
    snapshot.facts = facts;
    const QString reason = CardDeviceSafety::refusalReason(device, mountPoint, snapshot);
    // Accepted rows need their own branch: contains() is true for an empty fragment, so an
    // unwanted refusal would otherwise pass.
    if (refusal.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
}

void TestCardDeviceSafety::mountTableDecodesEscapes()
{
    // Five lines of mountInfo plus one that does not parse must give five entries; a bad line is
    // dropped without losing the others.
    const QList<MountEntry> mounts = MountTable::parse(mountInfo + QStringLiteral("garbage line\n"));
    QCOMPARE(mounts.size(), 5);
    QCOMPARE(mounts.at(4).mountPoint, QStringLiteral("/run/media/anna/REC CARD"));
    QCOMPARE(mounts.at(4).source, QStringLiteral("/dev/mmcblk0p1"));
    // The file system type stands after the lone "-", behind optional fields such as shared:41, so
    // its column is not fixed.
    QCOMPARE(mounts.at(4).fileSystem, QStringLiteral("exfat"));
    QCOMPARE(MountTable::mountPointOf(mounts, QStringLiteral("8:17")), QStringLiteral("/media/anna/CARD"));
    // An unknown device number gives an empty string.
    QCOMPARE(MountTable::mountPointOf(mounts, QStringLiteral("8:33")), QString());
    // The header must not turn up as an entry, and swap paths carry the same \040 escapes as mount
    // paths.
    QCOMPARE(MountTable::parseSwaps(noSwaps + QStringLiteral("/swap\\040file file 4 0 -2\n")),
             QStringList {QStringLiteral("/swap file")});
}

// Both conditions are varied separately: the right device in the wrong place, and the wrong device
// in the right place.
void TestCardDeviceSafety::cardVolumes_data()
{
    QTest::addColumn<QString>("rootPath");
    QTest::addColumn<CardDeviceFacts>("facts");
    QTest::addColumn<bool>("listed");

    CardDeviceFacts fixedUsb = usbCard();
    fixedUsb.removable = false;
    CardDeviceFacts emmc = sdCard();
    emmc.transport = CardDeviceFacts::BuiltInMmc;
    QTest::newRow("usb card below /media") << "/media/anna/CARD" << usbCard() << true;
    QTest::newRow("sd card below /run/media") << "/run/media/anna/REC" << sdCard() << true;
    QTest::newRow("root") << "/" << usbCard() << false;
    QTest::newRow("mounted in /mnt") << "/mnt/card" << usbCard() << false;
    // The media folder itself is not a volume; a name has to follow the slash.
    QTest::newRow("/media itself") << "/media/" << usbCard() << false;
    QTest::newRow("fixed usb disk") << "/media/anna/BACKUP" << fixedUsb << false;
    QTest::newRow("built-in eMMC") << "/media/anna/EMMC" << emmc << false;
    QTest::newRow("no block device") << "/media/anna/NET" << CardDeviceFacts() << false;
}

void TestCardDeviceSafety::cardVolumes()
{
    QFETCH(QString, rootPath);
    QFETCH(CardDeviceFacts, facts);
    QFETCH(bool, listed);
    MountedVolume volume;
    volume.rootPath = rootPath;
    // The device path is built from the facts, so a mismatch between the two cannot be what keeps
    // a volume off the list.
    volume.device = QStringLiteral("/dev/") + facts.name;
    QCOMPARE(RemovableVolumes::isCardVolume(volume, facts), listed);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCardDeviceSafety)
#include "tst_carddevicesafety.moc"
