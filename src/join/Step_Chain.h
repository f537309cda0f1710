#pragma once

#include "tools/Tool_Run.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// One run of a chain: a program, what it writes, and how long the media it writes lasts (for progress).
struct Chain_Step
{
    QString step; // what it does, for the failure alert
    QString program;
    QStringList arguments;
    QStringList outputs; // the first must exist and hold data afterwards, unless the run is captured
    QString list_path; // a file written just before the run (a concat list), removed with the outputs
    QString list_text;
    double seconds = 0;
    bool capture = false; // its printed output is its result (a probe)
    QStringList inputs; // files it reads that its arguments do not name (those of a concat list)
};

// Runs steps one after another without waiting anywhere: each run's end starts the next, and Finished comes
// when the last has ended, one failed or Cancel stopped one. On failure or cancel every file the chain wrote
// is removed; on success they stay for the caller.
class Step_Chain : public QObject
{
    Q_OBJECT
public:
    explicit Step_Chain(QObject *parent = nullptr);
    ~Step_Chain() override;

    void Start(const QList<Chain_Step> &steps);
    void Cancel();
    bool Running() const { return m_run != nullptr; }

    bool Ok() const { return m_done && m_failed < 0 && !m_cancelled; }
    bool Cancelled() const { return m_cancelled; }
    int Failed_Index() const { return m_failed; }
    QString Failed_Step() const;
    QString Problem() const { return m_problem; } // why the failed step failed, in words
    Run_Result Failed_Result() const { return m_failed_result; }
    QList<Run_Result> Results() const { return m_results; }

signals:
    void Run_Started(Tool_Run *run);
    void Run_Ended(Tool_Run *run);
    void Progress(double fraction); // of the chain's seconds
    void Finished();

private:
    void Next();
    void Ended();
    void Fail(const QString &problem, const Run_Result &result);
    void Remove_Written();

    QList<Chain_Step> m_steps;
    QList<Run_Result> m_results;
    QStringList m_written;
    Tool_Run *m_run = nullptr;
    QString m_errors;
    int m_index = -1;
    int m_failed = -1;
    bool m_cancelled = false;
    bool m_done = false;
    double m_total = 0;
    double m_finished_seconds = 0;
    QString m_problem;
    Run_Result m_failed_result;
};
