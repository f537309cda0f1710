#pragma once

#include <QList>
#include <QStringList>

class Tool_Run;

// The runs a command is waiting for, and whether the user asked it to stop. The request outlives the
// runs: a Cancel pressed between two of them (no child to stop) still ends the command, because every
// later run of it is refused as cancelled until the command is over.
class Object_Waiting_Runs
{
public:
    // Also declares the run's outputs to the open ledger.
    void Add(Tool_Run *run);
    void Remove(Tool_Run *run);
    // Stops every waiting run and keeps the request.
    void Cancel();
    bool Cancel_Requested() const { return b_Cancel_Requested; }
    // The command the request was for is over; not while a command holds it.
    void Clear_Request()
    {
        if (i_Request_Holds == 0)
            b_Cancel_Requested = false;
    }
    // A command whose steps each count as running on their own (a probe, a question, then the work under
    // its sheet) holds the request from its start to its end: a Cancel pressed in any of them stops it at
    // its next step, and is dropped when the command ends.
    void Hold_Request() { ++i_Request_Holds; }
    void Release_Request();
    bool Empty() const { return array_Runs.isEmpty(); }

    // While an export works, every file its runs declare is noted, so that a failure anywhere in it takes
    // back all it wrote, the steps that had finished too. A file already there when it is declared (one
    // the run overwrites in place) is not noted: it may be the user's.
    void Open_Ledger();
    void Declare(const QStringList &outputs);
    // What was noted since Open_Ledger; the ledger is closed.
    QStringList Close_Ledger();
    bool Ledger_Open() const { return b_Ledger_Open; }

private:
    QList<Tool_Run *> array_Runs;
    QStringList array_Declared;
    bool b_Cancel_Requested = false;
    int i_Request_Holds = 0;
    bool b_Ledger_Open = false;
};

// Removes every file of a closed ledger.
void Remove_Declared(const QStringList &declared);

// Holds a command's Cancel request for the time it lives.
class Request_Hold
{
public:
    explicit Request_Hold(Object_Waiting_Runs &runs)
        : m_runs(runs)
    {
        m_runs.Hold_Request();
    }
    ~Request_Hold() { m_runs.Release_Request(); }
    Request_Hold(const Request_Hold &) = delete;
    Request_Hold &operator=(const Request_Hold &) = delete;

private:
    Object_Waiting_Runs &m_runs;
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
