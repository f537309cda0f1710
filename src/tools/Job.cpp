/*
 * Runs a list of steps, as child programs or as functions called in place, and gathers one result
 * for the whole. Start_Next fills the free places up to the width; each ended child comes back
 * through Step_Ended, which records it and calls Start_Next again, until nothing runs and Finish
 * emits the signal. Fail and Cancel set m_stopping, after which Start_Next takes no further step
 * and waits for the running children. m_steps, m_runs and m_result.runs share one index.
 */
#include "Job.h"

#include <QFile>

Job::Job(QObject *parent)
    : QObject(parent)
{ }

Job::~Job()
{
    m_stopping = true;
    for (qsizetype k = 0; k < m_runs.size(); ++k) {
        Tool_Run *run = m_runs.at(k);
        if (run && run->Is_Running()) {
            // Disconnected first, so that nothing the run emits while being deleted reaches a job
            // in its destructor. The outputs go after the delete, once the child no longer writes
            // them.
            run->disconnect(this);
            delete run; // kills the child
            Remove_Outputs(int(k));
        }
    }
}

int Job::Add(Job_Step step)
{
    m_steps << std::move(step);
    m_runs << QPointer<Tool_Run>();
    Run_Result never;
    never.refused = true;
    m_result.runs << never;
    return int(m_steps.size() - 1);
}

void Job::Set_Width(int width)
{
    // A width of 0 would let no program start, and the job would not end.
    m_width = qMax(1, width);
}

qint64 Job::Process_Id(int step) const
{
    const Tool_Run *run = m_runs.value(step);
    return run && run->Is_Running() ? run->Process_Id() : 0;
}

void Job::Start()
{
    if (m_started)
        return;
    m_started = true;
    Start_Next();
}

void Job::Cancel()
{
    if (m_finished)
        return;
    // A job cancelled before Start counts as started, so a later Start does nothing; with no child
    // running, Finished is emitted from inside this call.
    if (!m_started)
        m_started = true;
    m_result.cancelled = true;
    m_stopping = true;
    for (Tool_Run *run : std::as_const(m_runs)) {
        if (run && run->Is_Running())
            run->Cancel();
    }
    if (m_running == 0)
        Finish();
}

void Job::Start_Next()
{
    // A queued start is pending: a step that ends meanwhile must not start another child ahead of
    // it. The queued call clears the flag and comes back here, also to finish the job.
    if (m_start_posted)
        return;
    while (!m_stopping && m_running < m_width && m_next < m_steps.size()) {
        const int index = m_next++;
        const Job_Step &step = m_steps.at(index);
        emit Step_Started(index);
        if (step.pure) {
            const QString problem = step.pure();
            Run_Result &run = m_result.runs[index];
            run.refused = false;
            run.started = true;
            run.exit_code = problem.isEmpty() ? 0 : 1;
            ++m_done;
            emit Step_Finished(index);
            if (!problem.isEmpty())
                Fail(index, run, problem);
            continue;
        }
        auto *run = new Tool_Run;
        m_runs[index] = run;
        run->Set_Capture(step.capture);
        run->Set_Time_Limit(step.time_limit_ms);
        run->Set_Outputs(step.outputs);
        connect(run, &Tool_Run::Error_Text, this,
                [this, index](const QString &chunk) { emit Error_Text(index, chunk); });
        connect(run, &Tool_Run::Output_Data, this,
                [this, index](const QByteArray &chunk) { emit Output_Data(index, chunk); });
        connect(run, &Tool_Run::Finished, this, [this, index] { Step_Ended(index); });
        // Counted before Start, so the decrement in Step_Ended balances even if the run ends
        // inside that call.
        ++m_running;
        run->Start(step.program, step.arguments);
        if (m_staggered && !m_stopping && m_running < m_width && m_next < m_steps.size()) {
            m_start_posted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_start_posted = false;
                    Start_Next();
                },
                Qt::QueuedConnection);
            return;
        }
    }
    // A job without steps arrives here at once and ends ok, as 0 done equals 0 steps.
    if (m_running == 0 && (m_stopping || m_next >= m_steps.size()))
        Finish();
}

void Job::Step_Ended(int index)
{
    Tool_Run *run = m_runs.at(index);
    --m_running;
    ++m_done;
    // Copied before the run is let go; deleteLater, because this slot is called from the run's own
    // signal.
    const Run_Result result = run->Result();
    m_result.runs[index] = result;
    run->deleteLater();
    const bool done = result.started && !result.cancelled && !result.timed_out && !result.crashed
        && (m_status_ignored || result.exit_code == 0);
    const QString problem = done && m_steps.at(index).check ? m_steps.at(index).check(result) : QString();
    emit Step_Finished(index);
    if (!done || !problem.isEmpty())
        Fail(index, result, problem);
    Start_Next();
}

void Job::Fail(int index, const Run_Result &run, const QString &problem)
{
    // Ahead of the test below, so that steps stopped by an earlier failure or a Cancel lose their
    // partial files too.
    Remove_Outputs(index);
    if (m_stopping)
        return; // a step stopped by the failure or the Cancel before it
    m_stopping = true;
    if (run.cancelled)
        m_result.cancelled = true;
    m_result.timed_out = run.timed_out;
    m_result.failed_step = index;
    m_result.failed_name = m_steps.at(index).name;
    m_result.problem = problem;
    m_result.error_tail = run.error_tail;
    for (Tool_Run *other : std::as_const(m_runs)) {
        if (other && other->Is_Running())
            other->Cancel();
    }
}

void Job::Remove_Outputs(int index)
{
    for (const QString &output : m_steps.at(index).outputs)
        QFile::remove(output);
}

void Job::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_result.ok = !m_result.cancelled && m_result.failed_step < 0 && m_done == m_steps.size();
    emit Finished();
}

// Connects before starting, because a job of pure steps emits Finished inside Start. For a job
// already under way Start does nothing and just the wait remains.
void Job::Awaiter::await_suspend(std::coroutine_handle<> awaiting)
{
    // Queued: the command goes on once the signal's emitter has returned, never inside it.
    QObject::connect(
        job, &Job::Finished, job, [awaiting] { awaiting.resume(); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    job->Start();
}
