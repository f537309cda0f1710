/*
 * Renders the pieces around the fast cuts into one file in the output folder and plays it in a
 * sheet. With a codec chosen, a single encode command makes the file; otherwise Fast_Cut_Runner
 * cuts the pieces and joins them. Either way the pieces' lengths are collected in order, and
 * Fast_Preview_Render_Spans combines them with the pieces for the player. It is a coroutine, and a
 * step that fails or is cancelled ends it before the player opens.
 */
#include "app/AppDelegate.h"
#include "app/Files.h"
#include "app/Qt_Dialogs.h"

#include "export/Fast_Cut_Plan.h"
#include "export/Fast_Cut_Runner.h"
#include "media/Keyframe_Index.h"
#include "preview/Preview_Plan.h"
#include "preview/Window_Preview_Render.h"
#include "settings/Full_Encode_Plan.h"

#include <QDir>
#include <QMainWindow>
#include <optional>

Task<> AppDelegate::Preview_Fast_Cuts()
{
    if (!Export_Checks(false))
        co_return;
    Stop_Preview();
    const QString failed = QStringLiteral("Preview failed.");
    // With a codec chosen the fast cuts encode everything again: so are the pieces, in that codec.
    const bool full = Full_Encode_Chosen();
    const Export_Settings settings = Our_Export_Settings();
    QString encoder;
    if (full) {
        encoder = co_await Full_Encoder(settings, failed);
        if (encoder.isEmpty())
            co_return;
    }
    // Held in an optional so that it can be ended by hand before the player's sheet opens; an
    // early co_return ends it as well.
    std::optional<Command_Scope> busy(std::in_place, *this,
                                      QStringLiteral("Preview Fast Cuts: rendering the seams…"));
    Begin_Progress_Sheet();
    Fast_Cut_Setup setup = Fast_Cut_Setup_Of(failed);
    // Made with the export's own arguments, and seen rather than saved: checking it would take longer
    // than rendering it.
    setup.check = false;
    Fast_Cut_Runner runner(*this, setup);
    Read_Keyframes();
    const bool prepared = co_await runner.Prepare(keyframeIndex());
    if (!prepared)
        co_return;
    const Keyframe_Index *index = keyframeIndex();
    // The index may hold another video than the open one; its keyframes would then be wrong for
    // these cuts, so an empty list stands in.
    const Keyframe_List list = index->Video() == s_File_Path ? index->List() : Keyframe_List();
    const QList<Fast_Preview_Piece> pieces = Fast_Preview_Pieces(
        Fast_Cut_Times(array_Segments, Edit_Time()), list, !full && Fast_Cut_Refusal(list).isEmpty());
    QList<QPair<double, double>> times;
    for (const Fast_Preview_Piece &piece : pieces)
        times.append({piece.start, piece.end});
    const QString render =
        QDir(s_Output_Folder)
            .filePath(QStringLiteral("preview_cuts.")
                      + (full ? Container_Extension(settings.container) : QStringLiteral("mp4")));
    QList<double> lengths;
    if (full) {
        double seconds = 0;
        for (const auto &[start, end] : std::as_const(times)) {
            // The encode takes the times as asked, so a piece's length is simply its end less its
            // start. The sum is cut to whole seconds below: 12.9 becomes 12.
            lengths << end - start;
            seconds += end - start;
        }
        u_Duration_Segment_in_Seconds = quint64(seconds);
        // Removes what an earlier preview left under the same name, so that the check after the
        // run cannot take it for the new render.
        Remove_File(render);
        const QStringList arguments =
            Full_Encode_Arguments(s_File_Path, bHasAudio != 0, times, settings, encoder, render);
        const QStringList written {render};
        const Run_Result result = co_await Run_Watched_Async(Run_Kind::Slice_Cut, arguments, written);
        const QString problem = co_await Run_Problem_Async(render, result);
        if (!problem.isEmpty()) {
            End_Progress_Sheet();
            Remove_File(render);
            // A cancelled run also closes the sheet and removes the file, but shows no failure.
            if (!result.cancelled)
                Show_Failure(failed, QStringLiteral("Encoding the pieces did not succeed. %1").arg(problem),
                             result, render);
            co_return;
        }
    } else {
        // The render is the fast trim of the pieces: the same parts, the same joins, the same check.
        const bool cut = co_await runner.Cut(times, false, 0);
        if (!cut)
            co_return;
        const bool joined = co_await runner.Join(render);
        if (!joined)
            co_return;
        // Read from the runner's own segments after the join rather than from the times asked for,
        // so the spans follow what was cut.
        for (const Fast_Segment &segment : runner.Segments())
            lengths << segment.end - segment.start;
    }
    End_Progress_Sheet();
    busy.reset();
    qCInfo(lcTrace, "preview render of %d pieces", int(pieces.size()));
    auto *player = new Window_Preview_Render(render, Fast_Preview_Render_Spans(pieces, lengths), window);
    // The player deletes itself once its dialog has finished, as nothing here keeps the pointer.
    connect(player, &QDialog::finished, player, &QObject::deleteLater);
    Begin_Sheet(player);
    player->Play();
}
