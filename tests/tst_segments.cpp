/*
 * Checks the basic rules of the segment list: whether a new segment may be added at the playhead,
 * how far an edge may move, which spans lie outside the segments, and sorting. Positions are
 * percentages of the video. Apart from the last test, each test reads its cases from the _data
 * function of the same name, and the tests share no state.
 */
#include "Test_Support.h"
#include "timeline/Segments.h"

#include <QTest>

class Tst_Segments : public QObject
{
    Q_OBJECT
private slots:
    void Add_Rule_data();
    void Add_Rule();
    void Limits_data();
    void Limits();
    void Disabled_Spans_data();
    void Disabled_Spans();
    void Empty_And_Order();
};

void Tst_Segments::Add_Rule_data()
{
    QTest::addColumn<Segment_List>("existing");
    QTest::addColumn<float>("playhead");
    QTest::addColumn<bool>("accepted");
    // Compared only for accepted rows; the 0 in refused rows is a filler.
    QTest::addColumn<float>("end");
    QTest::newRow("first at 0") << Segment_List() << 0.0f << true << 5.0f;
    QTest::newRow("on an existing end: ends count as inside")
        << Segments({{10, 20}}) << 20.0f << false << 0.0f;
    // The new segment would be 5-10, and its end meets the start at 10, which counts as inside.
    QTest::newRow("new end on an existing start") << Segments({{10, 20}}) << 5.0f << false << 0.0f;
    QTest::newRow("end beyond 100 is kept") << Segment_List() << 97.0f << true << 102.0f;
    // Only the two new ends are tested against the existing segments. Neither 10 nor 15 lies
    // within 11-12, so a segment that covers a whole other one is accepted.
    QTest::newRow("covers a shorter one") << Segments({{11, 12}}) << 10.0f << true << 15.0f;
    QTest::newRow("just after an end") << Segments({{10, 20}}) << 20.5f << true << 25.5f;
}

void Tst_Segments::Add_Rule()
{
    QFETCH(Segment_List, existing);
    QFETCH(float, playhead);
    QFETCH(bool, accepted);
    QFETCH(float, end);
    const auto segment = New_Segment_At(existing, playhead);
    QCOMPARE(segment.has_value(), accepted);
    if (accepted) {
        QCOMPARE(segment->f_Start, playhead);
        QCOMPARE(segment->f_End, end);
    }
}

void Tst_Segments::Limits_data()
{
    QTest::addColumn<Segment_List>("segments");
    QTest::addColumn<float>("position");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("right");
    QTest::newRow("none") << Segment_List() << 50.0f << 0.0f << 100.0f;
    QTest::newRow("own end never bounds own start") << Segments({{10, 20}}) << 10.0f << 0.0f << 100.0f;
    QTest::newRow("neighbours") << Segments({{10, 20}, {40, 50}, {70, 80}}) << 45.0f << 20.0f << 70.0f;
    // At 20 the end at 20 is not below the position and the start at 20 is not above it, so
    // neither counts and the limits fall back to 0 and 100.
    QTest::newRow("a touching neighbour is not a limit")
        << Segments({{10, 20}, {20, 30}}) << 20.0f << 0.0f << 100.0f;
}

void Tst_Segments::Limits()
{
    QFETCH(Segment_List, segments);
    QFETCH(float, position);
    QFETCH(float, left);
    QFETCH(float, right);
    QCOMPARE(Return_Left_Limit_From_Start_Position(segments, position), left);
    QCOMPARE(Return_Right_Limit_From_End_Position(segments, position), right);
}

void Tst_Segments::Disabled_Spans_data()
{
    QTest::addColumn<Segment_List>("segments");
    QTest::addColumn<QList<float>>("spans"); // start, end pairs
    QTest::newRow("no segment, no span") << Segment_List() << QList<float> {};
    QTest::newRow("one segment") << Segments({{10, 20}}) << QList<float> {0, 10, 20, 100};
    // The empty span 0-0 is kept, so the spans still number one more than the segments.
    QTest::newRow("segment at 0") << Segments({{0, 5}}) << QList<float> {0, 0, 5, 100};
    QTest::newRow("touching, in order")
        << Segments({{10, 20}, {20, 30}}) << QList<float> {0, 10, 20, 20, 30, 100};
    // The spans match those of the ordered row, so the segments are sorted by start before the
    // gaps are measured.
    QTest::newRow("touching, reversed")
        << Segments({{20, 30}, {10, 20}}) << QList<float> {0, 10, 20, 20, 30, 100};
    // The last span runs from the segment's end at 102 to 100, so its start is greater than its
    // end; code that uses the spans must expect this.
    QTest::newRow("end beyond 100: reversed last span")
        << Segments({{97, 102}}) << QList<float> {0, 97, 102, 100};
}

void Tst_Segments::Disabled_Spans()
{
    QFETCH(Segment_List, segments);
    QFETCH(QList<float>, spans);
    const auto rectangles = Calculate_Disabled_Rectangles(segments);
    QList<float> got;
    for (const auto &r : rectangles)
        got << r.Start() << r.End();
    QCOMPARE(got, spans);
    // An empty list is the exception: it gives no span at all, not one span over the whole video.
    if (!segments.isEmpty())
        QCOMPARE(rectangles.size(), segments.size() + 1);
}

void Tst_Segments::Empty_And_Order()
{
    QVERIFY(!Empty_Segment({}));
    // One segment of zero length, here 30-30, is enough for the whole list to count as holding an
    // empty one.
    QVERIFY(Empty_Segment(Segments({{10, 20}, {30, 30}})));
    const Segment_List sorted = Sorted_By_Start(Segments({{60, 65}, {10, 15}, {30, 35}}));
    QCOMPARE(sorted.at(0).f_Start, 10.0f);
    QCOMPARE(sorted.at(2).f_Start, 60.0f);
}

// No application object is created, so code tested here must not need an event loop or widgets.
QTEST_APPLESS_MAIN(Tst_Segments)
#include "tst_segments.moc"
