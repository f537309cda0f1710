/*
 * Encodes the kept segments again in the codec and container of the export settings, as one joined
 * file or as one file a segment. Full_Encode_Export fills an Export_Command with callbacks and
 * hands it to Run_Export: its before step finds an encoder, its work step runs ffmpeg. The
 * encoder's name passes between them in a shared string, so before has to finish first. The
 * settings are read once at the start and copied into both steps, so a change in the dialog
 * meanwhile does not mix two codecs or containers.
 */
#include "app/AppDelegate.h"

#include "app/Files.h"
#include "export/Export_Path.h"
#include "export/Export_Plan.h"
#include "export/Fast_Cut_Plan.h"
#include "settings/Full_Encode_Plan.h"

#include <QDir>
#include <memory>
#include <optional>

bool AppDelegate::Full_Encode_Chosen() const
{
    return Our_Export_Settings().codec != Export_Settings::Codec::Source;
}

// Gives the encoder's name, or an empty string when none is listed or the listing was cancelled; a
// cancel shows no alert. The parameters are taken by value because the coroutine still uses them
// after its wait, when a caller's temporaries may be gone.
Task<QString> AppDelegate::Full_Encoder(Export_Settings settings, QString command)
{
    const QStringList arguments {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
    const Captured_Result listed = co_await Captured_Async(sffmpegPath, arguments, i_Probe_Time_Limit_Ms);
    const QString encoder = Available_Encoder(settings.codec, listed.text);
    if (encoder.isEmpty() && !listed.cancelled)
        dialogs().Alert(
            command,
            QStringLiteral("The ffmpeg in use has no %1 encoder (%2). Choose another codec in "
                           "File > Export Settings….")
                .arg(Codec_Name(settings.codec), Codec_Encoders(settings.codec).join(QStringLiteral(", "))),
            {QStringLiteral("Close")});
    co_return encoder;
}

namespace {
// Turns Full_Encoder's answer into the yes or no of the before step and leaves the name in the
// shared string. As a function with parameters it keeps its values in the coroutine's own frame; a
// coroutine lambda's captures would last only as long as the lambda object.
Task<bool> Find_Full_Encoder(AppDelegate *app, Export_Settings settings, QString failed,
                             std::shared_ptr<QString> encoder)
{
    *encoder = co_await app->Full_Encoder(settings, failed);
    co_return !encoder->isEmpty();
}

// Runs ffmpeg once for each output and reports ok only after the last step succeeded; the returns
// before that hand back the result as it was created, without files or text.
Task<Export_Work> Full_Encode_Work(AppDelegate *app, bool slice, Export_Settings settings, QString encoder)
{
    Export_Work work;
    const QString failed = slice ? QStringLiteral("Slice failed.") : QStringLiteral("Trim failed.");
    const QString extension = Container_Extension(settings.container);
    const QList<QPair<double, double>> times = Fast_Cut_Times(app->array_Segments, app->Edit_Time());
    app->Begin_Progress_Sheet();
    // A trim is one run over every segment, so that the sound runs on across the joins; a slice one a
    // segment.
    QList<QList<QPair<double, double>>> runs;
    // Three segments make three runs of one span each for a slice, and one run of three spans for
    // a trim.
    if (slice) {
        for (const auto &span : times)
            runs.append({span});
    } else {
        runs.append(times);
    }
    // Every sound track of the user's file, with its language and title, as the exact cuts keep them.
    co_await app->Plan_Tracks();
    QStringList outputs;
    for (qsizetype k = 0; k < runs.size(); ++k) {
        const QString output = slice
            ? Segment_Path(app->s_Output_Folder, int(k) + 1, extension)
            : QDir(app->s_Output_Folder).filePath(QStringLiteral("output.") + extension);
        // The length of what this run writes, not of the source: spans 2 to 5.5 and 10 to 14 add
        // up to 7.5 s, stored as 7 because the conversion drops the fraction.
        double seconds = 0;
        for (const auto &[start, end] : runs.at(k))
            seconds += end - start;
        app->u_Duration_Segment_in_Seconds = quint64(seconds);
        // A file left under this name by an earlier export goes first, so that it cannot pass for
        // this run's result.
        Remove_File(output);
        const QStringList arguments =
            Full_Encode_Arguments(app->s_File_Path, app->bHasAudio != 0, runs.at(k), settings, encoder,
                                  output, app->m_Track_Plan.kept_audio);
        const QStringList written {output};
        const Run_Result result = co_await app->Run_Watched_Async(Run_Kind::Slice_Cut, arguments, written);
        const QString problem = co_await app->Run_Problem_Async(output, result);
        if (!problem.isEmpty()) {
            app->End_Progress_Sheet();
            // An export is kept whole or not at all: if the third of five segments fails, the
            // finished first and second are removed along with the partial third. A cancel cleans
            // up in the same way but shows no failure.
            for (const QString &path : std::as_const(outputs) + QStringList {output})
                Remove_File(path);
            if (!result.cancelled)
                app->Show_Failure(
                    failed,
                    QStringLiteral("Encoding %1 did not succeed. %2")
                        .arg(slice ? QStringLiteral("segment %1").arg(k + 1) : QStringLiteral("the video"),
                             problem),
                    result, output);
            co_return work;
        }
        outputs << output;
    }
    // Only the joined file gets chapters. A trim has exactly one run, so outputs holds one entry
    // here.
    if (!slice) {
        const bool chapters = co_await app->Add_Segment_Chapters(outputs.first(), failed);
        if (!chapters)
            co_return work;
    }
    app->End_Progress_Sheet();
    work.ok = true;
    work.files = outputs;
    work.more = QStringLiteral("Encoded again as %1 in %2 (%3).")
                    .arg(Codec_Name(settings.codec), Container_Name(settings.container), encoder);
    co_return work;
}
} // namespace

Task<> AppDelegate::Full_Encode_Export(bool slice)
{
    const Export_Settings settings = Our_Export_Settings();
    const QString extension = Container_Extension(settings.container);
    // The name is not known until before has run, so both callbacks hold the same string and not a
    // copy of its present, empty value.
    auto encoder = std::make_shared<QString>();
    Export_Command encode;
    encode.destination =
        slice ? Export_Command::Destination::Folder_First : Export_Command::Destination::File_First;
    encode.failure = slice ? QStringLiteral("Slice failed.") : QStringLiteral("Trim failed.");
    encode.busy_text = QStringLiteral("%1: encoding as %2…")
                           .arg(slice ? QStringLiteral("Fast Slice") : QStringLiteral("Fast Trim"),
                                Codec_Name(settings.codec));
    encode.checks = [this] { return Export_Checks(false); };
    // The encoder is asked for before the destination, as the fast cuts ask theirs.
    encode.before = [this, settings, encoder](Export_Command &command) {
        return Find_Full_Encoder(this, settings, command.failure, encoder);
    };
    if (slice) {
        encode.title = QStringLiteral("Select an output folder to save the video segment(s).");
        // Numbering starts at 1 here and at k + 1 in Full_Encode_Work, with the same extension;
        // the two must change together or these names no longer match the files written.
        encode.names = Segment_File_Names(Fast_Cut_Times(array_Segments, Edit_Time()).size(), 1, extension);
    } else {
        encode.title = QStringLiteral("Select a folder to save the trimmed video");
        encode.suffix = QStringLiteral("trim");
        encode.extension = extension;
    }
    // The string is read when the work starts, not when this callback is built. The argument goes
    // unused, as Full_Encode_Work takes the folder from s_Output_Folder.
    encode.work = [this, slice, settings, encoder](const QString &) {
        return Full_Encode_Work(this, slice, settings, *encoder);
    };
    encode.done = slice ? QStringLiteral("Video segment(s) created successfully.")
                        : QStringLiteral("Video file saved successfully.");
    co_await Run_Export(this, std::move(encode));
}
