#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

struct Run_Result
{
    bool started = false;
    bool cancelled = false;
    bool refused = false; // another watched run was still waiting
    int exit_code = -1;
    bool crashed = false;
    QString error_tail; // last lines of the child's error output
    double last_time = -1; // the last "time=" of its progress, in seconds; -1 when it printed none

    bool ok() const { return started && !cancelled && !refused && !crashed && exit_code == 0; }
};

// One child process: standard input on the null device, standard output read and dropped,
// standard error handed on chunk by chunk. Every live child is known, so that ending the
// application can stop them all instead of leaving them orphaned.
class Tool_Run : public QObject
{
    Q_OBJECT
public:
    explicit Tool_Run(QObject *parent = nullptr);
    ~Tool_Run() override;

    bool Start(const QString &program, const QStringList &arguments);
    // Terminate, then kill after a short grace.
    void Cancel();
    bool Is_Running() const;
    bool Is_Finished() const { return m_finished; }
    // Turns a local event loop until the child has ended.
    Run_Result Wait();
    Run_Result Result() const;

    static void Stop_All();
    static int Live_Count();

signals:
    void Error_Text(const QString &chunk);
    void Finished();

private:
    void On_Error_Ready();
    void On_Finished();

    QProcess m_process;
    QTimer m_kill_timer;
    QByteArray m_error_tail;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_finished = false;
};

struct Captured_Result
{
    QString text;
    bool started = false;
    int exit_code = -1;
    bool ok() const { return started && exit_code == 0; }
};

// Short runs: joined output read to its end, decoded as UTF-8; blocks the calling thread.
Captured_Result Captured_Run(const QString &program, const QStringList &arguments);

// The exact clock of the last "time=" in a text, -1 when there is none; a negative clock reads 0.
double Last_Progress_Time(const QString &text);

// The last lines of a text, for error messages.
QString Last_Lines(const QString &text, int lines);
