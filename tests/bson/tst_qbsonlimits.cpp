/*
 * Checks that QBson reads and writes documents only up to QBson::MaxDepth nested levels, while
 * deeper trees can still be built, copied, merged, printed and destroyed. Documents to read come
 * from LibbsonDocument::nested(), trees to write from chain(), and chainLength() measures results
 * with a plain loop. The deepest cases run inside runOnSmallStack() and hand their results back
 * through captured variables. The checks on them follow on the test's own thread, because a
 * failing QCOMPARE inside the lambda would only leave the lambda.
 */
#include "LibbsonDocument.h"
#include "Logger.h"
#include "OutputCapture.h"
#include "QBson.h"
#include "QtMessageGuard.h"

#include <QBuffer>
#include <QDataStream>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {

// Deep trees are handled on a thread with a small stack, so that any walk
// that recursed once per level would overflow it at once.
void runOnSmallStack(const std::function<void()>& work)
{
    QScopedPointer<QThread> thread(QThread::create(work));
    // The stack size counts only if it is set before start().
    thread->setStackSize(512 * 1024);
    thread->start();
    // The work captures locals of the caller by reference, so the thread must have ended before
    // this returns; the caller may then read the results without a lock.
    thread->wait();
}

// A chain of levels children, each the only child "" of the one above.
QBson* chain(QBson& top, int levels, qint32 type = QBson::Object)
{
    // Walking with operator[] means that a second call on the same tree descends through the
    // existing children instead of building new ones. The type of top itself is left to the
    // caller, and levels of 0 returns top.
    QBson* node = &top;
    for (int i = 0; i < levels; ++i) {
        node = &(*node)[""];
        node->type = type;
    }
    return node;
}

// Follows the first child at each level and does not count top, so a tree without children gives
// 0. The result is the full depth only for trees shaped like those of chain().
int chainLength(const QBson& top)
{
    int levels = 0;
    const QBson* node = &top;
    while (!node->namedChildren.isEmpty()) {
        node = node->namedChildren.cbegin().value();
        ++levels;
    }
    return levels;
}

} // namespace

class TestQBsonLimits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void refusesDeepDocuments_data();
    void refusesDeepDocuments();
    void readsDocumentAtDepthLimit();
    void writesAtMostDepthLimit_data();
    void writesAtMostDepthLimit();
    void handlesDeepCodeBuiltTrees();
};

void TestQBsonLimits::initTestCase()
{
    QtMessageGuard::install();
}

void TestQBsonLimits::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestQBsonLimits::refusesDeepDocuments_data()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("65") << 65;
    QTest::newRow("100") << 100;
    QTest::newRow("200000") << 200000;
}

void TestQBsonLimits::refusesDeepDocuments()
{
    QFETCH(int, levels);
    const QByteArray document = LibbsonDocument::nested(levels);
    // A BSON document begins with its own total length as a little-endian 32-bit number. Checking
    // it shows that the input is whole, so a refusal is due to its depth.
    QCOMPARE(qFromLittleEndian<qint32>(document.constData()), document.size());

    // The starting values are the failing ones, so a result that was never assigned cannot pass.
    bool fromBuffer = true;
    bool fromStream = true;
    bool fromDevice = true;
    int childrenAdded = -1;
    runOnSmallStack([&] {
        QBson root;
        fromBuffer = root.readFrom(document.constData());
        QBuffer buffer;
        buffer.setData(document);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        fromStream = root.readFrom(stream);
        // The stream moved the position of the buffer it shares, so the device read has to begin
        // at the first byte again.
        buffer.seek(0);
        fromDevice = root.readFrom(&buffer);
        childrenAdded = root.namedChildren.size();
    });
    QVERIFY(!fromBuffer);
    QVERIFY(!fromStream);
    QVERIFY(!fromDevice);
    QCOMPARE(childrenAdded, 0);
}

void TestQBsonLimits::readsDocumentAtDepthLimit()
{
    const QByteArray document = LibbsonDocument::nested(QBson::MaxDepth);
    QBson root;
    QVERIFY(root.readFrom(document.constData()));
    QCOMPARE(chainLength(root), QBson::MaxDepth);
    QCOMPARE(root.toBson(), document);
}

void TestQBsonLimits::writesAtMostDepthLimit_data()
{
    QTest::addColumn<bool>("rootTop");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("written");

    // A Root at the top is not counted as a level but an Object is: 63 levels below an Object make
    // 64 and are written, 64 make 65 and are refused.
    QTest::newRow("root, 64 levels") << true << 64 << true;
    QTest::newRow("root, 65 levels") << true << 65 << false;
    QTest::newRow("object, 63 levels below") << false << 63 << true;
    QTest::newRow("object, 64 levels below") << false << 64 << false;
}

void TestQBsonLimits::writesAtMostDepthLimit()
{
    QFETCH(bool, rootTop);
    QFETCH(int, levels);
    QFETCH(bool, written);

    QBson top;
    if (!rootTop)
        top.type = QBson::Object;
    (*chain(top, levels))["v"] = 1;
    const QByteArray bytes = top.toBson();
    QCOMPARE(!bytes.isEmpty(), written);
    if (written) {
        // bson_init_static() only points into bytes, which must therefore outlive document.
        bson_t document;
        QVERIFY(bson_init_static(&document, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 size_t(bytes.size())));
        QVERIFY(bson_validate(&document, BSON_VALIDATE_NONE, nullptr));
    }
}

// Code may build trees of any depth: they are copied, merged, dumped and
// destroyed without exhausting the stack, and refused only when written.
void TestQBsonLimits::handlesDeepCodeBuiltTrees()
{
    constexpr int levels = 100000;
    int copied = 0;
    int cloned = 0;
    int assigned = 0;
    int appended = 0;
    bool mergedLeaf = false;
    // Starting from "unset" proves that the empty results checked below came from toBson().
    QByteArray bytes("unset");
    QByteArray rootChainBytes("unset");
    QString dump;
    QByteArray printed;
    runOnSmallStack([&] {
        QBson tree;
        *chain(tree, levels) = QStringLiteral("leaf");

        QBson copy(tree);
        copied = chainLength(copy);
        QScopedPointer<QBson> clone(tree.clone());
        cloned = chainLength(*clone);
        QBson target;
        target = tree;
        assigned = chainLength(target);

        QBson other;
        *chain(other, levels) = 7;
        copy.merge(other);
        const QBson* leaf = &copy;
        while (!leaf->namedChildren.isEmpty())
            leaf = leaf->namedChildren.cbegin().value();
        mergedLeaf = leaf->value == QVariant(7);
        (*chain(other, levels))["extra"] = 1;
        // other is one level deeper by now, so target grows along the shared "" names from 100000
        // to 100001 levels.
        target.append(other);
        appended = chainLength(target);

        bytes = tree.toBson();
        QBson roots;
        // A Root adds no level at the top of a tree, but a chain of nested Root nodes must still
        // meet the limit.
        chain(roots, levels, QBson::Root);
        rootChainBytes = roots.toBson();

        dump = tree.toString(0);
        OutputCapture output(stdout);
        Logger::PrintBson(tree);
        printed = output.text();
        // Every tree is destroyed here, still on the small stack.
    });
    QCOMPARE(copied, levels);
    QCOMPARE(cloned, levels);
    QCOMPARE(assigned, levels);
    QVERIFY(mergedLeaf);
    QCOMPARE(appended, levels + 1);
    QCOMPARE(bytes, QByteArray());
    QCOMPARE(rootChainBytes, QByteArray());

    // The dump stops descending at the depth limit.
    QCOMPARE(dump.count(QLatin1Char('\n')), QBson::MaxDepth);
    QVERIFY(dump.endsWith(QStringLiteral(": ...")));
    QCOMPARE(printed, dump.toLocal8Bit() + '\n');
}

QTEST_GUILESS_MAIN(TestQBsonLimits)
#include "tst_qbsonlimits.moc"
