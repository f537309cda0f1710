/*
 * Runs the trim command end to end against generated clips and checks both what the user is shown
 * and what lands on disk. Two clips are made once and shared, while a fresh application with
 * scripted dialogs is built for each test and each data row. A test loads a video, adds segments,
 * queues the answers its dialogs will need, awaits the command, then looks at the recorded dialogs
 * and probes the files. Answers must be queued before the command starts, because the dialogs take
 * them while it runs.
 */
#include "Test_Support.h"
#include "export/Export_Plan.h"
#include "tools/Window_Progress.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

namespace {

// The wide margins let colours through that lossy encoding has shifted a little. No colour can
// pass both this and Bluish, since one needs red above 180 and the other red below 80.
bool Reddish(const QColor &c)
{
    return c.red() > 180 && c.blue() < 80;
}
bool Bluish(const QColor &c)
{
    return c.blue() > 180 && c.red() < 80;
}
} // namespace

class Tst_Trim : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once, then init and cleanup around each test function, and again
    // around each row where a slot of the same name ending in _data supplies rows.
    void initTestCase();
    void init();
    void cleanup();
    void Segments_Added_Right_To_Left_Come_Out_Left_First();
    void Video_Without_Sound_Joins_Without_Audio();
    void Cancelled_Save_Leaves_The_Work_Files();
    void Work_Folder_Is_Refused_And_Another_File_System_Taken();
    void Saving_Over_The_Open_Video_Opens_It_Again();
    void Checks_Before_Any_Work_data();
    void Checks_Before_Any_Work();
    void Failing_Cut_Shows_The_Failure_Not_Success_data();
    void Failing_Cut_Shows_The_Failure_Not_Success();
    void Second_Command_Is_Refused_And_Cancel_Ends_Cleanly();
    void Seek_Past_The_End_Is_A_Failure();
    void Failed_Move_Keeps_The_File();
    void Cuts_Use_The_Exact_Length_data();
    void Cuts_Use_The_Exact_Length();

private:
    void Add_Segments_Right_To_Left();
    // Holds the generated clips for the whole run and deletes them with the test object, so a test
    // that needs to overwrite a video has to work on a copy.
    QTemporaryDir media;
    QString with_sound, without_sound;
    // Replaced by init and released by cleanup, so segments, queued answers and recorded alerts
    // cannot leak from one test into the next.
    std::unique_ptr<Test_App> t;
};

void Tst_Trim::initTestCase()
{
    with_sound = Make_Red_Blue_Clip(media.path(), QStringLiteral("with sound.mp4"), true);
    without_sound = Make_Red_Blue_Clip(media.path(), QStringLiteral("silent.mp4"), false);
    // Checked up front because the sound tests mean nothing if the clip has no audio stream. A
    // failure here stops Qt Test from running the tests at all.
    QCOMPARE(Probe_Stream_Kinds(with_sound),
             (QStringList {QStringLiteral("video"), QStringLiteral("audio")}));
}

void Tst_Trim::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Trim::cleanup()
{
    t.reset();
}

// Adds the later segment first, so that list order and time order differ and a test can tell which
// one the output follows. A failed comparison here returns from this helper only; the calling test
// goes on but is still marked as failed.
void Tst_Trim::Add_Segments_Right_To_Left()
{
    // Positions are percentages of the video's length: 60 % of the 20 s clip is 12 s, and 10 % is
    // 2 s.
    t->app->f_Timeline_Position = 60.0f; // 12 s to 13 s: blue
    t->app->OnToolbarAddStartPoint();
    t->app->f_Timeline_Position = 10.0f; // 2 s to 3 s: red
    t->app->OnToolbarAddStartPoint();
    QCOMPARE(t->app->array_Segments.size(), 2);
}

void Tst_Trim::Segments_Added_Right_To_Left_Come_Out_Left_First()
{
    Use_Video(*t->app, with_sound, true);
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(20));
    Add_Segments_Right_To_Left();
    const QString destination = t->home.filePath(QStringLiteral("elsewhere/trimmed.mp4"));
    // The destination folder has to exist beforehand, as a save into a missing folder ends in an
    // error; see Failed_Move_Keeps_The_File.
    QDir().mkpath(QFileInfo(destination).path());
    t->dialogs->save_answers << destination;
    t->dialogs->alert_answers << 0; // Play Video File
    // Starts as true so that the check after the command also fails if no alert is ever shown and
    // the hook below never runs.
    bool busy_at_success = true;
    t->dialogs->on_alert = [&](const Scripted_Dialogs::Alert_Record &) {
        busy_at_success = t->app->Command_Running();
    };
    Await(t->app->OnToolbarTrim());
    QVERIFY(!busy_at_success); // the window is free again while the result is shown

    QCOMPARE(t->dialogs->save_requests.size(), 1);
    QCOMPARE(t->dialogs->save_requests.first().first,
             QStringLiteral("Select a folder to save the trimmed video"));
    QCOMPARE(t->dialogs->save_requests.first().second, QStringLiteral("output.mp4"));
    QCOMPARE(t->dialogs->alerts.size(), 1);
    QCOMPARE(t->dialogs->alerts.first().message, QStringLiteral("Success"));
    QCOMPARE(t->dialogs->alerts.first().informative, QStringLiteral("Video file saved successfully."));
    QCOMPARE(t->dialogs->alerts.first().buttons,
             (QStringList {QStringLiteral("Play Video File"), QStringLiteral("Close")}));
    // Answer 0 picked the first button, so the saved file, not the one in the work folder, must
    // have been opened exactly once.
    QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(destination)});

    // The joined file was moved out rather than copied, while the single cuts stay behind and can
    // be sampled: segment_0 must be the red one although it was added second.
    QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("output.mp4"))));
    QVERIFY(Reddish(Frame_Colour(t->Work(QStringLiteral("segment_0.mp4")), 0.2)));
    QVERIFY(Bluish(Frame_Colour(t->Work(QStringLiteral("segment_1.mp4")), 0.2)));
    QVERIFY(qAbs(Probe_Duration(destination) - 2.0) <= 0.05);
    QCOMPARE(Probe_Stream_Kinds(destination),
             (QStringList {QStringLiteral("video"), QStringLiteral("audio")}));
    // Each segment lasts 1 s, so 0.3 s falls in the first and 1.7 s in the second, both well away
    // from the join at 1 s.
    QVERIFY(Reddish(Frame_Colour(destination, 0.3)));
    QVERIFY(Bluish(Frame_Colour(destination, 1.7)));
    QVERIFY(!t->app->windowProgress);
    QCOMPARE(t->app->u_Duration_All_Segments_in_Seconds, quint64(2));
    QCOMPARE(t->app->array_Segments.size(), 2); // untouched
}

void Tst_Trim::Video_Without_Sound_Joins_Without_Audio()
{
    Use_Video(*t->app, without_sound, false);
    // 25 % of 20 s is 5 s, which is the 00:00:05.000 start expected in the cut's arguments below.
    t->app->f_Timeline_Position = 25.0f;
    t->app->OnToolbarAddStartPoint();
    const QString destination = t->home.filePath(QStringLiteral("silent-trim.mp4"));
    t->dialogs->save_answers << destination;
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(Probe_Stream_Kinds(destination), QStringList {QStringLiteral("video")});
    // Works out the cuts again from the same segments, so that the exact argument lists can be
    // compared as well as the resulting file.
    const QList<Cut> cuts =
        Segment_Cuts(t->app->array_Segments, 20, without_sound, t->app->s_Output_Folder, 0);
    // With no sound the filter must say a=0, because concat fails when it is told to expect an
    // audio stream that its inputs lack. n=1 shows that a single segment still goes through the
    // join.
    QCOMPARE(Trim_Join_Arguments({cuts.first().path}, false, QStringLiteral("/w/output.mp4")),
             (QStringList {QStringLiteral("-i"), t->Work(QStringLiteral("segment_0.mp4")),
                           QStringLiteral("-lavfi"), QStringLiteral("concat=n=1:a=0:v=1"),
                           QStringLiteral("/w/output.mp4")}));
    QCOMPARE(cuts.first().arguments,
             (QStringList {QStringLiteral("-i"), without_sound, QStringLiteral("-ss"),
                           QStringLiteral("00:00:05.000"), QStringLiteral("-t"),
                           QStringLiteral("00:00:01.000"), t->Work(QStringLiteral("segment_0.mp4"))}));
    QVERIFY(qAbs(Probe_Duration(destination) - 1.0) <= 0.05);
}

void Tst_Trim::Cancelled_Save_Leaves_The_Work_Files()
{
    Use_Video(*t->app, with_sound, true);
    Add_Segments_Right_To_Left();
    Await(t->app->OnToolbarTrim()); // no save answer: cancelled
    QCOMPARE(t->dialogs->save_requests.size(), 1);
    QVERIFY(t->dialogs->alerts.isEmpty());
    // Cancelling the save panel must not throw away finished work: both cuts and the joined file
    // remain. The name is passed along so that a failure tells which one is gone.
    for (const char *name : {"output.mp4", "segment_0.mp4", "segment_1.mp4"})
        QVERIFY2(QFileInfo::exists(t->Work(QLatin1String(name))), name);
}

void Tst_Trim::Work_Folder_Is_Refused_And_Another_File_System_Taken()
{
    Use_Video(*t->app, with_sound, true);
    Add_Segments_Right_To_Left();
    // The joined file's own path, then a folder another running copy could hold: both are emptied
    // at some start, so the user is told why and chooses again.
    const QString own = t->Work(QStringLiteral("output.mp4"));
    const QString other_copy = t->app->Work_Root() + QStringLiteral("/4242/kept.mp4");
    // The folder is created so that its absence cannot be the reason the save is turned down.
    QDir().mkpath(QFileInfo(other_copy).path());
    // The answers are used in turn: the first path is refused, 0 asks again, the second path is
    // refused, and 1 gives up. That makes two save requests and two alerts.
    t->dialogs->save_answers << own << other_copy;
    t->dialogs->alert_answers << 0 << 1; // Choose Again, then Cancel
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->save_requests.size(), 2);
    QCOMPARE(t->dialogs->Messages(),
             (QStringList {QStringLiteral("Your files cannot be saved in Kestrana's work folder."),
                           QStringLiteral("Your files cannot be saved in Kestrana's work folder.")}));
    QCOMPARE(t->dialogs->alerts.first().buttons,
             (QStringList {QStringLiteral("Choose Again"), QStringLiteral("Cancel")}));
    QVERIFY(t->dialogs->alerts.first().informative.contains(QLatin1String("emptied when Kestrana starts")));
    QVERIFY(QFileInfo::exists(own)); // left where it was made
    QVERIFY(!QFileInfo::exists(other_copy));
    QVERIFY(!t->app->Command_Running());

    // A plain rename cannot cross file systems, so the second half only has meaning if /dev/shm is
    // on another device than the work folder. Comparing st_dev finds that out, and the test is
    // skipped otherwise.
    struct stat work_stat, shm_stat;
    if (::stat(qPrintable(t->app->s_Output_Folder), &work_stat) != 0 || ::stat("/dev/shm", &shm_stat) != 0
        || work_stat.st_dev == shm_stat.st_dev)
        QSKIP("no second file system to move to");
    // Messages lists the recorded alerts, so the two refusals above would otherwise be counted
    // again.
    t->dialogs->alerts.clear();
    QTemporaryDir other(QStringLiteral("/dev/shm/kestrana-test-XXXXXX"));
    const QString destination = other.filePath(QStringLiteral("moved.mp4"));
    // A file of the user's already sits at the destination's name plus .part. Moving across file
    // systems must neither overwrite it nor clear it away.
    QFile download(destination + QStringLiteral(".part"));
    QVERIFY(download.open(QIODevice::WriteOnly));
    download.write("the user's download");
    download.close();
    t->dialogs->save_answers << own << destination;
    t->dialogs->alert_answers << 0; // Choose Again
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->Messages(),
             (QStringList {QStringLiteral("Your files cannot be saved in Kestrana's work folder."),
                           QStringLiteral("Success")}));
    QVERIFY(!QFileInfo::exists(own));
    QVERIFY(Probe_Duration(destination) > 1.9);
    QVERIFY(download.open(QIODevice::ReadOnly));
    QCOMPARE(download.readAll(), QByteArray("the user's download"));
    // Hidden files are listed too, so a leftover temporary file of any name would show up. The
    // list is sorted by name, which makes the order dependable.
    QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList {QStringLiteral("moved.mp4"), QStringLiteral("moved.mp4.part")}));
}

void Tst_Trim::Checks_Before_Any_Work_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QList<float>>("segments"); // start, end pairs
    QTest::addColumn<QString>("alert");
    // A usable segment is given here, so the missing video alone is what stops the command, and it
    // does so without an alert.
    QTest::newRow("no video: nothing at all") << false << QList<float> {10, 15} << QString();
    QTest::newRow("no segment") << true << QList<float> {}
                                << QStringLiteral("At least one segment is required to enable trimming.");
    // The first pair is valid and the second has zero length: one empty segment refuses the whole
    // trim, and not even the valid one is cut.
    QTest::newRow("empty segment") << true << QList<float> {10, 15, 30, 30}
                                   << QStringLiteral("Empty segment found. Empty segments are not allowed.");
}

void Tst_Trim::Checks_Before_Any_Work()
{
    QFETCH(bool, video);
    QFETCH(QList<float>, segments);
    QFETCH(QString, alert);
    if (video)
        Use_Video(*t->app, with_sound, true);
    // Takes the values two at a time, so 10, 15, 30, 30 gives the segments 10 to 15 and 30 to 30.
    // An empty list adds none. Appending directly allows a zero length, which the start point
    // command would not produce.
    for (qsizetype i = 0; i + 1 < segments.size(); i += 2) {
        Object_Segment s;
        s.f_Start = segments.at(i);
        s.f_End = segments.at(i + 1);
        t->app->array_Segments.append(s);
    }
    Await(t->app->OnToolbarTrim());
    if (alert.isEmpty()) {
        QVERIFY(t->dialogs->alerts.isEmpty());
    } else {
        QCOMPARE(t->dialogs->alerts.size(), 1);
        QCOMPARE(t->dialogs->alerts.first().message, alert);
        QCOMPARE(t->dialogs->alerts.first().informative, alert);
        QCOMPARE(t->dialogs->alerts.first().buttons, QStringList {QStringLiteral("Close")});
    }
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("segment_0.mp4"))));
}

void Tst_Trim::Failing_Cut_Shows_The_Failure_Not_Success_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("detail");
    // The detail is text that must appear in the alert: the tool's own message when it exits with
    // an error, or the application's finding when the tool reports success but left no file.
    QTest::newRow("exit status 1") << QByteArray("fail") << QStringLiteral("Conversion failed!");
    QTest::newRow("exit 0 but nothing written")
        << QByteArray("silent-success") << QStringLiteral("was not written");
}

void Tst_Trim::Failing_Cut_Shows_The_Failure_Not_Success()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, detail);
    Use_Video(*t->app, with_sound, true);
    Add_Segments_Right_To_Left();
    // Swapped in after the video is set up, so that the set-up does not depend on the fake tool.
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode(mode);
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->alerts.size(), 1);
    const auto &alert = t->dialogs->alerts.first();
    QCOMPARE(alert.message, QStringLiteral("Trim failed."));
    // The first cut's failure ends the command: there is one alert and no save panel. The alert
    // counts segments from 1, whereas the file names count from 0.
    QVERIFY2(alert.informative.contains(QLatin1String("Cutting segment 1 of 2")),
             qPrintable(alert.informative));
    QVERIFY2(alert.informative.contains(detail), qPrintable(alert.informative));
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(!t->app->windowProgress);
    QVERIFY(!t->app->Command_Running());
    QCOMPARE(t->app->array_Segments.size(), 2);
}

void Tst_Trim::Second_Command_Is_Refused_And_Cancel_Ends_Cleanly()
{
    Use_Video(*t->app, with_sound, true);
    Add_Segments_Right_To_Left();
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("hang");
    // The trim awaited below hangs, so the rest has to happen from a timer that fires inside that
    // wait. Capturing by reference is fine because this function does not return before the wait
    // ends.
    QTimer::singleShot(400, this, [&] {
        Await(t->app->OnToolbarSlice());
        Await(t->app->OnToolbarTrim());
        QVERIFY(t->app->windowProgress);
        // A file that finished loading meanwhile waits with its preparation.
        Window_Progress *sheet = t->app->windowProgress;
        // With a sheet already up, the routine must leave it in place and start its timer again to
        // retry later. The timer is then stopped so that the retry does not interfere with the
        // cancel.
        t->app->TimerShowWindowProgressRoutine();
        QCOMPARE(t->app->windowProgress, sheet);
        QVERIFY(t->app->timerShowWindowProgressModal.isActive());
        t->app->timerShowWindowProgressModal.stop();
        // Rejecting the sheet cancels the hanging command and lets the outer Await return, so it
        // has to come last.
        t->app->windowProgress->reject();
    });
    Await(t->app->OnToolbarTrim());
    // One message each for the refused slice and trim. The cancel adds none, as it is the user's
    // own choice and not a failure.
    QCOMPARE(t->dialogs->Messages(),
             (QStringList {QStringLiteral("Another task is still running."),
                           QStringLiteral("Another task is still running.")}));
    QVERIFY(t->dialogs->folder_messages.isEmpty());
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("segment_0.mp4"))));
    QVERIFY(!t->app->windowProgress);
    QVERIFY(!t->app->Command_Running());
}

void Tst_Trim::Seek_Past_The_End_Is_A_Failure()
{
    // ffmpeg exits 0 and writes no picture when the start lies beyond the video (only the silence the cut
    // pads its sound with).
    Use_Video(*t->app, with_sound, true);
    // Both lengths are overstated for the 20 s clip, so that 50 % becomes 50 s and the cut starts
    // 30 s past the real end.
    t->app->i_Duration_in_Seconds = 100;
    t->app->f_Exact_Duration_in_Seconds = 100.0;
    t->app->f_Timeline_Position = 50.0f;
    t->app->OnToolbarAddStartPoint();
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Trim failed.")});
    QVERIFY(t->dialogs->alerts.first().informative.contains(
        QLatin1String("holds only sound: no picture of the video was written")));
    QVERIFY(t->dialogs->save_requests.isEmpty());
}

void Tst_Trim::Failed_Move_Keeps_The_File()
{
    Use_Video(*t->app, with_sound, true);
    Add_Segments_Right_To_Left();
    // These folders are never created, so the cuts and the join succeed and only the final move
    // fails.
    const QString chosen = t->home.filePath(QStringLiteral("no/such/folder/out.mp4"));
    t->dialogs->save_answers << chosen;
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The file could not be saved.")});
    // Said in one sentence that names both files, then where the file still is.
    const QString told = t->dialogs->alerts.first().informative;
    QVERIFY2(told.startsWith(t->Work(QStringLiteral("output.mp4")) + QStringLiteral(" could not be moved to ")
                             + chosen + QStringLiteral(": ")),
             qPrintable(told));
    QVERIFY(QFileInfo::exists(t->Work(QStringLiteral("output.mp4"))));
}

void Tst_Trim::Cuts_Use_The_Exact_Length_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    QTest::addColumn<QString>("clock"); // where the cut starts
    QTest::addColumn<double>("seconds"); // ffprobe's length of the trimmed video
    // The clip's container says 1.72 s; whole seconds would make these 0.5 s and 0.9 s to 1 s.
    QTest::newRow("first half of a 1.7 s clip") << 0.0f << 50.0f << "00:00:00.000" << 0.86;
    // 90 % of 1.72 s is 1.548 s, and the remaining 10 % is 0.172 s. Counting from a length of 1 s,
    // the cut would end at 1 s and miss the clip's tail.
    QTest::newRow("last tenth is reachable") << 90.0f << 100.0f << "00:00:01.548" << 0.172;
    // 0.86 s to 0.8686 s lies within one picture (25 fps): the cut keeps that picture.
    QTest::newRow("shorter than one picture keeps it") << 50.0f << 50.5f << "00:00:00.860" << 0.04;
}

void Tst_Trim::Cuts_Use_The_Exact_Length()
{
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(QString, clock);
    QFETCH(double, seconds);
    const QString clip = Make_Clip(media.path(), QStringLiteral("short.mp4"), 1.7, true);
    Use_Video(*t->app, clip, true);
    // The whole-second length drops the fraction, 1.72 s becoming 1, which is why the cuts must be
    // worked out from the exact length instead.
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(1));
    QVERIFY(qAbs(t->app->f_Exact_Duration_in_Seconds - 1.72) < 0.005);
    Object_Segment segment;
    segment.f_Start = start;
    segment.f_End = end;
    t->app->array_Segments = {segment};
    const QString destination = t->home.filePath(QStringLiteral("short-trim.mp4"));
    t->dialogs->save_answers << destination;
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    const QList<Cut> cuts = Segment_Cuts(t->app->array_Segments, t->app->f_Exact_Duration_in_Seconds, clip,
                                         t->app->s_Output_Folder, 0);
    QCOMPARE(cuts.first().start, clock);
    const double length = Probe_Duration(destination);
    // The tolerance is narrow enough to tell 0.86 s from the 0.5 s, and 0.172 s from the 0.1 s,
    // that a length of 1 s would give.
    QVERIFY2(qAbs(length - seconds) <= 0.05, qPrintable(QString::number(length)));
}

void Tst_Trim::Saving_Over_The_Open_Video_Opens_It_Again()
{
    const QString open = t->home.filePath(QStringLiteral("open video.mp4"));
    // The test replaces this file, so it works on a copy and leaves the shared clip whole for the
    // others.
    QVERIFY(QFile::copy(with_sound, open));
    // Connected before the file is opened, so that the signal cannot be missed.
    QSignalSpy prepared(t->app.get(), &AppDelegate::Preparation_Finished);
    t->app->OpenFile(open);
    QVERIFY(prepared.wait(60000));
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(20));
    Add_Segments_Right_To_Left();
    t->dialogs->save_answers << open; // the save panel has asked about replacing it
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    // The wait counts only a signal that arrives after it is called, so it is the second
    // preparation that ends it, not the first.
    QVERIFY(prepared.wait(60000)); // opened again
    QCOMPARE(t->app->s_File_Path, open);
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(2));
    // The old segments were percentages of the 20 s video and would mark other moments in the 2 s
    // one, so reopening must drop them.
    QVERIFY(t->app->array_Segments.isEmpty());

    // The next commands cut what is there now: one red second, then one blue.
    Object_Segment first_second;
    first_second.f_Start = 0.0f;
    // 50 % of the new 2 s is 1 s. Had the old 20 s length been kept, this would come to 10 s and
    // the length check below would fail.
    first_second.f_End = 50.0f;
    t->app->array_Segments.append(first_second);
    const QString again = t->home.filePath(QStringLiteral("again.mp4"));
    t->dialogs->save_answers << again;
    Await(t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->Messages().last(), QStringLiteral("Success"));
    QVERIFY(qAbs(Probe_Duration(again) - 1.0) <= 0.05);
    QVERIFY(Reddish(Frame_Colour(again, 0.5)));

    // 75 % of 2 s is 1.5 s, the middle of the blue second.
    t->app->f_Current_Position = 75.0f;
    const QString still = t->home.filePath(QStringLiteral("still.png"));
    t->dialogs->save_answers << still;
    Await(t->app->OnToolbarPhoto());
    QCOMPARE(t->dialogs->Messages().last(), QStringLiteral("Success"));
    const QImage picture(still);
    // If the picture could not be loaded, pixelColor returns an invalid colour whose blue is 0, so
    // this check fails then too.
    QVERIFY(Bluish(picture.pixelColor(picture.width() / 2, picture.height() / 2)));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc file has
// to be included here, after the class.
QTEST_MAIN(Tst_Trim)
#include "tst_trim.moc"
