/*
 * Keeps the list of runs a command is waiting for and passes a cancel on to each. While the ledger
 * is open it also notes their new output paths, so that a failed export can delete them.
 */
#include "Waiting_Runs.h"

#include "Tool_Run.h"

#include <QFile>
#include <QFileInfo>

void Object_Waiting_Runs::Add(Tool_Run *run)
{
    array_Runs.append(run);
    Declare(run->Outputs());
}

void Object_Waiting_Runs::Remove(Tool_Run *run)
{
    array_Runs.removeOne(run);
}

void Object_Waiting_Runs::Cancel()
{
    b_Cancel_Requested = true;
    // Walks a copy, so that a run leaving the list while it is being cancelled does not upset the
    // loop.
    const QList<Tool_Run *> runs = array_Runs;
    for (Tool_Run *run : runs)
        run->Cancel();
}

void Object_Waiting_Runs::Release_Request()
{
    if (i_Request_Holds > 0)
        --i_Request_Holds;
    Clear_Request();
}

void Object_Waiting_Runs::Open_Ledger()
{
    b_Ledger_Open = true;
    array_Declared.clear();
}

void Object_Waiting_Runs::Declare(const QStringList &outputs)
{
    if (!b_Ledger_Open)
        return;
    for (const QString &output : outputs) {
        const QFileInfo info(output);
        // exists() is false for a link whose target is gone, so links are asked about separately.
        if (!array_Declared.contains(output) && !info.exists() && !info.isSymLink())
            array_Declared << output;
    }
}

QStringList Object_Waiting_Runs::Close_Ledger()
{
    b_Ledger_Open = false;
    return std::exchange(array_Declared, QStringList());
}

void Remove_Declared(const QStringList &declared)
{
    for (const QString &output : declared)
        QFile::remove(output);
}
