#pragma once

#include "tools/Tool_Run.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <functional>

// One step of a job: a run of a program with the files it will write, or a pure step (no program)
// done in the window's thread when its turn comes.
struct Job_Step
{
    QString name; // what the failure names
    QString program;
    QStringList arguments;
    QStringList outputs;
    bool capture = false; // both channels kept whole as the run's output (a probe's report)
    int time_limit_ms = 0; // 0: none
    // A pure step: its problem, empty when it succeeded.
    std::function<QString()> pure;
    // The output check of a run that ended well: its problem, empty when the output is sound.
    std::function<QString(const Run_Result &)> check;
};

struct Job_Result
{
    bool ok = false;
    bool cancelled = false;
    bool timed_out = false;
    int failed_step = -1;
    QString failed_name;
    QString problem; // a pure step's words
    QString error_tail; // the failing run's last lines
    QList<Run_Result> runs; // one per step, in the order they were added; steps never started read refused
};

// Steps run in the order they were added, up to a width side by side (1: one after the other). A job ends
// at the first step that fails: the others still running are stopped. Every output a step declares is
// removed when that step is cancelled, fails, times out, or the program ends before it finished.
class Job : public QObject
{
    Q_OBJECT
public:
    explicit Job(QObject *parent = nullptr);
    ~Job() override; // stops what still runs, removing its outputs

    int Add(Job_Step step);
    void Set_Width(int width);
    // A step whose run ends with a status other than 0 still counts as done (ffmpeg -i always ends with 1).
    void Set_Status_Ignored(bool ignored) { m_status_ignored = ignored; }
    // One child starts per turn of the event loop: each start waits for its exec, and a burst of them
    // would hold the window still.
    void Set_Staggered(bool staggered) { m_staggered = staggered; }
    void Start();
    void Cancel();
    bool Is_Running() const { return m_started && !m_finished; }
    bool Is_Finished() const { return m_finished; }
    int Step_Count() const { return int(m_steps.size()); }
    int Done_Count() const { return m_done; }
    const Job_Step &Step(int index) const { return m_steps.at(index); }
    const Job_Result &Result() const { return m_result; }
    // The child of a step while it runs, 0 otherwise.
    qint64 Process_Id(int step) const;

#ifndef Q_MOC_RUN
    // co_await job: starts it if it has not started, and goes on in its finished slot.
    struct Awaiter
    {
        Job *job;
        bool await_ready() const { return !job || job->Is_Finished(); }
        void await_suspend(std::coroutine_handle<> awaiting);
        Job_Result await_resume() const { return job ? job->Result() : Job_Result(); }
    };
    Awaiter operator co_await()
    {
        return Awaiter {this};
    }
#endif

signals:
    void Step_Started(int step);
    void Error_Text(int step, const QString &chunk);
    // Standard output as it comes, for steps that are not captured (a probe's report on its own channel).
    void Output_Data(int step, const QByteArray &chunk);
    void Step_Finished(int step);
    void Finished();

private:
    void Start_Next();
    void Step_Ended(int index);
    void Fail(int index, const Run_Result &run, const QString &problem);
    void Remove_Outputs(int index);
    void Finish();

    QList<Job_Step> m_steps;
    QList<QPointer<Tool_Run>> m_runs;
    Job_Result m_result;
    int m_width = 1;
    int m_next = 0;
    int m_running = 0;
    int m_done = 0;
    bool m_status_ignored = false;
    bool m_staggered = false;
    bool m_start_posted = false;
    bool m_started = false;
    bool m_stopping = false;
    bool m_finished = false;
};

#ifndef Q_MOC_RUN
// co_await on the first of several signals (queued, so the command goes on outside the emitter).
class Any_Signal
{
public:
    template<typename Sender, typename Signal> void On(Sender *sender, Signal signal)
    {
        if (sender)
            QObject::connect(sender, signal, &m_context, [this] { Fire(); });
    }
    bool await_ready() const { return m_fired; }
    void await_suspend(std::coroutine_handle<> awaiting) { m_awaiting = awaiting; }
    void await_resume() { m_context.disconnect(); }

private:
    void Fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        if (m_awaiting)
            QMetaObject::invokeMethod(
                &m_context, [h = m_awaiting] { h.resume(); }, Qt::QueuedConnection);
    }

    QObject m_context;
    std::coroutine_handle<> m_awaiting;
    bool m_fired = false;
};
#endif // Q_MOC_RUN
