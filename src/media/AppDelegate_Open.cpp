#include "app/AppDelegate.h"

#include "app/Files.h"
#include "media/Background_Step.h"
#include "media/Frame_Time.h"
#include "media/Keyframe_Index.h"
#include "media/Media_Names.h"
#include "media/Object_Still_Preview.h"
#include "media/Open_Trace.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/View_Video_Timeline.h"
#include "timeline/Waveform_Views.h"
#include "tools/Clock_Strings.h"
#include "tools/Failure_Words.h"
#include "tools/Job.h"
#include "tools/Window_Progress.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

namespace {
// How soon a preparation held by a command started while its file loaded looks again.
constexpr int kBusy_Look_Again_Ms = 200;
} // namespace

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
    if (Refuse_If_Busy_Opening())
        co_return false;
    // ffprobe starts first and runs while the player is made and given the file.
    Trace_Open("open: content probe starts");
    Task<QString> looked_into = Content_Refusal(path, false);
    const bool ahead = Preview_Ahead(path);
    const QString refusal = co_await looked_into;
    Trace_Open("open: content probe ended");
    if (!refusal.isEmpty()) {
        if (ahead)
            Preview_Ahead_Refused();
        dialogs().Alert(QStringLiteral("The file could not be opened."), refusal, {QStringLiteral("Close")});
        co_return false;
    }
    const bool taken = OpenFile(path);
    if (ahead && !taken)
        Preview_Ahead_Refused();
    co_return taken;
}

bool AppDelegate::Refuse_If_Busy_Opening()
{
    // The length probe of the file opened just before is no command of the user's: another file may be
    // opened meanwhile, and that probe's answer is not used.
    if (m_Length_Probe_Ahead.Running() > 0 && i_Commands_Running == m_Length_Probe_Ahead.Running())
        return false;
    return Refuse_If_Busy();
}

bool AppDelegate::OpenFile(const QString &path)
{
    if (Refuse_If_Busy_Opening())
        return false;
    // Opening the edited video again leaves nothing; another one would leave an unsaved join.
    if (!Same_File(path, s_File_Path) && !Unsaved_Join_Settled())
        return false;
    Leave_Project();
    // The last file's sound is not wanted any more: its extraction stops and leaves no WAV, its waveform no
    // picture.
    Stop_Sound_Extraction();
    Stop_Waveform();
    Stop_Conversion();
    array_Segments.clear();
    m_Segment_Editor->Clear_History();
    s_File_URL = QUrl::fromLocalFile(path);
    s_File_Path = path;
    Remember_Opened_Source();
    b_Open_File_Processed = false;
    Probe_Length_Ahead(path);
    // Handed to the player while ffprobe looked into it: loading or loaded already.
    if (player && !m_Ahead_Url.isEmpty() && m_Ahead_Url == s_File_URL) {
        m_Ahead_Url.clear();
        First_Load_Completed();
    } else {
        m_Ahead_Url.clear();
        SetupVideoPreview();
    }
    return true;
}

Task<> AppDelegate::Probe_Length_Ahead(QString path)
{
    const QStringList arguments {QStringLiteral("-i"), path};
    const QPointer<AppDelegate> alive(this);
    m_Length_Probe_Ahead.Begin(path);
    const Captured_Result probe = co_await Captured_Async(sffmpegPath, arguments, i_Probe_Time_Limit_Ms);
    if (alive)
        m_Length_Probe_Ahead.End(path, probe);
}

Task<QString> AppDelegate::Length_Of_Opened_File()
{
    // The probe started with the open, once: a later preparation of the same file probes anew.
    const QString path = s_File_Path;
    if (m_Length_Probe_Ahead.Under_Way_For(path)) {
        Any_Signal ended;
        ended.On(&m_Length_Probe_Ahead, &Length_Probe_Ahead::Ended);
        co_await ended;
    }
    if (m_Length_Probe_Ahead.Take(path, &m_Last_Probe))
        co_return Duration_Text_From_Report(m_Last_Probe.text);
    const QString duration = co_await GetMediaFileDuration_Async(path);
    co_return duration;
}

Task<> AppDelegate::TimerShowWindowProgressRoutine()
{
    // A command that began while the file was loading keeps its sheet; the preparation waits for it,
    // looking again now and then. The open's own length probe is no such command: it is waited for.
    const bool own_probe = m_Length_Probe_Ahead.Under_Way_For(s_File_Path);
    if (Command_Running() && !own_probe) {
        timerShowWindowProgressModal.start(kBusy_Look_Again_Ms);
        co_return;
    }
    // Its first load has ended, whoever asked for the preparation: a later load does not start it again.
    b_Open_File_Processed = true;
    // The sound of the file before is no longer wanted; this file's comes when it is extracted.
    Stop_Sound_Extraction();
    s_Audio_File.clear();
    s_Audio_URL = QUrl();
    Trace_Open("open: duration probe awaited");
    s_Orig_Duration = co_await Length_Of_Opened_File();
    Trace_Open("open: duration probe ended");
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
    if (b_Use_Original_File) {
        // The player shows the file's first picture: the editing starts now, the sound follows.
        sVideoFile = s_File_Path;
        s_File_URL = QUrl::fromLocalFile(sVideoFile);
        Begin_Editing(Last_Probe());
        co_return;
    }
    // A file the player cannot show is edited from its first picture too: ffmpeg's pictures of it stand in
    // the preview, and its copy for playing is made beside the editing.
    sVideoFile = s_File_Path;
    s_File_URL = QUrl::fromLocalFile(sVideoFile);
    Show_Still_Preview(Last_Probe_Report());
    Begin_Editing(Last_Probe());
    // A file whose length could not be read is not edited: no copy is made of it either.
    if (f_Exact_Duration_in_Seconds > 0.0)
        timerHandleVideoSelected.start();
}

void AppDelegate::End_Preparation()
{
    End_Progress_Sheet();
    i_Duration_in_Seconds = 0;
    f_Exact_Duration_in_Seconds = 0.0;
    emit Preparation_Finished();
}

void AppDelegate::Begin_Editing(const Captured_Result &probe)
{
    // The length of the user's file scales the timeline from the first picture on: the extracted sound
    // may be shorter than the picture, and is not waited for.
    s_Duration = s_Orig_Duration;
    i_Duration_in_Seconds = Return_Seconds_From_Duration_Str(s_Duration);
    f_Exact_Duration_in_Seconds = Exact_Seconds_From_Report(probe.text);
    // The source's sound is there to cut before its extraction (made for the waveform) has ended.
    bHasAudio = Report_Has_Audio(probe.text) ? 1 : 0;
    // The original, already in the player and showing its first picture, stays: loading it again blanked
    // the preview for a second. Only a copy made for the player takes its place.
    if (!Player_Shows(s_File_URL) && !stillPreview().Active())
        SetupVideoPreview();
    if (f_Exact_Duration_in_Seconds <= 0.0) {
        // A timeline of no length would silently ignore every edit; ffmpeg's own lines say why.
        Show_Probe_Failure(QStringLiteral("The file could not be read."),
                           QStringLiteral("Kestrana could not find the length of %1, so it cannot be edited.")
                               .arg(QFileInfo(s_File_Path).fileName()),
                           probe);
    }
    viewTimeline->Want_Strip();
    Trace_Open("open: editing begins");
    emit Preparation_Finished();
    if (f_Exact_Duration_in_Seconds > 0.0)
        Extract_Sound_In_Background();
}

namespace {

// Empty when the extraction's WAV holds sound; its run ended with status 0.
QString Wav_Problem(const QString &wav, const Run_Result &run)
{
    const QFileInfo info(wav);
    if (!info.exists())
        return QStringLiteral("%1 was not written.").arg(info.fileName());
    if (info.size() <= 44) // a WAV header and nothing after it
        return QStringLiteral("%1 is empty.").arg(info.fileName());
    if (run.last_time == 0.0)
        return QStringLiteral("%1 holds no media.").arg(info.fileName());
    return QString();
}

} // namespace

void AppDelegate::Stop_Sound_Extraction()
{
    ++i_Sound_Generation;
    if (m_Sound_Step)
        m_Sound_Step->Stop();
}

bool AppDelegate::Sound_Extracting() const
{
    return m_Sound_Step && m_Sound_Step->Is_Running();
}

Task<> AppDelegate::Extract_Sound_In_Background()
{
    if (!m_Sound_Step)
        m_Sound_Step = new Background_Step(window ? window->statusBar() : nullptr, this);
    Stop_Sound_Extraction();
    const quint64 generation = i_Sound_Generation;
    const QString source = s_File_Path;
    // The audio is always taken from the opened file, never from a copy made for the player.
    const QString wav = Wav_Path(s_Output_Folder, Work_Name(source));
    Remove_File(wav);
    Job_Step step;
    step.name = QStringLiteral("Extracting the sound");
    step.program = sffmpegPath;
    step.arguments = Wav_Extraction_Arguments(source, wav);
    step.outputs = QStringList {wav};
    step.check = [wav](const Run_Result &run) { return Wav_Problem(wav, run); };
    const QPointer<AppDelegate> alive(this);
    co_await m_Sound_Step->Run(QStringLiteral("Extracting the sound…"), std::move(step),
                               f_Exact_Duration_in_Seconds);
    // The end is said through the event loop: the window may have gone before it is heard.
    if (!alive)
        co_return;
    // Another file (or the same one again) was opened meanwhile: its own extraction answers for it.
    if (generation != i_Sound_Generation)
        co_return;
    const Job_Result result = m_Sound_Step->Result();
    if (result.ok) {
        s_Audio_File = wav;
        s_Audio_URL = QUrl::fromLocalFile(wav);
        timerCreateSpectrumThumbnail.start();
        Read_Sound_Peaks();
    } else if (!result.cancelled && bHasAudio) {
        // A video without sound fails the extraction too; only a sound that is there but could not be
        // extracted (a full disk leaves a short WAV) is a failure. The video stays editable.
        const Run_Result run = result.runs.value(0);
        Show_Failure(QStringLiteral("The sound could not be extracted."),
                     QStringLiteral("Extracting the sound of %1 did not succeed. %2")
                         .arg(QFileInfo(source).fileName(),
                              result.problem.isEmpty()
                                  ? QStringLiteral("The program ended with status %1.").arg(run.exit_code)
                                  : result.problem),
                     run);
    }
    ViewSpectrumThumbnail->update();
    emit Sound_Extraction_Ended();
}

Task<bool> AppDelegate::Sound_Extracted()
{
    if (!Sound_Extracting())
        co_return true;
    if (!windowProgress)
        Begin_Progress_Sheet();
    // The command's own Cancel ends the wait; the extraction goes on for the waveform.
    QTimer tick;
    tick.setInterval(100);
    tick.start();
    while (Sound_Extracting() && !Cancel_Requested()) {
        Any_Signal next;
        next.On(this, &AppDelegate::Sound_Extraction_Ended);
        next.On(&tick, &QTimer::timeout);
        co_await next;
    }
    co_return !Cancel_Requested();
}
