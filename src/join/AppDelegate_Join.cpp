/*
 * Joins videos by converting each to an intermediate file of one resolution and then joining those
 * into a new video, which becomes the one being edited. The chosen files wait in array_Concatenate
 * while the dimension sheet is open; OK_Window_Concatenate converts them and fills arrayMPGs,
 * which the order window and the final join work from. The long steps are coroutines, so other
 * events are handled between their awaits; each works on local copies of the lists and holds a
 * Command_Scope while its ffmpeg runs last.
 */
#include "app/AppDelegate.h"

#include "app/Files.h"
#include "join/Join_Plan.h"
#include "join/Window_Concatenate_Dimension.h"
#include "join/Window_Order_Concatenate.h"
#include "media/Media_Names.h"
#include "tools/Clock_Strings.h"

#include <QFileInfo>
#include <QMainWindow>

void AppDelegate::OnToolbarConcatenate(QObject *)
{
    // An unsaved earlier join is settled before any file is chosen, because the new result will
    // take its place in s_Unsaved_Join.
    if (Refuse_If_Busy() || !Unsaved_Join_Settled())
        return;
    const QStringList chosen = dialogs().Open_Files(Open_Panel_Video_Extensions(), true);
    if (chosen.size() < 2)
        return;
    Take_Join_Sources(chosen);
}

// The list is taken by value: nothing awaits this coroutine, and a reference could outlive the
// caller's list once it suspends.
Task<> AppDelegate::Take_Join_Sources(QStringList chosen)
{
    // Each is looked into before any work: a file without pictures is named, not silently dropped.
    for (const QString &path : std::as_const(chosen)) {
        const QString refusal = co_await Content_Refusal(path, true);
        if (!refusal.isEmpty()) {
            dialogs().Alert(QStringLiteral("Join failed."), refusal, {QStringLiteral("Close")});
            co_return;
        }
    }
    array_Concatenate = chosen;
    End_Sheet(window_Concatenate_Dimension);
    window_Concatenate_Dimension = new Window_Concatenate_Dimension(this, window);
    Begin_Sheet(window_Concatenate_Dimension);
}

void AppDelegate::Cancel_Window_Concatenate()
{
    End_Sheet(window_Concatenate_Dimension);
    window_Concatenate_Dimension = nullptr;
}

Task<> AppDelegate::OK_Window_Concatenate()
{
    End_Sheet(window_Concatenate_Dimension);
    window_Concatenate_Dimension = nullptr;
    // Checked again here, since another command may have started while the sheet was open.
    if (Refuse_If_Busy() || !Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        co_return;
    const Command_Scope busy(*this, QStringLiteral("Joining videos…"));
    if (!m_Join_Folder.Make(s_Output_Folder)) {
        dialogs().Alert(
            QStringLiteral("Join failed."),
            QStringLiteral("No folder for the join's files could be made in %1.").arg(s_Output_Folder),
            {QStringLiteral("Close")});
        co_return;
    }
    Begin_Progress_Sheet();
    arrayMPGs.clear();
    m_Join_Details.clear();
    quint64 total = 0;
    // One path per source, matched by index in the loop below.
    const QStringList intermediates =
        Join_Intermediate_Paths(array_Concatenate, m_Join_Folder.Sources_Folder());
    // The list as it was chosen: the conversions are of these files, whatever is chosen meanwhile.
    const QStringList sources = array_Concatenate;
    for (qsizetype k = 0; k < sources.size(); ++k) {
        const QString source = sources.at(k);
        s_Orig_Duration = co_await GetMediaFileDuration_Async(source);
        // The probe report is read right after the duration's await, before a later await lets
        // anything else run.
        const bool has_audio = Report_Has_Audio(Last_Probe_Report());
        const QStringList details = Join_Report_Details(Last_Probe_Report(), QFileInfo(source).size());
        // Holds the length of the source at hand during its conversion; after the loop it becomes
        // the sum, so sources of 65 s and 30 s leave 95.
        i_Orig_Duration_in_Seconds = Return_Seconds_From_Duration_Str(s_Orig_Duration);
        total += i_Orig_Duration_in_Seconds;
        const QString &mpg = intermediates.at(k);
        Remove_File(mpg);
        // Listed before the run starts, so a failed or cancelled conversion has its own
        // half-written file removed along with the earlier ones.
        arrayMPGs.append(mpg);
        // Keyed by the converted file, the path kept in arrayMPGs; Join_Row_Details looks the
        // details up by path.
        m_Join_Details.insert(mpg, details);
        const QStringList outputs {mpg};
        const Run_Result result = co_await Run_Watched_Async(
            Run_Kind::Join_Conversion,
            Join_Conversion_Arguments(source, s_Concatenate_Resolution, mpg, has_audio), outputs);
        const QString problem = co_await Run_Problem_Async(mpg, result);
        if (!problem.isEmpty()) {
            // The join ends here: the sources converted before this one go with it.
            for (const QString &converted : std::as_const(arrayMPGs))
                Remove_File(converted);
            arrayMPGs.clear();
            End_Progress_Sheet();
            // A cancel was the user's own wish, so it ends without a message.
            if (!result.cancelled)
                Show_Failure(QStringLiteral("Join failed."),
                             QStringLiteral("Converting %1 did not succeed. %2")
                                 .arg(QFileInfo(source).fileName(), problem),
                             result);
            co_return;
        }
    }
    i_Orig_Duration_in_Seconds = total;
    End_Progress_Sheet();
    if (p_Window_Order_Concatenate)
        p_Window_Order_Concatenate->deleteLater();
    p_Window_Order_Concatenate = new Window_Order_Concatenate(this, window);
    p_Window_Order_Concatenate->show();
}

// Gives true when the joined video has been made and set as the one being edited, false when the
// join was refused, cancelled or failed. On failure the edited video and arrayMPGs stay as they
// were.
Task<bool> AppDelegate::Concatenate_Array_MPG_To_One_File_And_Set_It_For_Edition()
{
    if (Refuse_If_Busy() || !Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        co_return false;
    {
        // The inner block ends this scope before SetupVideoPreview is called, so the preview is
        // set up after the command has stopped being busy.
        const Command_Scope busy(*this, QStringLiteral("Joining videos…"));
        Begin_Progress_Sheet();
        // A name nothing has: no earlier result, least of all the video being edited, is removed.
        const QString output = m_Join_Folder.New_Output_Path();
        // A copy, because arrayMPGs is a member that could change while the join is awaited.
        const QStringList converted = arrayMPGs;
        const QStringList outputs {output};
        const Run_Result result =
            co_await Run_Watched_Async(Run_Kind::Join, Join_Arguments(converted, output), outputs);
        const QString problem = co_await Run_Problem_Async(output, result);
        if (!problem.isEmpty()) {
            Remove_File(output); // what it half joined; the converted sources stay for the order window
            End_Progress_Sheet();
            if (!result.cancelled)
                Show_Failure(QStringLiteral("Join failed."),
                             QStringLiteral("Joining the converted videos did not succeed. %1").arg(problem),
                             result);
            co_return false;
        }
        // Marks the result as unsaved and names it after the first converted file.
        Join_Result_Taken(output, converted.value(0));
        // The old segments hold times of the video that was edited before.
        array_Segments.clear();
        s_File_Path = output;
        Remember_Opened_Source();
        s_File_URL = QUrl::fromLocalFile(output);
        b_Open_File_Processed = false;
    }
    SetupVideoPreview();
    co_return true;
}
