/*
 * Checks the functions that move, add, remove and find segment edges, and the CSV import and
 * export of a segment list, with segments held as start and end percentages of the video. A
 * function ending in _data fills a table, and Qt Test runs its namesake once per row, where QFETCH
 * reads the columns by name and type. Lists are compared as text such as "10-20 30-40", so one
 * string covers the count, the order and both edges of each segment. The tests share no state and
 * can run in any order.
 */
#include "Test_Support.h"
#include "timeline/Segment_Edits.h"

#include <QTest>

class Tst_Segment_Edits : public QObject
{
    Q_OBJECT
private slots:
    void Set_Edge_data();
    void Set_Edge();
    void Target_Is_Selected_Else_Under_Playhead_data();
    void Target_Is_Selected_Else_Under_Playhead();
    void Remove_One_data();
    void Remove_One();
    void Edges_data();
    void Edges();
    void Csv_Import_data();
    void Csv_Import();
    void Csv_Round_Trip();
};

// A target of 0 or more is the index of the segment whose edge moves; -1 means there is none, and
// a new segment is made at the point instead. Crossing a neighbour or the ends of the video clamps
// the edge, while a segment that would have no length is refused.
void Tst_Segment_Edits::Set_Edge_data()
{
    QTest::addColumn<Segment_List>("before");
    QTest::addColumn<bool>("start_edge");
    QTest::addColumn<int>("target");
    QTest::addColumn<float>("point");
    QTest::addColumn<QString>("after"); // "refused" when nothing may change

    const Segment_List two = Segments({{10, 20}, {30, 40}});
    QTest::newRow("start inside") << two << true << 0 << 12.0f << "12-20 30-40";
    QTest::newRow("start moved left") << two << true << 1 << 25.0f << "10-20 25-40";
    QTest::newRow("start past its own end is refused") << two << true << 0 << 25.0f << "refused";
    QTest::newRow("start on its own end is refused") << two << true << 0 << 20.0f << "refused";
    // The wanted start of 15 lies inside 10-20, so the edge is held at 20, the previous end.
    QTest::newRow("start into the previous end stops there") << two << true << 1 << 15.0f << "10-20 20-40";
    QTest::newRow("start of the first stops at 0") << two << true << 0 << -3.0f << "0-20 30-40";
    QTest::newRow("end inside") << two << false << 0 << 18.0f << "10-18 30-40";
    QTest::newRow("end past its own start is refused") << two << false << 1 << 25.0f << "refused";
    QTest::newRow("end into the next start stops there") << two << false << 0 << 35.0f << "10-30 30-40";
    QTest::newRow("end of the last stops at 100") << two << false << 1 << 120.0f << "10-20 30-100";
    // The previous end equals this start, so it is not counted as lying before it and sets no
    // limit: the start goes to 15 and the two segments now overlap.
    QTest::newRow("touching neighbour does not hold the start")
        << Segments({{10, 20}, {20, 40}}) << true << 1 << 15.0f << "10-20 15-40";
    QTest::newRow("none: start adds 5 %") << two << true << -1 << 50.0f << "10-20 30-40 50-55";
    // 27 + 5 would be 32, past the start at 30, so the new segment is cut to 27-30.
    QTest::newRow("none: start adds up to the next start")
        << two << true << -1 << 27.0f << "10-20 30-40 27-30";
    QTest::newRow("none: end adds 5 % before") << two << false << -1 << 60.0f << "10-20 30-40 55-60";
    // An end at 22 would put the start at 17, inside 10-20, so the start is held at 20.
    QTest::newRow("none: end adds back to the previous end")
        << two << false << -1 << 22.0f << "10-20 30-40 20-22";
    QTest::newRow("none: start near the end stops at 100")
        << Segment_List() << true << -1 << 98.0f << "98-100";
    // Clamping to 0 would leave a segment from 0 to 0, which counts as no room.
    QTest::newRow("none: end at 0 has no room") << Segment_List() << false << -1 << 0.0f << "refused";
    QTest::newRow("none: start at 100 has no room") << Segment_List() << true << -1 << 100.0f << "refused";
    QTest::newRow("none: inside a segment is refused") << two << true << -1 << 15.0f << "refused";
}

void Tst_Segment_Edits::Set_Edge()
{
    QFETCH(Segment_List, before);
    QFETCH(bool, start_edge);
    QFETCH(int, target);
    QFETCH(float, point);
    QFETCH(QString, after);
    // A copy taken before the call, compared afterwards: the edit must hand back its result and
    // leave the list it was given unchanged.
    const Segment_List kept = before;
    const auto result = start_edge ? Set_Start_At(before, target, point) : Set_End_At(before, target, point);
    // An empty result is turned into the word "refused", so both outcomes fit the one text column.
    QCOMPARE(result ? Segments_Text(*result) : QStringLiteral("refused"), after);
    QCOMPARE(Segments_Text(before), Segments_Text(kept));
}

void Tst_Segment_Edits::Target_Is_Selected_Else_Under_Playhead_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<float>("playhead");
    QTest::addColumn<int>("target");
    QTest::newRow("selected wins over the playhead") << 1 << 15.0f << 1;
    QTest::newRow("under the playhead") << -1 << 15.0f << 0;
    QTest::newRow("end counts as under") << -1 << 40.0f << 1;
    QTest::newRow("in a gap none") << -1 << 25.0f << -1;
    // Index 5 is outside the list of two, so the playhead at 35 decides and finds segment 1.
    QTest::newRow("stale selection ignored") << 5 << 35.0f << 1;
}

void Tst_Segment_Edits::Target_Is_Selected_Else_Under_Playhead()
{
    QFETCH(int, selected);
    QFETCH(float, playhead);
    QFETCH(int, target);
    QCOMPARE(Edit_Target(Segments({{10, 20}, {30, 40}}), selected, playhead), target);
}

void Tst_Segment_Edits::Remove_One_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("after");
    QTest::newRow("first") << 0 << "30-40 50-60";
    QTest::newRow("middle") << 1 << "10-20 50-60";
    QTest::newRow("last") << 2 << "10-20 30-40";
    // -1 is accepted as "nothing to remove" and gives the list back whole.
    QTest::newRow("none") << -1 << "10-20 30-40 50-60";
}

void Tst_Segment_Edits::Remove_One()
{
    QFETCH(int, index);
    QFETCH(QString, after);
    QCOMPARE(Segments_Text(Remove_Segment(Segments({{10, 20}, {30, 40}, {50, 60}}), index)), after);
}

void Tst_Segment_Edits::Edges_data()
{
    QTest::addColumn<float>("playhead");
    QTest::addColumn<float>("previous"); // -1: none
    QTest::addColumn<float>("next");
    QTest::newRow("before all") << 5.0f << -1.0f << 10.0f;
    QTest::newRow("inside the first") << 15.0f << 10.0f << 20.0f;
    // The comparison is strict on both sides: at 20 the edge at 20 is neither previous nor next,
    // so repeated jumps keep moving.
    QTest::newRow("on an edge skips it") << 20.0f << 10.0f << 30.0f;
    QTest::newRow("after all") << 70.0f << 40.0f << -1.0f;
}

void Tst_Segment_Edits::Edges()
{
    QFETCH(float, playhead);
    QFETCH(float, previous);
    QFETCH(float, next);
    // The list is out of time order, so the expected edges come out only if they are picked by
    // value and not by position in the list.
    const Segment_List list = Segments({{30, 40}, {10, 20}});
    // Edges lie between 0 and 100, so -1 can stand for "no edge" without clashing with a real one.
    QCOMPARE(Previous_Edge(list, playhead).value_or(-1.0f), previous);
    QCOMPARE(Next_Edge(list, playhead).value_or(-1.0f), next);
}

// Times are seconds and come out as percentages sorted by start. In the first row 10.5 of 200 s is
// 5.25 % and 20 s is 10 %, and that segment moves ahead of the 40,60 line.
void Tst_Segment_Edits::Csv_Import_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<QString>("error");
    // Percent of a 200-second video.
    QTest::newRow("good, any order, labels") << "40,60,intro\n10.5,20,\"second\"\n"
                                             << "5.25-10 20-30"
                                             << "";
    QTest::newRow("heading and blank lines") << "start,end,label\n\n0,20,\n"
                                             << "0-10"
                                             << "";
    // 180 of 200 s is 90 %, and the blank end field is read as the end of the video, 100 %.
    QTest::newRow("empty end is the end") << "180,,"
                                          << "90-100"
                                          << "";
    QTest::newRow("touching is fine") << "0,20,\n20,40,"
                                      << "0-10 10-20"
                                      << "";
    QTest::newRow("overlapping") << "0,30,a\n50,60,b\n20,40,c"
                                 << ""
                                 << "Line 3: the segment overlaps the one on line 1.";
    QTest::newRow("past the end")
        << "10,20,\n150,200.5,"
        << ""
        << "Line 2: the segment ends at 200.500 s, past the end of the video (200.000 s).";
    QTest::newRow("malformed time") << "10,20,\n1:00,abc,"
                                    << ""
                                    << "Line 2: \"1:00,abc,\" is not start,end,label in seconds.";
    QTest::newRow("one field") << "10"
                               << ""
                               << "Line 1: expected start,end,label in seconds.";
    QTest::newRow("empty file") << ""
                                << ""
                                << "The file holds no segments: no line of start,end in seconds.";
    // A line of spaces counts as blank, and a heading alone is reported just like an empty file.
    QTest::newRow("heading and blank lines only")
        << "start,end,label\n\n  \n"
        << ""
        << "The file holds no segments: no line of start,end in seconds.";
    QTest::newRow("end before start")
        << "30,20,"
        << ""
        << "Line 1: the segment must start at 0 or later and end after its start.";
}

void Tst_Segment_Edits::Csv_Import()
{
    QFETCH(QString, text);
    QFETCH(QString, segments);
    QFETCH(QString, error);
    const Segment_Csv_Import imported = Segments_From_Csv(text, 200.0);
    QCOMPARE(imported.error, error);
    QCOMPARE(Segments_Text(imported.segments), segments);
}

// 10 % of 7200 s is 720 and 62.5 % is 4500. The export sorts by start, writes six decimals and
// ends each line with an empty label field, and the import accepts that form again.
void Tst_Segment_Edits::Csv_Round_Trip()
{
    const Segment_List list = Segments({{50, 62.5f}, {10, 20}});
    const QString csv = Segment_List_Csv(list, 7200.0);
    QCOMPARE(csv, QStringLiteral("720.000000,1440.000000,\n3600.000000,4500.000000,\n"));
    QCOMPARE(Segments_Text(Segments_From_Csv(csv, 7200.0).segments), QStringLiteral("10-20 50-62.5"));
}

// Runs with a QCoreApplication and no GUI. The .moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file; without it the meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(Tst_Segment_Edits)
#include "tst_segment_edits.moc"
