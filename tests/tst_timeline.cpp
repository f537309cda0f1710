/*
 * Exercises the timeline widget and its thumbnail strip end to end: cell and label layout,
 * painting, pointer handling, the planning of ffmpeg runs, and the chain that fills the strip with
 * pictures. Each test gets a new application object from init(), which cleanup() destroys, while
 * the generated clips are shared by the whole run. Painting tests draw into an image without a
 * window; pointer and chain tests show the real widget at a fixed size and send it events or
 * repaints. The control flags on the application decide whether a paint starts a new set of
 * thumbnails, so the order of setting flags and repainting matters throughout. Pictures made by
 * the chain are compared with frames fetched by a separate ffmpeg run.
 */
#include "Test_Support.h"
#include "media/Frame_Time.h"
#include "media/Keyframe_Index.h"
#include "timeline/Strip_Pictures.h"
#include "timeline/Strip_Plan.h"
#include "timeline/Timeline_Geometry.h"
#include "timeline/View_Video_Timeline.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// The timeline's base colour, 133, 204, 235 in decimal. Other expected colours follow from it:
// under the half-dark veil each channel is halved, giving about 66, 102, 117.
const QColor kBackground(0x85, 0xCC, 0xEB);

// Compares channel by channel, so one channel beyond the tolerance is enough to fail. The margin
// absorbs rounding in blending; alpha is not looked at.
bool Near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The thumbnail of a time stamp by a command line of its own, scaled as the strip scales it.
QImage Independent_Thumbnail(const QString &clip, const QString &stamp, const QString &folder)
{
    // The file name is fixed, so each call replaces the picture of the call before it. The folder
    // passed in is the media folder, not the application's output folder, which some tests search
    // for leftover .bmp files.
    const QString bmp = QDir(folder).filePath(QStringLiteral("independent.bmp"));
    // Without the removal, a failed ffmpeg run would leave the previous stamp's picture to be read
    // as this one's.
    QFile::remove(bmp);
    const QStringList parts = stamp.split(u':');
    // For example, "00:01:39.960" becomes 0 * 3600 + 1 * 60 + 39.96 = 99.96 seconds. The stamp
    // must have all three parts, since at() does not accept a missing index.
    const double seconds =
        parts.at(0).toDouble() * 3600 + parts.at(1).toDouble() * 60 + parts.at(2).toDouble();
    QProcess ffmpeg;
    // ffmpeg reads commands from its standard input while it runs; the null device keeps it from
    // waiting on or consuming the test's own input.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // -ss stands before -i, so ffmpeg seeks in the input and decodes on to the wanted moment
    // instead of decoding the clip from its start.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                  QString::number(seconds), QStringLiteral("-i"), clip, QStringLiteral("-frames:v"),
                  QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"), bmp});
    // The result is not checked here: a run that fails or writes nothing shows up as a null image
    // just below.
    ffmpeg.waitForFinished(30000);
    const QImage frame(bmp);
    if (frame.isNull())
        return QImage();
    // The same size function and a smooth scale are used so that what remains to compare is the
    // frame itself, not its scaling.
    return frame.scaled(Timeline::Thumbnail_Size(frame.width(), frame.height()), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// Mean difference of the colour channels, 0 to 255; 255 when the sizes differ.
double Distance(const QImage &a, const QImage &b)
{
    // The null check also covers two null images, whose sizes are equal, and so keeps the division
    // at the end away from zero pixels.
    if (a.size() != b.size() || a.isNull())
        return 255;
    // Both are brought to one format, so that differences in how the two pictures store their
    // pixels do not count.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel go into the sum. Pictures that differ by 3 in one channel
    // everywhere give 3 / 3 = 1, which is already too much for the callers' limit of 1.
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test: it fills the table for the slot of the same name, which then runs once per row.
// Helpers therefore stand under plain private, where they are not run as tests.
class Tst_Timeline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before each test and before each data row, with cleanup() after it, so rows cannot see
    // one another's state.
    void init();
    void cleanup();
    void Cells_And_Labels_data();
    void Cells_And_Labels();
    void Labels_Only_Where_They_Change_And_Fit_data();
    void Labels_Only_Where_They_Change_And_Fit();
    void Knob_Leaves_The_Label_Under_It_Readable();
    void Paints_Playhead_Handles_And_Veil();
    void No_Video_Gives_Only_The_Ruler();
    void Width_32_Paints_Background_Only();
    void Thumbnail_Sizes_data();
    void Thumbnail_Sizes();
    void Ppm_Stream_data();
    void Ppm_Stream();
    void Strip_Plan_data();
    void Strip_Plan();
    void Strip_Wants_Keyframes_data();
    void Strip_Wants_Keyframes();
    void Knob_Drag_Is_Held_Within_0_And_100();
    void Press_On_Empty_Timeline_Moves_The_Playhead_Only();
    void Start_Handle_Stops_At_Its_Limits();
    void Touching_Neighbour_Does_Not_Hold_The_Edge();
    void End_Handle_Stops_At_The_Next_Start();
    void Pointer_Does_Nothing_Without_A_Video();
    void Thumbnail_Chain_Fills_The_Strip_data();
    void Thumbnail_Chain_Fills_The_Strip();
    void Hanging_Thumbnail_Runs_Are_Stopped();
    void Pictures_Are_Drawn_As_They_Arrive();
    void Restart_Mid_Chain_Keeps_Old_Pictures_Out();
    void Redraw_Meanwhile_Keeps_The_New_Strip_data();
    void Redraw_Meanwhile_Keeps_The_New_Strip();
    void Cancelled_Set_Leaves_No_Late_Pictures();
    void Missing_Video_Leaves_The_Strip_Empty();
    void Missing_Program_Still_Completes_The_Chain();

private:
    QImage Paint(double width, double height = 130);
    void Show_Timeline(int width);
    void Press(double x, double y_up);
    void Drag(double x);
    void Check_Pictures_Of_Their_Stamps(int at_least);
    // Holds the generated clips and the comparison pictures; the folder is removed together with
    // the test object.
    QTemporaryDir media;
    QString clip;
    QString keyed_clip; // a keyframe every 1.6 s
    // Exists only between init() and cleanup(), so initTestCase() must not use it.
    std::unique_ptr<Test_App> t;
};

void Tst_Timeline::initTestCase()
{
    // Made once for all tests, as encoding is slow. Its 640x480 frames are what lead to the 81x61
    // thumbnails expected further down.
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 10, false, QStringLiteral("640x480"));
    // At 25 frames a second a group of 40 frames lasts 40 / 25 = 1.6 s. Setting the minimum
    // distance to 40 as well and switching off scene-cut detection keeps the encoder from placing
    // extra keyframes, so they fall at 0, 1.6, 3.2 s and so on.
    keyed_clip = Make_With_Ffmpeg({QStringLiteral("-v"),
                                   QStringLiteral("error"),
                                   QStringLiteral("-y"),
                                   QStringLiteral("-f"),
                                   QStringLiteral("lavfi"),
                                   QStringLiteral("-i"),
                                   QStringLiteral("testsrc2=size=640x480:rate=25:duration=10"),
                                   QStringLiteral("-pix_fmt"),
                                   QStringLiteral("yuv420p"),
                                   QStringLiteral("-c:v"),
                                   QStringLiteral("libx264"),
                                   QStringLiteral("-preset"),
                                   QStringLiteral("ultrafast"),
                                   QStringLiteral("-g"),
                                   QStringLiteral("40"),
                                   QStringLiteral("-keyint_min"),
                                   QStringLiteral("40"),
                                   QStringLiteral("-sc_threshold"),
                                   QStringLiteral("0"),
                                   media.filePath(QStringLiteral("keyed.mp4"))},
                                  media.filePath(QStringLiteral("keyed.mp4")), 60000);
}

void Tst_Timeline::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Timeline::cleanup()
{
    // Destroys the application before the next init() makes another. Left to the assignment there,
    // the new one would be constructed while the old one was still alive.
    t.reset();
}

// Calls the painting code directly on an image, so no window, exposure or event loop is involved.
// The flags on the application act as they do in a real paint and must be set before the call.
QImage Tst_Timeline::Paint(double width, double height)
{
    QImage image(int(width), int(height), QImage::Format_RGB32);
    // Magenta is not a colour the tests expect, so a pixel the paint failed to cover cannot pass
    // for the background.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    t->app->viewTimeline->Paint_Timeline(painter, width, height);
    return image;
}

// Leaves the widget visible and painted but with no thumbnails requested. Tests of the chain then
// call repaint() themselves, and that second paint starts the set.
void Tst_Timeline::Show_Timeline(int width)
{
    t->app->viewTimeline->setFixedSize(width, 130);
    t->app->mainWindow()->resize(width + 400, 700);
    QVERIFY(QTest::qWaitForWindowExposed(t->app->mainWindow()));
    // Set only after the window is exposed, because a paint with a video spends this flag. Set
    // earlier, it could be used up by a paint during the showing, and the repaint below would
    // start a set too soon.
    t->app->b_Dont_Load_Thumbnails = true;
    t->app->viewTimeline->repaint();
}

// Takes the height from the bottom edge of the 130 high widget, as the stored handle rectangles
// do. A y_up of 125 becomes widget y = 5, near the top, where the playhead's knob is.
void Tst_Timeline::Press(double x, double y_up)
{
    QTest::mousePress(t->app->viewTimeline, Qt::LeftButton, {}, QPoint(int(x), int(130 - y_up)));
}

// Moves to x at a constant height, so a drag goes on although the pointer has left the handle's
// own rows. x may lie outside the widget, which the limit tests use.
void Tst_Timeline::Drag(double x)
{
    // The event is built by hand to carry the left button as held down while naming no button as
    // its cause, the form Qt gives to a move during a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 60), t->app->viewTimeline->mapToGlobal(QPointF(x, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the caller can check the new positions on its next
    // line.
    QCoreApplication::sendEvent(t->app->viewTimeline, &move);
}

// A cell is 81 wide and a started cell counts as a whole one: 81 gives one, 82 gives two and 810
// gives ten. A duration of zero still yields labels.
void Tst_Timeline::Cells_And_Labels_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<quint64>("duration");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("81 wide: one cell") << 81.0 << quint64(0) << QStringList {QStringLiteral("00:00:30")};
    QTest::newRow("82 wide: two cells")
        << 82.0 << quint64(0) << QStringList {QStringLiteral("00:00:29"), QStringLiteral("00:00:59")};
    // Ten cells over 100 s, each labelled with the time at its end: 10 s for the first, up to
    // 00:01:40 for the tenth.
    QStringList hundred;
    for (int s = 10; s <= 100; s += 10)
        hundred << QString::asprintf("00:%02d:%02d", s / 60, s % 60);
    QTest::newRow("810 wide over 100 s") << 810.0 << quint64(100) << hundred;
}

void Tst_Timeline::Cells_And_Labels()
{
    QFETCH(double, width);
    QFETCH(quint64, duration);
    QFETCH(QStringList, labels);
    // The duration is kept twice, in whole seconds and exactly. Tests set both, so that code
    // reading either one sees the same video.
    t->app->i_Duration_in_Seconds = duration;
    t->app->f_Exact_Duration_in_Seconds = double(duration);
    t->app->s_File_Path = clip;
    Paint(width);
    QCOMPARE(t->app->viewTimeline->Last_Labels(), labels);
    QCOMPARE(Timeline::Cell_Count(width), int(labels.size()));
    // Only this row has a video with a length, so only here are time stamps and a running timer to
    // be expected.
    if (duration == 100) {
        QCOMPARE(t->app->array_Time_Stamps.size(), 10);
        QCOMPARE(t->app->array_Time_Stamps.first(), QStringLiteral("00:00:10.000"));
        // The last cell's time is the very end, where there is no frame: its picture is taken a frame before.
        QCOMPARE(t->app->array_Time_Stamps.last(), QStringLiteral("00:01:39.960"));
        QVERIFY(t->app->timerGetThumbnail.isActive()); // a paint without flags starts the chain
    }
}

// Ten cells over 2 s end at 0.2, 0.4 and so on to 2.0 s. Cut to whole seconds that is 0 four
// times, 1 five times and 2 once, and only the first of each run is drawn. The empty list in the
// last row means that the test works out the expectation from the cells.
void Tst_Timeline::Labels_Only_Where_They_Change_And_Fit_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QStringList>("drawn");
    QTest::newRow("2 s: each second once")
        << 810.0 << 2.0 << QStringList {"00:00:00", "00:00:01", "00:00:02"};
    QTest::newRow("under a second: one label") << 810.0 << 0.7 << QStringList {"00:00:00"};
    QTest::newRow("5 s: no repeats") << 810.0 << 5.0 << QStringList {"00:00:00", "00:00:01", "00:00:02",
                                                                     "00:00:03", "00:00:04", "00:00:05"};
    // 850 wide: the eleventh cell ends at 891, so its label would be cut at the edge; the others stay.
    QTest::newRow("a label past the edge is left out") << 850.0 << 110.0 << QStringList();
}

void Tst_Timeline::Labels_Only_Where_They_Change_And_Fit()
{
    QFETCH(double, width);
    QFETCH(double, duration);
    QFETCH(QStringList, drawn);
    t->app->f_Exact_Duration_in_Seconds = duration;
    // For the 0.7 s row this is 0 while the exact duration stays above zero, so the two fields
    // differ there.
    t->app->i_Duration_in_Seconds = quint64(duration);
    t->app->s_File_Path = clip;
    // Keeps the paint from starting the thumbnail chain, which has no part in this test.
    t->app->b_Dont_Load_Thumbnails = true;
    Paint(width);
    // 850 / 81 is a little over 10, so there are eleven cells. All eleven have a label text, but
    // only the first ten are expected to be drawn.
    if (drawn.isEmpty()) {
        const QStringList cells = t->app->viewTimeline->Last_Labels();
        QCOMPARE(cells.size(), 11);
        drawn = cells.mid(0, 10);
    }
    QCOMPARE(t->app->viewTimeline->Drawn_Labels(), drawn);
}

// Checks two things at one spot, since either alone could pass wrongly: red pixels prove that the
// knob was painted there, and black ones that it did not hide the text.
void Tst_Timeline::Knob_Leaves_The_Label_Under_It_Readable()
{
    t->app->f_Exact_Duration_in_Seconds = 100.0;
    t->app->i_Duration_in_Seconds = 100;
    t->app->s_File_Path = clip;
    // The knob over the middle of the first label ("00:00:10", ending at x = 76).
    t->app->f_Timeline_Position = 5.0f;
    t->app->b_Dont_Load_Thumbnails = true;
    const QImage image = Paint(810);
    int black = 0, red = 0;
    // At 5 % of 810 the playhead is at x = 40.5, and the knob, 20 wide, covers about 30.5 to 50.5.
    // The scan stays just inside that and within the topmost 10 rows, where the knob shows.
    for (int x = 31; x < 50; ++x) {
        for (int y = 2; y < 10; ++y) {
            const QColor c = image.pixelColor(x, y);
            black += c.red() < 80 && c.green() < 80;
            red += c.red() > 200 && c.green() < 80;
        }
    }
    QVERIFY2(red > 10, "the knob is there");
    QVERIFY2(black > 5, "the label's glyphs show over it");
}

// With 810 pixels for 100 %, one percent is 8.1 pixels: the playhead at 50 lies at 405 and the
// segment from 20 to 30 spans 162 to 243. Image rows count down from the top, while the stored
// rectangles count up from the bottom.
void Tst_Timeline::Paints_Playhead_Handles_And_Veil()
{
    AppDelegate &app = *t->app;
    app.i_Duration_in_Seconds = 100;
    app.f_Exact_Duration_in_Seconds = 100.0;
    app.f_Timeline_Position = 50.0f;
    app.array_Segments = {Segment(20, 30)};
    app.b_Dont_Load_Thumbnails = true;
    const QImage image = Paint(810);
    const int H = 130;
    QVERIFY(Near(image.pixelColor(405, 25), Qt::red)); // playhead at 50 %, above the veil
    // The veil halves the red: 255 / 2 is 127. The playhead is thus painted before the veil, not
    // over it.
    QVERIFY(Near(image.pixelColor(405, H - 5), QColor(127, 0, 0), 4)); // and under it
    QVERIFY(Near(image.pixelColor(162, 60), Qt::white)); // start edge at 20 %
    QVERIFY(Near(image.pixelColor(163, 30), Qt::white)); // start handle
    QVERIFY(Near(image.pixelColor(241, 22), Qt::white)); // end handle left of the edge
    QVERIFY(Near(image.pixelColor(200, 100), kBackground)); // inside the segment: clear
    // Half of the background's 133, 204, 235. The matching check inside the segment shows the full
    // colour, so the veil darkens just what lies outside the selection.
    QVERIFY(Near(image.pixelColor(80, 100), QColor(66, 102, 117), 4)); // veil over [0, 20]
    QVERIFY(Near(image.pixelColor(600, 100), QColor(66, 102, 117), 4)); // and over [30, 100]
    QVERIFY(Near(image.pixelColor(80, 20), kBackground)); // the veil stops at H − 32
    // The knob is 20 wide and centred on the playhead, 405 - 10 = 395. It reaches 10 beyond the
    // top edge, so only its lower half is visible.
    QCOMPARE(app.viewTimeline->rect_Selection_Start, QRectF(395, H - 10, 20, 20));
    // Both handles lie inside their segment: the start handle runs right from 162 to 167, the end
    // handle left from 238 to 243. Touching segments therefore have handles side by side instead
    // of on top of each other.
    QCOMPARE(app.array_Segments.first().rectStart, QRectF(162, H - 32, 5, 12));
    QCOMPARE(app.array_Segments.first().rectEnd, QRectF(238, H - 32, 5, 12));
    QVERIFY(!app.b_Dont_Load_Thumbnails);
    QVERIFY(!app.b_Draw_Thumbnails); // set by the flag, spent by the same paint
}

// A playhead and a segment are set but the duration stays zero. Neither may be drawn then, so
// their places must show the plain background, while the ruler's lines are still there.
void Tst_Timeline::No_Video_Gives_Only_The_Ruler()
{
    t->app->f_Timeline_Position = 50.0f;
    t->app->array_Segments = {Segment(20, 30)};
    t->app->b_Dont_Load_Thumbnails = true;
    const QImage image = Paint(810);
    QVERIFY(Near(image.pixelColor(405, 120), kBackground));
    QVERIFY(Near(image.pixelColor(80, 100), kBackground));
    QVERIFY(Near(image.pixelColor(300, 15), Qt::black));
    QVERIFY(Near(image.pixelColor(300, 31), Qt::black));
    // The flag is spent even without a video, so it cannot linger and hold back the thumbnails of
    // one opened later.
    QVERIFY(!t->app->b_Dont_Load_Thumbnails);
    QVERIFY(t->app->b_Draw_Thumbnails); // left as the start of the paint made it
    QVERIFY(!t->app->timerGetThumbnail.isActive());
}

void Tst_Timeline::Width_32_Paints_Background_Only()
{
    t->app->i_Duration_in_Seconds = 100;
    t->app->f_Exact_Duration_in_Seconds = 100.0;
    t->app->b_Dont_Load_Thumbnails = true;
    const QImage image = Paint(32);
    QVERIFY(Near(image.pixelColor(5, 15), kBackground));
    // At this width the paint stops before it reaches the flags, so the request stays in force for
    // the next paint that is wide enough.
    QVERIFY(t->app->b_Dont_Load_Thumbnails);
    QCOMPARE(t->app->viewTimeline->f_AudioPlot_Width, 0.0f);
}

void Tst_Timeline::Thumbnail_Sizes_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("thumbnail");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(81, 46);
    QTest::newRow("1280x720") << QSize(1280, 720) << QSize(81, 46);
    QTest::newRow("640x480") << QSize(640, 480) << QSize(81, 61);
    QTest::newRow("720x576") << QSize(720, 576) << QSize(81, 65);
    QTest::newRow("720x480") << QSize(720, 480) << QSize(81, 54);
}

// Checks the size twice, from the function and from a real ffmpeg run with the strip's own
// arguments. The two must agree, because code that takes pictures from the pipe depends on the
// size they arrive in.
void Tst_Timeline::Thumbnail_Sizes()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, thumbnail);
    QCOMPARE(Timeline::Thumbnail_Size(frame.width(), frame.height()), thumbnail);
    // The pipe's pictures come at that size from ffmpeg itself.
    const QString clip =
        media.filePath(QStringLiteral("size_%1x%2.mp4").arg(frame.width()).arg(frame.height()));
    QProcess make;
    make.setStandardInputFile(QProcess::nullDevice());
    make.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=1").arg(frame.width()).arg(frame.height()),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    // The exit code is read only if the process finished; before that it says nothing about the
    // run.
    QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
    QProcess pipe;
    pipe.setStandardInputFile(QProcess::nullDevice());
    pipe.start(QStringLiteral("ffmpeg"), Strip_Pipe_Arguments({QStringLiteral("00:00:00.000")}, clip));
    QVERIFY(pipe.waitForFinished(30000) && pipe.exitCode() == 0);
    // Not const, because taking pictures removes their bytes from the buffer.
    QByteArray stream = pipe.readAllStandardOutput();
    bool broken = false;
    const QList<Ppm_Picture> pictures = Take_Ppm_Pictures(stream, &broken);
    // Checked before first() is called, which must not be used on an empty list.
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(QSize(pictures.first().width, pictures.first().height), thumbnail);
}

// One picture is an 11 byte header and 2 * 1 * 3 = 6 bytes of colour, 17 in all. An incomplete
// picture must stay in the buffer for the next read, so the one cut to 15 bytes leaves 15. A
// stream that cannot be pictures is reported as broken and its buffer is emptied.
void Tst_Timeline::Ppm_Stream_data()
{
    const QByteArray one = QByteArray("P6\n2 1\n255\n") + QByteArray("abcdef");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("broken");
    QTest::newRow("two whole") << one + one << 2 << 0 << false;
    QTest::newRow("the second cut short") << one + one.left(15) << 1 << 15 << false;
    QTest::newRow("a header cut short") << one + QByteArray("P6\n2 ") << 1 << 5 << false;
    QTest::newRow("not pictures") << QByteArray("[error] something") << 0 << 0 << true;
    // Taken at its word, this header would have the reader wait for nearly 300 million bytes that
    // never come.
    QTest::newRow("a size no picture has") << QByteArray("P6\n99999999 1\n255\nab") << 0 << 0 << true;
    // A maximum of 65535 means two bytes per sample, so the six bytes would be one pixel. The
    // reader handles one byte per sample and must refuse this instead of misreading it.
    QTest::newRow("sixteen-bit samples") << QByteArray("P6\n1 1\n65535\nabcdef") << 0 << 0 << true;
}

void Tst_Timeline::Ppm_Stream()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, pictures);
    QFETCH(int, left);
    QFETCH(bool, broken);
    bool was_broken = false;
    const QList<Ppm_Picture> taken = Take_Ppm_Pictures(stream, &was_broken);
    QCOMPARE(taken.size(), pictures);
    // The call shortens the stream in place; what remains is the unfinished part that later data
    // would be added to.
    QCOMPARE(stream.size(), left);
    QCOMPARE(was_broken, broken);
    for (const Ppm_Picture &picture : taken) {
        QCOMPARE(QSize(picture.width, picture.height), QSize(2, 1));
        QCOMPARE(picture.rgb, QByteArray("abcdef"));
    }
}

// The video lasts 100 s, so percent and seconds have the same numbers and 8.1 pixels make one
// step. The knob spans x 395 to 415, which the press at 405 hits.
void Tst_Timeline::Knob_Drag_Is_Held_Within_0_And_100()
{
    t->app->i_Duration_in_Seconds = 100;
    t->app->f_Exact_Duration_in_Seconds = 100.0;
    t->app->f_Timeline_Position = 50.0f;
    Show_Timeline(810);
    Press(405, 125);
    QVERIFY(t->app->viewTimeline->b_Mouse_Down_Start);
    QCOMPARE(t->app->f_Timeline_Position, 50.0f); // a press on the knob does not move it
    // 1200 of 810 pixels would be about 148 %, and the next drag is negative; both must stop at
    // the ends instead of leaving the range.
    Drag(1200);
    QCOMPARE(t->app->f_Timeline_Position, 100.0f);
    Drag(-40);
    QCOMPARE(t->app->f_Timeline_Position, 0.0f);
    // Coming back from beyond the edge works at once, 81 / 810 being 10 %. The position follows
    // the pointer itself and not the sum of its moves.
    Drag(81);
    QCOMPARE(t->app->f_Timeline_Position, 10.0f);
    QCOMPARE(t->app->f_Current_Position, 10.0f);
    QTest::mouseRelease(t->app->viewTimeline, Qt::LeftButton, {}, QPoint(81, 60));
    QVERIFY(!t->app->viewTimeline->b_Mouse_Down_Start);
}

void Tst_Timeline::Press_On_Empty_Timeline_Moves_The_Playhead_Only()
{
    t->app->i_Duration_in_Seconds = 100;
    t->app->f_Exact_Duration_in_Seconds = 100.0;
    t->app->array_Segments = {Segment(50, 60)};
    Show_Timeline(810);
    // 243 / 810 is 30 %. A height of 30 is well below the knob and the segment handles, so the
    // press grabs nothing.
    Press(243, 30);
    QCOMPARE(t->app->f_Timeline_Position, 30.0f);
    QCOMPARE(t->app->f_Current_Position, 30.0f);
    QVERIFY(t->app->timerSetCurrentPosition.isActive());
    // As nothing was grabbed, holding the button and moving must change neither the playhead nor
    // the segment.
    Drag(600);
    QCOMPARE(t->app->f_Timeline_Position, 30.0f);
    QCOMPARE(t->app->array_Segments.first().f_Start, 50.0f);
}

// A start edge may move between the end of the segment before it and its own end. Here that is 20
// to 50 for the second segment.
void Tst_Timeline::Start_Handle_Stops_At_Its_Limits()
{
    t->app->i_Duration_in_Seconds = 100;
    t->app->f_Exact_Duration_in_Seconds = 100.0;
    t->app->array_Segments = {Segment(10, 20), Segment(40, 50)};
    Show_Timeline(810);
    // 40 % of 810 is 324, so this handle covers 324 to 329 across and 98 to 110 up; the press
    // lands inside.
    Press(325, 104); // the second segment's start handle
    QVERIFY(t->app->array_Segments.at(1).b_Mouse_Down_Start);
    // Taken after the press, so the later comparison covers the drags alone.
    const float playhead = t->app->f_Timeline_Position;
    Drag(100);
    QCOMPARE(t->app->array_Segments.at(1).f_Start, 20.0f); // the previous end
    // 243 gives exactly 30 although the press was one pixel right of the edge: the edge goes to
    // the pointer, with no offset kept from the press.
    Drag(243);
    QCOMPARE(t->app->array_Segments.at(1).f_Start, 30.0f);
    QCOMPARE(t->app->f_Current_Position, 30.0f); // the preview follows the edge
    QCOMPARE(t->app->f_Timeline_Position, playhead); // the red playhead stays
    // 700 pixels would be about 86 %, past the segment's own end, so the edge stops there and the
    // segment has no length left.
    Drag(700);
    QCOMPARE(t->app->array_Segments.at(1).f_Start, 50.0f); // its own end: now empty
    QTest::mouseRelease(t->app->viewTimeline, Qt::LeftButton, {}, QPoint(700, 60));
    QVERIFY(!t->app->array_Segments.at(1).b_Mouse_Down_Start);
    QVERIFY(t->app->Empty_Segment());
}

// A neighbour that ends exactly where this segment starts is no limit, unlike one with a gap
// between. The edge can therefore be pulled across it, down to 0.
void Tst_Timeline::Touching_Neighbour_Does_Not_Hold_The_Edge()
{
    t->app->i_Duration_in_Seconds = 100;
    t->app->f_Exact_Duration_in_Seconds = 100.0;
    t->app->array_Segments = {Segment(10, 20), Segment(20, 30)};
    Show_Timeline(810);
    // 163 is inside the second segment's start handle, 162 to 167, and just outside the first
    // one's end handle, 157 to 162. One pixel or two to the left would grab the other segment.
    Press(163, 104);
    QVERIFY(t->app->array_Segments.at(1).b_Mouse_Down_Start);
    QVERIFY(!t->app->array_Segments.at(0).b_Mouse_Down_End);
    Drag(-50);
    QCOMPARE(t->app->array_Segments.at(1).f_Start, 0.0f);
}

// The mirror of the start handle's limits: the end edge may move between its own start, 10, and
// the next segment's start, 40. The handle covers 157 to 162, so 160 hits it.
void Tst_Timeline::End_Handle_Stops_At_The_Next_Start()
{
    t->app->i_Duration_in_Seconds = 100;
    t->app->f_Exact_Duration_in_Seconds = 100.0;
    t->app->array_Segments = {Segment(10, 20), Segment(40, 50)};
    Show_Timeline(810);
    Press(160, 100); // the first segment's end handle
    QVERIFY(t->app->array_Segments.at(0).b_Mouse_Down_End);
    Drag(800);
    QCOMPARE(t->app->array_Segments.at(0).f_End, 40.0f);
    Drag(0);
    QCOMPARE(t->app->array_Segments.at(0).f_End, 10.0f);
}

// The duration is left at zero. A position in percent has no time to refer to then, so the press
// must neither move the playhead nor start the timer that sets the current position.
void Tst_Timeline::Pointer_Does_Nothing_Without_A_Video()
{
    t->app->array_Segments = {Segment(10, 20)};
    Show_Timeline(810);
    Press(243, 30);
    Drag(500);
    QCOMPARE(t->app->f_Timeline_Position, 0.0f);
    QVERIFY(!t->app->timerSetCurrentPosition.isActive());
}

void Tst_Timeline::Strip_Plan_data()
{
    // Each child as its inputs: the seek, "+" each later stamp taken on the way in seconds after it,
    // "for" how long it reads, then per picture the cells it fills. Where keyframes are given, the
    // pictures are at 25 fps.
    QTest::addColumn<QStringList>("stamps");
    QTest::addColumn<QList<double>>("keyframes");
    QTest::addColumn<int>("pool");
    // The text of a whole plan: " | " separates children and ", " separates the inputs of one
    // child, which it works through in order.
    QTest::addColumn<QString>("children");
    const QStringList six = {"00:00:01.000", "00:00:02.000", "00:00:03.000",
                             "00:00:04.000", "00:00:05.000", "00:00:06.000"};
    QTest::newRow("keyframes not known: a seek each, neighbours shared out")
        << six << QList<double>() << 3
        << "00:00:01.000 [0], 00:00:02.000 [1] | 00:00:03.000 [2], 00:00:04.000 [3] | "
           "00:00:05.000 [4], 00:00:06.000 [5]";
    // The last stamp is 5 s after the seek, and the reading goes on for 0.06 s more. That is one
    // and a half frames at 25 fps, so the last wanted frame is still within the range read.
    QTest::newRow("one keyframe before all: one decoding through them")
        << six << QList<double> {0.0} << 3 << "00:00:01.000 +1 +2 +3 +4 +5 for 5.06 [0][1][2][3][4][5]";
    // Decoding on from 3 s would pass the keyframe at 3.5 s, so a seek to 4 s is the shorter way
    // and the run is split there.
    QTest::newRow("a keyframe between: a seek there")
        << six << QList<double> {0.0, 3.5} << 3
        << "00:00:01.000 +1 +2 for 2.06 [0][1][2] | 00:00:04.000 +1 +2 for 2.06 [3][4][5]";
    // A pool of one puts both inputs into the same child, one after the other, where a larger pool
    // would give them to two.
    QTest::newRow("a keyframe on a stamp: a seek to it")
        << six << QList<double> {0.0, 4.0} << 1
        << "00:00:01.000 +1 +2 for 2.06 [0][1][2], 00:00:04.000 +1 +2 for 2.06 [3][4][5]";
    QTest::newRow("a keyframe a hair before the stamp counts as on it")
        << QStringList {"00:00:01.000", "00:00:02.000"} << QList<double> {0.0, 2.0002} << 2
        << "00:00:01.000 [0] | 00:00:02.000 [1]";
    QTest::newRow("keyframes at every stamp: a seek each")
        << six << QList<double> {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0} << 2
        << "00:00:01.000 [0], 00:00:02.000 [1], 00:00:03.000 [2] | 00:00:04.000 [3], 00:00:05.000 [4], "
           "00:00:06.000 [5]";
    QTest::newRow("repeated stamps of a zoomed view: one picture for their cells")
        << QStringList {"00:00:01.000", "00:00:01.000", "00:00:01.000", "00:00:02.000", "00:00:02.000"}
        << QList<double>() << 3 << "00:00:01.000 [0 1 2] | 00:00:02.000 [3 4]";
    // 01:59:59.960 is 7199.96 s and comes before the keyframe at 7200, so it gets a seek of its
    // own. The next two share one, read for 0.04 + 0.06 = 0.1 s. Two seeks need only two children
    // although three are allowed.
    QTest::newRow("fine stamps within one keyframe's pictures")
        << QStringList {"01:59:59.960", "02:00:00.000", "02:00:00.040"} << QList<double> {7190.0, 7200.0} << 3
        << "01:59:59.960 [0] | 02:00:00.000 +0.04 for 0.1 [1][2]";
    QTest::newRow("more children than stamps")
        << QStringList {"00:00:05.000"} << QList<double>() << 3 << "00:00:05.000 [0]";
    QTest::newRow("no stamps: no child") << QStringList() << QList<double> {0.0} << 3 << "";
}

// Turns the plan into text and compares it as one string, so that the split into children, their
// order and the cells are checked together.
void Tst_Timeline::Strip_Plan()
{
    QFETCH(QStringList, stamps);
    QFETCH(QList<double>, keyframes);
    QFETCH(int, pool);
    QFETCH(QString, children);
    QList<double> frames;
    // Makes the list of frame times at 25 fps, from the first keyframe to one second past the last
    // stamp. For keyframes from 0 and a last stamp of 6 s that is k = 0 to 175, or 0 to 7 s. The
    // check comes first because first() and last() need a list that is not empty.
    if (!keyframes.isEmpty() && !stamps.isEmpty())
        for (qint64 k = qint64(keyframes.first() * 25);
             k <= qint64((*Seconds_From_Time_Text(stamps.last()) + 1) * 25); ++k)
            frames << double(k) / 25.0;
    QStringList described;
    for (const Strip_Run &run : Plan_Strip(stamps, QStringLiteral("v.mp4"), keyframes, frames, pool)) {
        QStringList inputs;
        for (const Strip_Input &input : run.inputs) {
            QString text = input.seek;
            for (const double d : input.after)
                text += QStringLiteral(" +%1").arg(d);
            // An input for a single picture has no length and is written without "for".
            if (input.length > 0)
                text += QStringLiteral(" for %1").arg(input.length);
            text += u' ';
            for (const QList<int> &cells : input.cells) {
                QStringList numbers;
                for (const int cell : cells)
                    numbers << QString::number(cell);
                text += u'[' + numbers.join(u' ') + u']';
            }
            inputs << text;
        }
        described << inputs.join(QStringLiteral(", "));
        // Ties the description to the command line: each planned input must appear as one -i, and
        // only those with a length may have a -t.
        QCOMPARE(run.arguments.count(QStringLiteral("-i")), run.inputs.size());
        QCOMPARE(run.arguments.count(QStringLiteral("-t")),
                 std::count_if(run.inputs.cbegin(), run.inputs.cend(),
                               [](const Strip_Input &i) { return i.length > 0; }));
    }
    QCOMPARE(described.join(QStringLiteral(" | ")), children);
}

// Sixteen stamps at the seventeenths of a minute, cut to whole seconds, are 3 or 4 s apart: 3, 7,
// 10, 14 and so on. The same over two hours gives steps of about 7 minutes. Keyframes are worth
// reading when cells are close enough to be decoded in one go; a single cell has no neighbour to
// share with.
void Tst_Timeline::Strip_Wants_Keyframes_data()
{
    QTest::addColumn<QStringList>("stamps");
    QTest::addColumn<bool>("wanted");
    QStringList minute, two_hours;
    for (int k = 1; k <= 16; ++k) {
        minute << QString::asprintf("00:00:%02d.000", k * 60 / 17);
        two_hours << QString::asprintf("%02d:%02d:00.000", k * 120 / 17 / 60, k * 120 / 17 % 60);
    }
    QTest::newRow("a minute's cells, 3.5 s apart") << minute << true;
    QTest::newRow("two hours' cells, 7 minutes apart") << two_hours << false;
    QTest::newRow("cells 10 s apart")
        << QStringList {"00:00:10.000", "00:00:20.000", "00:00:30.000"} << false;
    QTest::newRow("one cell") << QStringList {"00:00:03.000"} << false;
}

void Tst_Timeline::Strip_Wants_Keyframes()
{
    QFETCH(QStringList, stamps);
    QFETCH(bool, wanted);
    // The leading :: is needed, since inside the class the plain name means this test slot.
    QCOMPARE(::Strip_Wants_Keyframes(stamps), wanted);
}

// Runs the same checks over the different ways to get the pictures, so each must give the same
// strip. The rows vary the transport, whether keyframes are known when the set starts, and which
// clip is used.
void Tst_Timeline::Thumbnail_Chain_Fills_The_Strip_data()
{
    QTest::addColumn<bool>("pipes");
    QTest::addColumn<QString>("keyframes");
    QTest::addColumn<bool>("keyed");
    QTest::newRow("a few children, pictures on pipes") << true << "" << false;
    QTest::newRow("on pipes, keyframes known: one decoding through the cells") << true << "known" << false;
    QTest::newRow("on pipes, a keyframe every 1.6 s: seeks and decodings mixed") << true << "known" << true;
    QTest::newRow("on pipes, keyframes still being read") << true << "reading" << true;
    QTest::newRow("one child per cell") << false << "" << false;
}

void Tst_Timeline::Thumbnail_Chain_Fills_The_Strip()
{
    QFETCH(bool, pipes);
    QFETCH(QString, keyframes);
    QFETCH(bool, keyed);
    // Hides the member of the same name on purpose, so that the comparison pictures below come
    // from the same clip as the strip.
    const QString clip = keyed ? keyed_clip : this->clip;
    Use_Video(*t->app, clip, false);
    t->app->b_Thumbnail_Pipes = pipes;
    if (!keyframes.isEmpty())
        t->app->Read_Keyframes();
    // Only the "known" rows wait for the index. The "reading" row goes on at once, so its set is
    // asked for without waiting for the keyframes.
    if (keyframes == QLatin1String("known")) {
        QTRY_VERIFY_WITH_TIMEOUT(t->app->keyframeIndex()->Is_Ready(), 30000);
        QVERIFY(t->app->keyframeIndex()->List().valid);
    }
    // Noted beforehand, so the later check counts only the runs of this set.
    const quint64 single_runs = t->app->Thumbnail_Single_Runs();
    // Set up before the paint that starts the chain, so that the signal cannot be missed.
    QSignalSpy complete(t->app.get(), &AppDelegate::Thumbnails_Complete);
    Show_Timeline(810);
    t->app->viewTimeline->repaint(); // no flag: a new set
    QCOMPARE(t->app->array_Time_Stamps.size(), 10);
    QVERIFY(!t->app->spinnerLoadingThumbnails->isHidden());
    QVERIFY(complete.wait(60000));
    int pictures = 0;
    for (const QImage &picture : std::as_const(t->app->array_Thumbnails)) {
        if (picture.isNull())
            continue;
        ++pictures;
        QCOMPARE(picture.size(), QSize(81, 61));
    }
    QVERIFY2(pictures >= 9, qPrintable(QString::number(pictures))); // the last cell lies at the very end
    // The pipes brought every cell: none was made again one by one.
    if (pipes)
        QCOMPARE(t->app->Thumbnail_Single_Runs(), single_runs);
    else
        QCOMPARE(t->app->Thumbnail_Single_Runs(), single_runs + 10);
    // Cell k of the pictures belongs to stamp k, so a right picture in the wrong cell fails here
    // too.
    for (qsizetype k = 0; k < t->app->array_Thumbnails.size(); ++k) {
        const QImage &picture = t->app->array_Thumbnails.at(k);
        if (picture.isNull())
            continue;
        const double distance =
            Distance(picture, Independent_Thumbnail(clip, t->app->array_Time_Stamps.at(k), media.path()));
        QVERIFY2(distance < 1, qPrintable(QStringLiteral("cell %1: %2").arg(k).arg(distance)));
    }
    QVERIFY(t->app->spinnerLoadingThumbnails->isHidden());
    QVERIFY(t->app->b_Draw_Thumbnails);
    // Checked after the signal, by which time the chain must have cleared its temporary pictures
    // away.
    const QStringList leftovers = QDir(t->app->s_Output_Folder).entryList({QStringLiteral("*.bmp")});
    QVERIFY(leftovers.isEmpty());
}

// A tool that never ends must not hold up the strip: the time limit stops each child, the chain
// still reports its end, and no files or running children remain.
void Tst_Timeline::Hanging_Thumbnail_Runs_Are_Stopped()
{
    Use_Video(*t->app, clip, false);
    t->app->setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    Set_Fake_Mode("hang");
    t->app->i_Probe_Time_Limit_Ms = 500;
    QSignalSpy complete(t->app.get(), &AppDelegate::Thumbnails_Complete);
    Show_Timeline(810);
    t->app->viewTimeline->repaint();
    // Ten cells, three at a time, each stopped after half a second: the chain ends, with no picture.
    QVERIFY(complete.wait(30000));
    Set_Fake_Mode("");
    QVERIFY(std::all_of(t->app->array_Thumbnails.cbegin(), t->app->array_Thumbnails.cend(),
                        [](const QImage &picture) { return picture.isNull(); }));
    QVERIFY(!t->app->Thumbnail_Chain_Running());
    QVERIFY(QDir(t->app->s_Output_Folder).entryList({QStringLiteral("*.bmp")}).isEmpty());
}

void Tst_Timeline::Pictures_Are_Drawn_As_They_Arrive()
{
    // One child for the whole strip that sends its first picture and then hangs: that picture is drawn
    // while the child still runs, and stays when the child is stopped at its time limit.
    Use_Video(*t->app, clip, false);
    t->app->setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    Set_Fake_Mode("first-picture-then-hang");
    // With one child allowed, the whole strip depends on the run that hangs, and the time limit
    // below ends the chain after it.
    t->app->i_Thumbnail_Parallel = 1;
    t->app->i_Probe_Time_Limit_Ms = 300;
    QSignalSpy complete(t->app.get(), &AppDelegate::Thumbnails_Complete);
    Show_Timeline(810);
    t->app->viewTimeline->repaint();
    // value(0) gives a null image while the list is still empty, where at(0) would not be allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!t->app->array_Thumbnails.value(0).isNull(), 10000);
    QVERIFY(t->app->Thumbnail_Chain_Running());
    QCOMPARE(complete.count(), 0);
    t->app->b_Dont_Load_Thumbnails = true; // a paint of its own would start a new set
    const QImage shown = t->app->viewTimeline->grab().toImage();
    // x = 40 is the middle of the first cell and the row is 60 above the bottom, inside its
    // picture. The wide tolerance leaves room for what the painting does to the colour; the stored
    // picture itself is checked exactly below.
    QVERIFY(Near(shown.pixelColor(40, 130 - 60), Qt::red, 40));
    QVERIFY(complete.wait(30000));
    Set_Fake_Mode("");
    QCOMPARE(t->app->array_Thumbnails.value(0).pixelColor(40, 30), QColor(Qt::red));
    for (qsizetype k = 1; k < t->app->array_Thumbnails.size(); ++k)
        QVERIFY(t->app->array_Thumbnails.at(k).isNull());
}

// Starts a set of ten cells, then one of four before the first is awaited to its end. Results of
// the first that arrive late must not land in the second.
void Tst_Timeline::Restart_Mid_Chain_Keeps_Old_Pictures_Out()
{
    Use_Video(*t->app, clip, false);
    QSignalSpy complete(t->app.get(), &AppDelegate::Thumbnails_Complete);
    Show_Timeline(810);
    t->app->viewTimeline->repaint();
    QTRY_VERIFY_WITH_TIMEOUT(!t->app->array_Thumbnails.isEmpty(), 30000);
    t->app->viewTimeline->setFixedSize(324, 130); // a resize: a new, shorter set
    // Both flags are cleared so that the next paint makes a new set; either could otherwise make
    // it keep the old pictures.
    t->app->b_Dont_Load_Thumbnails = false;
    t->app->b_Draw_Thumbnails = false;
    t->app->viewTimeline->repaint();
    // 324 / 81 is exactly 4.
    QCOMPARE(t->app->array_Time_Stamps.size(), 4);
    QVERIFY(complete.wait(60000));
    QVERIFY(t->app->array_Thumbnails.size() <= 4);
    // Gives children of the old set time to deliver. A late picture would lengthen the list beyond
    // the four cells or fail the comparison below.
    QTest::qWait(300);
    QVERIFY(t->app->array_Thumbnails.size() <= 4);
    // Three of the four must be there; the last cell is at the very end of the clip and may have
    // no picture.
    Check_Pictures_Of_Their_Stamps(3);
}

void Tst_Timeline::Redraw_Meanwhile_Keeps_The_New_Strip_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a video opened") << "open";
    QTest::newRow("a zoom settled") << "zoom";
    QTest::newRow("the view widened") << "resize";
}

// The request to reuse pictures must not win over the one for a new set. If it did, the strip
// would keep the old set, or stay empty after an opening, and the checks on count and stamps would
// fail.
void Tst_Timeline::Redraw_Meanwhile_Keeps_The_New_Strip()
{
    // A redraw that reuses the pictures (the sound lane landing, a pipe's pictures, a playhead step) is
    // asked for before the paint that is to make the new strip: both requests become one paint.
    QFETCH(QString, change);
    const bool zoom = change == QLatin1String("zoom");
    QSignalSpy complete(t->app.get(), &AppDelegate::Thumbnails_Complete);
    QSignalSpy prepared(t->app.get(), &AppDelegate::Preparation_Finished);
    Show_Timeline(810);
    const auto meanwhile = [this] { t->app->Redraw_Timeline(true); };
    // Connected before the file is opened, so the extra redraw is asked for at the moment the
    // preparation ends.
    if (change == QLatin1String("open"))
        connect(t->app.get(), &AppDelegate::Preparation_Finished, t->app.get(), meanwhile);
    t->app->Open_Command_Line_File(clip);
    QVERIFY(prepared.wait(60000));
    int cells = 10;
    if (change != QLatin1String("open")) {
        // The set may already have been completed while the test waited for the preparation;
        // waiting without looking at the count first would then run into the time limit.
        QVERIFY(complete.count() > 0 || complete.wait(60000));
        // Forgets the first set's signal, so that the wait further down is for the set made by the
        // change.
        complete.clear();
    }
    if (zoom) {
        // Puts the extra redraw into the same timeout that ends the zoom, which is when the new
        // set is due.
        connect(&t->app->viewTimeline->Settle_Timer(), &QTimer::timeout, t->app.get(), meanwhile);
        t->app->viewTimeline->Zoom(4.0, 50.0f);
        QVERIFY(!t->app->viewTimeline->Range().Is_Whole());
    } else if (change == QLatin1String("resize")) {
        t->app->mainWindow()->resize(1215 + 400, 700);
        t->app->viewTimeline->setFixedSize(1215, 130);
        meanwhile(); // a playhead step in the same turn of the loop
        // 1215 / 81 is 15.
        cells = 15;
    }
    QVERIFY(complete.count() > 0 || complete.wait(60000));
    QCOMPARE(t->app->array_Thumbnails.size(), cells);
    QVERIFY(std::none_of(t->app->array_Thumbnails.cbegin(), t->app->array_Thumbnails.cend(),
                         [](const QImage &picture) { return picture.isNull(); }));
    if (zoom) // the zoomed range's own stamps: 3.75 s to 6.25 s
        QCOMPARE(t->app->array_Time_Stamps.first().left(8), QStringLiteral("00:00:03"));
    // With fifteen cells over 10 s the fourth ends at 4 * 10 / 15 = 2.67 s, cut to 2 s. In the set
    // of ten it stood for 4 s, so stamps left from the old set would be noticed.
    if (change == QLatin1String("resize")) { // the wider view's stamps: cells of 2/3 s
        QCOMPARE(t->app->array_Time_Stamps.at(3), QStringLiteral("00:00:02.000"));
        // Drawn across the whole new width.
        QTest::qWait(50);
        const QImage shown = t->app->viewTimeline->grab().toImage();
        QVERIFY(shown.pixelColor(1215 - 40, 130 - 60) != QColor::fromRgbF(0.52f, 0.80f, 0.92f, 1.0f));
    }
}

// Expects the strip at 324 wide over the ten second clip: the list of old stamps has four entries,
// so a longer strip would index past its end.
void Tst_Timeline::Check_Pictures_Of_Their_Stamps(int at_least)
{
    // Every picture is the frame of the new set's stamp for its cell, not the old set's (1 s, 2 s,
    // 3 s, 4 s for cells 0 to 3: the new stamps are 2 s, 5 s, 7 s, 10 s).
    const QStringList old_stamps = {"00:00:01.000", "00:00:02.000", "00:00:03.000", "00:00:04.000"};
    int pictures = 0;
    for (qsizetype k = 0; k < t->app->array_Thumbnails.size(); ++k) {
        const QImage &picture = t->app->array_Thumbnails.at(k);
        if (picture.isNull())
            continue;
        ++pictures;
        const QImage expected = Independent_Thumbnail(clip, t->app->array_Time_Stamps.at(k), media.path());
        const double distance = Distance(picture, expected);
        QVERIFY2(distance < 1, qPrintable(QStringLiteral("cell %1: %2").arg(k).arg(distance)));
        // Proves that the comparison can tell the sets apart. Were the frames of both stamps
        // nearly alike, an old picture would pass as a new one.
        if (t->app->array_Time_Stamps.at(k) != old_stamps.at(k))
            QVERIFY(Distance(expected, Independent_Thumbnail(clip, old_stamps.at(k), media.path())) > 3);
    }
    QVERIFY2(pictures >= at_least, qPrintable(QString::number(pictures)));
}

void Tst_Timeline::Cancelled_Set_Leaves_No_Late_Pictures()
{
    // The first set's children write their pictures only after they were told to stop, as a real
    // one may during the grace; the second set's children start later than those pictures land.
    Use_Video(*t->app, clip, false);
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("late-picture");
    QSignalSpy complete(t->app.get(), &AppDelegate::Thumbnails_Complete);
    Show_Timeline(810);
    t->app->viewTimeline->repaint();
    // All children of the first set must be running before the mode changes, so that they have
    // started under the first mode and the second set's children under the next.
    QTRY_VERIFY_WITH_TIMEOUT(Living_Children().size() == t->app->i_Thumbnail_Parallel, 10000);
    Set_Fake_Mode("slow-real");
    t->app->viewTimeline->setFixedSize(324, 130);
    t->app->b_Dont_Load_Thumbnails = false;
    t->app->b_Draw_Thumbnails = false;
    t->app->viewTimeline->repaint();
    QCOMPARE(t->app->array_Time_Stamps.size(), 4);
    QVERIFY(complete.wait(60000));
    // The second set is complete while children of the first may still be about to write, so its
    // pictures must be right before the stopped ones are gone.
    Check_Pictures_Of_Their_Stamps(3);
    // The stopped children's pictures are removed once they end.
    QTRY_VERIFY_WITH_TIMEOUT(Living_Children().isEmpty(), 10000);
    // A short wait after the last child has ended, so that the application can handle that end and
    // remove the files.
    QTest::qWait(100);
    QDir work(t->app->s_Output_Folder);
    QCOMPARE(work.entryList({QStringLiteral("*.bmp")}, QDir::Files), QStringList());
}

// A program that cannot be started gives no output and no exit code, yet the chain has to count
// each failed start as done. Otherwise the signal would not come and the spinner would stay.
void Tst_Timeline::Missing_Program_Still_Completes_The_Chain()
{
    Use_Video(*t->app, clip, false);
    t->app->sffmpegPath = t->home.filePath(QStringLiteral("no-ffmpeg"));
    QSignalSpy complete(t->app.get(), &AppDelegate::Thumbnails_Complete);
    Show_Timeline(405);
    t->app->viewTimeline->repaint();
    QVERIFY(complete.wait(10000));
    QVERIFY(t->app->spinnerLoadingThumbnails->isHidden());
}

void Tst_Timeline::Missing_Video_Leaves_The_Strip_Empty()
{
    Use_Video(*t->app, clip, false);
    // Changed after the video was set up, so the duration is known and cells are planned, but
    // there is no file for the runs to open.
    t->app->s_File_Path = media.filePath(QStringLiteral("gone.mp4"));
    QSignalSpy complete(t->app.get(), &AppDelegate::Thumbnails_Complete);
    Show_Timeline(405);
    t->app->viewTimeline->repaint();
    QVERIFY(complete.wait(30000));
    // Holds for an empty list as well: whether the cells are null or were never added, nothing is
    // shown.
    QVERIFY(std::all_of(t->app->array_Thumbnails.begin(), t->app->array_Thumbnails.end(),
                        [](const QImage &p) { return p.isNull(); }));
    QVERIFY(t->app->spinnerLoadingThumbnails->isHidden());
}

// Supplies main() with an application object for widgets. The .moc file is included after it
// because the class with Q_OBJECT is defined in this source file, and its generated code needs the
// full definition.
QTEST_MAIN(Tst_Timeline)
#include "tst_timeline.moc"
