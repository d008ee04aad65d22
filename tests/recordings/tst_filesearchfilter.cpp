/*
 * Pins down the FileSearchFilter value object: its defaults, what clear() resets, how copying
 * works and which properties QML sees. Each test builds its own filter through the setters and
 * reads it back through the getters, so no state passes between the slots. The last test goes
 * through Qt's meta-object instead, where names are looked up at run time and a renamed property
 * would otherwise go unnoticed by the compiler.
 */
#include "FileSearchFilter.h"

#include <QtTest>

#include <memory>

class TestFileSearchFilter : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void clearKeepsWindowAndNames();
    void copiesAreIndependent();
    void propertiesFromQml();
};

void TestFileSearchFilter::defaults()
{
    FileSearchFilter filter;
    QVERIFY(filter.getStartTime().isNull());
    QVERIFY(filter.getEndTime().isNull());
    QVERIFY(filter.getDvrName().isEmpty());
    QVERIFY(filter.getUnitId().isEmpty());
    QVERIFY(filter.getDriverName().isEmpty());
    QVERIFY(filter.getChannels().isEmpty());
    QCOMPARE(filter.getClassificationId(), -1);
    QCOMPARE(filter.getRecordType(), -1);
    QVERIFY(filter.getDescription().isEmpty());
    QVERIFY(!filter.getSearchAccelEvents());
    QVERIFY(!filter.getSearchDriverEvents());
    QVERIFY(!filter.getSearchSpeedEvents());
    QVERIFY(!filter.getIncludeParkingFiles());
}

void TestFileSearchFilter::clearKeepsWindowAndNames()
{
    FileSearchFilter filter;
    const QDateTime start(QDate(2019, 3, 5), QTime(0, 0));
    filter.setStartTime(start);
    // One day forward and one second back gives 2019-03-05 23:59:59, the last whole second of the
    // day that begins at start.
    filter.setEndTime(start.addDays(1).addSecs(-1));
    filter.setDvrName(QStringLiteral("BUS-42"));
    filter.setUnitId(QStringLiteral("1234"));
    filter.setDriverName(QStringLiteral("J. Jansen"));
    filter.setChannels({QStringLiteral("1"), QStringLiteral("3")});
    filter.setDescription(QStringLiteral("depot"));
    filter.setClassificationId(4);
    filter.setRecordType(6);
    filter.setSearchAccelEvents(true);
    filter.setSearchDriverEvents(true);
    filter.setSearchSpeedEvents(true);
    filter.setIncludeParkingFiles(true);

    // A partial reset: both ids return to -1 and the four flags to false, while the time window,
    // names, unit, channels and description stay. Code that needs an empty filter has to create a
    // new one.
    filter.clear();
    QCOMPARE(filter.getStartTime(), start);
    QCOMPARE(filter.getEndTime(), start.addDays(1).addSecs(-1));
    QCOMPARE(filter.getDvrName(), QStringLiteral("BUS-42"));
    QCOMPARE(filter.getUnitId(), QStringLiteral("1234"));
    QCOMPARE(filter.getDriverName(), QStringLiteral("J. Jansen"));
    QCOMPARE(filter.getChannels(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    QCOMPARE(filter.getDescription(), QStringLiteral("depot"));
    QCOMPARE(filter.getClassificationId(), -1);
    QCOMPARE(filter.getRecordType(), -1);
    QVERIFY(!filter.getSearchAccelEvents());
    QVERIFY(!filter.getSearchDriverEvents());
    QVERIFY(!filter.getSearchSpeedEvents());
    QVERIFY(!filter.getIncludeParkingFiles());
}

void TestFileSearchFilter::copiesAreIndependent()
{
    auto source = std::make_unique<FileSearchFilter>();
    source->setDvrName(QStringLiteral("BUS-42"));
    source->setChannels({QStringLiteral("2")});
    source->setClassificationId(7);
    source->setIncludeParkingFiles(true);

    // Declared before the copy so that the copy is destroyed first and detaches itself; in the
    // reverse order the owner would delete a child that lives on the stack.
    QObject owner;
    FileSearchFilter copy(*source, &owner);
    QCOMPARE(copy.parent(), &owner);
    source->setDvrName(QStringLiteral("BUS-1"));
    source->setChannels({});
    // Both sides are changed after the copy, so sharing shows in either direction: the source's
    // new name must not reach the copy, nor the copy's record type the source.
    copy.setRecordType(7);
    QCOMPARE(copy.getDvrName(), QStringLiteral("BUS-42"));
    QCOMPARE(copy.getChannels(), QStringList{QStringLiteral("2")});
    QCOMPARE(copy.getClassificationId(), 7);
    QVERIFY(copy.getIncludeParkingFiles());
    QCOMPARE(source->getRecordType(), -1);

    source.reset(); // the copy holds no reference to its source
    QCOMPARE(copy.getDvrName(), QStringLiteral("BUS-42"));
}

void TestFileSearchFilter::propertiesFromQml()
{
    // QML reads and writes the filter by property name, in this order.
    const QStringList names{"startTime", "endTime", "dvrName", "unitId", "driverName", "channels",
                            "classificationId", "recordType", "description", "searchAccelEvents",
                            "searchDriverEvents", "searchSpeedEvents", "includeParkingFiles"};
    const QMetaObject& meta = FileSearchFilter::staticMetaObject;
    // propertyOffset() skips the properties inherited from QObject, such as objectName. With the
    // count compared first, a property added to the class fails here until it is listed in names.
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QMetaProperty property = meta.property(meta.propertyOffset() + i);
        QCOMPARE(QString::fromLatin1(property.name()), names.at(i));
        QVERIFY(property.isWritable());
        QVERIFY(!property.hasNotifySignal());
    }
    FileSearchFilter filter;
    // setProperty() returns true only for a declared property that accepts the value; an unknown
    // name would become a dynamic property and return false.
    QVERIFY(filter.setProperty("channels", QStringList{QStringLiteral("4")}));
    QVERIFY(filter.setProperty("classificationId", 12));
    QCOMPARE(filter.getChannels(), QStringList{QStringLiteral("4")});
    QCOMPARE(filter.getClassificationId(), 12);
}

QTEST_GUILESS_MAIN(TestFileSearchFilter)
#include "tst_filesearchfilter.moc"
