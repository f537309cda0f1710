#include "app/AppDelegate.h"

#include "app/Files.h"
#include "export/Export_Plan.h"
#include "media/Frame_Time.h"
#include "media/Media_Names.h"
#include "tools/Clock_Strings.h"
#include "tools/Window_Progress.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

bool AppDelegate::Export_Checks(bool needs_audio)
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return false;
    if (Refuse_If_Busy() || Refuse_If_Source_Changed())
        return false;
    if (const QString refusal = Export_Refusal(array_Segments); !refusal.isEmpty()) {
        Show_Validation_Alert(refusal);
        return false;
    }
    if (!Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        return false;
    // The cuts and the joined file are written to the work folder first: at least twice what they keep.
    if (Refuse_If_No_Space(s_Output_Folder, 2 * Estimated_Cut_Bytes(),
                           QStringLiteral("There is not enough space.")))
        return false;
    if (needs_audio && bHasAudio == 0) {
        dialogs().Alert(QStringLiteral("This video has no sound."),
                        QStringLiteral("There is no audio track to export from %1.")
                            .arg(QFileInfo(s_File_Path).fileName()),
                        {QStringLiteral("Close")});
        return false;
    }
    return true;
}

AppDelegate::Cut_Stage_Result AppDelegate::Cut_Segments(const QString &command, quint64 kind, int first_index)
{
    Cut_Stage_Result stage;
    const QList<Cut> cuts =
        Segment_Cuts(array_Segments, Edit_Time(), sVideoFile, s_Output_Folder, first_index);
    if (kind == 2)
        u_Duration_All_Segments_in_Seconds = 0;
    for (qsizetype k = 0; k < cuts.size(); ++k) {
        const Cut &cut = cuts.at(k);
        u_Duration_Segment_in_Seconds = cut.whole_seconds;
        if (kind == 2)
            u_Duration_All_Segments_in_Seconds += cut.whole_seconds;
        Remove_File(cut.path);
        const Run_Result result = Run_Watched(kind, cut.arguments, {cut.path});
        // A cut of one picture reports a clock of 0: the file is probed instead of trusting it.
        Run_Result probed = result;
        if (probed.last_time == 0.0)
            probed.last_time = -1;
        QString problem = Run_Problem(cut.path, probed);
        if (problem.isEmpty())
            problem = Output_Check_Problem(
                cut.path,
                Cut_Promise(cut.seconds > 0 ? cut.seconds
                                            : Seconds_From_Time_Text(cut.length).value_or(0.0)));
        if (!problem.isEmpty()) {
            End_Progress_Sheet();
            if (!result.cancelled)
                Show_Failure(command,
                             QStringLiteral("Cutting segment %1 of %2 did not succeed. %3")
                                 .arg(k + 1)
                                 .arg(cuts.size())
                                 .arg(problem),
                             result);
            return stage;
        }
        stage.paths << cut.path;
        stage.lengths << cut.seconds;
    }
    stage.ok = true;
    return stage;
}

QString AppDelegate::Cut_And_Join(const QString &command)
{
    Begin_Progress_Sheet();
    const Cut_Stage_Result cut = Cut_Segments(command, 2, 0);
    if (!cut.ok)
        return QString();
    // Cuts of a file without pictures (.m4a, .mp3) have no video stream to join.
    const bool has_video = Report_Has_Video(
        Captured(sffmpegPath, {QStringLiteral("-i"), cut.paths.first()}, i_Probe_Time_Limit_Ms).text);
    const QString output = Trim_Output_Path(s_Output_Folder);
    Remove_File(output);
    const Run_Result result = Run_Watched(
        3,
        Trim_Join_Arguments(cut.paths, bHasAudio != 0, output, has_video, Edit_Time().Variable_Rate(),
                            cut.lengths.contains(0.0) ? QList<double>() : cut.lengths),
        {output});
    QString problem = Run_Problem(output, result);
    if (problem.isEmpty()) {
        double seconds = 0.0; // not checked where a length is not known
        for (const double length : cut.lengths)
            seconds += cut.lengths.contains(0.0) ? 0.0 : length;
        problem = Output_Check_Problem(output, Cut_Promise(seconds, int(cut.paths.size())));
    }
    if (!problem.isEmpty()) {
        End_Progress_Sheet();
        if (!result.cancelled)
            Show_Failure(command, QStringLiteral("Joining the segments did not succeed. %1").arg(problem),
                         result);
        return QString();
    }
    return output;
}

void AppDelegate::OnToolbarTrim(QObject *)
{
    if (!Export_Checks(false))
        return;
    std::optional<Command_Scope> busy(std::in_place, *this);
    const QString joined = Cut_And_Join(QStringLiteral("Trim failed."));
    if (joined.isEmpty() || !Add_Segment_Chapters(joined, QStringLiteral("Trim failed.")))
        return;
    QString saved;
    if (!Save_Work_File(joined, QStringLiteral("Select a folder to save the trimmed video"), &saved))
        return;
    busy.reset(); // the work is done: the window is free again while the user reads the result
    if (dialogs().Alert(QStringLiteral("Success"), QStringLiteral("Video file saved successfully."),
                        {QStringLiteral("Play Video File"), QStringLiteral("Close")})
        == 0)
        dialogs().Open_Url(QUrl::fromLocalFile(saved));
    Reopen_If_Edited_Video_Replaced(saved);
}
