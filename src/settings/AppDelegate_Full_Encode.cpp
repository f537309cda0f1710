#include "app/AppDelegate.h"

#include "app/Files.h"
#include "export/Export_Plan.h"
#include "export/Fast_Cut_Plan.h"
#include "settings/Full_Encode_Plan.h"

#include <QDir>
#include <QUrl>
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
    QString folder;
    if (slice) {
        folder =
            Choose_Destination_Folder(QStringLiteral("Select an output folder to save the video segment(s)."),
                                      Segment_File_Names(times.size(), 1, extension));
        if (folder.isEmpty())
            return;
    }
    std::optional<Command_Scope> busy(std::in_place, *this);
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
    QStringList outputs;
    for (qsizetype k = 0; k < runs.size(); ++k) {
        const QString output = slice ? Segment_Path(s_Output_Folder, int(k) + 1, extension)
                                     : QDir(s_Output_Folder).filePath(QStringLiteral("output.") + extension);
        double seconds = 0;
        for (const auto &[start, end] : runs.at(k))
            seconds += end - start;
        u_Duration_Segment_in_Seconds = quint64(seconds);
        Remove_File(output);
        const Run_Result result = Run_Watched(
            4, Full_Encode_Arguments(s_File_Path, bHasAudio != 0, runs.at(k), settings, encoder, output),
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
        if (!Move_Into_Folder(outputs, folder, failed))
            return;
        busy.reset();
        if (dialogs().Alert(QStringLiteral("Success"),
                            QStringLiteral("Video segment(s) created successfully.\n\n") + encoded,
                            {QStringLiteral("Open Output Folder"), QStringLiteral("Close")})
            == 0)
            dialogs().Open_Url(QUrl::fromLocalFile(folder));
        return;
    }
    QString saved;
    if (!Save_Work_File(outputs.first(), QStringLiteral("Select a folder to save the trimmed video"), &saved))
        return;
    busy.reset();
    if (dialogs().Alert(QStringLiteral("Success"),
                        QStringLiteral("Video file saved successfully.\n\n") + encoded,
                        {QStringLiteral("Play Video File"), QStringLiteral("Close")})
        == 0)
        dialogs().Open_Url(QUrl::fromLocalFile(saved));
    Reopen_If_Edited_Video_Replaced(saved);
}
