#pragma once

#include "batch/Batch_Plan.h"
#include "tools/Task.h"

#include <QObject>
#include <QString>

class AppDelegate;
class Console_Dialogs;

// Runs a cut command over its files, one after another, through the controller's own Trim, Fast Trim,
// Slice and Fast Slice, so that every output is checked as theirs are. Each file goes on from the end of the
// one before (and, for the fast cuts, from its keyframe index's Ready signal), never inside another.
class Object_Batch_Cut : public QObject
{
    Q_OBJECT
public:
    Object_Batch_Cut(AppDelegate &app, Console_Dialogs &dialogs, Cut_Command command,
                     QObject *parent = nullptr);
    void Start();
    int Saved() const { return i_Saved; }
    int Failed() const { return i_Failed; }
    bool Finished() const { return b_Finished; }

signals:
    // One line a file: "saved OUT (N s)" or the reason it failed.
    void Item_Ended(int index, bool ok, const QString &text);
    void All_Ended();

private:
    // Each file goes on when the one before has ended; the command is awaited, never waited for inside.
    Task<> Next();
    Task<> Cut_Current();
    void Cancel_Rest();
    Task<> End_Current(QString problem, QString saved = QString());
    Task<QString> Check_Output(QString output);

    AppDelegate &m_app;
    Console_Dialogs &m_dialogs;
    Cut_Command m_command;
    QString s_List;
    QString s_Extension; // of the current file's outputs
    int i_Index = -1;
    int i_Saved = 0;
    int i_Failed = 0;
    bool b_Finished = false;
    QMetaObject::Connection m_ready;
};
