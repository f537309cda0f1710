#include "Tool_Run.h"

#include "tools/Process_Box.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>

namespace {
QSet<Tool_Run *> &Live_Runs()
{
    static QSet<Tool_Run *> runs;
    return runs;
}
bool &Stopping_All()
{
    static bool stopping = false;
    return stopping;
}
constexpr int kTailBytes = 16 * 1024;
constexpr int kKillGraceMs = 1500;
constexpr int kStartWaitMs = 5000;
} // namespace

Tool_Run::Tool_Run(QObject *parent)
    : QObject(parent)
{
    // A child that reads its standard input gets end of file at once instead of waiting for a
    // terminal.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_kill_timer.setSingleShot(true);
    connect(&m_kill_timer, &QTimer::timeout, this, [this] {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    });
    m_limit_timer.setSingleShot(true);
    connect(&m_limit_timer, &QTimer::timeout, this, [this] {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Set before Stop, and apart from m_cancelled, so that Result can tell a time limit from a
        // user's cancel.
        m_timed_out = true;
        Stop();
    });
    connect(&m_process, &QProcess::readyReadStandardError, this, &Tool_Run::On_Error_Ready);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &Tool_Run::On_Output_Ready);
    connect(&m_process, &QProcess::finished, this, &Tool_Run::On_Finished);
    // QProcess emits no finished signal for a child that failed to start, so this error has to end
    // the run; after a crash finished does come.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            On_Finished();
    });
    Live_Runs().insert(this);
}

Tool_Run::~Tool_Run()
{
    Live_Runs().remove(this);
    // Its end is not said: whoever awaits it is going away with it (its owner is being destroyed), and
    // going on there would run into what is already gone.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
        // Its owner went before it finished (the window closed mid-run): nobody comes back for its files.
        m_cancelled = true;
        Remove_Outputs_If_Cancelled();
    }
}

void Tool_Run::Set_Capture(bool capture)
{
    m_capture = capture;
    // QProcess applies the channel mode when it starts, so this call belongs before Start.
    m_process.setProcessChannelMode(capture ? QProcess::MergedChannels : QProcess::SeparateChannels);
}

void Tool_Run::Set_Time_Limit(int milliseconds)
{
    // An interval of 0 means no limit: Start arms the timer only above 0, and negative values
    // become 0.
    m_limit_timer.setInterval(qMax(0, milliseconds));
}

bool Tool_Run::Start(const QString &program, const QStringList &arguments)
{
    // A run another run's end starts while the program stops them all would be left running: none starts.
    if (Stopping_All()) {
        m_cancelled = true;
        On_Finished();
        return false;
    }
    Start_In_Box(m_process, program, arguments, m_outputs, m_inputs);
    m_started = m_process.waitForStarted(kStartWaitMs);
    if (!m_started) {
        // Still starting after the wait (a machine under heavy load): it is said never to have started, so it
        // must not go on unseen and write its outputs after whoever ran it has cleaned up.
        if (m_process.state() != QProcess::NotRunning) {
            const QSignalBlocker quiet(&m_process);
            m_process.kill();
            m_process.waitForFinished(2000);
            for (const QString &output : std::as_const(m_outputs))
                QFile::remove(output);
        }
        On_Finished(); // a child that never started has ended too, exactly once
        return false;
    }
    if (m_limit_timer.interval() > 0)
        m_limit_timer.start();
    return true;
}

void Tool_Run::Cancel()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_cancelled = true;
    Stop();
}

void Tool_Run::Stop()
{
    // Only asks the child to end; this returns at once, and the kill timer needs a turning event
    // loop to follow up.
    m_process.terminate();
    m_kill_timer.start(kKillGraceMs);
}

bool Tool_Run::Is_Running() const
{
    return m_process.state() != QProcess::NotRunning;
}

void Tool_Run::On_Error_Ready()
{
    const QByteArray data = m_process.readAllStandardError();
    if (data.isEmpty())
        return;
    m_error_tail += data;
    if (m_error_tail.size() > kTailBytes)
        m_error_tail = m_error_tail.right(kTailBytes);
    emit Error_Text(QString::fromUtf8(data));
}

void Tool_Run::On_Output_Ready()
{
    const QByteArray data = m_process.readAllStandardOutput();
    if (data.isEmpty())
        return;
    if (!m_capture) {
        emit Output_Data(data);
        return;
    }
    // Joined with the error output: the tail for messages comes from here.
    m_output += data;
    m_error_tail += data;
    if (m_error_tail.size() > kTailBytes)
        m_error_tail = m_error_tail.right(kTailBytes);
}

void Tool_Run::On_Finished()
{
    // A failed start can arrive here twice, from errorOccurred and from Start; the flag keeps
    // Finished to one emission.
    if (m_finished)
        return;
    m_kill_timer.stop();
    m_limit_timer.stop();
    // Takes what is still in the pipes, since the last bytes may not have had their own ready
    // signal.
    On_Output_Ready();
    const QByteArray rest = m_process.readAllStandardError();
    if (!rest.isEmpty())
        m_error_tail += rest;
    if (m_error_tail.size() > kTailBytes)
        m_error_tail = m_error_tail.right(kTailBytes);
    // Set before the signals below, so that a slot asking Is_Finished or calling Wait sees an
    // ended run.
    m_finished = true;
    // Readers of the whole error text (the cut finders' scores) get its last lines too.
    if (!rest.isEmpty())
        emit Error_Text(QString::fromUtf8(rest));
    // Comes before Finished, so that whoever is waiting finds the half-written files already
    // removed.
    Remove_Outputs_If_Cancelled();
    emit Finished();
}

void Tool_Run::Remove_Outputs_If_Cancelled()
{
    if (!m_cancelled)
        return;
    for (const QString &output : std::as_const(m_outputs))
        QFile::remove(output);
}

void Tool_Run::Awaiter::await_suspend(std::coroutine_handle<> awaiting)
{
    // The command goes on as the child's end is seen, with no turn of the loop in between in which a Cancel
    // or another command could fall between this run and its next step; but never inside Stop_All, whose
    // ending of the program comes first. A run destroyed first (its owner went) never resumes it.
    Tool_Run *finished = run;
    QObject::connect(
        run, &Tool_Run::Finished, run,
        [awaiting, finished] {
            if (!Stopping_All())
                return awaiting.resume();
            QMetaObject::invokeMethod(
                finished, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}

Run_Result Tool_Run::Result() const
{
    Run_Result result;
    result.started = m_started;
    result.cancelled = m_cancelled;
    result.timed_out = m_timed_out;
    // Exit status and code mean something only for a child that started; without one the code is
    // -1 and nothing counts as a crash.
    result.crashed = m_started && m_process.exitStatus() == QProcess::CrashExit;
    result.exit_code = m_started ? m_process.exitCode() : -1;
    const QString tail = QString::fromUtf8(m_error_tail);
    result.error_tail = Last_Lines(tail, 8);
    result.last_time = Last_Progress_Time(tail);
    if (m_capture)
        result.output = QString::fromUtf8(m_output);
    return result;
}

void Tool_Run::Stop_All()
{
    Stopping_All() = true;
    const auto runs = Live_Runs();
    for (Tool_Run *run : runs) {
        if (run->m_process.state() == QProcess::NotRunning)
            continue;
        run->m_cancelled = true;
        run->m_process.terminate();
    }
    for (Tool_Run *run : runs) {
        if (run->m_process.state() != QProcess::NotRunning && !run->m_process.waitForFinished(kKillGraceMs)) {
            run->m_process.kill();
            run->m_process.waitForFinished(1000);
        }
        // The process is ending: no command will come back to remove what its runs half wrote.
        if (run->m_process.state() == QProcess::NotRunning)
            run->Remove_Outputs_If_Cancelled();
    }
    Stopping_All() = false;
}

Captured_Result Captured_From_Run(const Run_Result &run)
{
    Captured_Result result;
    result.text = run.output;
    result.started = run.started;
    result.cancelled = run.cancelled;
    result.timed_out = run.timed_out;
    result.exit_code = run.started && !run.crashed ? run.exit_code : -1;
    return result;
}

double Last_Progress_Time(const QString &text)
{
    static const QRegularExpression clock(QStringLiteral("time=(-?)(\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?)"));
    double last = -1;
    for (auto it = clock.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const double seconds = match.captured(2).toDouble() * 3600 + match.captured(3).toDouble() * 60
            + match.captured(4).toDouble();
        // "time=00:01:02.50" reads 62.5; a later match replaces an earlier one, and a leading
        // minus gives 0.
        last = match.captured(1).isEmpty() ? seconds : 0.0;
    }
    return last;
}

QString Last_Lines(const QString &text, int lines)
{
    // ffmpeg ends progress lines with '\r': treat it as a line break.
    QStringList all = QString(text).replace(u'\r', u'\n').split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : all)
        line = line.trimmed();
    // Lines of nothing but spaces pass SkipEmptyParts and become empty only by trimming, so they
    // are dropped here, before counting.
    all.removeAll(QString());
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return all.join(u'\n');
}
