/*
 * Runs a list of programs in turn from the event loop, without blocking the caller. Start resets
 * the state and queues Next, which prepares a step's files and launches a Tool_Run; the end of
 * that run leads to Ended, which judges it and goes on to Next or Fail. m_written collects the
 * files on the way, to be removed on failure or cancel and left alone on success. m_done is set
 * before Finished is emitted, so slots see the final state.
 */
#include "Step_Chain.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

Step_Chain::Step_Chain(QObject *parent)
    : QObject(parent)
{ }

Step_Chain::~Step_Chain()
{
    if (m_run) {
        // Disconnected before Cancel, so that the end of the run cannot call into an object being
        // destroyed.
        m_run->disconnect(this);
        m_run->Cancel();
        m_run->deleteLater();
        m_run = nullptr;
        Remove_Written();
    }
}

void Step_Chain::Start(const QList<Chain_Step> &steps)
{
    m_steps = steps;
    m_results.clear();
    m_written.clear();
    m_index = -1;
    m_failed = -1;
    m_cancelled = false;
    m_done = false;
    m_problem.clear();
    m_total = 0;
    m_finished_seconds = 0;
    // Negative lengths count as 0 here and in Ended, so both sums agree and the fraction can reach
    // 1.
    for (const Chain_Step &step : steps)
        m_total += std::max(0.0, step.seconds);
    // Never from inside the caller: Finished always comes from the event loop.
    QTimer::singleShot(0, this, &Step_Chain::Next);
}

void Step_Chain::Cancel()
{
    if (m_done)
        return;
    // With no run under way the flag is enough: the queued Next sees it and finishes the chain.
    m_cancelled = true;
    if (m_run)
        m_run->Cancel(); // its end finishes the chain
}

QString Step_Chain::Failed_Step() const
{
    return m_failed >= 0 && m_failed < m_steps.size() ? m_steps.at(m_failed).step : QString();
}

void Step_Chain::Next()
{
    if (m_done)
        return;
    if (m_cancelled) {
        m_done = true;
        Remove_Written();
        emit Finished();
        return;
    }
    if (++m_index >= m_steps.size()) {
        m_done = true;
        emit Progress(1.0);
        emit Finished();
        return;
    }
    const Chain_Step &step = m_steps.at(m_index);
    if (!step.list_path.isEmpty()) {
        // QSaveFile puts the list in place only at commit, so the program never reads half of one.
        // On failure an empty Run_Result is passed on, as no program ran.
        QSaveFile list(step.list_path);
        if (!list.open(QIODevice::WriteOnly) || list.write(step.list_text.toUtf8()) < 0 || !list.commit()) {
            Run_Result result;
            return Fail(QStringLiteral("%1 could not be written.").arg(step.list_path), result);
        }
        m_written << step.list_path;
    }
    for (const QString &output : step.outputs) {
        // An old file of this name could pass the check in Ended as new output. The path is noted
        // before the run, so that a partly written file is removed too.
        QFile::remove(output);
        m_written << output;
    }
    m_errors.clear();
    m_run = new Tool_Run(this);
    m_run->Set_Capture(step.capture);
    m_run->Set_Outputs(step.outputs);
    m_run->Set_Inputs(step.inputs);
    connect(m_run, &Tool_Run::Error_Text, this, [this](const QString &chunk) {
        // A chunk can end in the middle of a progress line, so the last 400 characters are kept
        // and searched together.
        m_errors = (m_errors + chunk).right(400);
        const double time = Last_Progress_Time(m_errors);
        // With 10 s finished out of 30, a time of 5 s in a 20 s step gives (10 + 5) / 30 = 0.5. A
        // time beyond the step's length counts as that length.
        if (time >= 0 && m_total > 0)
            emit Progress(
                std::min(1.0, (m_finished_seconds + std::min(time, m_steps.at(m_index).seconds)) / m_total));
    });
    connect(m_run, &Tool_Run::Finished, this, &Step_Chain::Ended, Qt::QueuedConnection);
    // Emitted before the start, so that listeners can connect to the run before it prints
    // anything.
    emit Run_Started(m_run);
    m_run->Start(step.program, step.arguments);
}

void Step_Chain::Ended()
{
    Tool_Run *run = m_run;
    if (!run)
        return;
    // Cleared before Run_Ended is emitted, so Running() is already false in its slots. The run
    // itself lives until the event loop carries out deleteLater.
    m_run = nullptr;
    const Run_Result result = run->Result();
    emit Run_Ended(run);
    run->deleteLater();
    m_results << result;
    const Chain_Step &step = m_steps.at(m_index);
    // A Cancel that arrives after the program ended by itself still counts, so the chain is not
    // reported as a success.
    if (result.cancelled || m_cancelled) {
        m_cancelled = true;
        m_done = true;
        Remove_Written();
        emit Finished();
        return;
    }
    QString problem;
    if (!result.started)
        problem = QStringLiteral("The program could not be started.");
    else if (result.crashed)
        problem = QStringLiteral("The program crashed.");
    else if (result.exit_code != 0)
        problem = QStringLiteral("The program ended with status %1.").arg(result.exit_code);
    else if (!step.capture && !step.outputs.isEmpty()) {
        const QFileInfo info(step.outputs.first());
        if (!info.exists())
            problem = QStringLiteral("%1 was not written.").arg(info.fileName());
        else if (info.size() == 0)
            problem = QStringLiteral("%1 is empty.").arg(info.fileName());
    }
    if (!problem.isEmpty())
        return Fail(problem, result);
    m_finished_seconds += std::max(0.0, step.seconds);
    if (m_total > 0)
        emit Progress(std::min(1.0, m_finished_seconds / m_total));
    Next();
}

void Step_Chain::Fail(const QString &problem, const Run_Result &result)
{
    m_failed = m_index;
    m_problem = problem;
    m_failed_result = result;
    m_done = true;
    Remove_Written();
    emit Finished();
}

void Step_Chain::Remove_Written()
{
    for (const QString &path : std::as_const(m_written))
        QFile::remove(path);
    m_written.clear();
}
