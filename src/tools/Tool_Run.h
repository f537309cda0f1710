#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#ifndef Q_MOC_RUN
#include <coroutine>
#endif

// The progress kind of a watched run: which length its progress is measured against and whether its end
// also ends the progress sheet. The values are those u_Type_Progress holds.
enum class Run_Kind : quint64 {
    Conversion = 0, // the preparation's conversion to MPEG
    Audio_Extraction = 1, // the preparation's sound to WAV; ends the sheet
    Trim_Cut = 2, // one segment of a trim
    Trim_Join = 3, // the trim's join of its cuts; ends the sheet
    Slice_Cut = 4, // one segment of a slice (the command ends the sheet)
    Join = 5, // the join of the converted files; ends the sheet
    Join_Conversion = 6, // one chosen file of a join, to MPEG
    Audio_Copy = 7, // Trim Audio's sound out of the joined video; no bar
    Segment_Audio_Copy = 8, // Split Audio's sound out of one segment; no bar
};

struct Run_Result
{
    bool started = false;
    bool cancelled = false;
    bool refused = false; // another watched run was still waiting
    bool timed_out = false; // stopped because it ran past its time limit
    int exit_code = -1;
    bool crashed = false;
    QString error_tail; // last lines of the child's error output
    double last_time = -1; // the last "time=" of its progress, in seconds; -1 when it printed none
    QString output; // all it printed, both channels joined, when its output was captured

    bool ok() const { return started && !cancelled && !refused && !timed_out && !crashed && exit_code == 0; }
};

// One child process: standard input on the null device, standard output read and handed on,
// standard error handed on chunk by chunk. Every live child is known, so that ending the
// application can stop them all instead of leaving them orphaned.
class Tool_Run : public QObject
{
    Q_OBJECT
public:
    explicit Tool_Run(QObject *parent = nullptr);
    ~Tool_Run() override; // a child still running is killed, and what it half wrote removed

    // Both channels joined and kept whole, for runs whose output is their result (a probe's report).
    void Set_Capture(bool capture);
    // A run still going after this many milliseconds is stopped as Cancel does, reported as timed out.
    void Set_Time_Limit(int milliseconds);
    bool Start(const QString &program, const QStringList &arguments);
    // The files the run writes; a run that is cancelled or stopped leaves none of them behind, also
    // when the application ends without returning to the command that started it.
    void Set_Outputs(const QStringList &outputs) { m_outputs = outputs; }
    const QStringList &Outputs() const { return m_outputs; }
    // Files the run reads that its arguments do not name; its box lets it read them.
    void Set_Inputs(const QStringList &inputs) { m_inputs = inputs; }
    // Terminate, then kill after a short grace.
    void Cancel();
    bool Is_Running() const;
    bool Is_Finished() const { return m_finished; }
    qint64 Process_Id() const { return m_process.processId(); }
    Run_Result Result() const;

#ifndef Q_MOC_RUN
    // co_await run: goes on once the child has ended, from its Finished signal.
    struct Awaiter
    {
        Tool_Run *run;
        bool await_ready() const { return run->Is_Finished(); }
        void await_suspend(std::coroutine_handle<> awaiting);
        Run_Result await_resume() const { return run->Result(); }
    };
    Awaiter operator co_await()
    {
        return Awaiter {this};
    }
#endif

    static void Stop_All();

signals:
    void Error_Text(const QString &chunk);
    // Standard output as it comes, for runs whose result is their output (pictures on a pipe); not
    // emitted when the output is captured.
    void Output_Data(const QByteArray &chunk);
    void Finished();

private:
    void On_Error_Ready();
    void On_Output_Ready();
    void On_Finished();
    void Stop();
    void Remove_Outputs_If_Cancelled();

    QProcess m_process;
    QStringList m_outputs;
    QStringList m_inputs;
    QTimer m_kill_timer;
    QTimer m_limit_timer;
    QByteArray m_error_tail;
    QByteArray m_output;
    bool m_capture = false;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_timed_out = false;
    bool m_finished = false;
};

struct Captured_Result
{
    QString text;
    bool started = false;
    bool cancelled = false;
    bool timed_out = false;
    int exit_code = -1; // -1 as well when it crashed or was stopped
    bool ok() const { return started && !cancelled && !timed_out && exit_code == 0; }
};

// How long a probe of a file may take: one on a stalled mount never ends by itself.
constexpr int kProbe_Time_Limit_Ms = 20000;

// A captured run's joined output, decoded as UTF-8, as the result of a short run.
Captured_Result Captured_From_Run(const Run_Result &run);

// The exact clock of the last "time=" in a text, -1 when there is none; a negative clock reads 0.
double Last_Progress_Time(const QString &text);

// The last lines of a text, for error messages.
QString Last_Lines(const QString &text, int lines);
