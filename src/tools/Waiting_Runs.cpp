/*
 * Keeps the runs a command waits for; Cancel walks a copy, so Remove may change the list
 * meanwhile.
 */
#include "Waiting_Runs.h"

#include "Tool_Run.h"

void Object_Waiting_Runs::Add(Tool_Run *run)
{
    array_Runs.append(run);
}

void Object_Waiting_Runs::Remove(Tool_Run *run)
{
    array_Runs.removeOne(run);
}

void Object_Waiting_Runs::Cancel()
{
    b_Cancel_Requested = true;
    const QList<Tool_Run *> runs = array_Runs;
    for (Tool_Run *run : runs)
        run->Cancel();
}
