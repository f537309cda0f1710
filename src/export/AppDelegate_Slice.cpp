/*
 * Saves each segment as an mp4 of its own. OnToolbarSlice describes the command to Run_Export, and
 * Slice_Work does the cutting through Cut_Segments.
 */
#include "app/AppDelegate.h"

#include "export/Export_Path.h"
#include "export/Export_Plan.h"

namespace {
Task<Export_Work> Slice_Work(AppDelegate *app)
{
    Export_Work work;
    app->Begin_Progress_Sheet();
    const AppDelegate::Cut_Stage_Result cut =
        co_await app->Cut_Segments(QStringLiteral("Slice failed."), Run_Kind::Slice_Cut, 1);
    // Cut_Segments has closed the sheet and shown any failure itself.
    if (!cut.ok)
        co_return work;
    app->End_Progress_Sheet();
    work.ok = true;
    work.files = cut.paths;
    // Read after the cut, because Cut_Segments makes the track plan anew.
    work.left_out = app->m_Track_Plan.left_out;
    co_return work;
}
} // namespace

Task<> AppDelegate::OnToolbarSlice(QObject *)
{
    Export_Command slice;
    slice.destination = Export_Command::Destination::Folder_Before;
    slice.failure = QStringLiteral("Slice failed.");
    slice.busy_text = QStringLiteral("Slice: cutting…");
    slice.checks = [this] { return Export_Checks(false); };
    slice.title = QStringLiteral("Select an output folder to save the video segment(s).");
    // Numbered from 1, like the first index passed to Cut_Segments.
    slice.names = Segment_File_Names(array_Segments.size(), 1, QStringLiteral("mp4"));
    slice.work = [this](const QString &) { return Slice_Work(this); };
    slice.done = QStringLiteral("Video segment(s) created successfully.");
    slice.open_button = QStringLiteral("Open Output Folder");
    co_await Run_Export(this, std::move(slice));
}
