/*
 * Exports sound alone, either as one file for all the segments joined or as one file for each
 * segment. Both commands fill an Export_Command and hand it to Run_Export, with the cutting in a
 * coroutine of their own. Trim audio cuts and joins the video as a trim does, then copies the
 * sound out of the joined file into the work folder. Split audio cuts the segments as a slice
 * does, then copies the sound of each straight into the chosen folder. An Export_Work returned
 * early keeps ok false, which tells of a failure or a cancel.
 */
#include "app/AppDelegate.h"

#include "app/Files.h"
#include "app/Object_Destinations.h"
#include "export/Export_Path.h"
#include "export/Export_Plan.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Needs the complete video join first, because the sound is copied from the joined file and not
// from the source.
Task<Export_Work> Trim_Audio_Work(AppDelegate *app)
{
    Export_Work work;
    // Chosen before the sound was extracted: the command waits for it under its sheet.
    if (!co_await app->Sound_Extracted())
        co_return work;
    const QString command = QStringLiteral("Trim audio failed.");
    const QString joined = co_await app->Cut_And_Join(command);
    // An empty path means that Cut_And_Join has already closed the sheet and shown any failure, so
    // nothing more is said here.
    if (joined.isEmpty())
        co_return work;
    const QString audio = Trim_Audio_Output_Path(app->s_Output_Folder);
    // A file left by an earlier export must not pass for the output of this run.
    Remove_File(audio);
    const QStringList written {audio};
    const Run_Result result =
        co_await app->Run_Watched_Async(Run_Kind::Audio_Copy, Audio_Copy_Arguments(joined, audio), written);
    if (result.cancelled)
        co_return work;
    // Asked even when the run seemed to end well: the output file is judged along with the run's
    // result, and an empty text means no problem.
    const QString problem = co_await app->Run_Problem_Async(audio, result);
    if (!problem.isEmpty()) {
        app->Show_Failure(command, QStringLiteral("Extracting the sound did not succeed. %1").arg(problem),
                          result);
        co_return work;
    }
    work.ok = true;
    work.files = {audio};
    co_return work;
}

// The sound of each segment is copied straight into the chosen folder.
Task<Export_Work> Split_Audio_Work(AppDelegate *app, QString folder)
{
    Export_Work work;
    const QString command = QStringLiteral("Split audio failed.");
    app->Begin_Progress_Sheet();
    if (!co_await app->Sound_Extracted())
        co_return work;
    // Counting starts at 1 here, as it does for the names given to Run_Export and for the k + 1
    // used below.
    const AppDelegate::Cut_Stage_Result cut = co_await app->Cut_Segments(command, Run_Kind::Slice_Cut, 1);
    if (!cut.ok)
        co_return work;
    // The sheet is closed before the loop, which may have to ask a question or show an alert.
    app->End_Progress_Sheet();
    for (qsizetype k = 0; k < cut.paths.size(); ++k) {
        const QString audio = Segment_Path(folder, int(k + 1), QStringLiteral("aac"));
        // A file that appeared under this name while the segments were cut is not removed unasked.
        if (QFileInfo(audio).exists() || QFileInfo(audio).isSymLink()) {
            // A folder under this name is refused without asking; for a file or a link the user
            // decides. The link test above is needed because exists() follows links and is false
            // for one whose target is gone.
            if (QFileInfo(audio).isDir()
                || !app->destinations().Agree_To_Replace(folder, {QFileInfo(audio).fileName()})) {
                app->dialogs().Alert(
                    command,
                    QStringLiteral("%1 appeared while the segments were cut, and was not replaced. "
                                   "%2 of %3 audio segments were saved in %4.")
                        .arg(QFileInfo(audio).fileName())
                        .arg(k)
                        .arg(cut.paths.size())
                        .arg(QDir::toNativeSeparators(folder)),
                    {QStringLiteral("Close")});
                // The k copies made so far are in the user's folder and the alert has just said
                // so. With k = 2 of 5, segments 1 and 2 are saved and the third was refused; ok
                // stays false all the same.
                work.keep_written = true;
                co_return work;
            }
        }
        Remove_File(audio);
        const QStringList written {audio};
        const Run_Result result = co_await app->Run_Watched_Async(
            Run_Kind::Segment_Audio_Copy, Audio_Copy_Arguments(cut.paths.at(k), audio), written);
        if (result.cancelled)
            co_return work;
        const QString problem = co_await app->Run_Problem_Async(audio, result);
        if (!problem.isEmpty()) {
            app->Show_Failure(command,
                              QStringLiteral("Extracting the sound of segment %1 of %2 did not succeed. %3")
                                  .arg(k + 1)
                                  .arg(cut.paths.size())
                                  .arg(problem),
                              result);
            co_return work;
        }
        // Listed only after its check, so files never names a copy that failed.
        work.files << audio;
    }
    work.ok = true;
    // Set because the copies already lie in the chosen folder, unlike the trimmed sound, which is
    // still in the work folder.
    work.delivered = true;
    co_return work;
}
} // namespace

Task<> AppDelegate::OnToolbarTrimAudio(QObject *)
{
    Export_Command trim;
    trim.failure = QStringLiteral("Trim audio failed.");
    trim.busy_text = QStringLiteral("Trim Audio: cutting…");
    // True asks Export_Checks to refuse a video without sound as well.
    trim.checks = [this] { return Export_Checks(true); };
    trim.work = [this](const QString &) { return Trim_Audio_Work(this); };
    trim.title = QStringLiteral("Select a folder to save the trimmed audio");
    trim.done = QStringLiteral("Audio file saved successfully.");
    trim.open_button = QStringLiteral("Play Audio File");
    co_await Run_Export(this, std::move(trim));
}

Task<> AppDelegate::OnToolbarSplitAudio(QObject *)
{
    Export_Command split;
    split.destination = Export_Command::Destination::Folder_Before;
    split.failure = QStringLiteral("Split audio failed.");
    split.busy_text = QStringLiteral("Split Audio: cutting…");
    split.checks = [this] { return Export_Checks(true); };
    split.title = QStringLiteral("Select an output folder to save the audio segment(s).");
    // One name for each segment, known before any cutting: three segments give three names,
    // numbered from 1.
    split.names = Segment_File_Names(array_Segments.size(), 1, QStringLiteral("aac"));
    split.work = [this](const QString &folder) { return Split_Audio_Work(this, folder); };
    split.done = QStringLiteral("Audio segment(s) created successfully.");
    split.open_button = QStringLiteral("Open Output Folder");
    co_await Run_Export(this, std::move(split));
}

void AppDelegate::OnToolbarConcatenateAudio(QObject *) { }
