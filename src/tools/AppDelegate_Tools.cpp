#include "app/AppDelegate.h"

#include "app/Files.h"
#include "tools/Clock_Strings.h"
#include "tools/Programs.h"
#include "tools/Progress.h"
#include "tools/Window_Progress.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QProgressBar>

void AppDelegate::Begin_Sheet(QDialog *sheet)
{
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet blocks the window's keys, so it carries Quit itself: Ctrl+Q in front of it asks as the window
    // does.
    if (m_ui)
        sheet->addAction(m_ui->actionQuit);
    // open() returns at once, unlike exec(), so the caller can start its work while the sheet is
    // up.
    sheet->open();
}

void AppDelegate::End_Sheet(QDialog *sheet)
{
    if (!sheet)
        return;
    sheet->hide();
    // Deletion waits for the event loop, so a sheet whose own signal led here is not destroyed in
    // the middle of its handler.
    sheet->deleteLater();
}

void AppDelegate::Begin_Progress_Sheet()
{
    End_Progress_Sheet();
    // A sheet outside any command is a new piece of work: an earlier Cancel was for the one before. Within a
    // command the Cancel stays: pressed before its sheet came up, it still stops it at its next step.
    if (!Command_Running())
        m_Waiting_Runs.Clear_Request();
    windowProgress = new Window_Progress(window);
    connect(windowProgress, &Window_Progress::Cancel_Requested, this, &AppDelegate::Cancel_Current_Run);
    Begin_Sheet(windowProgress);
}

void AppDelegate::End_Progress_Sheet()
{
    // Read before the sheet is hidden, because afterwards it can no longer be the active window.
    const bool in_front = Progress_Sheet_In_Front();
    End_Sheet(windowProgress);
    windowProgress = nullptr;
    // The keyboard goes back to the window at once (without a window manager nothing hands it back),
    // so that the next arrow press is not lost to a window that has gone.
    if (in_front && window)
        window->activateWindow();
}

bool AppDelegate::Progress_Sheet_In_Front() const
{
    return windowProgress && windowProgress->isVisible()
        && QApplication::activeModalWidget() == windowProgress
        && QApplication::activeWindow() == windowProgress;
}

void AppDelegate::Cancel_Current_Run()
{
    m_Waiting_Runs.Cancel();
    // The request is kept for the command or sheet it was for; with neither, it must not stop the next one.
    if (!Command_Running() && !windowProgress)
        m_Waiting_Runs.Clear_Request();
}

Task<Run_Result> AppDelegate::Run_Watched_Async(Run_Kind kind, QStringList arguments, QStringList outputs)
{
    co_return co_await Run_Watched_Program_Async(sffmpegPath, kind, std::move(arguments), std::move(outputs));
}

Task<Run_Result> AppDelegate::Run_Watched_Program_Async(QString program, Run_Kind kind, QStringList arguments,
                                                        QStringList outputs)
{
    if (m_Current_Run) {
        Run_Result refused;
        refused.refused = true;
        co_return refused;
    }
    if (m_Waiting_Runs.Cancel_Requested()) {
        // The user cancelled between two runs of this command: the next one does not start.
        Run_Result cancelled;
        cancelled.cancelled = true;
        co_return cancelled;
    }
    if (windowProgress)
        windowProgress->Set_Percent(0.0f);
    u_Type_Progress = quint64(kind);
    terminated = false;

    // Owned by the window: should it go while the child runs, the child goes with it.
    Tool_Run *run = new Tool_Run(this);
    connect(run, &Tool_Run::Error_Text, this, &AppDelegate::errData);
    run->Set_Outputs(outputs); // before it is registered, which declares them
    const Waiting_Run_Scope waiting(m_Waiting_Runs, run);
    m_Current_Run = run;
    run->Start(program, arguments);
    const double duration =
        f_Exact_Duration_in_Seconds > 0 ? f_Exact_Duration_in_Seconds : double(i_Orig_Duration_in_Seconds);
    if (const std::optional<Reading_Plan> reading = Reading_Plan_Of(arguments, duration);
        reading && windowProgress && Kind_Updates_Bar(quint64(kind)))
        windowProgress->Follow_Input(run->Process_Id(), reading->input, reading->span);
    const Run_Result result = co_await *run;
    run->deleteLater();
    if (windowProgress)
        windowProgress->Stop_Following();
    m_Current_Run = nullptr;
    terminated_();
    co_return result; // a cancelled run has removed its outputs
}

void AppDelegate::errData(const QString &chunk)
{
    if (chunk.isEmpty() || !Kind_Updates_Bar(u_Type_Progress) || !windowProgress)
        return;
    // A chunk without a complete progress time leaves the bar where it is.
    const std::optional<quint64> seconds = Last_Complete_Progress_Seconds(chunk);
    if (!seconds)
        return;
    const Progress_Scales scales {i_Orig_Duration_in_Seconds, u_Duration_Segment_in_Seconds,
                                  u_Duration_All_Segments_in_Seconds};
    windowProgress->Set_Percent(Progress_Percent(*seconds, Progress_Scale(u_Type_Progress, scales)));
}

void AppDelegate::terminated_()
{
    terminated = true;
    if (Kind_Ends_Sheet(u_Type_Progress))
        End_Progress_Sheet();
}

Task<Captured_Result> AppDelegate::Captured_Async(QString program, QStringList arguments, int time_limit_ms,
                                                  QStringList outputs)
{
    const Command_Scope busy(*this);
    if (m_Waiting_Runs.Cancel_Requested()) {
        Captured_Result cancelled;
        cancelled.cancelled = true;
        co_return cancelled;
    }
    Tool_Run *run = new Tool_Run(this);
    run->Set_Capture(true);
    run->Set_Time_Limit(time_limit_ms);
    run->Set_Outputs(outputs);
    const Waiting_Run_Scope waiting(m_Waiting_Runs, run);
    run->Start(program, arguments);
    const Run_Result result = co_await *run;
    run->deleteLater();
    if (result.cancelled || result.timed_out) {
        for (const QString &output : std::as_const(outputs))
            Remove_File(output);
    }
    co_return Captured_From_Run(result);
}

Task<QString> AppDelegate::GetMediaFileDuration_Async(QString path)
{
    const QStringList arguments {QStringLiteral("-i"), path};
    m_Last_Probe = co_await Captured_Async(sffmpegPath, arguments, i_Probe_Time_Limit_Ms);
    co_return Duration_Text_From_Report(m_Last_Probe.text);
}

QString AppDelegate::Probe_Problem(const Captured_Result &probe) const
{
    // "ffmpeg -i" alone always ends with status 1 (no output named): the status says nothing.
    if (probe.cancelled)
        return QStringLiteral("It was cancelled.");
    if (probe.timed_out)
        return QStringLiteral("ffmpeg did not answer within %1 s and was stopped.")
            .arg(QString::number(double(i_Probe_Time_Limit_Ms) / 1000.0));
    if (!probe.started)
        return QStringLiteral("ffmpeg could not be started.");
    return QString();
}

// Says nothing after a cancel, which the user asked for. Otherwise the probe is recast as a
// Run_Result with the last eight lines of its text, and the problem, if there is one, follows the
// step.
void AppDelegate::Show_Probe_Failure(const QString &message, const QString &step,
                                     const Captured_Result &probe)
{
    if (probe.cancelled)
        return;
    Run_Result result;
    result.started = probe.started;
    result.cancelled = probe.cancelled;
    result.timed_out = probe.timed_out;
    result.exit_code = probe.exit_code;
    result.error_tail = Last_Lines(probe.text, 8);
    const QString problem = Probe_Problem(probe);
    Show_Failure(message, problem.isEmpty() ? step : step + u' ' + problem, result);
}

Task<QString> AppDelegate::Run_Problem_Async(QString path, Run_Result run)
{
    if (run.cancelled)
        co_return QStringLiteral("It was cancelled.");
    if (!run.started)
        co_return QStringLiteral("The program could not be started.");
    if (run.crashed)
        co_return QStringLiteral("The program crashed.");
    if (run.exit_code != 0)
        co_return QStringLiteral("The program ended with status %1.").arg(run.exit_code);
    const QFileInfo info(path);
    if (!info.exists())
        co_return QStringLiteral("%1 was not written.").arg(info.fileName());
    if (info.size() == 0)
        co_return QStringLiteral("%1 is empty.").arg(info.fileName());
    if (run.last_time > 0.0)
        co_return QString();
    if (run.last_time == 0.0)
        co_return QStringLiteral("%1 holds no media.").arg(info.fileName());
    const QStringList arguments {QStringLiteral("-i"), path};
    const Captured_Result probe = co_await Captured_Async(sffmpegPath, arguments, i_Probe_Time_Limit_Ms);
    if (probe.cancelled || probe.timed_out)
        co_return QStringLiteral("Reading %1 back: %2").arg(info.fileName(), Probe_Problem(probe));
    if (Exact_Seconds_From_Report(probe.text) <= 0.0)
        co_return QStringLiteral("%1 holds no media.").arg(info.fileName());
    co_return QString();
}
