#include "app/AppDelegate.h"

#include "export/Export_Plan.h"

void AppDelegate::OnToolbarSlice(QObject *)
{
    if (!Export_Checks(false))
        return;
    const QString folder =
        Choose_Destination_Folder(QStringLiteral("Select an output folder to save the video segment(s)."),
                                  Segment_File_Names(array_Segments.size(), 1, QStringLiteral("mp4")));
    if (folder.isEmpty())
        return;
    std::optional<Command_Scope> busy(std::in_place, *this, QStringLiteral("Slice: cutting…"));
    Begin_Progress_Sheet();
    const Cut_Stage_Result cut = Cut_Segments(QStringLiteral("Slice failed."), Run_Kind::Slice_Cut, 1);
    if (!cut.ok)
        return;
    End_Progress_Sheet();
    if (!Move_Into_Folder(cut.paths, folder, QStringLiteral("Slice failed.")))
        return;
    busy.reset(); // the work is done: the window is free again while the user reads the result
    if (dialogs().Alert(
            QStringLiteral("Success"),
            With_Left_Out(QStringLiteral("Video segment(s) created successfully."), m_Track_Plan.left_out),
            {QStringLiteral("Open Output Folder"), QStringLiteral("Close")})
        == 0)
        dialogs().Open_Url(QUrl::fromLocalFile(folder));
}
