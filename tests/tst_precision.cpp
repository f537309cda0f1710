/*
 * Tests timeline editing on a generated 8 s clip at 25 fps, where one frame is 0.5 % and one
 * second 12.5 %. A test drives an application object through key clicks, mouse events or direct
 * calls, then compares the segment list as text, the playhead in percent, the labels, or pixels of
 * a painted timeline. Painting comes before any press on a handle, because it is what places the
 * handle rectangles of the segments. The clip is shared by the whole run, while the application
 * and its scripted dialogs are built anew for each test, so a test may leave any state behind.
 */
#include "Test_Support.h"
#include "media/Keyframe_Index.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/Segment_Edits.h"
#include "timeline/View_Segment_List.h"
#include "timeline/View_Video_Timeline.h"
#include "tools/Window_Progress.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

// Qt Test runs the private slots in the order declared here. It calls initTestCase once, and init
// and cleanup around each data row as well as around each plain test. A slot ending in _data fills
// the table for the slot of the same name, so the two must be renamed together, and the columns
// must match the QFETCH names and types.
class Tst_Precision : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Undo_Redo_Give_Back_The_Exact_Lists();
    void A_Drag_Is_One_Undo_Step();
    void Opening_Another_Video_Clears_The_History();
    void Keys_Edit_Segments_data();
    void Keys_Edit_Segments();
    void In_And_Out_Never_Leave_An_Empty_Segment_data();
    void In_And_Out_Never_Leave_An_Empty_Segment();
    void Keys_Stay_With_Open_Menus();
    void Keys_Before_The_Progress_Sheet_Say_They_Wait_data();
    void Keys_Before_The_Progress_Sheet_Say_They_Wait();
    void Only_The_Primary_Button_Edits();
    void Click_Selects_And_Escape_Clears();
    void Go_To_Time_data();
    void Go_To_Time();
    void Segment_List_Shows_And_Edits();
    void Csv_Export_And_Import();
    void Zoomed_Paint_Labels_Handles_And_One_Frame_Drag();
    void Zoom_Keeps_The_Whole_Strip_And_Remakes_The_Visible_One();
    void Frame_Steps_On_A_25_Fps_Clip();
    void Another_Video_Opens_At_The_Kept_Playhead();
    void Keyframe_Ticks_When_Zoomed_Apart();
    void Wheel_And_Scroll_Bar_Zoom_And_Pan();

private:
    // At the default width of 810 px the whole video gives 8.1 px per percent, so x = 81 is 10 %
    // and x = 405 is 50 %. Many expected values below rest on this.
    void Show(int width = 810);
    QImage Paint(double width, double height = 130);
    // Lives as long as the test object, so files written by one test stay there for the later
    // ones. New files therefore need names of their own.
    QTemporaryDir media;
    QString clip;
    std::unique_ptr<Test_App> t;
};

void Tst_Precision::initTestCase()
{
    // Encoded once for all tests. Its 8 s at 25 fps make 200 pictures, numbered 0 to 199, the last
    // one starting at 7.96 s.
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 8, false, QStringLiteral("160x120"));
}

void Tst_Precision::init()
{
    // A new application for each data row keeps undo history, selection, playhead and queued
    // dialog answers from leaking into the next row.
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Precision::cleanup()
{
    // Destroys the application now. Left to the assignment in init, the next one would be built
    // while the old one still lived.
    t.reset();
}

// Gives the timeline a fixed width so that pixel positions can be worked out by hand, and makes
// the window 600 px wider to leave room around it. Waiting until the window is active matters for
// the tests that send keys.
void Tst_Precision::Show(int width)
{
    t->app->viewTimeline->setFixedSize(width, 130);
    t->app->mainWindow()->resize(width + 600, 700);
    QVERIFY(QTest::qWaitForWindowActive(t->app->mainWindow()));
}

// Draws the timeline into an image instead of on screen, at any width, whatever size the widget
// has. Besides returning pixels it updates rectStart and rectEnd of the segments, so tests call it
// again after changing the range or the list and before reading a handle position.
QImage Tst_Precision::Paint(double width, double height)
{
    QImage image(int(width), int(height), QImage::Format_RGB32);
    // A colour the tests do not expect anywhere, so an area left unpainted cannot pass for a drawn
    // one.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    // Stays set after the call. A test that wants thumbnails made must clear it again and repaint
    // the widget, as the zoom test does.
    t->app->b_Dont_Load_Thumbnails = true;
    t->app->viewTimeline->Paint_Timeline(painter, width, height);
    return image;
}

void Tst_Precision::Undo_Redo_Give_Back_The_Exact_Lists()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    // Entry 0 is the list before any edit, so entry i is the list after i edits. The undo and redo
    // loops below rely on that numbering.
    QStringList history = {Segments_Text(app.array_Segments)};
    const auto step = [&](const std::function<void()> &edit) {
        edit();
        history << Segments_Text(app.array_Segments);
    };
    // A new segment is 5 % wide: from 10 it reaches 15.
    step([&] {
        app.f_Timeline_Position = 10.0f;
        app.OnToolbarAddStartPoint();
    });
    step([&] {
        app.f_Timeline_Position = 40.0f;
        app.precision().Set_Start_At_Playhead();
    }); // adds 40-45, selected
    QCOMPARE(app.segmentEditor()->Selected(), 1);
    // This test sets no frame rate, and the end lands on the playhead itself, 44. Tests that set
    // 25 fps expect the end one frame further, for example 15.5 for a playhead at 15.
    step([&] {
        app.f_Timeline_Position = 44.0f;
        app.precision().Set_End_At_Playhead();
    }); // the selected one's end
    // Clears the selection, so the playhead at 12.5 decides and 10-15 is edited instead of the
    // selected 40-44.
    app.Select_Segment(-1);
    step([&] {
        app.f_Timeline_Position = 12.5f;
        app.precision().Set_Start_At_Playhead();
    }); // the one under the playhead
    // The playhead at 13 lies inside 12.5-15, so that segment goes and 40-44 stays.
    step([&] {
        app.f_Timeline_Position = 13.0f;
        app.precision().Remove_Segment();
    });
    step([&] { app.OnToolbarRemoveAllSegments(); });
    // Seven texts for six edits. Comparing them first makes sure that the loops below do not
    // merely walk through a wrong history.
    QCOMPARE(history, QStringList({"", "10-15", "10-15 40-45", "10-15 40-44", "12.5-15 40-44", "40-44", ""}));
    // The last entry is the current state, so the first undo must give the one before it: index 5
    // of 7, then down to the empty list at index 0.
    for (int i = history.size() - 2; i >= 0; --i) {
        app.precision().Undo_Segments();
        QCOMPARE(Segments_Text(app.array_Segments), history.at(i));
    }
    app.precision().Undo_Segments(); // nothing more to take back
    QCOMPARE(Segments_Text(app.array_Segments), QString());
    // Six redos lead back through entries 1 to 6, which ends at the empty list left by removing
    // all segments.
    for (int i = 1; i < history.size(); ++i) {
        app.precision().Redo_Segments();
        QCOMPARE(Segments_Text(app.array_Segments), history.at(i));
    }
    // A new change after an undo drops the redo branch.
    app.precision().Undo_Segments();
    // Two undos from the empty list: first back to 40-44, then to 12.5-15 40-44. Adding at 80 from
    // there must discard the two steps still open to redo.
    app.precision().Undo_Segments();
    app.f_Timeline_Position = 80.0f;
    app.OnToolbarAddStartPoint();
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("12.5-15 40-44 80-85"));
    // Nothing is left to redo, so the list must stay as the new edit made it.
    app.precision().Redo_Segments();
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("12.5-15 40-44 80-85"));
    // An edit that changes nothing is no step.
    const int steps = app.segmentEditor()->History().count();
    // The end of 40-44 is set to 44 again. The list comes out the same, so the step count must
    // too.
    app.f_Timeline_Position = 44.0f;
    app.Select_Segment(1);
    app.precision().Set_End_At_Playhead();
    QCOMPARE(app.segmentEditor()->History().count(), steps);
}

void Tst_Precision::A_Drag_Is_One_Undo_Step()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    Show();
    app.array_Segments = {Segment(10, 20)};
    // Places the handles: the start at 10 % of 810 px is x = 81, which the press below needs.
    Paint(810);
    View_Video_Timeline *view = app.viewTimeline;
    const double sx = app.array_Segments.first().rectStart.x();
    view->Press_At(sx + 1, 130 - 25);
    // Eleven moves, from x = 82 to x = 282. The last is at about 34.8 %, well past the segment's
    // end at 20 %, so the start has to be held just before that end.
    for (double x = sx + 1; x <= 300; x += 20)
        view->Drag_To(x);
    view->Release();
    // The whole gesture from press to release counts once, however many moves it had. One undo
    // must therefore bring back 10-20 and not some place half-way.
    QCOMPARE(app.segmentEditor()->History().count(), 1);
    QVERIFY(app.array_Segments.first().f_Start > 19.0f);
    app.precision().Undo_Segments();
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("10-20"));
    app.precision().Redo_Segments();
    QVERIFY(app.array_Segments.first().f_Start > 19.0f);
    // A press and release that moves nothing adds no step.
    Paint(810);
    view->Press_At(app.array_Segments.first().rectEnd.x() + 1, 130 - 25);
    view->Release();
    QCOMPARE(app.segmentEditor()->History().count(), 1);
}

// The same clip is opened again, which still counts as a new video: steps recorded for one video
// must not be applied to the next.
void Tst_Precision::Opening_Another_Video_Clears_The_History()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    app.f_Timeline_Position = 10.0f;
    app.OnToolbarAddStartPoint();
    QVERIFY(app.segmentEditor()->History().canUndo());
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    app.OpenFile(clip);
    // Checked before the preparation has ended, since OpenFile itself has to drop the history. The
    // undo after the preparation then shows that nothing has come back.
    QVERIFY(!app.segmentEditor()->History().canUndo());
    QVERIFY(finished.wait(60000));
    app.precision().Undo_Segments();
    QVERIFY(app.array_Segments.isEmpty());
    // The rate comes from the preparation here, as this test does not set it by hand.
    QCOMPARE(app.f_Frame_Rate, 25.0);
}

// Each row starts from segments 10-20 and 30-40. The keys are pressed in order, and both the list
// and the playhead are checked, so a row for an edit also proves that the playhead stayed, and a
// row for a move that the list did.
void Tst_Precision::Keys_Edit_Segments_data()
{
    // Key and modifiers share one int. Qt keeps modifiers in the high bits, clear of the key
    // codes, so the test can take them apart again with KeyboardModifierMask.
    QTest::addColumn<QList<int>>("keys"); // key | modifiers
    QTest::addColumn<float>("playhead");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<float>("moved_to");
    const int shift = int(Qt::ShiftModifier), ctrl = int(Qt::ControlModifier);
    // The playhead at 50 is in no segment, so the key adds one of 5 % there and does not move an
    // existing start.
    QTest::newRow("I in a gap adds") << QList<int> {Qt::Key_I} << 50.0f << "10-20 30-40 50-55" << 50.0f;
    // The out-point keeps the picture under the playhead: the end is that picture's end (8 s, 25 fps: 0.5 %).
    QTest::newRow("O in a segment sets its end")
        << QList<int> {Qt::Key_O} << 15.0f << "10-15.5 30-40" << 15.0f;
    QTest::newRow("Delete removes the one under the playhead")
        << QList<int> {Qt::Key_Delete} << 35.0f << "10-20" << 35.0f;
    QTest::newRow("Backspace too") << QList<int> {Qt::Key_Backspace} << 12.0f << "30-40" << 12.0f;
    // Delete, undo, delete, undo, then redo by the first shortcut, undo, and redo by the second. A
    // shortcut that did nothing would leave 30-40 in the list or remove it at the wrong step.
    QTest::newRow("Ctrl+Z takes back, Ctrl+Y and Ctrl+Shift+Z redo")
        << QList<int> {Qt::Key_Delete,   Qt::Key_Z | ctrl, Qt::Key_Delete,          Qt::Key_Z | ctrl,
                       Qt::Key_Y | ctrl, Qt::Key_Z | ctrl, Qt::Key_Z | ctrl | shift}
        << 35.0f << "10-20" << 35.0f;
    QTest::newRow("Home") << QList<int> {Qt::Key_Home} << 35.0f << "10-20 30-40" << 0.0f;
    // Not 100 %: the last of the 200 pictures starts at 199 × 0.5 = 99.5 %.
    QTest::newRow("End goes to the last picture")
        << QList<int> {Qt::Key_End} << 35.0f << "10-20 30-40" << 99.5f;
    QTest::newRow("Up goes to the previous edge")
        << QList<int> {Qt::Key_Up} << 35.0f << "10-20 30-40" << 30.0f;
    // From 15 the first press reaches the end of the first segment, 20, and the second the start
    // of the next, 30. Starts and ends both count as edges.
    QTest::newRow("Down twice to the next edges")
        << QList<int> {Qt::Key_Down, Qt::Key_Down} << 15.0f << "10-20 30-40" << 30.0f;
    // 8 s: a second is 12.5 %.
    QTest::newRow("Shift+Right a second")
        << QList<int> {Qt::Key_Right | shift} << 50.0f << "10-20 30-40" << 62.5f;
    QTest::newRow("Shift+Left a second")
        << QList<int> {Qt::Key_Left | shift} << 50.0f << "10-20 30-40" << 37.5f;
    // A frame of 8 s at 25 fps is 0.5 %.
    QTest::newRow("period a frame on")
        << QList<int> {Qt::Key_Period, Qt::Key_Period} << 50.0f << "10-20 30-40" << 51.0f;
    QTest::newRow("comma a frame back") << QList<int> {Qt::Key_Comma} << 50.0f << "10-20 30-40" << 49.5f;
}

void Tst_Precision::Keys_Edit_Segments()
{
    QFETCH(QList<int>, keys);
    QFETCH(float, playhead);
    QFETCH(QString, segments);
    QFETCH(float, moved_to);
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    // Set by hand because the frame keys and the out-point turn it into percent: 1 / 25 s of 8 s
    // is 0.5 %.
    app.f_Frame_Rate = 25.0;
    Show();
    app.array_Segments = {Segment(10, 20), Segment(30, 40)};
    app.f_Timeline_Position = playhead;
    for (const int key : keys)
        QTest::keyClick(app.mainWindow(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QCOMPARE(Segments_Text(app.array_Segments), segments);
    QCOMPARE(app.f_Timeline_Position, moved_to);
    // A plain Right starts timerKeyRight. The keys in this table, Shift with an arrow included,
    // must move the playhead without it, or a later step would be added to the expected position.
    QVERIFY(!app.timerKeyRight.isActive() && !app.timerKeyLeft.isActive()); // the 2 % steps stay unused
}

// Each row puts the playhead where moving the selected segment's edge would turn it round or empty
// it. The expected answer is to edit the segment under the playhead, to add a new one in a gap, or
// to refuse.
void Tst_Precision::In_And_Out_Never_Leave_An_Empty_Segment_data()
{
    QTest::addColumn<bool>("in");
    QTest::addColumn<int>("selected");
    QTest::addColumn<float>("playhead");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<bool>("said"); // a status message tells why nothing changed
    // 8 s at 25 fps: a frame is 0.5 %.
    QTest::newRow("I right of the selected segment adds one")
        << true << 0 << 50.0f << "10-20 30-40 50-55" << false;
    // Segment 0 is selected, but 35 lies past its end at 20 and inside 30-40, so the start of that
    // one moves.
    QTest::newRow("I right of it inside another moves that start")
        << true << 0 << 35.0f << "10-20 35-40" << false;
    QTest::newRow("O left of the selected segment inside another moves that end")
        << false << 1 << 15.0f << "10-15.5 30-40" << false;
    // The new segment ends with the picture under the playhead, at 25.5, and reaches 5 % back to
    // 20.5. It is appended to the list, which is not kept in timeline order.
    QTest::newRow("O left of it in a gap adds one")
        << false << 1 << 25.0f << "10-20 30-40 20.5-25.5" << false;
    // A start at 20 would equal the end at 20 and leave a segment of no length, so the list stays
    // and the status bar says why.
    QTest::newRow("I on the selected segment's end is refused")
        << true << 0 << 20.0f << "10-20 30-40" << true;
    // No refusal is needed for the opposite edge: the out-point includes the picture under the
    // playhead, which leaves one frame, 30 to 30.5.
    QTest::newRow("O on the selected segment's start keeps its frame")
        << false << 1 << 30.0f << "10-20 30-30.5" << false;
}

void Tst_Precision::In_And_Out_Never_Leave_An_Empty_Segment()
{
    QFETCH(bool, in);
    QFETCH(int, selected);
    QFETCH(float, playhead);
    QFETCH(QString, segments);
    QFETCH(bool, said);
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    app.f_Frame_Rate = 25.0;
    app.array_Segments = {Segment(10, 20), Segment(30, 40)};
    app.Select_Segment(selected);
    app.f_Timeline_Position = playhead;
    // Drops whatever the set-up may have raised, so that the check below speaks of this edit
    // alone.
    t->dialogs->alerts.clear();
    in ? app.precision().Set_Start_At_Playhead() : app.precision().Set_End_At_Playhead();
    QCOMPARE(Segments_Text(app.array_Segments), segments);
    // A refusal may show in the status bar but must not open a dialog, which would interrupt
    // marking with the keys.
    QVERIFY(t->dialogs->alerts.isEmpty());
    QCOMPARE(!app.mainWindow()->statusBar()->currentMessage().isEmpty(), said);
    // The rule behind all rows: start strictly before end, for untouched and added segments alike.
    for (const Object_Segment &segment : std::as_const(app.array_Segments))
        QVERIFY(segment.f_Start < segment.f_End);
}

// The timeline takes keys for the whole window, so an open menu could lose its arrow keys to it.
// The test sends keys to the popup, checks that the playhead stays, and then sends one to the
// window to show that the shortcut works again.
void Tst_Precision::Keys_Stay_With_Open_Menus()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    Show();
    app.f_Timeline_Position = 50.0f;
    QMenu *file = app.mainWindow()->menuBar()->findChild<QMenu *>(QStringLiteral("menuFile"));
    QVERIFY(file);
    // popup returns at once, unlike exec, so the test can go on and send keys to the open menu.
    file->popup(QPoint(10, 10));
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_End);
    QVERIFY(!app.timerKeyRight.isActive());
    QCOMPARE(app.f_Timeline_Position, 50.0f);
    // The keys may have closed the menu already. The wait below then passes at once.
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // The counter-check: without it, a timeline that ignored the arrow keys altogether would pass
    // too.
    QTest::keyClick(app.mainWindow(), Qt::Key_Right);
    QVERIFY(app.timerKeyRight.isActive());
}

// A row with a text expects the key to be held back with that message. An empty text means that
// the key must act and leave the status bar empty.
void Tst_Precision::Keys_Before_The_Progress_Sheet_Say_They_Wait_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("said"); // in the status bar; empty: the key acts
    QTest::newRow("I") << int(Qt::Key_I) << "The key I waits until the work in progress ends";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "The key Del waits until the work in progress ends";
    QTest::newRow("a frame on") << int(Qt::Key_Period) << "The key . waits until the work in progress ends";
    // Space on a dialog would press a focused button, and here that could be Cancel. The test
    // therefore also checks that the command still runs after the key.
    QTest::newRow("Space plays, never presses Cancel")
        << int(Qt::Key_Space) << "The key Space waits until the work in progress ends";
    QTest::newRow("Trim's key names Trim")
        << int(Qt::Key_T | Qt::ControlModifier) << "Trim (Ctrl+T) waits until the work in progress ends";
    QTest::newRow("Right still moves the playhead") << int(Qt::Key_Right) << "";
}

// The progress sheet takes the keyboard; a key it has no use for says why nothing happens.
void Tst_Precision::Keys_Before_The_Progress_Sheet_Say_They_Wait()
{
    QFETCH(int, key);
    QFETCH(QString, said);
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    Show();
    app.array_Segments = {Segment(10, 20), Segment(30, 40)};
    app.f_Timeline_Position = 50.0f;
    app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("hang"); // the cut hangs until the sheet's Cancel stops it
    QString shown;
    bool right_moved = false;
    // Await below does not return while the command hangs, so the key has to come from a timer
    // that fires in the event loop Await runs.
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        Window_Progress *sheet = app.windowProgress;
        if (!sheet || !sheet->isVisible())
            return;
        // Stopped first, so the key is sent once even if events are handled further down. The
        // stopped timer also tells the check after Await that this code was reached.
        poll.stop();
        QApplication::setActiveWindow(sheet);
        // Empties the status bar, so that what is read after the key can come from the key alone.
        app.mainWindow()->statusBar()->clearMessage();
        QTest::keyClick(sheet, Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        shown = app.mainWindow()->statusBar()->currentMessage();
        right_moved = app.timerKeyRight.isActive();
        QVERIFY(app.Command_Running());
        QCOMPARE(app.windowProgress, sheet); // the key did not cancel the run
        // Ends the hanging command so that Await can return. The message and the timer state were
        // copied before this, because cancelling may change them.
        sheet->reject();
    });
    poll.start();
    Await(app.OnToolbarTrim());
    QVERIFY(!poll.isActive());
    if (said.isEmpty()) {
        QCOMPARE(shown, QString());
        QVERIFY(right_moved);
    } else {
        QVERIFY2(shown.startsWith(said), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("Cancel")), qPrintable(shown));
    }
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("10-20 30-40"));
    QVERIFY(t->dialogs->alerts.isEmpty());
}

void Tst_Precision::Only_The_Primary_Button_Edits()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    Show();
    app.array_Segments = {Segment(10, 20)};
    app.f_Timeline_Position = 50.0f;
    app.b_Dont_Load_Thumbnails = true;
    // Real mouse events go to the widget, so it is painted itself to place the handles. The start
    // handle of 10-20 then lies at x = 81.
    app.viewTimeline->repaint();
    View_Video_Timeline *view = app.viewTimeline;
    const QPoint handle(int(app.array_Segments.first().rectStart.x()) + 1, 25);
    // Both buttons are tried on the free strip, where x = 200 would seek to about 24.7 %, and on
    // the start handle, where the drag to x = 300 would move the edge.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(view, button, {}, QPoint(200, 60));
        QTest::mouseRelease(view, button, {}, QPoint(200, 60));
        QCOMPARE(app.f_Timeline_Position, 50.0f);
        QTest::mousePress(view, button, {}, handle);
        // Built by hand because a drag needs the held button in the event's button state, while
        // the move itself has no button of its own.
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 25), view->mapToGlobal(QPointF(300, 25)),
                         Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, button, {}, QPoint(300, 25));
        QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("10-20"));
    }
    // x = 405 is 50 %, where the playhead already is, so this click changes nothing. The one at x
    // = 243 is 30 % and shows that the left button does seek.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(405, 60));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(405, 60));
    QCOMPARE(app.f_Timeline_Position, 50.0f);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(243, 60));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(243, 60));
    QCOMPARE(app.f_Timeline_Position, 30.0f);
}

void Tst_Precision::Click_Selects_And_Escape_Clears()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    Show();
    app.array_Segments = {Segment(10, 20), Segment(30, 40)};
    Paint(810);
    // 35 % is inside 30-40, the second segment, hence index 1.
    app.viewTimeline->Press_At(0.35 * 810, 60);
    app.viewTimeline->Release();
    QCOMPARE(app.segmentEditor()->Selected(), 1);
    // The selected segment is the one the keys act on, wherever the playhead is.
    app.f_Timeline_Position = 45.0f;
    // 45 is outside 30-40, yet the selected segment is stretched to it. Without a selection a
    // playhead in a gap would add a segment.
    QTest::keyClick(app.mainWindow(), Qt::Key_O);
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("10-20 30-45"));
    // Outlined in yellow above the veil.
    const QImage image = Paint(810);
    // The segment now runs from x = 243 to x = 364.5, so x = 324 is well between its edges and the
    // pixel belongs to the outline's horizontal side. Ranges instead of an exact colour allow for
    // smoothing.
    const QColor outline = image.pixelColor(int(0.40 * 810), 33);
    QVERIFY2(outline.red() > 200 && outline.green() > 150 && outline.blue() < 80, qPrintable(outline.name()));
    QTest::keyClick(app.mainWindow(), Qt::Key_Escape);
    QCOMPARE(app.segmentEditor()->Selected(), -1);
    // Selects one again after Escape, as otherwise the press outside would have nothing to clear.
    app.Select_Segment(0);
    app.viewTimeline->Press_At(0.60 * 810, 60); // outside every segment
    QCOMPARE(app.segmentEditor()->Selected(), -1);
}

// Typed seconds become percent of 8 s: 2 s is 25 %, 6 s is 75 %. The refused rows expect 10, the
// playhead set before the dialog opens.
void Tst_Precision::Go_To_Time_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<float>("playhead");
    QTest::addColumn<QString>("alert");
    QTest::newRow("seconds") << "2" << 25.0f << "";
    QTest::newRow("MM:SS") << "00:06" << 75.0f << "";
    QTest::newRow("HH:MM:SS.mmm") << "00:00:04.000" << 50.0f << "";
    QTest::newRow("bad text moves nothing") << "4s" << 10.0f << "\"4s\" is not a time.";
    QTest::newRow("past the end moves nothing") << "9" << 10.0f << "9 is past the end of the video.";
}

void Tst_Precision::Go_To_Time()
{
    QFETCH(QString, typed);
    QFETCH(float, playhead);
    QFETCH(QString, alert);
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    Show();
    app.f_Timeline_Position = 10.0f;
    // Queued before the key is pressed, since the dialog asks for its answer while the key is
    // being handled.
    t->dialogs->text_answers = {typed};
    QTest::keyClick(app.mainWindow(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(t->dialogs->text_requests, QStringList {QStringLiteral("Go to Time")});
    // The playhead's own time to start from: 10 % of 8 s.
    QCOMPARE(t->dialogs->text_fills, QStringList {QStringLiteral("00:00:00.800")});
    QCOMPARE(app.f_Timeline_Position, playhead);
    // An accepted time must raise no alert, and a refused one exactly this single message.
    QCOMPARE(t->dialogs->Messages(), alert.isEmpty() ? QStringList() : QStringList {alert});
}

void Tst_Precision::Segment_List_Shows_And_Edits()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    Show();
    // The later position is added first on purpose, so the order of the list (50-55, then 10-15)
    // differs from the table's order in time.
    app.f_Timeline_Position = 50.0f;
    app.OnToolbarAddStartPoint();
    app.f_Timeline_Position = 10.0f;
    app.OnToolbarAddStartPoint();
    QTableWidget *table = app.segmentListView()->Table();
    QCOMPARE(table->rowCount(), 2);
    // Timeline order: the later-added first.
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("00:00:00.800"));
    // Column 3 is the length: 5 % of 8 s is 0.4 s.
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("00:00:00.400"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("00:00:04.000"));
    // A click selects the segment and moves the playhead to its start.
    const QRect cell = table->visualItemRect(table->item(1, 0));
    // The cell rectangle is in the viewport's coordinates, so the click goes to the viewport and
    // not to the table.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // Table row 1 is list index 0. The view has to translate between the two, and using the row as
    // an index would select the wrong segment.
    QCOMPARE(app.segmentEditor()->Selected(), 0);
    QCOMPARE(app.f_Timeline_Position, 50.0f);
    // A typed end is held by the next start, and is one undo step.
    table->item(0, 2)->setText(QStringLiteral("5"));
    // 5 s would be 62.5 %, beyond the start of the next segment at 50 %, so the end stops at 50 %,
    // which the cell then shows as 4 s. The retrying check gives the event loop time to apply the
    // edit.
    QTRY_COMPARE(Segments_Text(app.array_Segments), QStringLiteral("50-55 10-50"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("00:00:04.000"));
    app.precision().Undo_Segments();
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("50-55 10-15"));
    // Bad text is refused with a message and the cell shows the list again.
    table->item(0, 1)->setText(QStringLiteral("soon"));
    QTRY_COMPARE(t->dialogs->alerts.size(), 1);
    QVERIFY(t->dialogs->alerts.first().message.contains(QStringLiteral("soon")));
    // The refused text must not stay in the cell: it returns to 10 % of 8 s, and the list is
    // unchanged.
    QTRY_COMPARE(table->item(0, 1)->text(), QStringLiteral("00:00:00.800"));
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("50-55 10-15"));
}

void Tst_Precision::Csv_Export_And_Import()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    // Out of timeline order on purpose: the file must list 0-12.5 % first, as 0 to 1 s, and then
    // 50-75 %, as 4 to 6 s.
    app.array_Segments = {Segment(50, 75), Segment(0, 12.5f)};
    const QString path = media.filePath(QStringLiteral("list.csv"));
    t->dialogs->save_answers = {path};
    app.precision().Export_Segment_List();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Seconds with six decimals and an empty third field, which accounts for the comma at the end
    // of each line.
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("0.000000,1.000000,\n4.000000,6.000000,\n"));
    file.close();

    // Emptied directly, not through an edit, so the import is the first change the history can
    // know of and a single undo must lead back to the empty list.
    app.array_Segments.clear();
    // The outer list holds one answer per dialog, the inner one the files chosen in it.
    t->dialogs->open_answers = {{path}};
    app.precision().Import_Segment_List();
    QCOMPARE(Segments_Text(app.array_Segments), QStringLiteral("0-12.5 50-75"));
    app.precision().Undo_Segments();
    QVERIFY(app.array_Segments.isEmpty());

    // A bad line refuses the whole file and names the line.
    QFile bad(media.filePath(QStringLiteral("bad.csv")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("1,2,a\n3,9,b\n");
    bad.close();
    t->dialogs->open_answers = {{bad.fileName()}};
    app.precision().Import_Segment_List();
    QVERIFY(app.array_Segments.isEmpty());
    QCOMPARE(t->dialogs->alerts.last().message, QStringLiteral("The segment list was not imported."));
    QVERIFY(t->dialogs->alerts.last().informative.startsWith(QStringLiteral("Line 2:")));
    QCOMPARE(t->dialogs->open_requests.last().first, QStringList {QStringLiteral("csv")});
}

void Tst_Precision::Zoomed_Paint_Labels_Handles_And_One_Frame_Drag()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    app.f_Frame_Rate = 25.0;
    Show(810);
    View_Video_Timeline *view = app.viewTimeline;
    // 40 % to 50 % of 8 s: 3.2 s to 4.0 s over 810 px, 0.08 s a cell.
    view->Set_Range(Timeline_View_Range(40, 50));
    app.array_Segments = {Segment(45, 48)};
    const QImage image = Paint(810);
    // Labels at round times: 1012.5 px a second, so every five frames (0.2 s, 202.5 px) leaves room for
    // the widest label.
    const QStringList labels = view->Last_Labels();
    // The first and last labels stand exactly on the edges of the range, 40 % = 3.2 s and 50 % =
    // 4.0 s.
    QCOMPARE(labels,
             (QStringList {"00:00:03.200", "00:00:03.400", "00:00:03.600", "00:00:03.800", "00:00:04.000"}));
    QVERIFY(!view->Drawn_Labels().isEmpty());
    // The labels, wider than a cell here, stand clear of the ruler's ticks: every tick (a black column
    // from the ruler line 6 px up) has no ink of a label within 3 px beside it or above it.
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 160; };
    int ticks = 0;
    // Label times fall every 202.5 px, so these are 0, 202.5, 405 and 607.5 rounded up. The fifth,
    // at 810, is outside the image.
    for (const int x : {0, 203, 405, 608}) {
        // A column counts as a tick when all five pixels from y = 10 to 14 are dark. Other columns
        // are skipped, and the count after the loop sees to it that at least three were really
        // examined.
        bool tick = true;
        for (int y = 10; y < 15; ++y)
            tick = tick && dark(x, y);
        if (!tick)
            continue;
        ++ticks;
        // The tick's own column is tested just above y = 10, because below that the dark pixels
        // are the tick itself. Columns beyond the image are left out.
        for (int y = 0; y < 15; ++y)
            for (int dx = -3; dx <= 3; ++dx)
                if (x + dx >= 0 && x + dx < 810 && (dx != 0 || y < 10))
                    QVERIFY2(!dark(x + dx, y),
                             qPrintable(QStringLiteral("ink at (%1, %2) beside the tick at x = %3")
                                            .arg(x + dx)
                                            .arg(y)
                                            .arg(x)));
    }
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    // The start handle at 45 %: half-way, x = 405.
    QCOMPARE(app.array_Segments.first().rectStart.x(), 405.0);
    QCOMPARE(image.pixelColor(405, 60), QColor(Qt::white));
    // x = 395 is about 44.9 %, just before the segment, where the veil darkens the strip.
    QCOMPARE(image.pixelColor(395, 60).red() < 0x60, true); // veiled before the segment

    // At the narrowest zoom (10 px a frame) a 10 px drag moves the edge by one frame's time.
    view->Zoom(1e9, 45.0f);
    // The huge factor is cut to the limit: 810 px at 10 px a frame show 81 frames, that is 3.24 s
    // or 40.5 % of the video.
    QVERIFY(qAbs(view->Range().Span() - 100.0 * 810 / 10 / 25 / 8) < 1e-9);
    // The range has changed, so the handle must be placed again before its x is read.
    Paint(810);
    const double sx = app.array_Segments.first().rectStart.x();
    const float before = app.array_Segments.first().f_Start;
    view->Press_At(sx + 1, 130 - 25);
    // Pressed 1 px inside the handle but released at 10 px from the old edge. The edge goes to the
    // pointer, so it moves 10 px and not 9: 0.5 %, or 0.04 s.
    view->Drag_To(sx + 10); // the edge follows the pointer
    view->Release();
    const double moved = double(app.array_Segments.first().f_Start - before) * 8.0 / 100.0;
    // The tolerance covers the rounding of percent kept as float. It is far below one frame.
    QVERIFY2(qAbs(moved - 0.04) < 1e-4, qPrintable(QString::number(moved)));
}

void Tst_Precision::Zoom_Keeps_The_Whole_Strip_And_Remakes_The_Visible_One()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    app.f_Frame_Rate = 25.0;
    // 405 px give five cells of 81 px, which is the number of pictures expected below.
    Show(405);
    QSignalSpy complete(&app, &AppDelegate::Thumbnails_Complete);
    // Both flags are cleared so that the repaint starts making thumbnails. The helper Paint is not
    // used here because it switches loading off.
    app.b_Dont_Load_Thumbnails = false;
    app.b_Draw_Thumbnails = false;
    app.viewTimeline->repaint();
    QVERIFY(complete.wait(20000));
    // Copies of the whole strip's stamps and last picture, to compare with after zooming in and
    // out again.
    const QStringList whole_stamps = app.array_Time_Stamps;
    QCOMPARE(whole_stamps.last(), QStringLiteral("00:00:07.960")); // the last cell a frame before the end
    QCOMPARE(app.array_Thumbnails.size(), 5);
    QVERIFY(!app.array_Thumbnails.last().isNull());
    const QImage whole_last = app.array_Thumbnails.last();

    app.f_Timeline_Position = 25.0f;
    QTest::keyClick(app.mainWindow(), Qt::Key_Plus);
    // The span halves to 50 % and the playhead keeps its place in the view: 25 % is a quarter of
    // the way from 12.5 to 62.5, as it was from 0 to 100.
    QCOMPARE(app.viewTimeline->Range(), Timeline_View_Range(12.5, 62.5));
    // Until it settles, no picture of the old range is drawn; then the visible cells get theirs.
    QVERIFY(complete.wait(20000));
    // The view starts at 1.0 s and a cell covers 0.8 s, so the first cell's stamp is its right
    // edge, 1.8 s.
    QCOMPARE(app.array_Time_Stamps.first(), QStringLiteral("00:00:01.800"));
    QCOMPARE(app.array_Time_Stamps.size(), 5);
    QVERIFY(!app.array_Thumbnails.first().isNull());

    QTest::keyClick(app.mainWindow(), Qt::Key_Minus);
    QVERIFY(app.viewTimeline->Range().Is_Whole());
    // Checked without waiting: the kept strip has to be back at once, and no new run of thumbnails
    // may have been started for it.
    QCOMPARE(app.array_Time_Stamps, whole_stamps); // kept, not made again
    QCOMPARE(app.array_Thumbnails.last(), whole_last);
    QVERIFY(!app.Thumbnail_Chain_Running());
}

// Opens the clip through OpenFile, so the frame rate comes from the preparation and a real player
// follows the keys. The label and frame number are retried because they change only after the seek
// has been made.
void Tst_Precision::Frame_Steps_On_A_25_Fps_Clip()
{
    AppDelegate &app = *t->app;
    Show();
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    app.OpenFile(clip);
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(app.player && app.player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
    QCOMPARE(app.f_Frame_Rate, 25.0);
    QLabel *frame = app.mainWindow()->findChild<QLabel *>(QStringLiteral("labelCurrentFrame"));
    QVERIFY(frame);
    // The keys reach the timeline once the preparation's sheet has gone and the window is in front again.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 5000);
    QVERIFY(QTest::qWaitForWindowActive(app.mainWindow()));
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(app.mainWindow(), Qt::Key_Period);
    // Seven frames are 7 / 25 = 0.28 s, which is 3.5 % of 8 s.
    QCOMPARE(app.f_Timeline_Position, 100.0f * 7 / 25 / 8);
    QTRY_COMPARE_WITH_TIMEOUT(app.labelCurrentTime->text(), QStringLiteral("00:00:00.280"), 3000);
    QCOMPARE(frame->text(), QStringLiteral("frame 7"));
    QTest::keyClick(app.mainWindow(), Qt::Key_Comma);
    QTRY_COMPARE_WITH_TIMEOUT(frame->text(), QStringLiteral("frame 6"), 3000);
    // End shows the last picture, and the step back the one before it.
    QTest::keyClick(app.mainWindow(), Qt::Key_End);
    QTRY_COMPARE_WITH_TIMEOUT(frame->text(), QStringLiteral("frame 199"), 3000);
    QCOMPARE(app.labelCurrentTime->text(), QStringLiteral("00:00:07.960"));
    QTest::keyClick(app.mainWindow(), Qt::Key_Comma);
    QTRY_COMPARE_WITH_TIMEOUT(frame->text(), QStringLiteral("frame 198"), 3000);
    QCOMPARE(app.labelCurrentTime->text(), QStringLiteral("00:00:07.920"));
    // Space plays and pauses.
    QTest::keyClick(app.mainWindow(), Qt::Key_Home);
    QTest::keyClick(app.mainWindow(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(app.player->playbackState(), QMediaPlayer::PlayingState, 5000);
    QTest::keyClick(app.mainWindow(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(app.player->playbackState(), QMediaPlayer::PausedState, 5000);
}

void Tst_Precision::Another_Video_Opens_At_The_Kept_Playhead()
{
    AppDelegate &app = *t->app;
    Show();
    QLabel *frame = app.mainWindow()->findChild<QLabel *>(QStringLiteral("labelCurrentFrame"));
    QVERIFY(frame);
    const QString second = Make_Clip(media.path(), QStringLiteral("second.mp4"), 4, false);
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    app.OpenFile(clip);
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(app.player && app.player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
    // 2 s into the 8 s clip: 25 %, frame 50.
    app.precision().Go_To_Time_Text(QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(app.labelCurrentTime->text(), QStringLiteral("00:00:02.000"), 3000);
    QCOMPARE(frame->text(), QStringLiteral("frame 50"));
    // 40 ms is one picture at 25 fps: the player may report any time within a picture's length of
    // the target.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(app.player->position() - 2000) <= 40, 3000);

    // The 4 s clip opens with the knob still at 25 %: the player, the clock, the frame number and the
    // position a capture reads all say 1 s (frame 25), not the old clip's 2 s or frame 0.
    app.OpenFile(second);
    // The spy waits for a further signal, so the one from the first clip cannot satisfy it.
    QVERIFY(finished.wait(60000));
    QCOMPARE(app.f_Exact_Duration_in_Seconds, 4.0);
    // The percentage is what is kept, not the time: 25 % was 2 s of the first clip and is 1 s of
    // this one.
    QCOMPARE(app.f_Timeline_Position, 25.0f);
    QCOMPARE(app.f_Current_Position, 25.0f);
    QCOMPARE(app.labelCurrentTime->text(), QStringLiteral("00:00:01.000"));
    QCOMPARE(frame->text(), QStringLiteral("frame 25"));
    QTRY_VERIFY_WITH_TIMEOUT(app.player && app.player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(app.player->position() - 1000) <= 40,
                              qPrintable(QString::number(app.player->position())), 3000);
    // And they stay so once the seek has been made.
    QTest::qWait(300);
    // Repeated after a pause, since a late position from the player could overwrite the right
    // values.
    QCOMPARE(app.labelCurrentTime->text(), QStringLiteral("00:00:01.000"));
    QCOMPARE(frame->text(), QStringLiteral("frame 25"));
    QVERIFY(qAbs(app.player->position() - 1000) <= 40);
}

void Tst_Precision::Keyframe_Ticks_When_Zoomed_Apart()
{
    // A keyframe every fifth frame: 40 over 8 s, 10 px apart over 405 px, 5 px at 202 px.
    const QString path = media.filePath(QStringLiteral("gop5.mp4"));
    QProcess ffmpeg;
    // Equal maximum and minimum keyframe distances, with scene-cut detection off, force a keyframe
    // at exactly every fifth picture: 200 / 5 = 40.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc2=size=160x120:rate=25:duration=8",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-g",
                                            "5",
                                            "-keyint_min",
                                            "5",
                                            "-sc_threshold",
                                            "0",
                                            "-pix_fmt",
                                            "yuv420p",
                                            path});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    AppDelegate &app = *t->app;
    Use_Video(app, path, false);
    // The keyframes are read in the background, so the count is checked only after waiting for the
    // index.
    app.Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 20000));
    QCOMPARE(app.keyframeIndex()->List().keyframes.size(), 40);
    View_Video_Timeline *view = app.viewTimeline;
    Paint(100); // 2.5 px apart: no marks
    QCOMPARE(view->Keyframe_Ticks(), 0);
    // A quarter of the video holds the keyframes from 0 to 1.8 s. Over 405 px they are 40.5 px
    // apart, enough room for marks.
    view->Set_Range(Timeline_View_Range(0, 25)); // 2 s: ten keyframes, 0.2 s apart
    const QImage image = Paint(405);
    QCOMPARE(view->Keyframe_Ticks(), 10);
    // The mark of the keyframe at 0.4 s, x = 81, just under the top ruler line.
    QCOMPARE(image.pixelColor(81, 18), QColor(0, 0, 140));
    // x = 90 lies between the marks at 81 and 121.5, so the plain strip shows there. This proves
    // that the blue pixel is a mark and not the background.
    QCOMPARE(image.pixelColor(90, 18), QColor(0x85, 0xCC, 0xEB));
}

void Tst_Precision::Wheel_And_Scroll_Bar_Zoom_And_Pan()
{
    AppDelegate &app = *t->app;
    Use_Video(app, clip, false);
    app.f_Frame_Rate = 25.0;
    Show(810);
    View_Video_Timeline *view = app.viewTimeline;
    app.f_Timeline_Position = 50.0f;
    // Wheel angles come in eighths of a degree, 120 for one notch. The pointer is at x = 100, away
    // from the playhead, so the ranges below show that zooming is centred on the playhead and not
    // on the pointer.
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(100, 60), view->mapToGlobal(QPointF(100, 60)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &event);
    };
    wheel(120, Qt::ControlModifier); // a notch in: twice as near, around the playhead
    QCOMPARE(view->Range(), Timeline_View_Range(25, 75));
    // A tenth of the 50 % view is 5 %, so 25-75 becomes 30-80.
    wheel(-120, Qt::NoModifier); // a plain notch down moves along by a tenth of the view
    QCOMPARE(view->Range(), Timeline_View_Range(30, 80));
    QScrollBar *bar = app.mainWindow()->findChild<QScrollBar *>(QStringLiteral("scrollTimeline"));
    QVERIFY(bar && bar->isEnabled());
    // The bar holds the start of the view in steps of 0.00001 %: 30 % is 3000000. Setting 5000000
    // below moves the view to 50-100.
    QCOMPARE(bar->value(), 3000000);
    bar->setValue(5000000);
    QCOMPARE(view->Range(), Timeline_View_Range(50, 100));
    // The pointer reads positions through the range: a press at the middle is at 75 %.
    Paint(810);
    view->Press_At(405, 60);
    view->Release();
    QCOMPARE(app.f_Timeline_Position, 75.0f);
    // Each notch doubles the span, so four would give far more than 100 %. The range must stop at
    // the whole video, and with nothing left to scroll the bar is disabled.
    wheel(-120 * 4, Qt::ControlModifier); // out to the whole video
    QVERIFY(view->Range().Is_Whole());
    QVERIFY(!bar->isEnabled());
}

// The class is declared in a source file with Q_OBJECT, so its generated .moc file has to be
// included after it or the program does not link.
QTEST_MAIN(Tst_Precision)
#include "tst_precision.moc"
