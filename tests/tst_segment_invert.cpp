/*
 * Checks the inversion of a segment list, which turns the gaps between the marks into the new
 * segments. The table tests and the double inversion call the function directly, while the last
 * test goes through the menu action of a running application with a short clip loaded. That test
 * relies on its order: two marks are added first, then inverted, undone, and finally replaced by
 * one mark over the whole video.
 */
#include "Test_Support.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/Segment_Invert.h"

#include <QAction>
#include <QMainWindow>
#include <QTest>

class Tst_Segment_Invert : public QObject
{
    Q_OBJECT
private slots:
    void Parts_Between_data();
    void Parts_Between();
    void Twice_Gives_Back_The_Marks();
    void Menu_Inverts_As_One_Undo_Step();
};

void Tst_Segment_Invert::Parts_Between_data()
{
    QTest::addColumn<Segment_List>("segments");
    QTest::addColumn<float>("min_length");
    QTest::addColumn<QString>("parts");
    QTest::newRow("none: the whole video") << Segment_List() << 0.0f << "0-100";
    QTest::newRow("one in the middle") << Segments({{20, 30}}) << 0.0f << "0-20 30-100";
    QTest::newRow("touching both ends") << Segments({{0, 40}, {60, 100}}) << 0.0f << "40-60";
    QTest::newRow("the whole video: nothing left") << Segments({{0, 100}}) << 0.0f << "";
    QTest::newRow("adjacent: no empty part between")
        << Segments({{10, 20}, {20, 30}}) << 0.0f << "0-10 30-100";
    QTest::newRow("out of timeline order") << Segments({{70, 80}, {10, 20}}) << 0.0f << "0-10 20-70 80-100";
    QTest::newRow("overlapping count as one")
        << Segments({{10, 40}, {20, 30}, {35, 50}}) << 0.0f << "0-10 50-100";
    // The gaps 0-0.01 and 20-20.02 are both shorter than 0.05 and are dropped, which leaves
    // 30-100.
    QTest::newRow("a sliver under a picture is no part")
        << Segments({{0.01f, 20}, {20.02f, 30}}) << 0.05f << "30-100";
    QTest::newRow("a part of exactly the minimum stays") << Segments({{0.5f, 100}}) << 0.5f << "0-0.5";
}

void Tst_Segment_Invert::Parts_Between()
{
    QFETCH(Segment_List, segments);
    QFETCH(float, min_length);
    QFETCH(QString, parts);
    QCOMPARE(Segments_Text(Inverted_Segments(segments, min_length)), parts);
}

// This holds only for marks that do not touch or overlap; 10-20 20-30 would come back joined as
// 10-30. The last mark leaves a gap of just 0.04 up to 100, which the default minimum length must
// not drop.
void Tst_Segment_Invert::Twice_Gives_Back_The_Marks()
{
    const Segment_List marks = Segments({{12.5f, 20.25f}, {33.3f, 47.0f}, {90.0f, 99.96f}});
    QCOMPARE(Segments_Text(Inverted_Segments(Inverted_Segments(marks))), Segments_Text(marks));
}

void Tst_Segment_Invert::Menu_Inverts_As_One_Undo_Step()
{
    Test_App t;
    t.Start();
    QTemporaryDir media;
    Use_Video(*t.app, Make_Clip(media.path(), QStringLiteral("clip.mp4"), 4, false), false);
    AppDelegate &app = *t.app;
    auto *invert = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionInvertSegments"));
    QVERIFY(invert);
    app.f_Timeline_Position = 25.0f;
    app.OnToolbarAddStartPoint();
    app.f_Timeline_Position = 60.0f;
    app.OnToolbarAddStartPoint();
    // Each added start point made a 5 % segment, so the list is now 25-30 60-65. The history count
    // is read here so that the inversion alone is measured.
    const int steps = app.segmentEditor()->History().count();
    invert->trigger();
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("0-25 30-60 65-100"));
    QCOMPARE(app.segmentEditor()->History().count(), steps + 1);
    QCOMPARE(app.segmentEditor()->History().undoText(), QStringLiteral("Invert Segments"));
    app.precision().Undo_Segments();
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("25-30 60-65"));
    // Marks over the whole video leave nothing to keep: refused with a word, nothing changes.
    app.segmentEditor()->Apply(QStringLiteral("All"), Segments({{0, 100}}));
    // The inverse of 0-100 is empty, so the action leaves the list as it is and shows a message
    // instead.
    invert->trigger();
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("0-100"));
    QCOMPARE(t.dialogs->Messages().last(),
             QStringLiteral("The segments cover the whole video: nothing is left between them."));
}

QTEST_MAIN(Tst_Segment_Invert)
#include "tst_segment_invert.moc"
