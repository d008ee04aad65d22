/*
 * Tests three helpers: the conversion between paths and file URLs, the value and name pairs behind
 * combo boxes, and the shared record of running tasks. The first two are driven mostly by tables,
 * each row of a _data method feeding one run of the method it is named after. The BusyTasks tests
 * work on one shared object, so each has to leave it idle for the other.
 */
#include "BusyTasks.h"
#include "ComboBoxObject.h"
#include "FilepathConverter.h"

#include <QThreadPool>
#include <QtTest>

class TestCommon : public QObject
{
    Q_OBJECT
private slots:
    void getPathFromText_data();
    void getPathFromText();
    void getPathFromUrl();
    void getUri_data();
    void getUri();
    void uriRoundTrip_data();
    void uriRoundTrip();
    void fromStringList_data();
    void fromStringList();
    void insertItem();
    void busyTasksCountKinds();
    void busyTasksBalanceAcrossThreads();
};

void TestCommon::getPathFromText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("url with blanks") << "  file:///Users/a/clip.nvr " << "/Users/a/clip.nvr";
    QTest::newRow("plain path") << "/Users/a" << "/Users/a";
    QTest::newRow("scheme is case-sensitive") << "FILE:///x" << "FILE:///x";
    QTest::newRow("every occurrence removed") << "file:///a/file://b" << "/a/b";
    QTest::newRow("empty") << "" << "";
    // Only text that came as a URL is decoded: %20, %23 and %25 become a blank, "#" and "%". In a
    // plain path, as in the next row, "%23" may be part of the real name.
    QTest::newRow("escapes of a url decoded") << "file:///data/my%20clip%2350%25.nvr" << "/data/my clip#50%.nvr";
    QTest::newRow("escapes of a path kept") << "/data/50%23" << "/data/50%23";
}

void TestCommon::getPathFromText()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(FilepathConverter::getPath(input), expected);
}

void TestCommon::getPathFromUrl()
{
    QCOMPARE(FilepathConverter::getPath(QUrl(QStringLiteral("file:///Users/a/my%20clip.nvr"))),
             QStringLiteral("/Users/a/my clip.nvr"));
    // fromLocalFile() escapes "%", "#" and "?", so getPath() has to undo all three to return the
    // same path.
    QCOMPARE(FilepathConverter::getPath(QUrl::fromLocalFile(QStringLiteral("/data/50%#?.nvr"))),
             QStringLiteral("/data/50%#?.nvr"));
}

void TestCommon::getUri_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("path") << "/Users/a";
    QTest::newRow("url") << "file:///Users/a";
    QTest::newRow("url with blanks") << " file:///Users/a  ";
}

void TestCommon::getUri()
{
    QFETCH(QString, input);
    // All rows expect the same result: blanks are trimmed, and text that is already a URL gains no
    // second scheme.
    QCOMPARE(FilepathConverter::getUri(input), QStringLiteral("file:///Users/a"));
}

void TestCommon::uriRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("blank") << "/data/my clip.nvr";
    // Left unescaped, "#" would start a fragment and "?" a query, and the path would end there.
    QTest::newRow("hash") << "/data/truck #4/a.nvr";
    QTest::newRow("percent") << "/data/100%/a.nvr";
    QTest::newRow("question mark") << "/data/why?/a.nvr";
}

void TestCommon::uriRoundTrip()
{
    QFETCH(QString, path);
    const QString uri = FilepathConverter::getUri(path);
    // Qt decodes the URL first, so that matching mistakes in getUri() and getPath() cannot cancel
    // each other out.
    QCOMPARE(QUrl(uri).toLocalFile(), path);
    QCOMPARE(FilepathConverter::getPath(uri), path);
}

void TestCommon::fromStringList_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("index values")
        << QStringList{"Any time", "Today", "Yesterday", "Previous 7 days"} << QList<int>{0, 1, 2, 3}
        << QStringList{"Any time", "Today", "Yesterday", "Previous 7 days"};
    // "Blue" gets 1, its own index, and not 6 as a count going on from 5 would give.
    QTest::newRow("explicit values") << QStringList{"Red;5", "Blue"} << QList<int>{5, 1}
                                     << QStringList{"Red", "Blue"};
    QTest::newRow("not a number") << QStringList{"X;abc"} << QList<int>{0} << QStringList{"X"};
    QTest::newRow("extra parts ignored") << QStringList{"A;7;9"} << QList<int>{7} << QStringList{"A"};
    // "B;" has an empty number, which gives 0 and not its index 1: the index is used only where
    // there is no semicolon.
    QTest::newRow("empty parts kept") << QStringList{";3", "B;"} << QList<int>{3, 0} << QStringList{"", "B"};
    QTest::newRow("negative") << QStringList{"All;-1"} << QList<int>{-1} << QStringList{"All"};
}

void TestCommon::fromStringList()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, values);
    QFETCH(QStringList, names);
    const QList<QObject*> items = ComboBoxObject::fromStringList(texts);
    // The sizes must agree before the loop, which indexes values and names by the position in
    // items.
    QCOMPARE(items.size(), texts.size());
    for (int i = 0; i < items.size(); ++i) {
        auto* item = qobject_cast<ComboBoxObject*>(items.at(i));
        QVERIFY(item);
        QCOMPARE(item->parent(), nullptr);
        QCOMPARE(item->value(), values.at(i));
        QCOMPARE(item->name(), names.at(i));
        // Read through the meta-object as QML does.
        QCOMPARE(item->property("value").toInt(), values.at(i));
        QCOMPARE(item->property("name").toString(), names.at(i));
    }
    // The items have no parent, so the caller has to delete them.
    qDeleteAll(items);
}

void TestCommon::insertItem()
{
    const QList<QObject*> list = ComboBoxObject::fromStringList({"Truck 1", "Truck 2"});
    // insertItem() returns a new list and leaves its input as it was, but both hold pointers to
    // the same old items.
    const QList<QObject*> first = ComboBoxObject::insertItem(list, 0, -1, QStringLiteral("<All Vehicles>"));
    QCOMPARE(list.size(), 2);
    QCOMPARE(first.size(), 3);
    QCOMPARE(qobject_cast<ComboBoxObject*>(first.at(0))->name(), QStringLiteral("<All Vehicles>"));
    QCOMPARE(qobject_cast<ComboBoxObject*>(first.at(0))->value(), -1);
    QCOMPARE(first.at(1), list.at(0));
    QCOMPARE(first.at(2), list.at(1));

    // An index equal to the size appends.
    const QList<QObject*> last = ComboBoxObject::insertItem(list, list.size(), 9, QStringLiteral("Other"));
    QCOMPARE(last.size(), 3);
    QCOMPARE(qobject_cast<ComboBoxObject*>(last.at(2))->value(), 9);
    QCOMPARE(last.at(0), list.at(0));

    // Only the inserted items are deleted singly. The others are shared by all three lists and may
    // be deleted only once, through list.
    delete first.at(0);
    delete last.at(2);
    qDeleteAll(list);
}

void TestCommon::busyTasksCountKinds()
{
    BusyTasks* tasks = BusyTasks::busyTasks();
    QSignalSpy changes(tasks, &BusyTasks::busyChanged);
    QVERIFY(!tasks->isBusy());
    tasks->end(QStringLiteral("import")); // an end without a begin changes nothing
    QCOMPARE(changes.count(), 0);

    {
        // Begins "export" here and ends it when the block is left, which is why the block is
        // needed.
        BusyTask exportTask(QStringLiteral("export"));
        tasks->begin(QStringLiteral("import"));
        tasks->begin(QStringLiteral("import"));
        QCOMPARE(tasks->running(), (QStringList{QStringLiteral("export"), QStringLiteral("import")}));
        // "import" was begun twice, so it stays listed, once, until its second end.
        tasks->end(QStringLiteral("import"));
        QCOMPARE(tasks->running(), (QStringList{QStringLiteral("export"), QStringLiteral("import")}));
        tasks->end(QStringLiteral("import"));
        QCOMPARE(tasks->running(), QStringList{QStringLiteral("export")});
    }
    QVERIFY(!tasks->isBusy());
    // Only the change from idle to busy and the change back are signalled; the imports in between
    // ran while "export" already kept the object busy.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
}

void TestCommon::busyTasksBalanceAcrossThreads()
{
    // No spy here: the signal is emitted on the pool threads.
    QThreadPool pool;
    for (int i = 0; i < 8; ++i)
        pool.start([] {
            // Eight jobs make 8000 overlapping pairs of begin and end for one kind. A single lost
            // update would leave the count off zero.
            for (int n = 0; n < 1000; ++n)
                BusyTask task(QStringLiteral("format"));
        });
    pool.waitForDone();
    QVERIFY(!BusyTasks::busyTasks()->isBusy());
}

QTEST_APPLESS_MAIN(TestCommon)
#include "tst_common.moc"
