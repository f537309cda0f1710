#include "app/AppDelegate.h"
#include "app/Qt_Dialogs.h"

#include "export/Fast_Cut_Plan.h"
#include "export/Fast_Cut_Runner.h"
#include "media/Keyframe_Index.h"
#include "preview/Preview_Plan.h"
#include "preview/Window_Preview_Render.h"

#include <QDir>
#include <QMainWindow>
#include <optional>

void AppDelegate::Preview_Fast_Cuts()
{
    if (!Export_Checks(false))
        return;
    Stop_Preview();
    std::optional<Command_Scope> busy(std::in_place, *this);
    Begin_Progress_Sheet();
    Fast_Cut_Runner runner(*this, QStringLiteral("Preview failed."));
    if (!runner.Prepare())
        return;
    const Keyframe_Index *index = keyframeIndex();
    const Keyframe_List list = index->Video() == s_File_Path ? index->List() : Keyframe_List();
    const QList<Fast_Preview_Piece> pieces = Fast_Preview_Pieces(Fast_Cut_Times(array_Segments, Edit_Time()),
                                                                 list, Fast_Cut_Refusal(list).isEmpty());
    QList<QPair<double, double>> times;
    for (const Fast_Preview_Piece &piece : pieces)
        times.append({piece.start, piece.end});
    const QString render = QDir(s_Output_Folder).filePath(QStringLiteral("preview_cuts.mp4"));
    // The render is the fast trim of the pieces: the same parts, the same joins, the same check.
    if (!runner.Cut(times, false, 0) || !runner.Join(render))
        return;
    End_Progress_Sheet();
    busy.reset();
    QList<double> lengths;
    for (const Fast_Segment &segment : runner.Segments())
        lengths << segment.end - segment.start;
    qCInfo(lcTrace, "preview render of %d pieces", int(pieces.size()));
    auto *player = new Window_Preview_Render(render, Fast_Preview_Render_Spans(pieces, lengths), window);
    connect(player, &QDialog::finished, player, &QObject::deleteLater);
    Begin_Sheet(player);
    player->Play();
}
