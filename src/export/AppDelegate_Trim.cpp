/*
 * Cuts the segments out of the source with ffmpeg and joins them into one file for Trim.
 * Export_Checks is the gate the export commands pass first. Cut_Segments then waits for the
 * keyframe index, plans the tracks and makes one checked file for each segment; the slices use it
 * too. Cut_And_Join runs it and joins the results, for Trim and for Trim audio. The stages share
 * the track plan and the progress sheet, which must be open before Cut_Segments is called and
 * which a failing stage closes itself.
 */
#include "app/AppDelegate.h"

#include "app/Files.h"
#include "export/Export_Path.h"
#include "export/Export_Plan.h"
#include "media/Frame_Time.h"
#include "media/Media_Names.h"
#include "tools/Clock_Strings.h"
#include "tools/Window_Progress.h"

#include "export/Fast_Cut_Plan.h"
#include "export/Track_Plan.h"
#include "media/Keyframe_Index.h"
#include "media/Keyframe_Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {
// "HH:MM:SS.mmm" in seconds.
double Clock_Seconds(const QString &clock)
{
    // Each field moves the sum up by a factor of 60: "00:01:02.500" goes 0, 1, 62.5.
    double seconds = 0;
    for (const QString &field : clock.split(u':'))
        seconds = seconds * 60.0 + field.toDouble();
    return seconds;
}

// A run that wrote one picture reports a clock of 0: its file is probed instead of trusting the clock.
Run_Result Probed_Instead_Of_A_Zero_Clock(Run_Result result)
{
    // A negative clock stands for one that is not known.
    if (result.last_time == 0.0)
        result.last_time = -1;
    return result;
}

// Replaces what the file held. On false the callers drop the file from the join and go on without
// it.
bool Write_Text_File(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}
} // namespace

// Returns true only when an export may start. The cheap tests of state come first, then the
// program, the disk space and the sound.
bool AppDelegate::Export_Checks(bool needs_audio)
{
    // No duration means no video is open; this is refused without a message.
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

Task<> AppDelegate::Plan_Tracks()
{
    // Without ffprobe's report the cuts take what ffmpeg picks by itself, as they always did.
    const QString ffprobe = Probe_Program_Path(sffmpegPath, s_Application_Dir);
    // Cleared first, so that a missing or failed probe leaves an empty list and not the tracks of
    // a video opened before.
    m_Source_Tracks = Source_Tracks();
    if (!ffprobe.isEmpty()) {
        const QStringList tracks_arguments = Tracks_Probe_Arguments(s_File_Path);
        const Captured_Result probe =
            co_await Captured_Async(ffprobe, tracks_arguments, i_Probe_Time_Limit_Ms);
        if (probe.ok())
            m_Source_Tracks = Tracks_From_Probe(probe.text.toUtf8());
        // The mastering display of an HDR picture lies in its first frame; the fast way's encoder repeats it.
        const auto video =
            std::find_if(m_Source_Tracks.streams.cbegin(), m_Source_Tracks.streams.cend(),
                         [](const Source_Stream &s) { return s.kind == QLatin1String("video"); });
        // Only an hevc first video stream is worth the second probe; a failed one leaves the HDR
        // parameters empty.
        if (video != m_Source_Tracks.streams.cend() && video->codec == QLatin1String("hevc")) {
            const QStringList hdr_arguments = Hdr_Probe_Arguments(s_File_Path);
            const Captured_Result hdr =
                co_await Captured_Async(ffprobe, hdr_arguments, i_Probe_Time_Limit_Ms);
            if (hdr.ok())
                m_Source_Tracks.hdr_parameters = Hdr_Parameters_From_Probe(hdr.text.toUtf8());
        }
    }
    // Made even from an empty track list, so the plan always belongs to the current source.
    m_Track_Plan = Plan_Mp4_Tracks(m_Source_Tracks);
}

// On success paths, lengths and spans hold one entry for each segment, in the same order. When ok
// is false the sheet is closed and any failure has been shown, and the lists may hold the segments
// cut before it.
Task<AppDelegate::Cut_Stage_Result> AppDelegate::Cut_Segments(QString command, Run_Kind kind, int first_index)
{
    Cut_Stage_Result stage;
    // The cuts keep the pictures the index reads: a variable rate has no other way to know them.
    Read_Keyframes();
    const bool read = co_await Keyframes_Read(keyframeIndex(), windowProgress);
    if (!read) {
        End_Progress_Sheet();
        co_return stage;
    }
    // Every track of the user's file: all its pictures, sound and subtitle streams, with their names.
    co_await Plan_Tracks();
    const QList<Cut> cuts = Segment_Cuts(array_Segments, Edit_Time(), s_File_Path, s_Output_Folder,
                                         first_index, m_Track_Plan.cut_options);
    // Only a trim needs the total, which the loop adds up for the join that follows; a slice
    // leaves it alone.
    if (kind == Run_Kind::Trim_Cut)
        u_Duration_All_Segments_in_Seconds = 0;
    for (qsizetype k = 0; k < cuts.size(); ++k) {
        const Cut &cut = cuts.at(k);
        // Set before the run starts, as the length of the segment now being cut.
        u_Duration_Segment_in_Seconds = cut.whole_seconds;
        if (kind == Run_Kind::Trim_Cut)
            u_Duration_All_Segments_in_Seconds += cut.whole_seconds;
        // A file left from an earlier export could otherwise be taken for this cut.
        Remove_File(cut.path);
        QStringList arguments = cut.arguments;
        QString subtitles;
        if (m_Track_Plan.subtitles > 0) {
            // The lines showing in the cut, read apart: the cut's own seek would drop one begun before it.
            subtitles = QString(cut.path).replace(
                QLatin1String(".mp4"),
                QStringLiteral("_subtitles.%1").arg(Subtitle_Span_Extension(m_Track_Plan.kept_subtitles)));
            Remove_File(subtitles);
            // Start and length go in as seconds: a cut at "00:01:02.500" lasting "00:00:10.000" is
            // read as 62.5 and 10.
            const QStringList read_arguments =
                Subtitle_Span_Arguments(s_File_Path, m_Track_Plan.kept_subtitles, Clock_Seconds(cut.start),
                                        Clock_Seconds(cut.length), subtitles);
            const QStringList read_written {subtitles};
            const Run_Result read = co_await Run_Watched_Async(kind, read_arguments, read_written);
            // The file is looked for as well, because a run can end well without having written
            // one.
            if (!read.ok() || !QFileInfo::exists(subtitles)) {
                const QString problem = co_await Run_Problem_Async(subtitles, read);
                End_Progress_Sheet();
                if (!read.cancelled)
                    Show_Failure(
                        command,
                        QStringLiteral("Reading the subtitles of segment %1 of %2 did not succeed. %3")
                            .arg(k + 1)
                            .arg(cuts.size())
                            .arg(problem),
                        read);
                co_return stage;
            }
            // The cut gets the subtitle file as a further input, so the file must stay until the
            // run below has ended.
            arguments = With_Span_Subtitles(arguments, m_Track_Plan, subtitles, cut.start);
        }
        const QStringList written {cut.path};
        const Run_Result result = co_await Run_Watched_Async(kind, arguments, written);
        // Removed before the result is judged, so that no way out of the loop leaves it behind.
        Remove_File(subtitles);
        QString problem = co_await Run_Problem_Async(cut.path, Probed_Instead_Of_A_Zero_Clock(result));
        if (problem.isEmpty()) {
            // The exact length where the cut has one, otherwise the length as written in its
            // arguments; 0 if that text cannot be read.
            const double promised =
                cut.seconds > 0 ? cut.seconds : Seconds_From_Time_Text(cut.length).value_or(0.0);
            const Output_Promise promise = co_await Cut_Promise(promised);
            // A second test, made only when the run itself shows no problem: the file is read back
            // and compared with the length and pictures it should have.
            problem = co_await Output_Check_Problem(cut.path, promise);
        }
        if (!problem.isEmpty()) {
            End_Progress_Sheet();
            if (!result.cancelled) {
                QString step = QStringLiteral("Cutting segment %1 of %2 did not succeed. %3")
                                   .arg(k + 1)
                                   .arg(cuts.size())
                                   .arg(problem);
                // ffmpeg may say nothing about a source that breaks off, so the source is read
                // again from the same start. What that finds is put before the message about the
                // step.
                const QString cause = co_await Source_Read_Cause(cut.start);
                if (!cause.isEmpty())
                    step = cause + QStringLiteral("\n\n") + step;
                Show_Failure(command, step, result);
            }
            co_return stage;
        }
        // The three lists grow together and only after every check. A start of 62.5 with a length
        // of 10 gives the span 62.5 to 72.5.
        stage.paths << cut.path;
        stage.lengths << cut.seconds;
        stage.spans << qMakePair(Clock_Seconds(cut.start),
                                 Clock_Seconds(cut.start) + Clock_Seconds(cut.length));
    }
    stage.ok = true;
    co_return stage;
}

// Returns the path of the joined file in the work folder, or an empty string once any failure has
// been shown. On success the sheet is left open for the caller's next step.
Task<QString> AppDelegate::Cut_And_Join(QString command)
{
    Begin_Progress_Sheet();
    const Cut_Stage_Result cut = co_await Cut_Segments(command, Run_Kind::Trim_Cut, 0);
    if (!cut.ok)
        co_return QString();
    // Cuts of a file without pictures (.m4a, .mp3) have no video stream to join.
    const QStringList first_arguments {QStringLiteral("-i"), cut.paths.first()};
    const Captured_Result first =
        co_await Captured_Async(sffmpegPath, first_arguments, i_Probe_Time_Limit_Ms);
    // The first cut answers for all, since they come from one source. The exit code is not looked
    // at, because ffmpeg given an input and no output ends with an error even when its report is
    // good.
    const bool has_video = Report_Has_Video(first.text);
    const QString output = Trim_Output_Path(s_Output_Folder);
    Remove_File(output);
    // The filter joins pictures and sound; the subtitles and the chapters of every kept span are joined
    // beside it, so that those of later segments are not lost.
    QString subtitle_list, chapters_file;
    if (m_Track_Plan.subtitles > 0) {
        subtitle_list = QDir(s_Output_Folder).filePath(QStringLiteral("segments_subtitles.txt"));
        if (!Write_Text_File(subtitle_list, Concat_List_Text(cut.paths)))
            subtitle_list.clear();
    }
    // The chapters of the source are kept only where they fall in the kept spans, which is why the
    // cuts recorded them.
    if (!m_Source_Tracks.chapters.isEmpty()) {
        chapters_file = QDir(s_Output_Folder).filePath(QStringLiteral("segments_chapters.txt"));
        const auto chapters = Chapters_In_Spans(m_Source_Tracks.chapters, cut.spans);
        if (!Write_Text_File(chapters_file, Chapters_Metadata_Text(chapters)))
            chapters_file.clear();
    }
    // One unknown length makes the whole list useless to the join: 4.0, 0.0, 2.5 is passed on as
    // an empty list, while 4.0, 2.5 goes through.
    const QList<double> lengths = cut.lengths.contains(0.0) ? QList<double>() : cut.lengths;
    const QStringList arguments =
        Keep_Tracks_In_Join(Trim_Join_Arguments(cut.paths, bHasAudio != 0, output, has_video,
                                                Edit_Time().Variable_Rate(), lengths),
                            m_Track_Plan, int(cut.paths.size()), subtitle_list, chapters_file, lengths);
    const QStringList written {output};
    const Run_Result result = co_await Run_Watched_Async(Run_Kind::Trim_Join, arguments, written);
    Remove_File(subtitle_list);
    Remove_File(chapters_file);
    // A join of one picture reports a clock of 0 too.
    QString problem = co_await Run_Problem_Async(output, Probed_Instead_Of_A_Zero_Clock(result));
    if (problem.isEmpty()) {
        double seconds = 0.0; // not checked where a length is not known
        // Lengths of 4.0 and 2.5 promise 6.5 seconds; a single 0 among them keeps the sum at 0.
        for (const double length : cut.lengths)
            seconds += cut.lengths.contains(0.0) ? 0.0 : length;
        // The number of parts widens the picture allowance, one picture for each cut: three cuts
        // at 25 pictures a second give 0.12 seconds.
        const Output_Promise promise = co_await Cut_Promise(seconds, int(cut.paths.size()));
        problem = co_await Output_Check_Problem(output, promise);
    }
    if (!problem.isEmpty()) {
        End_Progress_Sheet();
        if (!result.cancelled)
            Show_Failure(command, QStringLiteral("Joining the segments did not succeed. %1").arg(problem),
                         result);
        co_return QString();
    }
    co_return output;
}

namespace {
Task<Export_Work> Trim_Work(AppDelegate *app)
{
    Export_Work work;
    const QString joined = co_await app->Cut_And_Join(QStringLiteral("Trim failed."));
    if (joined.isEmpty())
        co_return work;
    // Any chapters are written into the joined file under the same path, so the path stays valid.
    // Should that step fail, ok is false although the path is still listed.
    work.ok = co_await app->Add_Segment_Chapters(joined, QStringLiteral("Trim failed."));
    work.files = {joined};
    work.left_out = app->m_Track_Plan.left_out;
    co_return work;
}
} // namespace

Task<> AppDelegate::OnToolbarTrim(QObject *)
{
    Export_Command trim;
    trim.failure = QStringLiteral("Trim failed.");
    trim.busy_text = QStringLiteral("Trim: cutting…");
    trim.checks = [this] { return Export_Checks(false); };
    trim.work = [this](const QString &) { return Trim_Work(this); };
    trim.title = QStringLiteral("Select a folder to save the trimmed video");
    trim.done = QStringLiteral("Video file saved successfully.");
    trim.open_button = QStringLiteral("Play Video File");
    co_await Run_Export(this, std::move(trim));
}
