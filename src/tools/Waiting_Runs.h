#pragma once

#include <QList>

class Tool_Run;

// The runs a command is waiting for, and whether the user asked it to stop. The request outlives the
// runs: a Cancel pressed between two of them (no child to stop) still ends the command, because every
// later run of it is refused as cancelled until the command is over.
class Object_Waiting_Runs
{
public:
    void Add(Tool_Run *run);
    void Remove(Tool_Run *run);
    // Stops every waiting run and keeps the request.
    void Cancel();
    bool Cancel_Requested() const { return b_Cancel_Requested; }
    // The command the request was for is over.
    void Clear_Request() { b_Cancel_Requested = false; }
    bool Empty() const { return array_Runs.isEmpty(); }

private:
    QList<Tool_Run *> array_Runs;
    bool b_Cancel_Requested = false;
};

// Registers a run for the time it is waited for.
class Waiting_Run_Scope
{
public:
    Waiting_Run_Scope(Object_Waiting_Runs &runs, Tool_Run *run)
        : m_runs(runs)
        , m_run(run)
    {
        m_runs.Add(m_run);
    }
    ~Waiting_Run_Scope() { m_runs.Remove(m_run); }
    Waiting_Run_Scope(const Waiting_Run_Scope &) = delete;
    Waiting_Run_Scope &operator=(const Waiting_Run_Scope &) = delete;

private:
    Object_Waiting_Runs &m_runs;
    Tool_Run *m_run;
};
