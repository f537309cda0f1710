/*
 * Holds one promise from several sides: a picture number, a time in seconds and a percent of the
 * timeline name the same picture wherever they are used. The early tests feed numbers or made-up
 * ffprobe text straight to the time model and the functions that plan cuts. The later ones have
 * ffmpeg build short clips, mark segments in a running app or hand a list to the command line,
 * export, and then decode the output to see which source pictures and how much sound it holds.
 * Clips go into one temporary folder that the tests share, while app state is made anew in each
 * test. In the app tests the keyframe read has to end before picture numbers are compared, and
 * dialog answers have to be queued before a command runs.
 */
#include "Test_Support.h"

#include "export/Export_Plan.h"
#include "export/Fast_Cut_Plan.h"
#include "export/Track_Plan.h"
#include "media/Keyframe_Index.h"
#include "media/Time_Model.h"
#include "settings/Export_Settings.h"
#include "timeline/Segment_Edits.h"
#include "timeline/Timeline_Geometry.h"
#include "timeline/Timeline_View_Range.h"
#include "timeline/View_Segment_List.h"
#include "tools/Clock_Strings.h"
#include "tools/Window_Progress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

namespace {
// Pictures() cuts raw output into blocks of kWidth * kHeight = 6144 bytes, so a clip whose
// pictures are compared has to be made at this size.
constexpr int kWidth = 96;
constexpr int kHeight = 64;
// A 2.5 s clip at 30 fps has 75 pictures and keyframes at 0, 12, 24, 36, 48, 60 and 72. The
// variable one keeps 45 of them, which still leaves the four keyframes the export test asks for.
constexpr int kGroup = 12; // pictures from one keyframe to the next

// Hands back what the program wrote to its standard output and reports no error of its own. A
// program that fails to start, fails or runs out of time gives short or empty output, which
// callers notice by a wrong size or a number read as 0.
QByteArray Output_Of(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // ffmpeg listens for key commands on its standard input; the null device keeps it from waiting
    // on or swallowing the test's own input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Waits at most two minutes; the result is not looked at, so what has arrived by then is what
    // the caller gets.
    process.waitForFinished(120000);
    return process.readAllStandardOutput();
}

// A clip with sound, a keyframe every kGroup pictures. rate: an ffmpeg rate; variable: every third picture
// after the first second is dropped, so the gaps differ.
QString Make_Rate_Clip(const QString &folder, const QString &name, const QString &rate, bool variable)
{
    const QString path = QDir(folder).filePath(name);
    QStringList arguments = {
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=2.5").arg(kWidth).arg(kHeight).arg(rate),
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=440:duration=2.5"};
    // From 75 pictures this keeps 0 to 29 and then 30, 33, ... 72, 45 in all: the first 30 lie
    // 1/30 s apart, the others 0.1 s. The comma inside lt() and mod() is escaped because a bare
    // one would end the filter. The vfr mode leaves the gaps as they are, where a constant rate
    // would fill them with repeats.
    if (variable)
        arguments << "-vf"
                  << "select='lt(n\\,30)+not(mod(n\\,3))'"
                  << "-fps_mode"
                  << "vfr";
    // -g sets the longest distance between keyframes and -sc_threshold 0 keeps scene changes from
    // adding more, so they fall on exact multiples of kGroup. The tests pick pictures right beside
    // keyframes and rely on that.
    arguments << "-c:v"
              << "libx264"
              << "-preset"
              << "veryfast"
              << "-pix_fmt"
              << "yuv420p"
              << "-g" << QString::number(kGroup) << "-keyint_min" << QString::number(kGroup)
              << "-sc_threshold"
              << "0"
              << "-c:a"
              << "aac"
              << "-shortest" << path;
    return Make_With_Ffmpeg(arguments, path, 120000);
}

// Every decoded picture of a file's first video stream, grey, in order, as the decoder shows them.
QList<QByteArray> Pictures(const QString &path)
{
    // passthrough gives each decoded picture once. Any other mode might repeat or drop pictures to
    // hold an even rate, and the counts compared by the tests would then be ffmpeg's and not the
    // file's. Grey is one byte per pixel, which fixes the block size used below.
    const QByteArray raw = Output_Of(QStringLiteral("ffmpeg"),
                                     {"-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                                      "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    QList<QByteArray> pictures;
    // The bound leaves out an incomplete block at the end, so output that was cut short gives
    // fewer pictures and not a damaged one.
    for (qsizetype at = 0; at + kWidth * kHeight <= raw.size(); at += kWidth * kHeight)
        pictures << raw.mid(at, kWidth * kHeight);
    return pictures;
}

// Mean squared difference per byte: two pictures that are 2 apart everywhere give 4, equal ones 0.
// Bytes past the shorter array are not compared, and the divisor is at least 1, so an empty first
// array gives 0 and no division by zero.
double Difference(const QByteArray &a, const QByteArray &b)
{
    double sum = 0;
    for (qsizetype k = 0; k < a.size() && k < b.size(); ++k) {
        // The cast to quint8 matters where char is signed: a grey value of 200 would otherwise
        // read as -56 and sit far away from 199.
        const double d = double(quint8(a.at(k))) - double(quint8(b.at(k)));
        sum += d * d;
    }
    return sum / double(std::max<qsizetype>(1, a.size()));
}

// The source picture a decoded picture is: the nearest of all (re-encoded pictures are close, not equal).
qint64 Which_Picture(const QByteArray &picture, const QList<QByteArray> &source)
{
    // Stays -1 if there are no source pictures, which no expected picture number equals.
    qint64 best = -1;
    double lowest = 1e300;
    for (qsizetype k = 0; k < source.size(); ++k) {
        const double d = Difference(picture, source.at(k));
        // The strict comparison gives a tie to the earlier picture. The answer is a number only if
        // the source's pictures differ from one another, which the moving test pattern sees to.
        if (d < lowest) {
            lowest = d;
            best = k;
        }
    }
    return best;
}

// Turns keyframe times in seconds into picture numbers, in the list's order, so that tests can
// pick the picture just after or just before a keyframe. The model and the list have to come from
// the same clip.
QList<qint64> Keyframe_Pictures(const Time_Model &time, const Keyframe_List &list)
{
    QList<qint64> pictures;
    for (const double t : list.keyframes)
        pictures << time.Shown_At(t);
    return pictures;
}
// Five seconds of pictures at 30 fps with a keyframe every 12, and the sound the row's lavfi arguments make.
bool Make_Sounded_Clip(const QString &clip, const QString &sound)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // The sound text is split at single spaces, so no argument inside it can hold a space. It
    // stands after the picture's -i and before the codecs, which makes an -itsoffset in it apply
    // to the sound input and leaves the picture at 0.
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList {"-v", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=5").arg(kWidth).arg(kHeight)}
            + sound.split(u' ')
            + QStringList {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "12",
                           "-c:a", "aac", clip});
    // True only if ffmpeg ended in time, did not crash and returned 0. The exit code means
    // something only after a normal exit, so that is asked first.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds, and
// fetches the columns by name. A column's type in addColumn has to match the one in QFETCH
// exactly. The tests that need an app build their own Test_App, so segments, alerts and settings
// do not carry over from row to row.
class Tst_Time_Model : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Pictures_Round_Trip_data();
    void Pictures_Round_Trip();
    void Segments_Keep_Their_Pictures_data();
    void Segments_Keep_Their_Pictures();
    void Last_Picture_Ends_With_Its_Stream_data();
    void Last_Picture_Ends_With_Its_Stream();
    void Dragged_Edges_data();
    void Dragged_Edges();
    void Field_Order_Options_data();
    void Field_Order_Options();
    void Cut_Clock_Strings_data();
    void Cut_Clock_Strings();
    void Every_Way_Lands_On_The_Same_Pictures_data();
    void Every_Way_Lands_On_The_Same_Pictures();
    void Capture_Takes_The_Picture_Shown_data();
    void Capture_Takes_The_Picture_Shown();
    void Exact_Cuts_Wait_For_The_Keyframes_data();
    void Exact_Cuts_Wait_For_The_Keyframes();
    void Sound_Stays_On_The_Picture_data();
    void Sound_Stays_On_The_Picture();
    void Field_Order_And_Single_Pictures_data();
    void Field_Order_And_Single_Pictures();
    void Audio_Commands_Keep_The_Pictures_Spans();
    void Sound_Reach_data();
    void Sound_Reach();
    void Shown_Times_Are_Picture_Starts();
    void Batch_Cuts_Keep_A_Phones_Pictures_data();
    void Batch_Cuts_Keep_A_Phones_Pictures();
    void Segments_Without_Sound_data();
    void Segments_Without_Sound();

private:
    // Source clips are written here and the folder goes away with the test object. Clips with
    // different content need different names, since a row may run while an earlier row's file is
    // still there.
    QTemporaryDir media;
};

// Runs once before the tests. If it fails Qt Test runs none of them, which is better than many
// errors about clips that could not be written.
void Tst_Time_Model::initTestCase()
{
    QVERIFY(media.isValid());
}

void Tst_Time_Model::Pictures_Round_Trip_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("duration");
    for (const double rate :
         {24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0, 50.0, 60000.0 / 1001.0, 60.0}) {
        QTest::addRow("%.3f fps, 10 s", rate) << rate << 10.0;
        QTest::addRow("%.3f fps, 3 hours", rate) << rate << 10800.0;
    }
}

// Every picture's percent shows that picture, its end keeps it, and a step of one lands on the next.
void Tst_Time_Model::Pictures_Round_Trip()
{
    QFETCH(double, rate);
    QFETCH(double, duration);
    const Time_Model time = Time_Model::Constant(duration, rate);
    QVERIFY(time.Has_Pictures());
    // The count is rounded to the nearest whole picture: 10 s at 24000/1001 is 239.76, which has
    // to give 240.
    QCOMPARE(time.Count(), qint64(std::floor(duration * rate + 0.5)));
    // The 10 s rows have at most 600 pictures and are walked one by one. The 3 hour rows are
    // sampled every 997 pictures, about 650 checks at 60 fps, which keeps them quick and still
    // reaches the far end of the timeline.
    const qint64 step = time.Count() > 1000 ? 997 : 1;
    // The last check in the loop steps back 0.5 ms in the 10 s rows and 10800 * 5e-7 = 5.4 ms in
    // the 3 hour rows. Both are shorter than a picture at 60 fps, 16.7 ms, so the answer has to be
    // exactly k - 1.
    for (qint64 k = 0; k < time.Count(); k += step) {
        const float p = time.Percent_Of(k);
        QCOMPARE(time.Picture_Of(p), k);
        // The percent may be rounded up but not down: one that lands a hair before the picture's
        // start would already name the picture before it.
        QVERIFY(time.Seconds_Of(p) >= time.Time_Of(k));
        // From a picture's start to its end there is just that picture. The end percent must
        // therefore fall neither on the picture's own side nor so far on that the next one's start
        // is inside.
        const Time_Model::Span one = time.Pictures_Of(p, time.Percent_Of_End(k));
        QCOMPARE(one.first, k);
        QCOMPARE(one.last, k);
        // Steps past either end stay on the last or the first picture, which is what min and max
        // stand for in the expected values.
        QCOMPARE(time.Picture_Of(time.Percent_After_Pictures(p, 1)), std::min(k + 1, time.Last()));
        QCOMPARE(time.Picture_Of(time.Percent_After_Pictures(p, -1)), std::max<qint64>(k - 1, 0));
        // Just before a picture the one before it is still shown: half a millisecond, or on a long video
        // what a single-precision percent can tell apart.
        if (k > 0)
            QCOMPARE(time.Shown_At(time.Time_Of(k) - std::max(0.0005, duration * 5e-7)), k - 1);
    }
    // No picture starts at the very end, yet the end key's percent, the full duration and 100 %
    // all have to name the last picture and not a number past it.
    QCOMPARE(time.Picture_Of(time.Percent_Of_Last()), time.Last());
    QCOMPARE(time.Frame_Label(duration), QStringLiteral("frame %1").arg(time.Last()));
    QCOMPARE(time.Picture_Of(100.0f), time.Last());
}

// The rows share one rule: a picture belongs to a segment if it starts inside it, at or after the
// segment's start and before its end. Two segments that meet at one percent therefore share no
// picture.
void Tst_Time_Model::Segments_Keep_Their_Pictures_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last"); // first - 1: none
    // 25 fps, 10 s: a picture is 0.4 % of the timeline.
    QTest::newRow("whole") << 0.0f << 100.0f << qint64(0) << qint64(249);
    // 10 % is 1.00 s, the start of picture 25. 20 % is 2.00 s, the start of picture 50, and since
    // the end is not part of the segment the last one is 49.
    QTest::newRow("on picture starts") << 10.0f << 20.0f << qint64(25) << qint64(49);
    // 10.1 % is 1.01 s, inside picture 25, which runs from 1.00 to 1.04 s. It started before the
    // segment, so 26 is the first.
    QTest::newRow("start inside a picture keeps the next") << 10.1f << 20.0f << qint64(26) << qint64(49);
    // 20.1 % is 2.01 s, and picture 50 has started at 2.00 s, so it is kept whole.
    QTest::newRow("end inside a picture keeps it") << 10.0f << 20.1f << qint64(25) << qint64(50);
    // Between 1.01 and 1.03 s no picture starts. The first is then 26 and the last 25, the form an
    // empty span has.
    QTest::newRow("inside one picture holds none") << 10.1f << 10.3f << qint64(26) << qint64(25);
    // 99.99 % is 9.999 s, after the last picture's start at 9.96 s. The first is 250, one past the
    // highest valid number, so a span has to be asked whether it is Empty before its ends are
    // used.
    QTest::newRow("past the last picture holds none") << 99.99f << 100.0f << qint64(250) << qint64(249);
    QTest::newRow("to the end keeps the last") << 99.6f << 100.0f << qint64(249) << qint64(249);
}

void Tst_Time_Model::Segments_Keep_Their_Pictures()
{
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    const Time_Model time = Time_Model::Constant(10.0, 25.0);
    const Time_Model::Span span = time.Pictures_Of(start, end);
    QCOMPARE(span.first, first);
    QCOMPARE(span.last, last);
    // Empty() has to agree with the order of the two numbers, since either can be used to tell
    // that a segment holds nothing.
    QCOMPARE(span.Empty(), last < first);
}

void Tst_Time_Model::Last_Picture_Ends_With_Its_Stream_data()
{
    // Text in the form of ffprobe's compact packet output, one packet a line in decoding order. K
    // in the flags marks a keyframe.
    QTest::addColumn<QString>("packets");
    QTest::addColumn<double>("end"); // of the last picture
    // The last packet starts at 0.08 s and lasts 0.04 s: 0.12.
    QTest::newRow("constant rate: its packet's length")
        << "packet|pts_time=0.0|dts_time=0.0|duration_time=0.04|flags=K_\n"
           "packet|pts_time=0.04|dts_time=0.04|duration_time=0.04|flags=__\n"
           "packet|pts_time=0.08|dts_time=0.08|duration_time=0.04|flags=__\n"
        << 0.12;
    // 0.2 + 0.033333 = 0.233333. Repeating the gap before it would give 0.3 and stretch the last
    // picture to three times its length.
    QTest::newRow("variable rate: shorter than the gap before it")
        << "packet|pts_time=0.0|dts_time=0.0|duration_time=0.1|flags=K_\n"
           "packet|pts_time=0.1|dts_time=0.1|duration_time=0.1|flags=__\n"
           "packet|pts_time=0.2|dts_time=0.2|duration_time=0.033333|flags=__\n"
        << 0.233333;
    // The lines are in decoding order, with dts rising, while the picture shown last stands on the
    // second line: 0.08 + 0.05 = 0.13. Taking the last line instead would give 0.04 + 0.04 = 0.08.
    QTest::newRow("B-frames: the packet shown last, not the one decoded last")
        << "packet|pts_time=0.0|dts_time=-0.04|duration_time=0.04|flags=K_\n"
           "packet|pts_time=0.08|dts_time=0.0|duration_time=0.05|flags=__\n"
           "packet|pts_time=0.04|dts_time=0.04|duration_time=0.04|flags=__\n"
        << 0.13;
    // The length is missing on the first line and N/A on the others, so the gap between the last
    // two pictures stands in: 0.2 + 0.1 = 0.3.
    QTest::newRow("length not told: as long as the one before")
        << "packet|pts_time=0.0|dts_time=0.0|flags=K_\n"
           "packet|pts_time=0.1|dts_time=0.1|duration_time=N/A|flags=__\n"
           "packet|pts_time=0.2|dts_time=0.2|duration_time=N/A|flags=__\n"
        << 0.3;
    // Taken as it is, a zero would end the last picture at its own start. It is handled like a
    // missing length: 0.1 + 0.1 = 0.2.
    QTest::newRow("a zero length is not told")
        << "packet|pts_time=0.0|dts_time=0.0|duration_time=0|flags=K_\n"
           "packet|pts_time=0.1|dts_time=0.1|duration_time=0|flags=__\n"
        << 0.2;
}

// The last picture ends where its stream says: the frame label, the out-point and the fast way's cut agree.
void Tst_Time_Model::Last_Picture_Ends_With_Its_Stream()
{
    QFETCH(QString, packets);
    QFETCH(double, end);
    const Keyframe_List list = Parse_Keyframe_Packets(packets);
    QVERIFY(list.valid);
    // Much longer than the few pictures, so that an end taken from the file's duration could not
    // pass for the stream's own.
    const double duration = 10.0;
    // The time model and the snapping below are both fed from one parsed list, and the test is
    // that they arrive at the same end by their separate ways.
    const Time_Model time =
        Time_Model::From_Pictures(duration, list.frames, Frame_Interval(list), list.last_end);
    QVERIFY(std::abs(time.End_Of(time.Last()) - end) < 1e-9);
    // Asked for everything from the last picture's start to 10 s, the cut has to shrink to one
    // picture and to that picture's end.
    const Frame_Span span = Snap_To_Frames(list, time.Time_Of(time.Last()), duration, duration);
    QCOMPARE(span.frames, 1);
    QVERIFY2(std::abs(span.end - end) < 1e-9, qPrintable(QString::number(span.end, 'f', 6)));
    // A cut to the last picture's end keeps it and no more.
    const Frame_Span whole = Snap_To_Frames(list, 0, end, duration);
    QCOMPARE(whole.frames, int(list.frames.size()));
    QVERIFY(std::abs(whole.end - end) < 1e-9);
}

void Tst_Time_Model::Dragged_Edges_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("view_start");
    QTest::addColumn<double>("view_end");
    QTest::addColumn<float>("pointer");
    QTest::addColumn<double>("width");
    // With an expected edge the result is compared with that time's percent. The rows turn on how
    // many pixels a picture covers: width * (100 / pictures) / (view_end - view_start).
    QTest::addColumn<double>("edge"); // seconds; -1: the pointer as it is
    // 25 fps.
    QTest::newRow("whole view of 1000 s: a picture under a pixel")
        << 1000.0 << 0.0 << 100.0 << 10.13f << 800.0 << -1.0;
    // 250 pictures over 500 px are 2 px each, too narrow to aim at, and the pointer's percent
    // comes back unchanged. The limit for snapping lies between this row and the next.
    QTest::newRow("a picture of 2 px is not snapped") << 10.0 << 0.0 << 100.0 << 10.13f << 500.0 << -1.0;
    // 800 / 250 = 3.2 px. The pointer at 1.013 s is inside picture 25, from 1.00 to 1.04 s, and
    // nearer to its start.
    QTest::newRow("a picture of 3.2 px is") << 10.0 << 0.0 << 100.0 << 10.13f << 800.0 << 1.0;
    // The view shows 2 % of the timeline and a picture is 0.4 % of it, so each covers 160 px.
    QTest::newRow("zoomed: onto the picture's start") << 10.0 << 9.0 << 11.0 << 10.13f << 800.0 << 1.0;
    // 1.031 s lies 0.009 s from 1.04 and 0.031 s from 1.00, so the nearer edge is the next
    // picture's start.
    QTest::newRow("zoomed: onto the next picture's start") << 10.0 << 9.0 << 11.0 << 10.31f << 800.0 << 1.04;
    QTest::newRow("zoomed: on an edge stays") << 10.0 << 9.0 << 11.0 << 10.4f << 800.0 << 1.04;
    // 9.99 s lies between the last picture's start at 9.96 s and its end at 10 s. The end counts
    // as an edge although no picture starts there; without it a drag could not reach the end of
    // the video.
    QTest::newRow("zoomed at the end: the last picture's end")
        << 10.0 << 98.0 << 100.0 << 99.9f << 800.0 << 10.0;
    QTest::newRow("zoomed at the start") << 10.0 << 0.0 << 2.0 << 0.1f << 800.0 << 0.0;
}

// A dragged edge goes onto picture edges where the zoom makes a picture a few pixels wide.
void Tst_Time_Model::Dragged_Edges()
{
    QFETCH(double, duration);
    QFETCH(double, view_start);
    QFETCH(double, view_end);
    QFETCH(float, pointer);
    QFETCH(double, width);
    QFETCH(double, edge);
    const Time_Model time = Time_Model::Constant(duration, 25.0);
    const Timeline_View_Range range(view_start, view_end);
    const float got = Timeline::Dragged_Edge(pointer, time, range, width);
    // The expected value goes through the model's own Percent_Of_Seconds, so a snapped edge has to
    // be the very percent that other code gets for that time.
    QCOMPARE(got, edge < 0 ? pointer : time.Percent_Of_Seconds(edge));
    // Used as a segment's start, the snapped percent has to keep the picture that begins at the
    // edge; a rounding below it or too far above would add or lose one. An edge at the full
    // duration is left out, since no picture starts there.
    if (edge >= 0 && edge < duration)
        QCOMPARE(time.Pictures_Of(got, 100.0f).first, time.Shown_At(edge));
    // Without pictures nothing snaps; past the pictures, where only the sound goes on, neither.
    QCOMPARE(Timeline::Dragged_Edge(pointer, Time_Model::Constant(duration, 0.0), range, 800.0), pointer);
    // Three pictures, the last from 0.08 s, in a timeline that goes on for 10 or 1000 s. In the
    // row that points at 0.01 s the pointer is still over these pictures, so the condition below
    // skips it.
    const Time_Model early = Time_Model::From_Pictures(duration, {0.0, 0.04, 0.08}, 0.04);
    if (early.Seconds_Of(pointer) >= early.End_Of(early.Last()))
        QCOMPARE(Timeline::Dragged_Edge(pointer, early, range, width), pointer);
}

void Tst_Time_Model::Field_Order_Options_data()
{
    QTest::addColumn<QString>("field_order");
    QTest::addColumn<QStringList>("options");
    // ildct and ilme make the encoder work by field, and tff or bff tells x264 which field comes
    // first. The specifier v:0 on both options is the one handed to the function under test.
    const QStringList top = {"-flags:v:0", "+ildct+ilme", "-x264-params:v:0", "tff=1"};
    const QStringList bottom = {"-flags:v:0", "+ildct+ilme", "-x264-params:v:0", "bff=1"};
    // These three rows expect no options at all: an order that is absent or not known is treated
    // like a progressive one.
    QTest::newRow("progressive") << "progressive" << QStringList();
    QTest::newRow("not told") << "" << QStringList();
    QTest::newRow("unknown") << "unknown" << QStringList();
    QTest::newRow("top first") << "tt" << top;
    // Of the two letters the second one, the field shown first, decides: bt goes with tt and tb
    // goes with bb.
    QTest::newRow("bottom coded first, top shown first") << "bt" << top;
    QTest::newRow("bottom first") << "bb" << bottom;
    QTest::newRow("top coded first, bottom shown first") << "tb" << bottom;
}

void Tst_Time_Model::Field_Order_Options()
{
    QFETCH(QString, field_order);
    QFETCH(QStringList, options);
    // The leading :: is needed, since inside the class the plain name means this test slot.
    QCOMPARE(::Field_Order_Options(QStringLiteral("v:0"), field_order), options);
    // The plan of an interlaced source codes the cuts and the join by field.
    const Source_Tracks tracks = Tracks_From_Probe(
        QStringLiteral(
            R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264","field_order":"%1"},)"
            R"({"index":1,"codec_type":"audio","codec_name":"aac"}]})")
            .arg(field_order)
            .toUtf8());
    // The field order now comes in through a probe report, and the same options have to turn up in
    // the plan's video options, in its options for a cut and in the join's command line.
    const Mp4_Tracks plan = Plan_Mp4_Tracks(tracks);
    QCOMPARE(plan.video_options, options);
    // The field options start after four other arguments. For a progressive source mid(4, 0) is
    // empty and equals the empty list, so the line holds for those rows too.
    QCOMPARE(plan.cut_options.mid(4, options.size()), options);
    // The input and the filter take the first four places, so the options have to be inserted at
    // index 4, and the output name has to remain last because ffmpeg applies options to the file
    // that follows them.
    const QStringList join = Keep_Tracks_In_Join({"-i", "a.mp4", "-lavfi", "concat=n=1:a=1:v=1", "out.mp4"},
                                                 plan, 1, QString(), QString());
    QCOMPARE(join.mid(4, options.size()), options);
    QCOMPARE(join.last(), QStringLiteral("out.mp4"));
}

void Tst_Time_Model::Cut_Clock_Strings_data()
{
    // The clock has three decimals if the time is a whole number of milliseconds and six if it is
    // not.
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("clock");
    QTest::newRow("zero") << 0.0 << "00:00:00.000";
    QTest::newRow("whole milliseconds") << 5.04 << "00:00:05.040";
    // Picture 39 at 30000/1001 fps starts at 1.3013 s. With three decimals the text would say
    // 1.301, 0.3 ms too early and still inside picture 38.
    QTest::newRow("NTSC picture to the microsecond") << 39 * 1001.0 / 30000.0 << "00:00:01.301300";
    QTest::newRow("hours") << 3723.5 << "01:02:03.500";
    // A time below zero is held at 0, so no minus sign reaches a command line.
    QTest::newRow("negative reads 0") << -1.0 << "00:00:00.000";
}

void Tst_Time_Model::Cut_Clock_Strings()
{
    QFETCH(double, seconds);
    QFETCH(QString, clock);
    QCOMPARE(Cut_Clock_String(seconds), clock);
}

void Tst_Time_Model::Every_Way_Lands_On_The_Same_Pictures_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("variable");
    // The rates are written as ffmpeg takes them: 24000/1001 is exact, while a rounded 23.976
    // would be a slightly different rate.
    for (const char *rate : {"24000/1001", "24", "25", "30000/1001", "30", "50", "60000/1001", "60"})
        QTest::newRow(rate) << QString::fromLatin1(rate) << false;
    QTest::newRow("variable rate") << QStringLiteral("30") << true;
}

// For the first picture, one after a keyframe, one before a keyframe and the last: the frame label, the
// frame steps, Go to Time by time and by frame, I and O, a CSV round trip, and the four exports all mean
// the same pictures; every output holds exactly those, its first and last being the source's.
void Tst_Time_Model::Every_Way_Lands_On_The_Same_Pictures()
{
    QFETCH(QString, rate);
    QFETCH(bool, variable);
    // A slash cannot stand in a file name, and the v keeps the variable clip at 30 fps apart from
    // the constant one.
    const QString name =
        QStringLiteral("clip %1%2.mp4").arg(QString(rate).replace(u'/', u'_'), variable ? "v" : "");
    const QString clip = Make_Rate_Clip(media.path(), name, rate, variable);
    const QList<QByteArray> source = Pictures(clip);
    // More than 36 pictures means that a fourth keyframe, on picture 36, exists; the segments
    // below need it.
    QVERIFY(source.size() > 3 * kGroup);

    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    app.mainWindow()->show();
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    // QSignalSpy::wait counts only a signal that arrives while it waits, so it relies on the
    // preparation ending after OpenFile has returned.
    QVERIFY(finished.wait(60000));
    // Picture times come from the keyframe index, which is read in the background. Until it is
    // done the model cannot know a variable rate's gaps.
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    const Time_Model &time = app.Edit_Time();
    // The model has to count as many pictures as the decoder gives. From here on a picture number
    // is also an index into source.
    QCOMPARE(time.Count(), qint64(source.size()));
    QCOMPARE(time.Variable_Rate(), variable);
    const QList<qint64> keyframes = Keyframe_Pictures(time, app.keyframeIndex()->List());
    QVERIFY(keyframes.size() >= 3);
    // With keyframes on pictures 0, 12, 24 and 36 the chosen ones are 13, 23 and, below, 35.
    const qint64 after_keyframe = keyframes.at(1) + 1;
    const qint64 before_keyframe = keyframes.at(2) - 1;
    // Also a start just before a keyframe, where a variable rate's input seek lands past the picture.
    QVERIFY(keyframes.size() >= 4);
    const qint64 before_next_keyframe = keyframes.at(3) - 1;
    const qint64 last = time.Last();
    QLabel *label = app.mainWindow()->findChild<QLabel *>(QStringLiteral("labelCurrentFrame"));
    QVERIFY(label);

    for (const qint64 picture : {qint64(0), after_keyframe, before_keyframe, last}) {
        const QString named = QStringLiteral("frame %1").arg(picture);
        // Go to Time by frame, then by a time inside the picture (the clock's millisecond at or after it).
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(picture)));
        QCOMPARE(time.Picture_Of(app.f_Timeline_Position), picture);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), named, 3000);
        app.precision().Go_To_Percent(0);
        // Rounds up to the next whole millisecond, as the text holds three decimals. Picture 13 at
        // 29.97 fps starts at 0.433767 s and is entered as 0.434. The 1e-6 moves a start that is
        // already whole on by one, 0.520 to 0.521, so the text cannot fall before the picture.
        const double inside = std::ceil(time.Time_Of(picture) * 1000.0 + 1e-6) / 1000.0;
        QVERIFY(app.precision().Go_To_Time_Text(QString::number(inside, 'f', 3)));
        QCOMPARE(time.Picture_Of(app.f_Timeline_Position), picture);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), named, 3000);
        // A step forward and back comes home; past the last picture there is none.
        QVERIFY(app.precision().Key_Pressed(Qt::Key_Period, Qt::NoModifier));
        QCOMPARE(time.Picture_Of(app.f_Timeline_Position), std::min(picture + 1, last));
        QVERIFY(app.precision().Key_Pressed(Qt::Key_Comma, Qt::NoModifier));
        // From the last picture the step forward has not moved, so the step back ends one picture
        // earlier and not at home.
        QCOMPARE(time.Picture_Of(app.f_Timeline_Position), picture == last ? last - 1 : picture);
    }
    QVERIFY(app.precision().Key_Pressed(Qt::Key_End, Qt::NoModifier));
    QCOMPARE(time.Picture_Of(app.f_Timeline_Position), last);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("frame %1").arg(last), 3000);

    // Segments by I and O: first picture alone, after a keyframe to before the next but one, three from just
    // before a keyframe, up to the last.
    const QList<QPair<qint64, qint64>> wanted = {{0, 0},
                                                 {after_keyframe, before_keyframe},
                                                 {before_next_keyframe, before_next_keyframe + 2},
                                                 {last - 4, last}};
    // For 75 pictures the list is 0 to 0, 13 to 23, 35 to 37 and 70 to 74. The spans rise and do
    // not overlap, which the checks by index below depend on.
    for (const auto &[a, b] : wanted) {
        app.Select_Segment(-1);
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(a)));
        app.precision().Set_Start_At_Playhead();
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(b)));
        app.precision().Set_End_At_Playhead();
    }
    QCOMPARE(app.array_Segments.size(), wanted.size());
    // Sorted by start so that index k means the same span here and in wanted, whatever order the
    // app keeps its list in.
    const Segment_List in_order = Sorted_By_Start(app.array_Segments);
    for (qsizetype k = 0; k < wanted.size(); ++k) {
        const Time_Model::Span span = time.Pictures_Of(in_order.at(k).f_Start, in_order.at(k).f_End);
        QCOMPARE(span.first, wanted.at(k).first);
        QCOMPARE(span.last, wanted.at(k).second);
    }
    // The list written and read again keeps every picture.
    const Segment_Csv_Import csv =
        Segments_From_Csv(Segment_List_Csv(app.array_Segments, time.Duration()), time);
    QVERIFY2(csv.error.isEmpty(), qPrintable(csv.error));
    QCOMPARE(csv.segments.size(), wanted.size());
    for (qsizetype k = 0; k < wanted.size(); ++k) {
        const Time_Model::Span span = time.Pictures_Of(csv.segments.at(k).f_Start, csv.segments.at(k).f_End);
        QCOMPARE(span.first, wanted.at(k).first);
        QCOMPARE(span.last, wanted.at(k).second);
    }

    // Each output: exactly the asked pictures, the first and last of each segment the source's.
    const auto check_joined = [&](const QString &path) {
        // A failed QVERIFY or QCOMPARE returns from this lambda and not from the test, which is
        // why the export loop asks currentTestFailed() after the call.
        const QList<QByteArray> output = Pictures(path);
        // Position in the output of the span being checked. For 75 source pictures the spans take
        // 1, 11, 3 and 5, so they begin at 0, 1, 12 and 15 and the output must end at 20.
        qsizetype at = 0;
        for (const auto &[a, b] : wanted) {
            const qsizetype count = b - a + 1;
            // Has to come before the two at() calls, which must not be given an index past the
            // end.
            QVERIFY2(at + count <= output.size(),
                     qPrintable(QStringLiteral("%1: %2 pictures").arg(path).arg(output.size())));
            QCOMPARE(Which_Picture(output.at(at), source), a);
            QCOMPARE(Which_Picture(output.at(at + count - 1), source), b);
            at += count;
        }
        // A picture repeated or added after the last span would pass the checks above and is
        // caught here.
        QCOMPARE(output.size(), at);
        // The sound lasts as long as the pictures' span within one sound frame; the last segment, which
        // reaches the end, keeps the sound to the file's end.
        double span = 0;
        // The last segment counts up to the later of the file's end and its picture's end, because
        // its sound is kept beyond the picture; the others count from the first picture's start to
        // the last one's end.
        for (const auto &[a, b] : wanted)
            span += b == last ? std::max(time.Duration(), time.End_Of(b)) - time.Time_Of(a)
                              : time.End_Of(b) - time.Time_Of(a);
        const double sound =
            QString::fromUtf8(Output_Of(QStringLiteral("ffprobe"),
                                        {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                         "stream=duration", "-of", "csv=p=0", path}))
                .trimmed()
                .toDouble();
        qInfo("%s: sound %.4f s for %.4f s", qPrintable(QFileInfo(path).fileName()), sound, span);
        // An AAC frame is 1024 samples, 23.2 ms at 44100 Hz, and sound can end only on a whole
        // frame. The extra millisecond allows for rounding in the reported duration.
        QVERIFY2(std::abs(sound - span) <= 1024.0 / 44100.0 + 0.001,
                 qPrintable(QStringLiteral("%1: sound %2 s for %3 s").arg(path).arg(sound).arg(span)));
        // At a constant rate every picture lasts as long, across the joins too (to a tick of the time base).
        if (!variable) {
            QList<qint64> pts;
            for (const QByteArray &line : Output_Of(QStringLiteral("ffprobe"),
                                                    {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                     "packet=pts", "-of", "csv=p=0", path})
                                              .split('\n'))
                if (!line.trimmed().isEmpty())
                    pts << line.trimmed().toLongLong();
            // Packets come in decoding order, which differs from the order shown when there are
            // B-frames. Without sorting, the gaps would come out negative or doubled.
            std::sort(pts.begin(), pts.end());
            QList<qint64> gaps;
            for (qsizetype k = 1; k < pts.size(); ++k)
                gaps << pts.at(k) - pts.at(k - 1);
            QVERIFY(!gaps.isEmpty());
            QList<qint64> sorted = gaps;
            std::sort(sorted.begin(), sorted.end());
            // The middle of the sorted gaps is the ordinary picture length. Unlike a mean it is
            // not moved by a few wrong gaps at the joins, so those still stand out against it.
            const qint64 nominal = sorted.at(sorted.size() / 2);
            for (qsizetype k = 0; k < gaps.size(); ++k)
                QVERIFY2(std::abs(gaps.at(k) - nominal) <= 1,
                         qPrintable(QStringLiteral("%1: picture %2 lasts %3 ticks, not %4")
                                        .arg(path)
                                        .arg(k)
                                        .arg(gaps.at(k))
                                        .arg(nominal)));
        }
    };
    const auto check_slices = [&](const QString &folder) {
        for (qsizetype k = 0; k < wanted.size(); ++k) {
            const auto &[a, b] = wanted.at(k);
            // Files are numbered from 1 in the order of time, which is also the order of wanted.
            const QString path = QDir(folder).filePath(QStringLiteral("segment_%1.mp4").arg(k + 1));
            const QList<QByteArray> output = Pictures(path);
            QCOMPARE(output.size(), b - a + 1);
            QCOMPARE(Which_Picture(output.first(), source), a);
            QCOMPARE(Which_Picture(output.last(), source), b);
        }
    };
    struct Export
    {
        const char *name;
        // A pointer to a member function lets one loop run the four commands, which share this
        // signature.
        Task<> (AppDelegate::*command)(QObject *);
        bool folder;
    };
    for (const Export &e : {Export {"trim", &AppDelegate::OnToolbarTrim, false},
                            Export {"slice", &AppDelegate::OnToolbarSlice, true},
                            Export {"fast trim", &AppDelegate::OnToolbarFastTrim, false},
                            Export {"fast slice", &AppDelegate::OnToolbarFastSlice, true}}) {
        // A slice writes several files and asks for a folder, which has to exist; a trim asks for
        // one file name.
        const QString target = t.home.filePath(QString::fromLatin1(e.name) + (e.folder ? "" : ".mp4"));
        if (e.folder) {
            QDir().mkpath(target);
            t.dialogs->folder_answers << target;
        } else {
            t.dialogs->save_answers << target;
        }
        t.dialogs->alerts.clear();
        t.dialogs->alert_answers << 1; // Close
        // The command is a task that continues while events are handled, and Await returns when it
        // is done. Its file and its alert exist only from then on.
        Await((app.*e.command)(nullptr));
        // The list of alerts is tested for being empty before last() is used, here and in the
        // message, since last() needs at least one element.
        QVERIFY2(
            !t.dialogs->alerts.isEmpty() && t.dialogs->alerts.last().message == QStringLiteral("Success"),
            qPrintable(
                QStringLiteral("%1: %2 %3")
                    .arg(e.name, t.dialogs->alerts.isEmpty() ? QString() : t.dialogs->alerts.last().message,
                         t.dialogs->alerts.isEmpty() ? QString() : t.dialogs->alerts.last().informative)));
        qInfo("%s: %s", e.name, qPrintable(t.dialogs->alerts.last().informative));
        if (e.folder)
            check_slices(target);
        else
            check_joined(target);
        // Stops at the first command that failed, so that the log ends with the one to look at.
        if (QTest::currentTestFailed())
            return;
    }
}

using Spans = QList<QPair<double, double>>;

namespace {
// Where the sound of a file is silent: [start, end) spans, from ffmpeg's silence detector.
Spans Silences(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // The detector writes its findings to the log on standard error at ffmpeg's normal level, so
    // no "-v error" is given here as it would hide them. Silence is sound below -40 dB for at
    // least 0.05 s.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-i", path, "-map", "0:a:0", "-af", "silencedetect=n=-40dB:d=0.05", "-f", "null", "-"});
    ffmpeg.waitForFinished(120000);
    Spans silences;
    for (const QString &line : QString::fromUtf8(ffmpeg.readAllStandardError()).split(u'\n')) {
        // 15 is the length of "silence_start: ", and the number runs to the next space. The end is
        // set to -1 and stays so if the log names none.
        if (const int at = line.indexOf(QLatin1String("silence_start: ")); at >= 0)
            silences.append({line.mid(at + 15).section(u' ', 0, 0).toDouble(), -1});
        // 13 is the length of "silence_end: ". The end belongs to the span opened last; one
        // without a start before it is ignored.
        if (const int at = line.indexOf(QLatin1String("silence_end: ")); at >= 0 && !silences.isEmpty())
            silences.last().second = line.mid(at + 13).section(u' ', 0, 0).toDouble();
    }
    return silences;
}

// Takes an ffprobe stream specifier such as v:0 and returns the length the file states for that
// stream, without decoding it. Text that is not a number gives 0.
double Stream_Duration(const QString &path, const char *stream)
{
    return QString::fromUtf8(Output_Of(QStringLiteral("ffprobe"),
                                       {"-v", "error", "-select_streams", stream, "-show_entries",
                                        "stream=duration", "-of", "csv=p=0", path}))
        .trimmed()
        .toDouble();
}
} // namespace

void Tst_Time_Model::Capture_Takes_The_Picture_Shown_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("variable");
    QTest::newRow("29.97 fps") << QStringLiteral("30000/1001") << false;
    QTest::newRow("variable rate") << QStringLiteral("30") << true;
}

// Capture saves the picture on screen, to the byte as ffmpeg itself decodes that picture, wherever in the
// picture the playhead stands: late in it, the percent's own time lies a millisecond or less before the
// next picture.
void Tst_Time_Model::Capture_Takes_The_Picture_Shown()
{
    QFETCH(QString, rate);
    QFETCH(bool, variable);
    const QString clip = Make_Rate_Clip(
        media.path(),
        QStringLiteral("capture %1%2.mp4").arg(QString(rate).replace(u'/', u'_'), variable ? "v" : ""), rate,
        variable);
    // The pictures as rgb24, the capture's own format, by their index or from a still.
    const auto rgb = [](const QString &path, qint64 picture) {
        // A picture number below 0 stands for a still and decodes the file as it is; any other
        // number picks that one picture from the video.
        QStringList arguments = {"-v", "error", "-i", path};
        if (picture >= 0)
            arguments << "-vf" << QStringLiteral("select=eq(n\\,%1)").arg(picture) << "-fps_mode"
                      << "passthrough"
                      << "-frames:v"
                      << "1";
        arguments << "-f"
                  << "rawvideo"
                  << "-pix_fmt"
                  << "rgb24"
                  << "-";
        const QByteArray raw = Output_Of(QStringLiteral("ffmpeg"), arguments);
        // The expected size is 96 * 64 * 3 = 18432 bytes. The hash keeps failure messages short,
        // and for another size the text says how many bytes came.
        return raw.size() == kWidth * kHeight * 3
            ? QCryptographicHash::hash(raw, QCryptographicHash::Md5).toHex()
            : QByteArray("size ") + QByteArray::number(raw.size());
    };
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, clip, true);
    // This test sets the rate and starts the keyframe read itself. The rate is the exact fraction,
    // in keeping with how the clip was made.
    app.f_Frame_Rate = rate == QLatin1String("30000/1001") ? 30000.0 / 1001.0 : 30.0;
    app.Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    const Time_Model &time = app.Edit_Time();
    QCOMPARE(time.Variable_Rate(), variable);
    const QList<qint64> keyframes = Keyframe_Pictures(time, app.keyframeIndex()->List());
    QVERIFY(keyframes.size() >= 3);
    // Of a variable rate, also pictures a tenth of a second apart (from picture 30).
    QList<qint64> pictures = {1, keyframes.at(1) + 1, keyframes.at(2) - 1, time.Last()};
    // Picture 35 of the variable clip lies from 1.5 to 1.6 s, where the pictures are three times
    // as far apart as at the start.
    if (variable)
        pictures << 35;
    for (const qint64 picture : std::as_const(pictures)) {
        // Nine tenths into the picture: for picture 35 of the variable clip 1.5 + 0.9 * 0.1 = 1.59
        // s. A capture that took the nearest picture would save the next one.
        const double late = time.Time_Of(picture) + 0.9 * (time.End_Of(picture) - time.Time_Of(picture));
        app.f_Current_Position = time.Percent_Of_Seconds(late);
        // Makes sure the percent, rounded to a float, is still inside the picture, so that a wrong
        // capture below cannot be blamed on the position.
        QCOMPARE(time.Picture_Of(app.f_Current_Position), picture);
        const QString destination = t.home.filePath(QStringLiteral("capture %1.png").arg(picture));
        t.dialogs->alerts.clear();
        t.dialogs->save_answers << destination;
        t.dialogs->alert_answers << 1; // Close
        Await(app.OnToolbarPhoto());
        QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("Success")});
        // PNG loses nothing, so the still has to decode to the same bytes as the picture in the
        // clip. On failure the message adds the next picture's hash, which shows at once whether
        // the capture was one too late.
        QVERIFY2(rgb(destination, -1) == rgb(clip, picture),
                 qPrintable(QStringLiteral("picture %1: captured %2, the decoder's %3, the next %4")
                                .arg(picture)
                                .arg(QString::fromLatin1(rgb(destination, -1)),
                                     QString::fromLatin1(rgb(clip, picture)),
                                     QString::fromLatin1(rgb(clip, picture + 1)))));
    }
}

void Tst_Time_Model::Exact_Cuts_Wait_For_The_Keyframes_data()
{
    QTest::addColumn<bool>("slice");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("trim") << false << false;
    QTest::newRow("slice") << true << false;
    QTest::newRow("cancelled while waiting") << false << true;
}

// An exact cut given while the keyframes are still read waits for them under its sheet: an even rate would
// put a variable-rate clip's pictures elsewhere and repeat them.
void Tst_Time_Model::Exact_Cuts_Wait_For_The_Keyframes()
{
    QFETCH(bool, slice);
    QFETCH(bool, cancel);
    const QString clip =
        Make_Rate_Clip(media.path(), QStringLiteral("waiting.mp4"), QStringLiteral("30"), true);
    const QList<QByteArray> source = Pictures(clip);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, clip, true);
    app.f_Frame_Rate = 30.0;
    // A second index, read with the real ffprobe before the fake tools are put in place, gives the
    // true picture times. The app's own index cannot serve, since the test is about what happens
    // while that one is unfinished.
    Keyframe_Index reference;
    reference.Read(QStringLiteral("ffprobe"), clip);
    QVERIFY(Wait_For_Keyframes(&reference, 30000));
    const Keyframe_List &list = reference.List();
    const Time_Model truth = Time_Model::From_Pictures(app.f_Exact_Duration_in_Seconds, list.frames,
                                                       Frame_Interval(list), list.last_end);
    // If the clip had an even rate, cutting too early would land on the right pictures and the
    // test would prove nothing.
    QVERIFY(truth.Variable_Rate());
    // Pictures 33 to 40 lie a tenth of a second apart, where an even rate has three pictures.
    const qint64 first = 33, last = 40;
    // The segment runs from 1.3 s to 2.1 s and holds 8 pictures. An even 30 fps would find 24 in
    // the same 0.8 s, so an export that did not wait gives a plainly different count.
    app.array_Segments = {Segment(truth.Percent_Of(first), truth.Percent_Of_End(last))};

    // The fake tools, their delay and their mode have to be set before Read_Keyframes starts the
    // read they are to slow down.
    app.setSffmpegPath(Fake_Tools_In(t.home.path()));
    qputenv("FAKE_TOOL_DELAY_MS", "1500");
    Set_Fake_Mode("slow-when:field_order,has_b_frames");
    app.Read_Keyframes();
    // The command has to begin while the read is still going; if it were over already there would
    // be nothing to wait for.
    QVERIFY(app.keyframeIndex()->Is_Reading());
    const QString target = t.home.filePath(slice ? QStringLiteral("slices") : QStringLiteral("waited.mp4"));
    if (slice) {
        QDir().mkpath(target);
        t.dialogs->folder_answers << target;
    } else {
        t.dialogs->save_answers << target;
    }
    t.dialogs->alert_answers << 1; // Close
    bool waited_under_a_sheet = false;
    QTimer look;
    look.setInterval(20);
    // Runs from the event loop while Await holds the test. Seeing the progress window while the
    // index is still reading proves that the command is waiting and has not started to cut.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!app.windowProgress || !app.keyframeIndex()->Is_Reading())
            return;
        waited_under_a_sheet = true;
        if (cancel) {
            // The timer is stopped before the signal goes out, so that cancelling is asked for
            // once and not again at the next tick.
            look.stop();
            emit app.windowProgress->Cancel_Requested();
        }
    });
    look.start();
    Await(slice ? app.OnToolbarSlice(nullptr) : app.OnToolbarTrim(nullptr), 120000);
    look.stop();
    // The mode would otherwise stay set for the rows and tests that come after this one.
    Set_Fake_Mode({});
    QVERIFY(waited_under_a_sheet);
    // Holds after success and after cancelling alike: the window is gone and the app is ready for
    // another command.
    QVERIFY(!app.windowProgress);
    QVERIFY(!app.Command_Running());
    if (cancel) {
        // Cancelling is no error: no alert is shown, and neither a file nor a folder is left at
        // the target.
        QVERIFY2(t.dialogs->alerts.isEmpty(), qPrintable(t.dialogs->Messages().join(u'|')));
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    QVERIFY2(!t.dialogs->alerts.isEmpty() && t.dialogs->alerts.last().message == QStringLiteral("Success"),
             qPrintable(t.dialogs->Messages().join(u'|')));
    const QList<QByteArray> output =
        Pictures(slice ? QDir(target).filePath(QStringLiteral("segment_1.mp4")) : target);
    // Count and both ends together: 8 pictures, from source picture 33 to 40.
    QCOMPARE(output.size(), last - first + 1);
    QCOMPARE(Which_Picture(output.first(), source), first);
    QCOMPARE(Which_Picture(output.last(), source), last);
}

void Tst_Time_Model::Sound_Stays_On_The_Picture_data()
{
    QTest::addColumn<QString>("sound"); // lavfi input arguments of the sound, after the picture's
    QTest::addColumn<Spans>("silences"); // expected in the output, -1: to the end
    // 30 fps, 5 s; segments: pictures 1 to 40 (0.033 to 1.367 s) and 60 to 100 (2.000 to 3.367 s).
    QTest::newRow("sound starts 0.5 s after the picture")
        << QStringLiteral("-itsoffset 0.5 -f lavfi -i sine=frequency=440:duration=4.5")
        << Spans {{0.0, 0.5 - 1 / 30.0}};
    // The first segment fills 40 / 30 = 1.333 s of the output. The second starts at 2 s in the
    // source and has one more second of sound, so silence begins at 2.333 s.
    QTest::newRow("sound ends at 3 s")
        << QStringLiteral("-f lavfi -i sine=frequency=440:duration=3") << Spans {{40 / 30.0 + 1.0, -1}};
}

// The sound keeps its place against the picture through Trim and Fast Trim, within one picture, with no
// silence at the join and no drift: the sound lasts as long as the picture.
void Tst_Time_Model::Sound_Stays_On_The_Picture()
{
    QFETCH(QString, sound);
    QFETCH(Spans, silences);
    const QString clip =
        QDir(media.path()).filePath(QStringLiteral("sound %1.mp4").arg(QTest::currentDataTag()));
    QVERIFY(Make_Sounded_Clip(clip, sound));
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    QVERIFY(finished.wait(60000));
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    const Time_Model &time = app.Edit_Time();
    for (const auto &[a, b] : QList<QPair<qint64, qint64>> {{1, 40}, {60, 100}}) {
        Object_Segment segment;
        // The segments are written straight into the app's list, from the first picture's start to
        // the last one's end, since marking by key is not what is tested here.
        segment.f_Start = time.Percent_Of(a);
        segment.f_End = time.Percent_Of_End(b);
        app.array_Segments << segment;
    }
    const double picture = 1 / 30.0;
    // A chosen codec is meant to make Fast Trim encode the whole output, so its third run takes
    // another path than the default one. The ultrafast preset keeps that short.
    Export_Settings h264;
    h264.codec = Export_Settings::Codec::H264;
    h264.preset = QStringLiteral("ultrafast");
    const struct
    {
        const char *name;
        Task<> (AppDelegate::*command)(QObject *);
        Export_Settings settings;
    } commands[] = {{"trim", &AppDelegate::OnToolbarTrim, {}},
                    {"fast trim", &AppDelegate::OnToolbarFastTrim, {}},
                    {"fast trim encoding everything as H.264", &AppDelegate::OnToolbarFastTrim, h264}};
    for (const auto &[name, command, settings] : commands) {
        app.Set_Export_Settings(settings);
        const QString target = t.home.filePath(QString::fromLatin1(name) + ".mp4");
        t.dialogs->save_answers << target;
        // Alerts of the command before are cleared, or its "Success" could be taken for this
        // one's.
        t.dialogs->alerts.clear();
        t.dialogs->alert_answers << 1;
        Await((app.*command)(nullptr));
        QVERIFY2(!t.dialogs->alerts.isEmpty()
                     && t.dialogs->alerts.last().message == QStringLiteral("Success"),
                 qPrintable(QStringLiteral("%1: %2").arg(
                     name, t.dialogs->alerts.isEmpty() ? QString() : t.dialogs->alerts.last().informative)));
        const double video = Stream_Duration(target, "v:0");
        // 40 + 41 = 81 pictures, 2.7 s. Half a picture of tolerance lets rounding through but not
        // one picture too many or too few.
        QVERIFY2(std::abs(video - 81 * picture) < picture / 2, qPrintable(QString::number(video)));
        const Spans found = Silences(target);
        qInfo("%s: picture %.3f s, sound %.3f s, silences %s", name, video, Stream_Duration(target, "a:0"),
              qPrintable([&] {
                  QStringList spans;
                  for (const auto &[from, to] : found)
                      spans << QStringLiteral("%1-%2").arg(from, 0, 'f', 3).arg(to, 0, 'f', 3);
                  return spans.join(u' ');
              }()));
        // Comparing the number first catches a gap at the join, which would add a silence, and
        // makes the use of one index for both lists valid.
        QCOMPARE(found.size(), silences.size());
        for (qsizetype k = 0; k < found.size(); ++k) {
            QVERIFY2(std::abs(found.at(k).first - silences.at(k).first) <= picture,
                     qPrintable(QStringLiteral("%1: silence from %2").arg(name).arg(found.at(k).first)));
            // An expected end of -1 means the silence lasts to the end of the file, so its end is
            // not compared.
            if (silences.at(k).second >= 0)
                QVERIFY2(std::abs(found.at(k).second - silences.at(k).second) <= picture,
                         qPrintable(QStringLiteral("%1: silence to %2").arg(name).arg(found.at(k).second)));
        }
        // A sound track that drifted or was cut short would differ from the picture's length by
        // more than one picture.
        QVERIFY2(std::abs(Stream_Duration(target, "a:0") - video) <= picture,
                 qPrintable(QStringLiteral("%1: sound %2 s").arg(name).arg(Stream_Duration(target, "a:0"))));
    }
}

namespace {
// A 2.5 s clip at 25 fps, a keyframe every kGroup pictures, with or without sound; video_options go to the
// picture's encoder (to code it by field).
QString Make_Coded_Clip(const QString &folder, const QString &name, const QStringList &video_options,
                        bool sound)
{
    const QString path = QDir(folder).filePath(name);
    QStringList arguments = {
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=2.5").arg(kWidth).arg(kHeight)};
    // Without sound the file has no audio stream at all, which is a different case for the
    // commands than a stream that is silent.
    if (sound)
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << "sine=frequency=440:duration=2.5"
                  << "-c:a"
                  << "aac";
    // Here -g is just the longest distance and scene changes may add keyframes; the test that uses
    // this clip does not count on where they are.
    arguments << video_options << "-c:v"
              << "libx264"
              << "-preset"
              << "veryfast"
              << "-pix_fmt"
              << "yuv420p"
              << "-g" << QString::number(kGroup) << path;
    return Make_With_Ffmpeg(arguments, path, 120000);
}

// Returns ffprobe's own word for the first video stream, such as tt, bb or progressive.
QString Field_Order(const QString &path)
{
    return QString::fromUtf8(Output_Of(QStringLiteral("ffprobe"),
                                       {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=field_order", "-of", "csv=p=0", path}))
        .trimmed();
}

// Runs a command through the scripted dialogs to its success alert, its output at target (a folder for the
// commands that write one file per segment).
bool Run_Command(Test_App &t, Task<> (AppDelegate::*command)(QObject *), const QString &target, bool folder)
{
    // The answers are queued before the command starts, because it asks for its target while it
    // runs. A folder has to exist by then.
    if (folder) {
        QDir().mkpath(target);
        t.dialogs->folder_answers << target;
    } else {
        t.dialogs->save_answers << target;
    }
    // With earlier alerts gone, a "Success" found afterwards can only be from this command.
    t.dialogs->alerts.clear();
    t.dialogs->alert_answers << 1; // Close
    // A smart pointer has no ->* operator of its own, hence the plain pointer from get().
    Await((t.app.get()->*command)(nullptr));
    const bool done = !t.dialogs->alerts.isEmpty() && t.dialogs->alerts.last().message == "Success";
    // The caller learns only true or false, so the app's own explanation goes to the log here.
    if (!done)
        qWarning("%s: %s", qPrintable(target),
                 t.dialogs->alerts.isEmpty() ? "no alert"
                                             : qPrintable(t.dialogs->alerts.last().message + u' '
                                                          + t.dialogs->alerts.last().informative));
    return done;
}

using Picture_Spans = QList<QPair<qint64, qint64>>;

// The output holds the source's pictures of each span, one span after another, and nothing more: each
// span's first and last picture are the source's.
void Compare_Kept_Pictures(const QString &path, const Picture_Spans &spans, const QList<QByteArray> &source)
{
    // QCOMPARE and QVERIFY2 leave just this function when they fail; the caller has to look at
    // currentTestFailed() before it goes on.
    const QList<QByteArray> output = Pictures(path);
    qsizetype at = 0;
    for (const auto &[a, b] : spans) {
        QVERIFY2(at + (b - a + 1) <= output.size(),
                 qPrintable(QStringLiteral("%1: %2 pictures").arg(path).arg(output.size())));
        QCOMPARE(Which_Picture(output.at(at), source), a);
        // Moved on before the second check, so at - 1 is the span's last picture. For the spans 3
        // to 20 and 37 to 61 that is 17 and then 42, and the output has to hold 43.
        at += b - a + 1;
        QCOMPARE(Which_Picture(output.at(at - 1), source), b);
    }
    QCOMPARE(output.size(), at);
}
} // namespace

void Tst_Time_Model::Field_Order_And_Single_Pictures_data()
{
    QTest::addColumn<QStringList>("coding"); // the fixture's picture encoder options
    QTest::addColumn<bool>("sound");
    QTest::addColumn<Picture_Spans>("segments");
    QTest::addColumn<bool>("fast"); // Fast Trim and Fast Slice too
    QTest::addColumn<QString>("field_order"); // of every output
    // setfield marks the pictures with a field order and leaves their pixels alone, the flags code
    // them by field, and the x264 option names the first field. The test checks below that the
    // clip really carries the order.
    const QStringList top = {"-vf", "setfield=tff", "-flags", "+ildct+ilme", "-x264-params", "tff=1"};
    const QStringList bottom = {"-vf", "setfield=bff", "-flags", "+ildct+ilme", "-x264-params", "bff=1"};
    // The fast commands take the slow way for interlaced pictures; its join once repeated a picture.
    QTest::newRow("interlaced, top field first")
        << top << true << Picture_Spans {{3, 20}, {37, 61}} << true << QStringLiteral("tt");
    // The second span ends on picture 62, the last of a 2.5 s clip at 25 fps, so the end of the
    // file is covered with fields too.
    QTest::newRow("interlaced, bottom field first")
        << bottom << true << Picture_Spans {{0, 13}, {30, 62}} << true << QStringLiteral("bb");
    QTest::newRow("interlaced, one picture")
        << top << true << Picture_Spans {{25, 25}} << true << QStringLiteral("tt");
    QTest::newRow("one picture of a silent video")
        << QStringList() << false << Picture_Spans {{30, 30}} << true << QStringLiteral("progressive");
    // The lone picture comes first here, so it also has to survive being joined to a longer
    // segment.
    QTest::newRow("one picture and more of a silent video")
        << QStringList() << false << Picture_Spans {{5, 5}, {30, 44}} << true
        << QStringLiteral("progressive");
}

// Trim and Slice keep exactly the asked pictures, their field order and one picture on its own; the fast
// commands keep one picture of a silent video too.
void Tst_Time_Model::Field_Order_And_Single_Pictures()
{
    QFETCH(QStringList, coding);
    QFETCH(bool, sound);
    QFETCH(Picture_Spans, segments);
    QFETCH(bool, fast);
    QFETCH(QString, field_order);
    const QString clip = Make_Coded_Clip(
        media.path(), QStringLiteral("coded %1.mp4").arg(QTest::currentDataTag()), coding, sound);
    // If the clip did not carry the order itself, finding it missing in an output would say
    // nothing about the export.
    QCOMPARE(Field_Order(clip), field_order);
    const QList<QByteArray> source = Pictures(clip);
    // The highest picture used in the rows is 62, so at least 63 are needed.
    QVERIFY(source.size() > 62);

    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    QVERIFY(finished.wait(60000));
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    const Time_Model &time = app.Edit_Time();
    QCOMPARE(time.Count(), qint64(source.size()));
    // By I and O, as a user marks them: I on the first picture, O on the last (for one picture, `.` between
    // them is the next picture's I, so the O is set on the picture itself).
    for (const auto &[a, b] : segments) {
        app.Select_Segment(-1);
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(a)));
        app.precision().Set_Start_At_Playhead();
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(b)));
        app.precision().Set_End_At_Playhead();
    }
    QCOMPARE(app.array_Segments.size(), segments.size());

    const auto check = [&](const QString &path, const Picture_Spans &kept) {
        Compare_Kept_Pictures(path, kept, source);
        // The field order is asked only if the pictures were right, which keeps one fault from
        // being reported twice.
        if (!QTest::currentTestFailed())
            QCOMPARE(Field_Order(path), field_order);
    };
    struct Export
    {
        const char *name;
        Task<> (AppDelegate::*command)(QObject *);
        bool folder;
        bool fast;
    };
    for (const Export &e : {Export {"trim", &AppDelegate::OnToolbarTrim, false, false},
                            Export {"slice", &AppDelegate::OnToolbarSlice, true, false},
                            Export {"fast trim", &AppDelegate::OnToolbarFastTrim, false, true},
                            Export {"fast slice", &AppDelegate::OnToolbarFastSlice, true, true}}) {
        // A row can leave the fast commands out; the exact ones run in every row.
        if (e.fast && !fast)
            continue;
        const QString target = t.home.filePath(QString::fromLatin1(e.name) + (e.folder ? "" : ".mp4"));
        QVERIFY2(Run_Command(t, e.command, target, e.folder), e.name);
        if (e.folder) {
            for (qsizetype k = 0; k < segments.size(); ++k)
                check(QDir(target).filePath(QStringLiteral("segment_%1.mp4").arg(k + 1)), {segments.at(k)});
        } else {
            check(target, segments);
        }
        if (QTest::currentTestFailed())
            qWarning("%s failed", e.name);
        // The checks fail inside functions of their own, so this slot has to stop by itself.
        if (QTest::currentTestFailed())
            return;
    }
}

namespace {
// Seconds of sound a file decodes to, counted in samples.
double Decoded_Sound_Seconds(const QString &path)
{
    // As mono 16-bit samples at 48000 Hz, a second is 96000 bytes. Counting is needed because a
    // raw AAC file has no header that states its length, and ffprobe can merely estimate it.
    const QByteArray samples = Output_Of(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "1", "-ar", "48000", "-"});
    return double(samples.size()) / 2.0 / 48000.0;
}
} // namespace

// Trim Audio and Split Audio cut the sound of the pictures a segment keeps, at 29.97 fps where a picture's
// time is not a whole millisecond: each file decodes to the picture span, plus the encoder's priming frame
// and at most one frame of padding (a picture more or less would be 33 ms).
void Tst_Time_Model::Audio_Commands_Keep_The_Pictures_Spans()
{
    const QString clip =
        Make_Rate_Clip(media.path(), QStringLiteral("audio commands.mp4"), "30000/1001", false);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    QVERIFY(finished.wait(60000));
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    const Time_Model &time = app.Edit_Time();
    // 14, 10 and 1 pictures: 25 in all, 25 * 1001 / 30000 = 0.834 s of sound in the joined file.
    const Picture_Spans wanted = {{7, 20}, {41, 50}, {60, 60}}; // the last: one picture
    for (const auto &[a, b] : wanted) {
        app.Select_Segment(-1);
        // Marked by picture number through the same keys as for video, so the test also covers
        // that the audio commands use the pictures' times and not rounded clock times.
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(a)));
        app.precision().Set_Start_At_Playhead();
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(b)));
        app.precision().Set_End_At_Playhead();
    }
    QList<double> spans;
    for (const auto &[a, b] : wanted)
        spans << time.End_Of(b) - time.Time_Of(a);
    const double frame = 1024.0 / 44100.0;
    const auto within = [&](const QString &path, double span) {
        const double decoded = Decoded_Sound_Seconds(path);
        qInfo("%s: %.4f s decoded for %.4f s of pictures", qPrintable(QFileInfo(path).fileName()), decoded,
              span);
        // For the one-picture segment of 33.4 ms this allows 54.6 to 81.8 ms: the span, one frame
        // of 23.2 ms for the priming, up to one more as padding, and 2 ms to spare on either side.
        QVERIFY2(decoded >= span + frame - 0.002 && decoded <= span + 2 * frame + 0.002,
                 qPrintable(QStringLiteral("%1: %2 s for %3 s").arg(path).arg(decoded).arg(span)));
    };
    const QString trimmed = t.home.filePath(QStringLiteral("trimmed.aac"));
    QVERIFY(Run_Command(t, &AppDelegate::OnToolbarTrimAudio, trimmed, false));
    // The joined file is allowed one priming frame for the whole and not one for each segment.
    // Sound that was encoded in pieces and put together would be longer than that.
    within(trimmed, spans.at(0) + spans.at(1) + spans.at(2));
    const QString split = t.home.filePath(QStringLiteral("split"));
    QVERIFY(Run_Command(t, &AppDelegate::OnToolbarSplitAudio, split, true));
    for (qsizetype k = 0; k < spans.size(); ++k)
        within(QDir(split).filePath(QStringLiteral("segment_%1.aac").arg(k + 1)), spans.at(k));
}

// On a Matroska file whose sound outlasts its pictures by half a second, the playhead's clock and the
// Segments dock name picture edges wherever the stored percents lie: the 2 % steps, the end at 100 %.
void Tst_Time_Model::Shown_Times_Are_Picture_Starts()
{
    const QString clip = QDir(media.path()).filePath(QStringLiteral("outlasting.mkv"));
    {
        QProcess ffmpeg;
        ffmpeg.setStandardInputFile(QProcess::nullDevice());
        // No -shortest here: the sound is meant to run on for half a second after the 75 pictures.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=3").arg(kWidth).arg(kHeight),
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:duration=3.5",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "veryfast",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      clip});
        QVERIFY(ffmpeg.waitForFinished(120000));
        QCOMPARE(ffmpeg.exitCode(), 0);
    }
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    app.mainWindow()->show();
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    QVERIFY(finished.wait(60000));
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    const Time_Model &time = app.Edit_Time();
    QCOMPARE(time.Count(), qint64(75));
    // Makes sure the timeline follows the longer sound. If it ended with the pictures, 100 % would
    // be an ordinary picture edge and the case would be lost.
    QVERIFY2(time.Duration() > time.End_Of(time.Last()) + 0.4, qPrintable(QString::number(time.Duration())));
    QLabel *frame = app.mainWindow()->findChild<QLabel *>(QStringLiteral("labelCurrentFrame"));
    QVERIFY(frame);

    // The playhead between pictures, and past the last one where only the sound goes on.
    for (const float percent : {2.0f, 4.0f, 50.0f, 90.0f, 100.0f}) {
        app.precision().Go_To_Percent(percent);
        const qint64 shown = time.Picture_Of(percent);
        // Asks that the percent lies more than 1 ms away from its picture's start, so that a clock
        // showing the percent's own time would be noticed. 50 % is let off this.
        QVERIFY(std::abs(time.Seconds_Of(percent) - time.Time_Of(shown)) > 0.001 || percent == 50.0f);
        QTRY_COMPARE_WITH_TIMEOUT(frame->text(), QStringLiteral("frame %1").arg(shown), 3000);
        // The clock shows the picture's start and not the playhead's: at 90 % of about 3.5 s the
        // playhead is near 3.15 s, past the pictures, and the clock has to say 2.96 s, the start
        // of picture 74.
        QCOMPARE(app.labelCurrentTime->text(), Clock_String_From_Exact_Seconds(time.Time_Of(shown)));
    }

    // A segment from a 2 % step to the end: the dock shows its first picture's start, its last one's end.
    Object_Segment segment;
    segment.f_Start = 2.0f;
    segment.f_End = 100.0f;
    app.array_Segments = {segment};
    // The list was set from outside, so the dock is told to read it again before its cells are
    // compared.
    app.segmentListView()->Refresh();
    QTableWidget *table = app.segmentListView()->Table();
    QCOMPARE(table->rowCount(), 1);
    // The pictures as ffprobe reads them from the file (on its clock, which starts at the first packet).
    QList<double> pictures;
    // The expected numbers come from the file through ffprobe and not from the app's model, so an
    // error in the model cannot confirm itself.
    for (const QByteArray &line : Output_Of(QStringLiteral("ffprobe"),
                                            {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "frame=pts_time", "-of", "csv=p=0", clip})
                                      .split('\n'))
        if (!line.trimmed().isEmpty())
            pictures << line.trimmed().toDouble();
    // The times ffprobe gives may not begin at 0 while the timeline does, so the file's start is
    // taken off each of them.
    const double file_start = QString::fromUtf8(Output_Of(QStringLiteral("ffprobe"),
                                                          {"-v", "error", "-show_entries",
                                                           "format=start_time", "-of", "csv=p=0", clip}))
                                  .trimmed()
                                  .toDouble();
    QCOMPARE(pictures.size(), 75);
    const double from = time.Duration() * 0.02;
    qsizetype first = 0;
    // Finds the first picture at or after 2 % of the duration: about 0.07 s, which leads to
    // picture 2 at 0.08 s. The 1e-6 allows for times read from decimal text.
    while (pictures.at(first) - file_start < from - 1e-6)
        ++first;
    QVERIFY(pictures.at(first) - file_start - from > 0.001); // the step lies between pictures
    const double start = pictures.at(first) - file_start;
    // The last picture starts at 2.96 s and lasts 1/25 s, so the end shown is 3 s and not the end
    // of the sound.
    const double end = pictures.last() - file_start + 0.04;
    // Columns 1 to 5 hold the segment's start, end, length, first picture and last picture.
    QCOMPARE(table->item(0, 1)->text(), Clock_String_From_Exact_Seconds(start));
    QCOMPARE(table->item(0, 2)->text(), Clock_String_From_Exact_Seconds(end));
    QCOMPARE(table->item(0, 3)->text(), Clock_String_From_Exact_Seconds(end - start));
    QCOMPARE(table->item(0, 4)->text(), QString::number(first));
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("74"));
}

void Tst_Time_Model::Batch_Cuts_Keep_A_Phones_Pictures_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::newRow("exact trim") << QStringList {"--exact"};
    QTest::newRow("exact slice") << QStringList {"--exact", "--slice"};
    QTest::newRow("fast trim") << QStringList {"--fast"};
}

// A phone's variable rate (uneven gaps on a 1/90000 clock) through the command line: the list's seconds
// land on the pictures the file holds, and each output holds exactly those. The exact cuts did not wait for
// the pictures to be read and cut on an even rate.
void Tst_Time_Model::Batch_Cuts_Keep_A_Phones_Pictures()
{
    QFETCH(QStringList, mode);
    const QString clip = QDir(media.path()).filePath(QStringLiteral("phone.mov"));
    // The first row makes the clip and later rows in the same run use it again; they differ only
    // in the command line's arguments.
    if (!QFileInfo::exists(clip)) {
        QProcess ffmpeg;
        ffmpeg.setStandardInputFile(QProcess::nullDevice());
        // The setpts formula shifts picture N by 0.006 * (N mod 3) - 0.002 * (N mod 5) seconds:
        // the first four lie at 0, 0.0373, 0.0747 and 0.094 s. The smallest gap is about 0.019 s,
        // so times still rise. The three 1/90000 settings keep that clock from filter to file, so
        // the times are not rounded to a coarser one.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=5").arg(kWidth).arg(kHeight),
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:sample_rate=48000:duration=5",
                      "-vf",
                      "settb=1/90000,setpts='(N/30+0.006*mod(N,3)-0.002*mod(N,5))/TB'",
                      "-fps_mode",
                      "vfr",
                      "-enc_time_base",
                      "1/90000",
                      "-video_track_timescale",
                      "90000",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "veryfast",
                      "-g",
                      "30",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      clip});
        QVERIFY(ffmpeg.waitForFinished(120000));
        QCOMPARE(ffmpeg.exitCode(), 0);
    }
    // The pictures' times as ffprobe reads them.
    QList<double> times;
    for (const QByteArray &line : Output_Of(QStringLiteral("ffprobe"),
                                            {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "frame=best_effort_timestamp_time", "-of", "csv=p=0", clip})
                                      .split('\n'))
        if (!line.trimmed().isEmpty())
            times << line.trimmed().replace(",", "").toDouble();
    std::sort(times.begin(), times.end());
    const QList<QByteArray> source = Pictures(clip);
    // With as many times as pictures, index k means the same picture in both lists.
    QCOMPARE(source.size(), times.size());
    const QList<QPair<double, double>> seconds = {{0.2, 0.45}, {1.0, 2.5}, {3.0, 4.0}};
    Picture_Spans kept;
    for (const auto &[from, to] : seconds) {
        // a becomes the first picture at or after the start, b the last that begins before the
        // end. For 0.2 to 0.45 s picture 6 lies at 0.198 s, just too early, and 7 at 0.2353 s; 13
        // lies at 0.4333 s and 14 at 0.4707 s, so 7 to 13 are kept.
        qint64 a = 0;
        while (times.at(a) < from - 1e-6)
            ++a;
        qint64 b = a;
        while (b + 1 < times.size() && times.at(b + 1) < to - 1e-6)
            ++b;
        kept << qMakePair(a, b);
    }
    QVERIFY(std::abs(times.at(kept.first().first) - 0.2) > 0.01); // the list's start lies between pictures

    QTemporaryDir home;
    const QString list = QDir(home.path()).filePath(QStringLiteral("list.csv"));
    {
        // The inner block closes the file, and so writes it out, before the program is started to
        // read it. A line looks like "0.2,0.45," with an empty third field.
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const auto &[from, to] : seconds)
            file.write(QStringLiteral("%1,%2,\n").arg(from).arg(to).toUtf8());
    }
    const bool slice = mode.contains(QStringLiteral("--slice"));
    const QString output =
        QDir(home.path()).filePath(slice ? QStringLiteral("slices") : QStringLiteral("trim.mov"));
    QProcess kestrana;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fresh home folder keeps settings of whoever runs the tests from being found through HOME,
    // and the offscreen platform lets the program run without a display.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kestrana.setProcessEnvironment(environment);
    kestrana.setStandardInputFile(QProcess::nullDevice());
    kestrana.start(QStringLiteral(KESTRANA_PATH),
                   QStringList {"--cut", clip, "--segments", list, "--output", output} + mode);
    // Allows five minutes, more than for the tools, as the program reads, cuts and joins in one
    // run.
    QVERIFY(kestrana.waitForFinished(300000));
    QVERIFY2(kestrana.exitCode() == 0, kestrana.readAllStandardError().constData());

    const auto check = [&](const QString &path, const Picture_Spans &spans) {
        Compare_Kept_Pictures(path, spans, source);
    };
    if (slice) {
        // The files are matched to the list by name order. That fits three files; from ten on,
        // numbers without leading zeros would sort 10 before 2.
        const QStringList files = QDir(output).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), kept.size());
        for (qsizetype k = 0; k < kept.size(); ++k)
            check(QDir(output).filePath(files.at(k)), {kept.at(k)});
    } else {
        check(output, kept);
    }
}

void Tst_Time_Model::Sound_Reach_data()
{
    QTest::addColumn<QByteArray>("stream"); // ffprobe's JSON of the sound stream
    QTest::addColumn<double>("file_start");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("no_sound");
    // Sound from 2 to 5 s on a file clock that starts at 0.
    const QByteArray late = R"("start_time": "2.000000", "duration": "3.000000")";
    QTest::newRow("before a late start") << late << 0.0 << 0.2 << 1.0 << true;
    // The span ends exactly where the sound starts and so has none of it: a span's end is not part
    // of it.
    QTest::newRow("ending on the start") << late << 0.0 << 1.0 << 2.0 << true;
    QTest::newRow("across the start") << late << 0.0 << 1.5 << 2.5 << false;
    QTest::newRow("inside") << late << 0.0 << 3.0 << 4.0 << false;
    // The same at the other side: starting at 5 s, where the sound ends, leaves nothing.
    QTest::newRow("after the end") << late << 0.0 << 5.0 << 6.0 << true;
    // The stream starts at 12 s on a clock that starts at 10 s, which is 2 s into the file.
    // Compared without taking the file's start off, spans after 2 s would look silent too.
    QTest::newRow("on the file's own clock")
        << QByteArray(R"("start_time": "12.000000", "duration": "3.000000")") << 10.0 << 0.2 << 1.0 << true;
    // With no duration the sound cannot be shown to be over, and the span counts as having some.
    // The other answer would replace real sound with silence.
    QTest::newRow("end not told: the sound may go on")
        << QByteArray(R"("start_time": "0.000000")") << 0.0 << 50.0 << 60.0 << false;
}

// Which spans the source's sound does not reach, from ffprobe's start and duration of the stream.
void Tst_Time_Model::Sound_Reach()
{
    QFETCH(QByteArray, stream);
    QFETCH(double, file_start);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, no_sound);
    // The row's start and duration are put into an otherwise complete report, so the test covers
    // the reading of the JSON as well as the comparison.
    const QByteArray report = R"({"streams": [{"index": 0, "codec_type": "audio", "codec_name": "aac", )"
        + stream + R"(, "sample_rate": "44100", "channel_layout": "mono"}], "format": {"start_time": ")"
        + QByteArray::number(file_start, 'f', 6) + R"("}})";
    const Source_Tracks tracks = Tracks_From_Probe(report);
    QVERIFY(tracks.known);
    QCOMPARE(tracks.streams.size(), 1);
    QCOMPARE(Holds_No_Sound(tracks.streams.first(), from, to), no_sound);
    // The silence takes its rate and channel layout from the stream, so that it matches the sound
    // it is to stand beside, and its length is written to the microsecond.
    QCOMPARE(Silence_Of(tracks.streams.first(), 1.5),
             QStringLiteral("anullsrc=r=44100:cl=mono,atrim=duration=1.500000"));
}

namespace {
// The stream's start on the file's clock, about 2 s for a clip whose sound was moved by -itsoffset
// 2. Text that is not a number gives 0.
double Stream_Start(const QString &path, const char *stream)
{
    return QString::fromUtf8(Output_Of(QStringLiteral("ffprobe"),
                                       {"-v", "error", "-select_streams", stream, "-show_entries",
                                        "stream=start_time", "-of", "csv=p=0", path}))
        .trimmed()
        .toDouble();
}

// The silent parts an output of the spans should hold, on its own clock: where a span lies before the
// source's sound starts or after it ends. Touching parts are one.
Spans Expected_Silences(const QList<QPair<double, double>> &spans, double sound_from, double sound_to)
{
    Spans silent;
    // Where the current span begins in the output. A source time t inside the span lies at at + t
    // - from there.
    double at = 0;
    const auto add = [&](double from, double to) {
        // 0.05 s is also the shortest silence that Silences() asks the detector for; expecting a
        // shorter one would make the counts differ.
        if (to - from < 0.05) // shorter than the detector sees
            return;
        // Two silent spans in a row are heard as one. Pictures 6 to 30 and 40 to 50 before a start
        // at 2 s give 0 to 0.833 and 0.833 to 1.2, expected as 0 to 1.2.
        if (!silent.isEmpty() && std::abs(silent.last().second - from) < 0.002)
            silent.last().second = to;
        else
            silent.append({from, to});
    };
    for (const auto &[from, to] : spans) {
        // The silent part lasts until the sound starts or the span ends, whichever is first.
        // Pictures 45 to 80 run from 1.5 to 2.7 s, so with sound from 2 s their first 0.5 s is
        // silent.
        if (from < sound_from)
            add(at, at + std::min(to, sound_from) - from);
        // The mirror of the case above: the silence begins at the sound's end, or at the span's
        // own start if the sound was over before it.
        if (to > sound_to)
            add(at + std::max(from, sound_to) - from, at + to - from);
        at += to - from;
    }
    return silent;
}
} // namespace

void Tst_Time_Model::Segments_Without_Sound_data()
{
    QTest::addColumn<QString>("sound"); // lavfi input arguments of the sound, after the picture's
    QTest::addColumn<Picture_Spans>("segments"); // of a 5 s clip at 30 fps
    QTest::newRow("sound from 2 s, a segment before it")
        << QStringLiteral("-itsoffset 2 -f lavfi -i sine=frequency=440:duration=3")
        << Picture_Spans {{6, 30}, {70, 100}};
    QTest::newRow("sound from 2 s, a segment across its start")
        << QStringLiteral("-itsoffset 2 -f lavfi -i sine=frequency=440:duration=3")
        << Picture_Spans {{6, 30}, {45, 80}};
    // No segment touches the sound here, so all of the output's sound track has to be made
    // silence.
    QTest::newRow("sound from 2 s, every segment before it")
        << QStringLiteral("-itsoffset 2 -f lavfi -i sine=frequency=440:duration=3")
        << Picture_Spans {{6, 30}, {40, 50}};
    QTest::newRow("sound to 2 s, a segment after it")
        << QStringLiteral("-f lavfi -i sine=frequency=440:duration=2") << Picture_Spans {{10, 40}, {90, 120}};
}

// A segment that holds no sound of the source (before its late start, after its early end) gets silence of
// its own length in every command, so that the outputs keep their sound track and the sound stays on the
// picture after it.
void Tst_Time_Model::Segments_Without_Sound()
{
    QFETCH(QString, sound);
    QFETCH(Picture_Spans, segments);
    const QString clip =
        QDir(media.path()).filePath(QStringLiteral("no sound %1.mp4").arg(QTest::currentDataTag()));
    QVERIFY(Make_Sounded_Clip(clip, sound));
    // Measured on the finished clip and not taken from the row, because the encoder may shift the
    // sound's start or length a little from what was asked for.
    const double sound_from = Stream_Start(clip, "a:0");
    const double sound_to = sound_from + Stream_Duration(clip, "a:0");
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    QVERIFY(finished.wait(60000));
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    const Time_Model &time = app.Edit_Time();
    for (const auto &[a, b] : segments) {
        app.Select_Segment(-1);
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(a)));
        app.precision().Set_Start_At_Playhead();
        QVERIFY(app.precision().Go_To_Time_Text(QStringLiteral("#%1").arg(b)));
        app.precision().Set_End_At_Playhead();
    }
    QCOMPARE(app.array_Segments.size(), segments.size());
    QList<QPair<double, double>> spans;
    // The spans are the pictures' exact times from the model, from the first one's start to the
    // last one's end, the same ones the exports are expected to cut by.
    for (const auto &[a, b] : segments)
        spans << qMakePair(time.Time_Of(a), time.End_Of(b));
    const double picture = 1 / 30.0;
    const double frame = 1024.0 / 44100.0;

    // The sound of an output: as long as its pictures (or, a sound file, its spans), silent where expected.
    const auto check = [&](const QString &path, const QList<QPair<double, double>> &kept, bool pictures) {
        // kept holds all spans for a joined file and one span for a slice, so the expected
        // silences are worked out on that file's own clock. A failed check leaves just this
        // lambda.
        double seconds = 0;
        for (const auto &[from, to] : kept)
            seconds += to - from;
        const QString name = QFileInfo(path).fileName();
        if (pictures) {
            // Counted: the header of a joined file is off by the pictures' reorder delay.
            const double shown = double(Pictures(path).size()) * picture;
            QVERIFY2(std::abs(shown - seconds) < picture / 2,
                     qPrintable(
                         QStringLiteral("%1: %2 s of pictures for %3 s").arg(name).arg(shown).arg(seconds)));
            // If a silent segment had been dropped from the sound track, the track would be
            // shorter than the pictures by that segment's whole length.
            QVERIFY2(std::abs(Stream_Duration(path, "a:0") - seconds) <= picture,
                     qPrintable(QStringLiteral("%1: sound %2 s for %3 s")
                                    .arg(name)
                                    .arg(Stream_Duration(path, "a:0"))
                                    .arg(seconds)));
        } else {
            const double decoded = Decoded_Sound_Seconds(path);
            // The same allowance as for the audio commands above: one priming frame and at most
            // one frame of padding.
            QVERIFY2(
                decoded >= seconds + frame - 0.002 && decoded <= seconds + 2 * frame + 0.002,
                qPrintable(QStringLiteral("%1: %2 s decoded for %3 s").arg(name).arg(decoded).arg(seconds)));
        }
        const Spans found = Silences(path);
        const Spans expected = Expected_Silences(kept, sound_from, sound_to);
        // Has to come first: the loop below uses one index for both lists.
        QVERIFY2(
            found.size() == expected.size(),
            qPrintable(
                QStringLiteral("%1: %2 silences for %3").arg(name).arg(found.size()).arg(expected.size())));
        // The priming frame an ADTS file decodes first moves its sound by one frame.
        const double shift = pictures ? 0.0 : frame;
        for (qsizetype k = 0; k < found.size(); ++k) {
            QVERIFY2(std::abs(found.at(k).first - shift - expected.at(k).first) <= picture,
                     qPrintable(QStringLiteral("%1: silence from %2, not %3")
                                    .arg(name)
                                    .arg(found.at(k).first)
                                    .arg(expected.at(k).first)));
            // A silence to the end is reported without an end.
            if (found.at(k).second >= 0)
                QVERIFY2(std::abs(found.at(k).second - shift - expected.at(k).second) <= picture,
                         qPrintable(QStringLiteral("%1: silence to %2, not %3")
                                        .arg(name)
                                        .arg(found.at(k).second)
                                        .arg(expected.at(k).second)));
            else
                QVERIFY2(expected.at(k).second >= seconds - picture,
                         qPrintable(QStringLiteral("%1: silent to the end").arg(name)));
        }
    };
    struct Export
    {
        const char *name;
        Task<> (AppDelegate::*command)(QObject *);
        bool folder;
        // False for the two commands that write sound files, which are measured by decoding and
        // not by their pictures.
        bool pictures;
    };
    for (const Export &e : {Export {"trim", &AppDelegate::OnToolbarTrim, false, true},
                            Export {"slice", &AppDelegate::OnToolbarSlice, true, true},
                            Export {"fast trim", &AppDelegate::OnToolbarFastTrim, false, true},
                            Export {"fast slice", &AppDelegate::OnToolbarFastSlice, true, true},
                            Export {"trim audio", &AppDelegate::OnToolbarTrimAudio, false, false},
                            Export {"split audio", &AppDelegate::OnToolbarSplitAudio, true, false}}) {
        const QString extension = e.pictures ? QStringLiteral(".mp4") : QStringLiteral(".aac");
        const QString target =
            t.home.filePath(QString::fromLatin1(e.name) + (e.folder ? QString() : extension));
        QVERIFY2(Run_Command(t, e.command, target, e.folder), e.name);
        if (e.folder) {
            for (qsizetype k = 0; k < spans.size(); ++k)
                check(QDir(target).filePath(QStringLiteral("segment_%1%2").arg(k + 1).arg(extension)),
                      {spans.at(k)}, e.pictures);
        } else {
            check(target, spans, e.pictures);
        }
        // Names the command and stops, as the checks themselves cannot end this slot.
        if (QTest::currentTestFailed()) {
            qWarning("%s failed", e.name);
            return;
        }
    }
}

// Makes the main function, which creates the Qt application and runs the slots. The .moc file has
// to be included because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(Tst_Time_Model)
#include "tst_time_model.moc"
