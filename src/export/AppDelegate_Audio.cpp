#include "app/AppDelegate.h"

#include "app/Files.h"
#include "export/Export_Plan.h"

#include <QDir>
#include <QFileInfo>

void AppDelegate::OnToolbarTrimAudio(QObject *)
{
    if (!Export_Checks(true))
        return;
    std::optional<Command_Scope> busy(std::in_place, *this, QStringLiteral("Trim Audio: cutting…"));
    const QString command = QStringLiteral("Trim audio failed.");
    const QString joined = Cut_And_Join(command);
    if (joined.isEmpty())
        return;
    const QString audio = Trim_Audio_Output_Path(s_Output_Folder);
    Remove_File(audio);
    const Run_Result result = Run_Watched(Run_Kind::Audio_Copy, Audio_Copy_Arguments(joined, audio), {audio});
    if (result.cancelled)
        return;
    if (const QString problem = Run_Problem(audio, result); !problem.isEmpty()) {
        Show_Failure(command, QStringLiteral("Extracting the sound did not succeed. %1").arg(problem),
                     result);
        return;
    }
    QString saved;
    if (!Save_Work_File(audio, QStringLiteral("Select a folder to save the trimmed audio"), &saved))
        return;
    busy.reset(); // the work is done: the window is free again while the user reads the result
    if (dialogs().Alert(QStringLiteral("Success"), QStringLiteral("Audio file saved successfully."),
                        {QStringLiteral("Play Audio File"), QStringLiteral("Close")})
        == 0)
        dialogs().Open_Url(QUrl::fromLocalFile(saved));
    Reopen_If_Edited_Video_Replaced(saved);
}

void AppDelegate::OnToolbarSplitAudio(QObject *)
{
    if (!Export_Checks(true))
        return;
    const QString folder =
        Choose_Destination_Folder(QStringLiteral("Select an output folder to save the audio segment(s)."),
                                  Segment_File_Names(array_Segments.size(), 1, QStringLiteral("aac")));
    if (folder.isEmpty())
        return;
    std::optional<Command_Scope> busy(std::in_place, *this, QStringLiteral("Split Audio: cutting…"));
    const QString command = QStringLiteral("Split audio failed.");
    Begin_Progress_Sheet();
    const Cut_Stage_Result cut = Cut_Segments(command, Run_Kind::Slice_Cut, 1);
    if (!cut.ok)
        return;
    End_Progress_Sheet();
    for (qsizetype k = 0; k < cut.paths.size(); ++k) {
        const QString audio = Segment_Path(folder, int(k + 1), QStringLiteral("aac"));
        // A file that appeared under this name while the segments were cut is not removed unasked.
        if (QFileInfo(audio).exists() || QFileInfo(audio).isSymLink()) {
            if (QFileInfo(audio).isDir() || !Agree_To_Replace(folder, {QFileInfo(audio).fileName()})) {
                dialogs().Alert(
                    command,
                    QStringLiteral("%1 appeared while the segments were cut, and was not replaced. "
                                   "%2 of %3 audio segments were saved in %4.")
                        .arg(QFileInfo(audio).fileName())
                        .arg(k)
                        .arg(cut.paths.size())
                        .arg(QDir::toNativeSeparators(folder)),
                    {QStringLiteral("Close")});
                return;
            }
        }
        Remove_File(audio);
        const Run_Result result =
            Run_Watched(Run_Kind::Segment_Audio_Copy, Audio_Copy_Arguments(cut.paths.at(k), audio), {audio});
        if (result.cancelled)
            return;
        if (const QString problem = Run_Problem(audio, result); !problem.isEmpty()) {
            Show_Failure(command,
                         QStringLiteral("Extracting the sound of segment %1 of %2 did not succeed. %3")
                             .arg(k + 1)
                             .arg(cut.paths.size())
                             .arg(problem),
                         result);
            return;
        }
    }
    busy.reset(); // the work is done: the window is free again while the user reads the result
    if (dialogs().Alert(QStringLiteral("Success"), QStringLiteral("Audio segment(s) created successfully."),
                        {QStringLiteral("Open Output Folder"), QStringLiteral("Close")})
        == 0)
        dialogs().Open_Url(QUrl::fromLocalFile(folder));
}

void AppDelegate::OnToolbarConcatenateAudio(QObject *) { }
