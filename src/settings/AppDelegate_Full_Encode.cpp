#include "app/AppDelegate.h"

#include "app/Files.h"
#include "app/Object_Ask_First.h"
#include "export/Export_Plan.h"
#include "export/Fast_Cut_Plan.h"
#include "settings/Full_Encode_Plan.h"

#include <QDir>
#include <optional>

bool AppDelegate::Full_Encode_Chosen() const
{
    return Our_Export_Settings().codec != Export_Settings::Codec::Source;
}

QString AppDelegate::Full_Encoder(const Export_Settings &settings, const QString &command)
{
    const Captured_Result listed = Captured(
        sffmpegPath, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}, i_Probe_Time_Limit_Ms);
    const QString encoder = Available_Encoder(settings.codec, listed.text);
    if (encoder.isEmpty() && !listed.cancelled)
        dialogs().Alert(
            command,
            QStringLiteral("The ffmpeg in use has no %1 encoder (%2). Choose another codec in "
                           "File > Export Settings….")
                .arg(Codec_Name(settings.codec), Codec_Encoders(settings.codec).join(QStringLiteral(", "))),
            {QStringLiteral("Close")});
    return encoder;
}

void AppDelegate::Full_Encode_Export(bool slice)
{
    if (!Export_Checks(false))
        return;
    const Export_Settings settings = Our_Export_Settings();
    const QString failed = slice ? QStringLiteral("Slice failed.") : QStringLiteral("Trim failed.");
    const QString encoder = Full_Encoder(settings, failed);
    if (encoder.isEmpty())
        return;
    const QString extension = Container_Extension(settings.container);
    const QList<QPair<double, double>> times = Fast_Cut_Times(array_Segments, Edit_Time());
    // Asked before the work, as the fast cuts ask.
    Object_Ask_First ask(*this);
    const QString destination = slice
        ? ask.Ask_Folder(QStringLiteral("Select an output folder to save the video segment(s)."), s_File_Path,
                         Segment_File_Names(times.size(), 1, extension))
        : ask.Ask_File(QStringLiteral("Select a folder to save the trimmed video"), s_File_Path,
                       QStringLiteral("trim"), extension);
    if (destination.isEmpty())
        return;
    std::optional<Command_Scope> busy(
        std::in_place, *this,
        QStringLiteral("%1: encoding as %2…")
            .arg(slice ? QStringLiteral("Fast Slice") : QStringLiteral("Fast Trim"),
                 Codec_Name(settings.codec)));
    Begin_Progress_Sheet();
    // A trim is one run over every segment, so that the sound runs on across the joins; a slice one a
    // segment.
    QList<QList<QPair<double, double>>> runs;
    if (slice) {
        for (const auto &span : times)
            runs.append({span});
    } else {
        runs.append(times);
    }
    // Every sound track of the user's file, with its language and title, as the exact cuts keep them.
    Plan_Tracks();
    QStringList outputs;
    for (qsizetype k = 0; k < runs.size(); ++k) {
        const QString output = slice ? Segment_Path(s_Output_Folder, int(k) + 1, extension)
                                     : QDir(s_Output_Folder).filePath(QStringLiteral("output.") + extension);
        double seconds = 0;
        for (const auto &[start, end] : runs.at(k))
            seconds += end - start;
        u_Duration_Segment_in_Seconds = quint64(seconds);
        Remove_File(output);
        const Run_Result result =
            Run_Watched(Run_Kind::Slice_Cut,
                        Full_Encode_Arguments(s_File_Path, bHasAudio != 0, runs.at(k), settings, encoder,
                                              output, m_Track_Plan.kept_audio),
                        {output});
        if (const QString problem = Run_Problem(output, result); !problem.isEmpty()) {
            End_Progress_Sheet();
            for (const QString &path : std::as_const(outputs) + QStringList {output})
                Remove_File(path);
            if (!result.cancelled)
                Show_Failure(
                    failed,
                    QStringLiteral("Encoding %1 did not succeed. %2")
                        .arg(slice ? QStringLiteral("segment %1").arg(k + 1) : QStringLiteral("the video"),
                             problem),
                    result, output);
            return;
        }
        outputs << output;
    }
    if (!slice && !Add_Segment_Chapters(outputs.first(), failed))
        return;
    End_Progress_Sheet();
    const QString encoded = QStringLiteral("Encoded again as %1 in %2 (%3).")
                                .arg(Codec_Name(settings.codec), Container_Name(settings.container), encoder);
    if (slice) {
        if (!Move_Into_Folder(outputs, destination, failed))
            return;
        busy.reset();
        ask.Tell_Saved(QStringLiteral("Video segment(s) created successfully."), destination, encoded);
        return;
    }
    if (!ask.Deliver(outputs.first(), destination))
        return;
    busy.reset();
    ask.Tell_Saved(QStringLiteral("Video file saved successfully."), destination, encoded);
    Reopen_If_Edited_Video_Replaced(destination);
}
