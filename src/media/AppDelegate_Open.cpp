#include "app/AppDelegate.h"

#include "app/Files.h"
#include "media/Frame_Time.h"
#include "media/Keyframe_Index.h"
#include "media/Media_Names.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/View_Video_Timeline.h"
#include "tools/Clock_Strings.h"
#include "tools/Failure_Words.h"
#include "tools/Window_Progress.h"

#include <QFileInfo>

void AppDelegate::OnToolbarOpenVideo(QObject *)
{
    if (Refuse_If_Busy())
        return;
    const QStringList chosen =
        dialogs().Open_Files(Open_Panel_Video_Extensions() + Sound_Extensions(), false);
    if (chosen.isEmpty())
        return;
    Open_User_File(chosen.first());
}

Task<QString> AppDelegate::Content_Refusal(QString path, bool needs_video)
{
    if (!QFileInfo::exists(path))
        co_return QStringLiteral("%1 does not exist.").arg(path);
    if (QFileInfo(path).isDir())
        co_return QStringLiteral("%1 is a folder, not a video file.").arg(path);
    const QString ffprobe = Probe_Program_Path(sffmpegPath, s_Application_Dir);
    if (ffprobe.isEmpty()) {
        // Nothing to look inside with: the name is all there is to go by.
        if (Drop_Accepts(path))
            co_return QString();
        co_return QStringLiteral("%1 is not a video file Kestrana opens.").arg(path);
    }
    const Captured_Result probe =
        co_await Captured_Async(ffprobe, Content_Probe_Arguments(path), i_Probe_Time_Limit_Ms);
    if (probe.cancelled)
        co_return QStringLiteral("Reading %1 was cancelled.").arg(QFileInfo(path).fileName());
    if (probe.timed_out || !probe.started)
        co_return QStringLiteral("%1 cannot be opened because ffprobe did not answer within %2 s.")
            .arg(QFileInfo(path).fileName(), QString::number(double(i_Probe_Time_Limit_Ms) / 1000.0));
    co_return Open_Refusal(path, Media_Content_From_Probe(probe.exit_code, probe.text, probe.text),
                           needs_video);
}

Task<bool> AppDelegate::Open_User_File(QString path)
{
    if (Refuse_If_Busy())
        co_return false;
    const QString refusal = co_await Content_Refusal(path, false);
    if (!refusal.isEmpty()) {
        dialogs().Alert(QStringLiteral("The file could not be opened."), refusal, {QStringLiteral("Close")});
        co_return false;
    }
    co_return OpenFile(path);
}

bool AppDelegate::OpenFile(const QString &path)
{
    if (Refuse_If_Busy())
        return false;
    // Opening the edited video again leaves nothing; another one would leave an unsaved join.
    if (!Same_File(path, s_File_Path) && !Unsaved_Join_Settled())
        return false;
    Leave_Project();
    array_Segments.clear();
    m_Segment_Editor->Clear_History();
    s_File_URL = QUrl::fromLocalFile(path);
    s_File_Path = path;
    Remember_Opened_Source();
    b_Open_File_Processed = false;
    SetupVideoPreview();
    return true;
}

Task<> AppDelegate::TimerShowWindowProgressRoutine()
{
    // A command that began while the file was loading keeps its sheet; the preparation waits for it.
    if (Command_Running()) {
        timerShowWindowProgressModal.start();
        co_return;
    }
    s_Orig_Duration = co_await GetMediaFileDuration_Async(s_File_Path);
    // A probe that hung (a stalled mount) or was cancelled ends the preparation before it shows its sheet.
    if (const Captured_Result &probe = Last_Probe(); probe.cancelled || probe.timed_out) {
        Show_Probe_Failure(QStringLiteral("The video could not be prepared."),
                           QStringLiteral("Reading the length of %1 did not succeed.")
                               .arg(QFileInfo(s_File_Path).fileName()),
                           probe);
        End_Preparation();
        co_return;
    }
    // A file with no stream to read (empty, not media, cut before its index) is said so now, in words,
    // rather than by a conversion that fails with ffmpeg's.
    if (const Report_Streams streams = Streams_From_Report(Last_Probe_Report());
        !streams.video && !streams.audio) {
        const Failure_Words words =
            Failure_From_Tool_Text(s_File_Path, Last_Probe_Report(), QFileInfo(s_File_Path).size());
        if (words.cause != Failure_Cause::Unknown) {
            dialogs().Alert(QStringLiteral("The file could not be read."),
                            words.sentence + QStringLiteral("\n\nLast lines of its output:\n")
                                + Last_Lines(Last_Probe_Report(), 8),
                            {QStringLiteral("Close")});
            End_Preparation();
            co_return;
        }
    }
    i_Orig_Duration_in_Seconds = Return_Seconds_From_Duration_Str(s_Orig_Duration);
    array_Chapters = Chapters_From_Report(Last_Probe_Report());
    Precision_Video_Opened(Last_Probe_Report());
    // The player may not have drawn a frame yet: the report tells a format it cannot draw safely.
    if (!Pixel_Format_Drawable(Video_Pixel_Format_From_Report(Last_Probe_Report())))
        b_Use_Original_File = false;
    // Sound alone plays as it is: a copy would add nothing to show.
    if (!Report_Has_Video(Last_Probe_Report()) && Report_Has_Audio(Last_Probe_Report()))
        b_Use_Original_File = true;
    Begin_Progress_Sheet();
    timerHandleVideoSelected.start();
}

void AppDelegate::End_Preparation()
{
    End_Progress_Sheet();
    i_Duration_in_Seconds = 0;
    f_Exact_Duration_in_Seconds = 0.0;
    emit Preparation_Finished();
}

Task<> AppDelegate::TimerHandleVideoSelectedRoutine()
{
    Command_Scope busy(*this, QStringLiteral("Preparing the video…"));
    if (!Require_Program(sffmpegPath, QStringLiteral("ffmpeg"))) {
        End_Progress_Sheet();
        co_return;
    }
    // The sheet was up with no run to stop: a Cancel pressed meanwhile ends the preparation here.
    if (Cancel_Requested()) {
        End_Preparation();
        co_return;
    }
    const QString work_name = Work_Name(s_File_Path);
    if (b_Use_Original_File) {
        sVideoFile = s_File_Path;
        s_File_URL = QUrl::fromLocalFile(sVideoFile);
    } else {
        const QString mpeg = Preparation_Mpeg_Path(s_Output_Folder, work_name, s_File_Path);
        Remove_File(mpeg);
        const QStringList outputs {mpeg};
        const Run_Result converted = co_await Run_Watched_Async(
            Run_Kind::Conversion, Mpeg_Conversion_Arguments(s_File_Path, mpeg), outputs);
        const QString problem = co_await Run_Problem_Async(mpeg, converted);
        if (!problem.isEmpty()) {
            End_Progress_Sheet();
            if (!converted.cancelled)
                Show_Failure(QStringLiteral("The video could not be prepared."),
                             QStringLiteral("Converting %1 to MPEG did not succeed. %2")
                                 .arg(QFileInfo(s_File_Path).fileName(), problem),
                             converted);
            End_Preparation();
            co_return;
        }
        // The copy is for the player alone: the exports, the keyframe index and the frame steps go by
        // the user's file, its length and its frame rate.
        sVideoFile = mpeg;
        s_File_URL = QUrl::fromLocalFile(mpeg);
    }

    const QString wav = Wav_Path(s_Output_Folder, work_name);
    Remove_File(wav);
    const QStringList outputs {wav};
    const Run_Result extracted = co_await Run_Watched_Async(
        Run_Kind::Audio_Extraction, Wav_Extraction_Arguments(s_File_Path, wav), outputs);
    if (extracted.cancelled) {
        End_Preparation();
        co_return;
    }
    bHasAudio = 0;
    const QString sound_problem = co_await Run_Problem_Async(wav, extracted);
    if (sound_problem.isEmpty()) {
        bHasAudio = 1;
        s_Audio_File = wav;
        s_Audio_URL = QUrl::fromLocalFile(wav);
        timerCreateSpectrumThumbnail.start();
    } else {
        // A video without sound fails the extraction too; only a sound that is there but could not
        // be extracted (a full disk leaves a short WAV) is a failure.
        Remove_File(wav);
        co_await GetMediaFileDuration_Async(s_File_Path);
        if (Report_Has_Audio(Last_Probe_Report()) || Last_Probe().cancelled || Last_Probe().timed_out) {
            End_Progress_Sheet();
            if (!Last_Probe().cancelled)
                Show_Failure(QStringLiteral("The video could not be prepared."),
                             QStringLiteral("Extracting the sound of %1 did not succeed. %2")
                                 .arg(QFileInfo(s_File_Path).fileName(), sound_problem),
                             extracted);
            End_Preparation();
            co_return;
        }
    }

    // The length is the user's video's (not the preview copy's): the extracted sound may be shorter
    // than the picture.
    s_Duration = co_await GetMediaFileDuration_Async(s_File_Path);
    i_Duration_in_Seconds = Return_Seconds_From_Duration_Str(s_Duration);
    f_Exact_Duration_in_Seconds = Exact_Seconds_From_Report(Last_Probe_Report());
    // After the length: the reloaded preview shows the frame under the playhead. The original, already
    // in the player and showing its first picture, stays: loading it again blanked the preview for a
    // second. Only a copy made for the player takes its place.
    if (!Player_Shows(s_File_URL))
        SetupVideoPreview();
    if (f_Exact_Duration_in_Seconds <= 0.0) {
        // A timeline of no length would silently ignore every edit; ffmpeg's own lines say why.
        Show_Probe_Failure(QStringLiteral("The file could not be read."),
                           QStringLiteral("Kestrana could not find the length of %1, so it cannot be edited.")
                               .arg(QFileInfo(s_File_Path).fileName()),
                           Last_Probe());
    }
    viewTimeline->Want_Strip();
    emit Preparation_Finished();
}
