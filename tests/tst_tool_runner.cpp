/*
 * Runs the application's watched and captured commands against a fake tool and checks what comes
 * back: progress, exit codes, cancellation, time limits, and leftover files or processes.
 * Set_Fake_Mode chooses how the tool behaves, so it has to come before the run it is meant for.
 * Await hands back a run's result while timers go on firing, which lets a test cancel, quit or
 * start a second run in the middle of a waiting one. Such timers must be set before Await is
 * called.
 */
#include "Test_Support.h"
#include "tools/Job.h"
#include "tools/Window_Progress.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

class Tst_Tool_Runner : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void Progress_Reaches_The_Bar_And_Kind_Decides_The_Sheet();
    void Zero_Scale_Shows_A_Busy_Bar();
    void Failing_Exit_Is_A_Failure();
    void Cancel_Stops_A_Hanging_Program_And_Removes_Its_Output();
    void Second_Run_Is_Refused_While_One_Waits();
    void Ending_The_Application_Stops_A_Running_Child();
    void Missing_Program_Is_Named();
    void Captured_Step_Returns_The_Joined_Output();
    void Captured_Run_Lets_The_Window_Turn_And_Stops_At_Its_Time_Limit();
    void Cancel_Between_Runs_Stops_The_Next_One();

private:
    std::unique_ptr<Test_App> t;
};

void Tst_Tool_Runner::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
    // From here on, runs through the application's ffmpeg path launch the fake tool; a test that
    // needs another program overrides this itself.
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
}

void Tst_Tool_Runner::cleanup()
{
    // Without this the old application would outlive the building of the next one, since
    // make_unique runs before the assignment in init.
    t.reset();
}

void Tst_Tool_Runner::Progress_Reaches_The_Bar_And_Kind_Decides_The_Sheet()
{
    AppDelegate &app = *t->app;
    Set_Fake_Mode("progress");
    // The scale for the percentages: of 8 s, the 25 and 50 looked for below are 2 s and 4 s of
    // progress.
    app.i_Orig_Duration_in_Seconds = 8;
    app.Begin_Progress_Sheet();
    QList<int> seen;
    // Connected before the run starts, so that no early value is missed. The bar belongs to the
    // sheet, which therefore has to be open already.
    connect(app.windowProgress->progressBar, &QProgressBar::valueChanged, this, [&](int v) { seen << v; });
    const QString out = t->Work(QStringLiteral("out.bin"));
    const Run_Result result =
        Await(app.Run_Watched_Async(Run_Kind::Conversion, {QStringLiteral("-i"), out}, {out}));
    QVERIFY(result.ok());
    QVERIFY(app.terminated);
    QVERIFY2(seen.contains(25) && seen.contains(50), qPrintable(QString::number(seen.size())));
    QVERIFY(app.windowProgress); // kind 0 leaves the sheet up
    // A finished run does not push the figure to 100; it stays at the last one reported, 4 of 8 s.
    QCOMPARE(app.windowProgress->Last_Percent().value(), 50.0f);
    QVERIFY(QFileInfo::exists(out));

    QVERIFY(Await(app.Run_Watched_Async(Run_Kind::Audio_Extraction, {out})).ok());
    QVERIFY(!app.windowProgress); // kind 1 ends it
}

void Tst_Tool_Runner::Zero_Scale_Shows_A_Busy_Bar()
{
    AppDelegate &app = *t->app;
    Set_Fake_Mode("progress");
    app.u_Duration_Segment_in_Seconds = 0;
    app.Begin_Progress_Sheet();
    QVERIFY(Await(app.Run_Watched_Async(Run_Kind::Trim_Cut, {t->Work(QStringLiteral("o"))})).ok());
    QVERIFY(!app.windowProgress->Last_Percent().has_value());
    // Qt draws a progress bar as busy when its minimum and maximum are both 0.
    QCOMPARE(app.windowProgress->progressBar->maximum(), 0);
}

void Tst_Tool_Runner::Failing_Exit_Is_A_Failure()
{
    Set_Fake_Mode("fail");
    const Run_Result result =
        Await(t->app->Run_Watched_Async(Run_Kind::Trim_Cut, {t->Work(QStringLiteral("o"))}));
    // The program did run and then exited with 1, which is a different result from one that could
    // not be started.
    QVERIFY(result.started);
    QVERIFY(!result.ok());
    QCOMPARE(result.exit_code, 1);
    QVERIFY(result.error_tail.contains(QLatin1String("Conversion failed!")));
}

void Tst_Tool_Runner::Cancel_Stops_A_Hanging_Program_And_Removes_Its_Output()
{
    AppDelegate &app = *t->app;
    Set_Fake_Mode("hang");
    app.Begin_Progress_Sheet();
    const QString out = t->Work(QStringLiteral("partial.mp4"));
    QTimer::singleShot(400, app.windowProgress, [&] {
        // Proves that the file was there before the cancel, so its absence at the end means it was
        // removed.
        QVERIFY(QFileInfo::exists(out));
        app.windowProgress->reject(); // the sheet's Cancel
    });
    QElapsedTimer clock;
    clock.start();
    // The path is passed twice: as the tool's argument, and in the list of outputs to delete when
    // the run does not succeed.
    const Run_Result result = Await(app.Run_Watched_Async(Run_Kind::Trim_Cut, {out}, {out}));
    QVERIFY(result.cancelled);
    QVERIFY(!result.ok());
    // The cancel comes at about 400 ms, which leaves some 4.6 s for the child to end.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(Living_Children(), QList<qint64>());
}

void Tst_Tool_Runner::Second_Run_Is_Refused_While_One_Waits()
{
    AppDelegate &app = *t->app;
    Set_Fake_Mode("hang");
    Run_Result inner;
    QTimer::singleShot(300, this, [&] {
        // This Await is nested inside the outer one. It can return only because the second run is
        // refused at once; the first would hang on until the cancel below.
        inner = Await(app.Run_Watched_Async(Run_Kind::Trim_Join, {t->Work(QStringLiteral("second"))}));
        app.Cancel_Current_Run();
    });
    const Run_Result outer =
        Await(app.Run_Watched_Async(Run_Kind::Trim_Cut, {t->Work(QStringLiteral("first"))}));
    QVERIFY(inner.refused);
    QVERIFY(!inner.started);
    QVERIFY(outer.cancelled);
}

void Tst_Tool_Runner::Ending_The_Application_Stops_A_Running_Child()
{
    AppDelegate &app = *t->app;
    Set_Fake_Mode("hang");
    QTimer::singleShot(300, this, [&] { app.OnMenuQuit(); });
    const Run_Result result =
        Await(app.Run_Watched_Async(Run_Kind::Trim_Cut, {t->Work(QStringLiteral("o"))}));
    QVERIFY(result.cancelled);
    // The quit is recorded once, with code 0, and the test process itself carries on.
    QCOMPARE(t->exits, QList<int> {0});
    QCOMPARE(Living_Children(), QList<qint64>());
}

void Tst_Tool_Runner::Missing_Program_Is_Named()
{
    AppDelegate &app = *t->app;
    app.sffmpegPath = t->home.filePath(QStringLiteral("no-such-ffmpeg"));
    QVERIFY(!Await(app.Run_Watched_Async(Run_Kind::Trim_Cut, {QStringLiteral("x")})).started);
    QVERIFY(!app.Require_Program(app.sffmpegPath, QStringLiteral("ffmpeg")));
    // One alert for both calls together: the missing program is not reported twice.
    QCOMPARE(t->dialogs->alerts.size(), 1);
    QVERIFY(t->dialogs->alerts.first().message.contains(QLatin1String("ffmpeg")));
    QVERIFY(t->dialogs->alerts.first().informative.contains(QLatin1String("apt install ffmpeg webp")));
}

void Tst_Tool_Runner::Captured_Step_Returns_The_Joined_Output()
{
    Set_Fake_Mode("fail");
    Job job;
    job.Set_Status_Ignored(true);
    Job_Step probe;
    probe.name = QStringLiteral("Reading");
    probe.program = QStringLiteral(FAKE_TOOL_PATH);
    probe.arguments = QStringList {QStringLiteral("x")};
    probe.capture = true;
    job.Add(probe);
    job.Start();
    // Start returns before the step is done, so the runs may be read only after this wait.
    QVERIFY(Wait_For([&] { return job.Is_Finished(); }, 10000));
    const Captured_Result result = Captured_From_Run(job.Result().runs.at(0));
    QVERIFY(result.text.contains(QLatin1String("Conversion failed!")));
    QCOMPARE(result.exit_code, 1);
}

void Tst_Tool_Runner::Captured_Run_Lets_The_Window_Turn_And_Stops_At_Its_Time_Limit()
{
    AppDelegate &app = *t->app;
    Set_Fake_Mode("hang");
    const QString picture = t->Work(QStringLiteral("Spectrum.png"));
    int turns = 0;
    bool busy_seen = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        ++turns;
        // Kept once true, because the command is no longer running when the result is checked.
        busy_seen = busy_seen || app.Command_Running();
    });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    const Captured_Result result = Await(app.Captured_Async(app.sffmpegPath, {picture}, 600, {picture}));
    QVERIFY(result.timed_out);
    QVERIFY(!result.cancelled && !result.ok());
    // The lower bound sits 50 ms under the 600 ms limit to allow for coarse timers.
    QVERIFY2(clock.elapsed() >= 550 && clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    // About 12 ticks of 50 ms fit into 600 ms; asking for 5 leaves room for a slow machine.
    QVERIFY2(turns >= 5, qPrintable(QString::number(turns))); // the event loop turned while it waited
    QVERIFY(busy_seen); // other commands were refused meanwhile
    QVERIFY(!app.Command_Running());
    QVERIFY(!QFileInfo::exists(picture)); // its partial output is gone
    QCOMPARE(Living_Children(), QList<qint64>());
}

void Tst_Tool_Runner::Cancel_Between_Runs_Stops_The_Next_One()
{
    AppDelegate &app = *t->app;
    Set_Fake_Mode("progress");
    {
        // Makes the runs in this block one command, so a cancel between two of them still holds
        // for those that follow.
        AppDelegate::Command_Scope command(app);
        app.Begin_Progress_Sheet();
        QVERIFY(Await(app.Run_Watched_Async(Run_Kind::Conversion, {t->Work(QStringLiteral("one"))})).ok());
        app.windowProgress->reject(); // no child runs now
        const Run_Result next =
            Await(app.Run_Watched_Async(Run_Kind::Conversion, {t->Work(QStringLiteral("two"))}));
        QVERIFY(next.cancelled && !next.started);
        QVERIFY(Await(app.Captured_Async(app.sffmpegPath, {t->Work(QStringLiteral("three"))})).cancelled);
        QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("two"))));
    }
    // The request ended with its command: the next command runs.
    QVERIFY(!app.Cancel_Requested());
    QVERIFY(Await(app.Run_Watched_Async(Run_Kind::Conversion, {t->Work(QStringLiteral("four"))})).ok());
}

// The class is declared in a .cpp file, so moc's output has to be included below for the Q_OBJECT
// code to be built.
QTEST_MAIN(Tst_Tool_Runner)
#include "tst_tool_runner.moc"
