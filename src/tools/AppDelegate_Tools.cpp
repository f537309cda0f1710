#include "app/AppDelegate.h"

#include "app/Files.h"
#include "tools/Clock_Strings.h"
#include "tools/Programs.h"
#include "tools/Progress.h"
#include "tools/Window_Progress.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QProgressBar>

void AppDelegate::Begin_Sheet(QDialog *sheet)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void AppDelegate::End_Sheet(QDialog *sheet)
{
    if (!sheet)
        return;
    sheet->hide();
    sheet->deleteLater();
}

void AppDelegate::Begin_Progress_Sheet()
{
    End_Progress_Sheet();
    windowProgress = new Window_Progress(window);
    connect(windowProgress, &Window_Progress::Cancel_Requested, this, &AppDelegate::Cancel_Current_Run);
    Begin_Sheet(windowProgress);
}

void AppDelegate::End_Progress_Sheet()
{
    End_Sheet(windowProgress);
    windowProgress = nullptr;
}

void AppDelegate::Cancel_Current_Run()
{
    if (m_Current_Run)
        m_Current_Run->Cancel();
}

Run_Result AppDelegate::Run_Watched(quint64 kind, const QStringList &arguments, const QStringList &outputs)
{
    return Run_Watched_Program(sffmpegPath, kind, arguments, outputs);
}

Run_Result AppDelegate::Run_Watched_Program(const QString &program, quint64 kind,
                                            const QStringList &arguments, const QStringList &outputs)
{
    if (m_Current_Run) {
        Run_Result refused;
        refused.refused = true;
        return refused;
    }
    if (windowProgress)
        windowProgress->Set_Percent(0.0f);
    u_Type_Progress = kind;
    terminated = false;

    Tool_Run run;
    connect(&run, &Tool_Run::Error_Text, this, &AppDelegate::errData);
    m_Current_Run = &run;
    run.Start(program, arguments);
    const Run_Result result = run.Wait();
    m_Current_Run = nullptr;
    terminated_();
    if (result.cancelled) {
        for (const QString &output : outputs)
            Remove_File(output);
    }
    return result;
}

void AppDelegate::errData(const QString &chunk)
{
    if (chunk.isEmpty() || !Kind_Updates_Bar(u_Type_Progress) || !windowProgress)
        return;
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

Captured_Result AppDelegate::Captured(const QString &program, const QStringList &arguments)
{
    return Captured_Run(program, arguments);
}

QString AppDelegate::GetMediaFileDuration(const QString &path)
{
    m_Last_Probe_Report = Captured(sffmpegPath, {QStringLiteral("-i"), path}).text;
    return Duration_Text_From_Report(m_Last_Probe_Report);
}

QString AppDelegate::Run_Problem(const QString &path, const Run_Result &run)
{
    if (run.cancelled)
        return QStringLiteral("It was cancelled.");
    if (!run.started)
        return QStringLiteral("The program could not be started.");
    if (run.crashed)
        return QStringLiteral("The program crashed.");
    if (run.exit_code != 0)
        return QStringLiteral("The program ended with status %1.").arg(run.exit_code);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1 was not written.").arg(info.fileName());
    if (info.size() == 0)
        return QStringLiteral("%1 is empty.").arg(info.fileName());
    if (run.last_time > 0.0)
        return QString();
    if (run.last_time == 0.0)
        return QStringLiteral("%1 holds no media.").arg(info.fileName());
    const QString report = Captured(sffmpegPath, {QStringLiteral("-i"), path}).text;
    if (Exact_Seconds_From_Report(report) <= 0.0)
        return QStringLiteral("%1 holds no media.").arg(info.fileName());
    return QString();
}
