/*
 * Checks the two lookups between a track's position in a libvlc description list and its id. Each
 * data row gives ids, from which DescriptionList builds a linked list in memory, so neither a
 * player nor a media is needed. Both lookups answer -1 when they find nothing.
 */
#include "track_functions.h"

#include <QtTest>
#include <vector>

class TestVlcTrackFunctions : public QObject
{
    Q_OBJECT
private slots:
    void indexToId_data();
    void indexToId();
    void idToIndex_data();
    void idToIndex();
};

namespace {

// A description list with the given ids, linked in order.
struct DescriptionList
{
    // The vector gets its full size before the nodes are linked and must not grow afterwards,
    // since p_next points into its storage. No ids give a null head, which is how the "null list"
    // rows arise.
    explicit DescriptionList(const QVector<int>& ids)
        : items(size_t(ids.size()))
    {
        for (int i = 0; i < ids.size(); ++i) {
            items[size_t(i)].i_id = ids[i];
            items[size_t(i)].psz_name = nullptr;
            items[size_t(i)].p_next = i + 1 < ids.size() ? &items[size_t(i) + 1] : nullptr;
        }
    }
    const libvlc_track_description_t* head() const { return items.empty() ? nullptr : &items[0]; }

    std::vector<libvlc_track_description_t> items;
};

} // namespace

void TestVlcTrackFunctions::indexToId_data()
{
    QTest::addColumn<QVector<int>>("ids");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    // libvlc lists "Disable" first, with id -1.
    const QVector<int> tracks{-1, 3, 7};
    // Here -1 is the id found at index 0, the same value that a failed lookup gives. The row with
    // ids 4 and 5 tells the two apart, as index 0 must give 4 there.
    QTest::newRow("first") << tracks << 0 << -1;
    QTest::newRow("second") << tracks << 1 << 3;
    QTest::newRow("last") << tracks << 2 << 7;
    QTest::newRow("past the list") << tracks << 3 << -1;
    QTest::newRow("negative index") << tracks << -1 << -1;
    QTest::newRow("first of plain ids") << QVector<int>{4, 5} << 0 << 4;
    QTest::newRow("null list") << QVector<int>{} << 0 << -1;
}

void TestVlcTrackFunctions::indexToId()
{
    QFETCH(QVector<int>, ids);
    QFETCH(int, index);
    QFETCH(int, expected);
    DescriptionList list(ids);
    QCOMPARE(vlc::track_idx_2_track_id(list.head(), index), expected);
}

void TestVlcTrackFunctions::idToIndex_data()
{
    QTest::addColumn<QVector<int>>("ids");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("expected");
    // The id 3 stands at 1 and at 3, and the lookup must stop at the first.
    const QVector<int> tracks{-1, 3, 7, 3};
    QTest::newRow("found") << tracks << 7 << 2;
    QTest::newRow("first of duplicates") << tracks << 3 << 1;
    QTest::newRow("unknown") << tracks << 9 << -1;
    QTest::newRow("negative id is none, even when listed") << tracks << -1 << -1;
    QTest::newRow("null list") << QVector<int>{} << 3 << -1;
}

void TestVlcTrackFunctions::idToIndex()
{
    QFETCH(QVector<int>, ids);
    QFETCH(int, id);
    QFETCH(int, expected);
    DescriptionList list(ids);
    QCOMPARE(vlc::track_id_2_track_idx(list.head(), id), expected);
}

QTEST_APPLESS_MAIN(TestVlcTrackFunctions)
#include "tst_vlc_trackfunctions.moc"
