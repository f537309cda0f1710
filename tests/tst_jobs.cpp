// Jobs: steps side by side up to a width, a failure that names its step, and no output left behind by a
// step that did not finish: cancelled, failed, timed out, or ended with the program.
#include "tools/Job.h"
#include "tools/Task.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Real ffmpeg writing a file for about a minute, at the pace of the clock.
Job_Step Slow_Encode(const QString &output)
{
    // -flush_packets 1 pushes each packet out as it is muxed, so the file grows from the start.
    // The removal test waits for a size above zero before it ends the step, and without the flush
    // that could take much longer.
    Job_Step step;
    step.name = QStringLiteral("Encoding %1").arg(QFileInfo(output).fileName());
    step.program = QStringLiteral("ffmpeg");
    step.arguments = {QStringLiteral("-hide_banner"),
                      QStringLiteral("-re"),
                      QStringLiteral("-f"),
                      QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=25"),
                      QStringLiteral("-t"),
                      QStringLiteral("60"),
                      QStringLiteral("-f"),
                      QStringLiteral("mpegts"),
                      QStringLiteral("-flush_packets"),
                      QStringLiteral("1"),
                      QStringLiteral("-y"),
                      output};
    // The same path as the last argument: what the step declares as its output has to be the file
    // ffmpeg really writes, since the tests look for that file on disk.
    step.outputs = {output};
    return step;
}

Job_Step Quick_Encode(const QString &output)
{
    // Built from the slow step by editing its arguments, so the two must change together. Without
    // -re ffmpeg encodes as fast as it can, and the element that is exactly "60" becomes "1", one
    // second of video. If that literal changed in Slow_Encode, indexOf would give -1, which is no
    // valid index.
    Job_Step step = Slow_Encode(output);
    step.arguments.removeAll(QStringLiteral("-re"));
    step.arguments[step.arguments.indexOf(QStringLiteral("60"))] = QStringLiteral("1");
    return step;
}

// A child that was reaped or never was; a zombie counts as gone.
bool Process_Alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // The line reads like "42 (name) S 1 ...", with the state letter two places after the closing
    // bracket. The search runs from the end because a program name may itself hold a ')'.
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren > 0 && text.mid(paren + 2, 1) != "Z";
}

bool Wait_Until(const std::function<bool()> &condition, int ms)
{
    // qWaitFor runs the event loop while it waits, which lets the jobs and coroutines move on; a
    // plain sleep would stall them. It returns early once the condition holds, and false after ms
    // milliseconds without it.
    return QTest::qWaitFor(condition, ms);
}

// Awaits the second job even when the first failed, and returns how many went well, 0 to 2.
// after_first stays untouched until the first job ends, so 0 still means "not there yet". The
// pointers lead to the caller's locals, which must outlive the coroutine.
Task<int> Two_In_A_Row(Job *first, Job *second, int *after_first)
{
    const Job_Result one = co_await *first;
    *after_first = one.ok ? 1 : -1;
    const Job_Result two = co_await *second;
    co_return (one.ok ? 1 : 0) + (two.ok ? 1 : 0);
}

Task<> Detached(Job *job, bool *ended)
{
    co_await *job;
    *ended = true;
}

} // namespace

class Tst_Jobs : public QObject
{
    Q_OBJECT
private slots:
    void Outputs_Removed_When_A_Step_Does_Not_Finish_data();
    void Outputs_Removed_When_A_Step_Does_Not_Finish();
    void Failure_Names_Its_Step_And_Stops_The_Others();
    void Side_By_Side_Up_To_The_Width();
    void Pure_Step_Failure();
    void Commands_Continue_After_Their_Jobs();

private:
    // Shared by the whole class, so each test needs file names of its own. The folder goes with
    // the object.
    QTemporaryDir m_dir;
};

void Tst_Jobs::Outputs_Removed_When_A_Step_Does_Not_Finish_data()
{
    // "ending" picks the way the step is stopped; the other two columns are flags expected in the
    // result.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("timed_out");
    QTest::newRow("Cancel while it writes") << "cancel" << true << false;
    QTest::newRow("past its time limit") << "limit" << false << true;
    QTest::newRow("failing while it writes (a full disk)") << "fail" << false << false;
    QTest::newRow("job destroyed (the controller goes)") << "destroy" << false << false;
    QTest::newRow("the program ends (Quit, SIGTERM)") << "stop all" << false << false;
}

void Tst_Jobs::Outputs_Removed_When_A_Step_Does_Not_Finish()
{
    QFETCH(QString, ending);
    QFETCH(bool, cancelled);
    QFETCH(bool, timed_out);
    const QString output =
        m_dir.filePath(QStringLiteral("slow-%1.ts").arg(QTest::currentDataTag()).replace(u' ', u'_'));
    // On the heap so that the "destroy" row can delete the job in the middle of its run.
    auto job = std::make_unique<Job>();
    Job_Step step = Slow_Encode(output);
    if (ending == QLatin1String("limit"))
        step.time_limit_ms = 5000; // well past the first packet, which -flush_packets writes at once
    // ulimit -f counts blocks of 512 bytes in a POSIX sh: 400 x 512 = 204800 bytes. The word after
    // the script becomes $0, and the former arguments follow as "$@". exec puts ffmpeg in the
    // shell's place, so the process id stays that of the one writing.
    if (ending == QLatin1String("fail")) {
        // The same ffmpeg on a disk that fills up after about 200 KB: it fails with its file half written.
        step.arguments =
            QStringList {QStringLiteral("-c"), QStringLiteral("ulimit -f 400; exec ffmpeg \"$@\""),
                         QStringLiteral("ffmpeg")}
            + step.arguments;
        step.program = QStringLiteral("sh");
    }
    job->Add(step);
    QSignalSpy finished(job.get(), &Job::Finished);
    job->Start();
    QVERIFY(job->Is_Running());
    // Without this wait, the missing file at the end would prove nothing, as it might never have
    // existed.
    QVERIFY(Wait_Until([&] { return QFileInfo(output).size() > 0; }, 10000)); // it has written
    // Read now because a destroyed job can't be asked later. The failing step may already have
    // ended here, so its id is not required to be positive; Process_Alive counts such an id as
    // gone.
    const qint64 pid = job->Process_Id(0);
    QVERIFY(pid > 0 || ending == QLatin1String("fail"));
    if (ending == QLatin1String("cancel"))
        job->Cancel();
    if (ending == QLatin1String("destroy"))
        job.reset();
    if (ending == QLatin1String("stop all"))
        Tool_Run::Stop_All();
    if (job) {
        QVERIFY(Wait_Until([&] { return job->Is_Finished(); }, 10000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!job->Result().ok);
        // Stopping everything is reported as a cancel too, though that row's column says false.
        QCOMPARE(job->Result().cancelled, cancelled || ending == QLatin1String("stop all"));
        QCOMPARE(job->Result().timed_out, timed_out);
        if (ending == QLatin1String("fail"))
            QCOMPARE(job->Result().failed_name, step.name);
    }
    // Checked without waiting: the file must be gone by the time the job has finished or its
    // destructor has returned. The process gets up to five seconds more.
    QVERIFY2(!QFile::exists(output), qPrintable(output));
    QVERIFY(Wait_Until([&] { return !Process_Alive(pid); }, 5000));
}

void Tst_Jobs::Failure_Names_Its_Step_And_Stops_The_Others()
{
    // Real ffmpeg: one step reads a file that is not there, beside a long one that is stopped for it.
    const QString slow = m_dir.filePath(QStringLiteral("beside.ts"));
    const QString broken = m_dir.filePath(QStringLiteral("broken.ts"));
    // ffmpeg gives up on the missing input before it opens its output, so the file is put there by
    // hand. Otherwise its absence afterwards would say nothing about removal.
    QFile partial(broken);
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.write("half written"); // what an earlier attempt left
    partial.close();
    Job job;
    // Steps 0 and 1 take both places; step 2 has to wait, and the failure comes before its turn.
    job.Set_Width(2);
    job.Add(Slow_Encode(slow));
    Job_Step bad;
    bad.name = QStringLiteral("Cutting segment 2 of 2");
    bad.program = QStringLiteral("ffmpeg");
    bad.arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-i"),
                     m_dir.filePath(QStringLiteral("gone.mp4")), QStringLiteral("-y"), broken};
    bad.outputs = {broken};
    job.Add(bad);
    job.Add(Quick_Encode(m_dir.filePath(QStringLiteral("never.ts"))));
    job.Start();
    QVERIFY(Wait_Until([&] { return job.Is_Finished(); }, 15000));
    const Job_Result &result = job.Result();
    QVERIFY(!result.ok);
    QVERIFY(!result.cancelled);
    // Counted from 0 in the order of Add. Stopping the long neighbour must neither take over as
    // the failure nor turn the result into a cancel.
    QCOMPARE(result.failed_step, 1);
    QCOMPARE(result.failed_name, QStringLiteral("Cutting segment 2 of 2"));
    QVERIFY2(result.error_tail.contains(QStringLiteral("No such file or directory")),
             qPrintable(result.error_tail));
    QVERIFY(!QFile::exists(broken));
    QVERIFY(!QFile::exists(slow));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("never.ts")))); // never started
    QVERIFY(result.runs.at(2).refused);
}

void Tst_Jobs::Side_By_Side_Up_To_The_Width()
{
    Job job;
    job.Set_Width(2);
    QStringList outputs;
    for (int k = 0; k < 5; ++k) {
        outputs << m_dir.filePath(QStringLiteral("part%1.ts").arg(k));
        job.Add(Quick_Encode(outputs.last()));
    }
    int running = 0;
    int most = 0;
    // Raises the count first and then compares, so most keeps the highest number of steps open at
    // one time.
    connect(&job, &Job::Step_Started, this, [&] { most = std::max(most, ++running); });
    connect(&job, &Job::Step_Finished, this, [&] { --running; });
    job.Start();
    QVERIFY(Wait_Until([&] { return job.Is_Finished(); }, 60000));
    QVERIFY(job.Result().ok);
    QCOMPARE(job.Done_Count(), 5);
    // An exact match checks both sides: 3 would exceed the width, and 1 would mean that nothing
    // overlapped.
    QCOMPARE(most, 2);
    for (const QString &output : outputs)
        QVERIFY(QFileInfo(output).size() > 0);
}

void Tst_Jobs::Pure_Step_Failure()
{
    Job job;
    const QString first = m_dir.filePath(QStringLiteral("pure-first.ts"));
    job.Add(Quick_Encode(first));
    Job_Step list;
    list.name = QStringLiteral("Writing the list");
    // A step can be a function instead of a program. The text returned here makes it fail and
    // comes back unchanged as the result's problem.
    list.pure = [] { return QStringLiteral("The disk is full."); };
    job.Add(list);
    job.Add(Quick_Encode(m_dir.filePath(QStringLiteral("pure-after.ts"))));
    job.Start();
    QVERIFY(Wait_Until([&] { return job.Is_Finished(); }, 30000));
    QCOMPARE(job.Result().failed_name, QStringLiteral("Writing the list"));
    QCOMPARE(job.Result().problem, QStringLiteral("The disk is full."));
    QVERIFY(QFileInfo(first).size() > 0); // a finished step keeps its output
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("pure-after.ts"))));
}

void Tst_Jobs::Commands_Continue_After_Their_Jobs()
{
    // The coroutine returns at its first wait; the rest runs from the event loop, never inside a nested one.
    Job first;
    first.Add(Quick_Encode(m_dir.filePath(QStringLiteral("co-first.ts"))));
    Job second;
    second.Add(Quick_Encode(m_dir.filePath(QStringLiteral("co-second.ts"))));
    int after_first = 0;
    // Neither job is started by hand; awaiting them sets them going.
    Task<int> task = Two_In_A_Row(&first, &second, &after_first);
    QVERIFY(!task.Is_Done());
    QCOMPARE(after_first, 0);
    QVERIFY(Wait_Until([&] { return task.Is_Done(); }, 30000));
    QCOMPARE(after_first, 1);
    QCOMPARE(task.Value(), 2);

    // Dropped by its caller: it still goes on to its end, and ends itself.
    Job third;
    third.Add(Quick_Encode(m_dir.filePath(QStringLiteral("co-third.ts"))));
    bool ended = false;
    // The returned Task is destroyed at the end of this statement while the coroutine still waits.
    // third and ended must stay alive until it is through, hence the wait below.
    Detached(&third, &ended);
    QVERIFY(!ended);
    QVERIFY(Wait_Until([&] { return ended; }, 30000));
}

QTEST_GUILESS_MAIN(Tst_Jobs)
#include "tst_jobs.moc"
