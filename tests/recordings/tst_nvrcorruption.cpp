/*
 * Checks that NvrRecordScanner comes to an end on damaged recordings and still returns the right
 * records. Each data row pairs one damage with an Outcome; the test writes a recording with that
 * damage, scans it from memory with every entry of Scans and compares the offsets with a list
 * built from accepts() and the Outcome. checkLocalFileScan() then repeats the scan on a disk file
 * with the in-memory result as its reference, so it must run second. Record indexes picked in the
 * undamaged recording are reused in the damaged one, because both come from basePlan().
 */
#include "NvrFileHeader.h"
#include "NvrFrames.h"
#include "NvrRecordScanner.h"
#include "NvrWriter.h"
#include "QtMessageGuard.h"
#include "RecordingFileDevice.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <memory>

// Lets a Damage travel through addColumn() and QFETCH. The macro specializes a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(NvrRecordingPlan::Damage)

namespace {

using Damage = NvrRecordingPlan::Damage;

// How the stream of a damaged file ends, in terms of the undamaged file's records.
enum class Outcome {
    All,     ///< every record comes back
    AllBut,  ///< every record but the damaged one
    Prefix,  ///< the records before the damaged one, then the end
    Recovers, ///< the records before the damaged one, and later the last record
    Cut      ///< the records before the file's end, but those in its last 1 KiB
};

// One way of calling the scanner: name labels the failures, the other fields are arguments of
// nextFrame(). A channel of -1 accepts every channel.
struct Scan {
    const char* name;
    ParseFrameTypes flags;
    bool keyOnly;
    int channel;
};

const Scan Scans[] = {
    {"all", ParseFrameType::Video | ParseFrameType::Audio | ParseFrameType::Metadata, false, -1},
    {"head only", ParseFrameType::HeaderOnly, false, -1},
    {"key frames", ParseFrameType::HeaderOnly, true, -1},
    {"gps index", ParseFrameType::Metadata, true, 0},
    {"audio", ParseFrameType::Audio, false, -1},
    {"absent channel", ParseFrameType::HeaderOnly, false, 5},
};

// Predicts whether a scan should return a written record. The channel and key-frame limits apply
// to video only, and a video record passes if any of the three non-audio flags is set. "gps
// index", for example, takes key frames of channel 0 but drops those of channel 1 and all audio,
// since its flags lack Audio.
bool accepts(const Scan& scan, const NvrWrittenRecord& r)
{
    if (r.kind == NvrWrittenRecord::Audio)
        return scan.flags.testFlag(ParseFrameType::Audio);
    if (r.kind != NvrWrittenRecord::Video)
        return false;
    if (!(scan.flags & (ParseFrameType::Video | ParseFrameType::Metadata | ParseFrameType::HeaderOnly)))
        return false;
    return (scan.channel == -1 || scan.channel == r.channel) && (!scan.keyOnly || r.key);
}

// The data rows address records by index, so a change to this plan also moves the records that the
// damages hit.
NvrRecordingPlan basePlan()
{
    NvrRecordingPlan plan;
    plan.duration = 3.0;
    NvrRecordingPlan::Channel main;
    main.audio = NvrRecordingPlan::AudioCodec::MuLaw;
    main.audioDigit = '4';
    NvrRecordingPlan::Channel second;
    second.channel = 1;
    second.audio = NvrRecordingPlan::AudioCodec::Opus;
    plan.channels = {main, second};
    return plan;
}

// The writer is built on the first call and kept, so the size check and the data rows look at the
// same list.
const QList<NvrWrittenRecord>& undamaged()
{
    static NvrWriter writer(basePlan());
    return writer.records();
}

// Searches from index from onwards, that index included, and returns -1 when no record of the kind
// follows.
int firstIndex(NvrWrittenRecord::Kind kind, int from)
{
    const QList<NvrWrittenRecord>& records = undamaged();
    for (int i = from; i < records.size(); ++i) {
        if (records[i].kind == kind)
            return i;
    }
    return -1;
}

// Applies to each scan by itself, not to a whole row: 20 seconds.
constexpr unsigned long WatchdogMs = 20000;

} // namespace

// A local recording is scanned straight from its device's read-ahead block rather than
// through QIODevice; it must give the records the in-memory scan gave, end at the same
// place, and a scan of heads must find the records a header-only scan finds.
void checkLocalFileScan(const QByteArray& bytes, const Scan& scan, const QList<qint64>& offsets,
                        const QList<qint64>& times, qint64 endPosition)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("damaged.nvr"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), qint64(bytes.size()));
    // Closing flushes what QFile still buffers; the device below opens the same path by itself and
    // would otherwise see a shorter file.
    out.close();

    // The scans already ended on the in-memory copy, so these end too.
    RecordingFileDevice file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<qint64> fileOffsets;
    QList<qint64> fileTimes;
    bool failed = false;
    // The caller owns each frame, so its position and time are copied out before the delete. A
    // damaged stream must count as an ordinary end here, which is why failed has to stay false.
    while (auto* frame = NvrRecordScanner::nextFrame(&file, scan.flags, scan.keyOnly, scan.channel, -1, 0, &failed)) {
        fileOffsets.append(frame->filePos);
        fileTimes.append(frame->pts);
        delete frame;
        // One record more than the in-memory scan gave is already wrong, so the loop stops there
        // instead of collecting further; this pass has no watchdog.
        QVERIFY2(fileOffsets.size() <= offsets.size(), scan.name);
    }
    QVERIFY2(!failed, scan.name);
    QCOMPARE(fileOffsets, offsets);
    QCOMPARE(fileTimes, times);
    QCOMPARE(file.pos(), endPosition);

    // Only scans with exactly the HeaderOnly flag have a counterpart in nextHead(): "head only",
    // "key frames" and "absent channel". The others are done.
    if (scan.flags != ParseFrameTypes(ParseFrameType::HeaderOnly))
        return;
    // The first pass left the device at its end position, so the second has to start over from 0.
    QVERIFY(file.seek(0));
    QList<qint64> headOffsets;
    QList<qint64> headTimes;
    NvrRecordScanner::RecordHead head;
    while (NvrRecordScanner::nextHead(&file, scan.keyOnly, scan.channel, &head)) {
        headOffsets.append(head.filePos);
        headTimes.append(head.pts);
        QVERIFY2(headOffsets.size() <= offsets.size(), scan.name);
    }
    QCOMPARE(headOffsets, offsets);
    QCOMPARE(headTimes, times);
    QCOMPARE(file.pos(), endPosition);
}

class TestNvrCorruption : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void damagedStreamsEnd_data();
    void damagedStreamsEnd();
};

void TestNvrCorruption::initTestCase()
{
    qputenv("TZ", "Europe/Amsterdam");
    qputenv("LC_ALL", "C.UTF-8");
    tzset();
    QtMessageGuard::install();
    // The rows damage the first video and audio records from index 40 on; the size makes sure that
    // plenty of records lie on both sides of them.
    QVERIFY(undamaged().size() > 200);
}

// QtTest calls this after each data row, not once per test function, so the check belongs to the
// row that has just run.
void TestNvrCorruption::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestNvrCorruption::damagedStreamsEnd_data()
{
    QTest::addColumn<NvrRecordingPlan::Damage>("damage");
    QTest::addColumn<int>("outcome");

    // Starting at 40 leaves at least 40 records before the damage, so that an expected prefix is
    // not empty by accident.
    const int v = firstIndex(NvrWrittenRecord::Video, 40);
    const int a = firstIndex(NvrWrittenRecord::Audio, 40);
    const qint64 offset = undamaged()[v].offset;
    auto row = [](const char* name, Damage::Kind kind, int record, qint64 value, Outcome outcome,
                  const QByteArray& bytes = QByteArray()) {
        Damage damage;
        damage.kind = kind;
        damage.record = record;
        damage.value = value;
        damage.bytes = bytes;
        // The outcome travels as an int because Outcome is not declared as a metatype; the test
        // casts it back.
        QTest::newRow(name) << damage << int(outcome);
    };
    row("data size past the end", Damage::HugeDataSize, v, 0, Outcome::Prefix);
    row("data size just past the end", Damage::HugeDataSize, v, 0x300000, Outcome::Prefix);
    // Without the size check this one sends every scan back to an earlier record.
    row("negative data size, whole record", Damage::NegativeDataSize, v, 0, Outcome::Prefix);
    row("negative data size, small", Damage::NegativeDataSize, v, -30, Outcome::Prefix);
    row("data size -1", Damage::NegativeDataSize, v, -1, Outcome::Prefix);
    row("metadata size too large", Damage::HugeMetadataSize, v, 0, Outcome::Recovers);
    // No record may be lost here. Only positions and times are compared, so these two rows say
    // nothing about the metadata that the frame then carries.
    row("metadata document longer than its block", Damage::BadMetadataDocument, v, 0, Outcome::All);
    row("metadata document length negative", Damage::BadMetadataDocument, v, -7, Outcome::All);
    row("record cut short", Damage::TruncatedRecord, v, 0, Outcome::Recovers);
    row("record cut inside its head", Damage::TruncatedRecord, v, 12, Outcome::Recovers);
    row("bad video id", Damage::BadId, v, 0, Outcome::AllBut);
    row("video id with a bad frame-type digit", Damage::BadId, v, 0, Outcome::AllBut, QByteArray("0x"));
    row("bad audio id", Damage::BadId, a, 0, Outcome::AllBut);
    row("garbage between records", Damage::GarbageBefore, v, 0, Outcome::All);
    row("zeros between records", Damage::GarbageBefore, v, 0, Outcome::All, QByteArray(5000, '\0'));
    // An AudioLength value packs two 16-bit lengths, one in each half. In the row with 173 and 164
    // the upper half is 9 larger than the lower one.
    row("audio length below its fixed part", Damage::AudioLength, a, (2 << 16) | 2, Outcome::Recovers);
    row("audio length 0", Damage::AudioLength, a, 0, Outcome::Recovers);
    row("audio body 9 longer than its payload", Damage::AudioLength, a, (173 << 16) | 164, Outcome::AllBut);
    row("audio lengths far too large", Damage::AudioLength, a, (0xfff8 << 16) | 0xfff0, Outcome::Recovers);
    // For TruncateFile the value is the size to keep, here 30 bytes into the chosen video record,
    // and the record index of 0 is not used. The value -1 takes one byte off the end.
    row("file cut inside a record", Damage::TruncateFile, 0, offset + 30, Outcome::Cut);
    row("file cut after a record id", Damage::TruncateFile, 0, offset + 8, Outcome::Cut);
    row("file cut 1 byte short", Damage::TruncateFile, 0, -1, Outcome::Cut);
    row("file of the header area only", Damage::TruncateFile, 0, NvrWriter::HeaderAreaSize, Outcome::Cut);
    row("file shorter than the header area", Damage::TruncateFile, 0, 1000, Outcome::Cut);
    row("file of 3 bytes", Damage::TruncateFile, 0, 3, Outcome::Cut);
}

void TestNvrCorruption::damagedStreamsEnd()
{
    QFETCH(NvrRecordingPlan::Damage, damage);
    QFETCH(int, outcome);

    NvrRecordingPlan plan = basePlan();
    plan.damages = {damage};
    NvrWriter writer(plan);
    const QByteArray bytes = writer.bytes();
    QVERIFY2(!bytes.isEmpty(), qPrintable(writer.error()));

    NvrFileHeader header;
    header.ReadFileHeader(bytes.left(NvrWriter::HeaderAreaSize), false);
    // The header area is untouched unless the file is cut, and then 12 bytes are enough for a
    // valid header: the file of 1000 bytes passes, the one of 3 bytes does not.
    QCOMPARE(header.headerValid, bytes.size() >= 12);

    // The records as laid out in the damaged file, without inserted garbage, so that
    // index i is record i of the written recording.
    QList<NvrWrittenRecord> records;
    for (const NvrWrittenRecord& r : writer.records()) {
        if (r.kind != NvrWrittenRecord::Garbage)
            records.append(r);
    }
    // A cut file has no single damaged record. With -1, each index counts as lying after the
    // damage.
    const int damaged = damage.kind == Damage::TruncateFile ? -1 : damage.record;

    for (const Scan& scan : Scans) {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QList<qint64> offsets;
        QList<qint64> times;
        bool runaway = false;
        // Catches a scan that keeps returning records, for instance by jumping back to an earlier
        // one. The watchdog covers the other case, a loop that returns nothing at all.
        const int limit = records.size() + 50;
        // The scan runs on a worker so that a scan that never ends fails this test
        // instead of hanging it.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            while (auto* frame = NvrRecordScanner::nextFrame(&buffer, scan.flags, scan.keyOnly, scan.channel)) {
                offsets.append(frame->filePos);
                times.append(frame->pts);
                delete frame;
                if (offsets.size() > limit) {
                    runaway = true;
                    break;
                }
            }
        }));
        worker->start();
        // The worker writes to offsets, times and runaway by reference, so they may be read only
        // after wait() has returned true.
        if (!worker->wait(WatchdogMs)) {
            std::fprintf(stdout, "FAIL!  : scan '%s' of '%s' did not end\n", scan.name, QTest::currentDataTag());
            // _Exit() runs no destructors and need not flush stdio, hence the flush. A normal
            // return is not possible: the thread still uses this function's locals, and destroying
            // a running QThread aborts.
            std::fflush(stdout);
            std::_Exit(EXIT_FAILURE);
        }
        QVERIFY2(!runaway, scan.name);
        checkLocalFileScan(bytes, scan, offsets, times, buffer.pos());
        // A failed check inside the helper returns from the helper only, so the failure has to be
        // picked up here.
        if (QTest::currentTestFailed())
            return;
        // Strictly rising offsets mean that no record comes back twice and the scan never steps
        // backwards.
        for (int i = 1; i < offsets.size(); ++i)
            QVERIFY2(offsets[i] > offsets[i - 1], scan.name);

        QList<qint64> expected;
        qint64 last = -1;
        for (int i = 0; i < records.size(); ++i) {
            if (!accepts(scan, records[i]))
                continue;
            // Ends up as the offset of the last record this scan accepts, or -1 if that record is
            // the damaged one or lies before it.
            last = i > damaged ? records[i].offset : -1;
            const qint64 at = records[i].offset;
            switch (Outcome(outcome)) {
            case Outcome::All:
            case Outcome::Cut:
                expected.append(at);
                break;
            case Outcome::AllBut:
                if (i != damaged)
                    expected.append(at);
                break;
            case Outcome::Prefix:
            case Outcome::Recovers:
                if (i < damaged)
                    expected.append(at);
                break;
            }
        }
        if (Outcome(outcome) == Outcome::Cut) {
            // The scanner wants a whole 1 KiB window, so the records in the last KiB
            // before the cut are lost with the rest.
            QCOMPARE(offsets, expected.mid(0, offsets.size()));
            // Every missing record must start within the last window of the file. With a window of
            // 1024 bytes and a file of 100,000, a missing record at 98,977 is allowed and one at
            // 98,976 is a failure.
            for (int i = offsets.size(); i < expected.size(); ++i)
                QVERIFY2(expected[i] + NvrRecordScanner::WindowSize > bytes.size(), scan.name);
        } else if (Outcome(outcome) == Outcome::Recovers && last >= 0) {
            // At least one record must follow the prefix, and the last one must be reached. What
            // comes between is left open, so the test does not fix how soon the scanner finds its
            // way back.
            QVERIFY2(offsets.size() > expected.size(), scan.name);
            QCOMPARE(offsets.mid(0, expected.size()), expected);
            QCOMPARE(offsets.last(), last);
        } else {
            // Also handles Recovers when the scan accepts nothing after the damage: then the
            // prefix alone is the whole result.
            QCOMPARE(offsets, expected);
        }
    }
}

QTEST_GUILESS_MAIN(TestNvrCorruption)
#include "tst_nvrcorruption.moc"
