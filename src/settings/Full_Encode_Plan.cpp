/*
 * Builds the ffmpeg argument list of a full re-encode. Each span is opened as an input of its own,
 * and one filter graph starts it from zero, fits its sound to its pictures and joins the spans in
 * order. After the graph come the maps, the encoder's options and those the container calls for,
 * with the output last.
 */
#include "Full_Encode_Plan.h"

#include <algorithm>

namespace {

QString Seconds_Text(double seconds)
{
    // Fixed notation, since the default format could write a tiny time as 1e-06; a negative time
    // becomes zero.
    return QString::number(std::max(0.0, seconds), 'f', 6);
}

// 0 for ultrafast to 8 for veryslow; the command's own is medium.
int Preset_Step(const QString &preset)
{
    // An empty preset is not found and so counts as medium, step 5.
    const qsizetype step = Encoder_Presets().indexOf(preset);
    return step < 0 ? int(Encoder_Presets().indexOf(QStringLiteral("medium"))) : int(step);
}

} // namespace

QStringList Full_Encoder_Arguments(const Export_Settings &settings, const QString &encoder)
{
    using Q = Export_Settings::Quality;
    const int step = Preset_Step(settings.preset);
    QStringList arguments {QStringLiteral("-c:v"), encoder};
    const QString bitrate = QStringLiteral("%1k").arg(settings.bitrate_kbps);
    // A bitrate takes the place of the quality option altogether; otherwise the user's CRF is
    // used, or the encoder's own near-transparent number.
    auto quality = [&](const char *option, int near_transparent) {
        if (settings.quality == Q::Bitrate)
            arguments << QStringLiteral("-b:v") << bitrate;
        else
            arguments << QLatin1String(option)
                      << QString::number(settings.quality == Q::Crf ? settings.crf : near_transparent);
    };
    if (encoder == QLatin1String("libx264") || encoder == QLatin1String("libx265")) {
        arguments << QStringLiteral("-preset") << Encoder_Presets().at(step);
        quality("-crf", encoder == QLatin1String("libx264") ? 18 : 20);
        if (encoder == QLatin1String("libx265"))
            arguments << QStringLiteral("-x265-params") << QStringLiteral("log-level=error");
    } else if (encoder == QLatin1String("libsvtav1")) {
        // A higher number is faster here, so the step is subtracted: ultrafast gives 12, medium 7,
        // veryslow 4.
        arguments << QStringLiteral("-preset") << QString::number(12 - step);
        quality("-crf", 28);
    } else if (encoder == QLatin1String("libaom-av1")) {
        // Higher is faster here too: ultrafast gives 8, medium 3, veryslow 0.
        arguments << QStringLiteral("-cpu-used") << QString::number(std::clamp(8 - step, 0, 8))
                  << QStringLiteral("-row-mt") << QStringLiteral("1");
        quality("-crf", 28);
        // Constant quality in libaom needs its bitrate at zero.
        if (settings.quality != Q::Bitrate)
            arguments << QStringLiteral("-b:v") << QStringLiteral("0");
    } else if (encoder == QLatin1String("librav1e")) {
        // Runs from 10 for ultrafast through 5 for medium to 2 for veryslow. The quantizer further
        // down is divided in whole numbers: 28 gives 7140 / 63 = 113.
        arguments << QStringLiteral("-speed") << QString::number(std::clamp(10 - step, 0, 10));
        // rav1e's quantizer runs to 255: the CRF scale stretched onto it.
        if (settings.quality == Q::Bitrate)
            arguments << QStringLiteral("-b:v") << bitrate;
        else
            arguments << QStringLiteral("-qp")
                      << QString::number(((settings.quality == Q::Crf ? settings.crf : 28) * 255) / 63);
    }
    return arguments;
}

QStringList Full_Encode_Arguments(const QString &video, bool has_audio,
                                  const QList<QPair<double, double>> &spans, const Export_Settings &settings,
                                  const QString &encoder, const QString &output,
                                  const QList<Source_Stream> &sounds)
{
    // With sound but an empty list there is still one track, the file's first, which then gets no
    // naming options.
    const int tracks = has_audio ? std::max(1, int(sounds.size())) : 0;
    // One sound track keeps its short names; more are told apart by their number.
    const auto piece = [tracks](qsizetype k, int j) {
        return tracks == 1 ? QStringLiteral("a%1").arg(k) : QStringLiteral("a%1_%2").arg(k).arg(j);
    };
    // These labels must differ from the pieces' labels in the same graph: "a" beside "a0", or "a1"
    // beside "a0_1".
    const auto joined_sound = [tracks](int j) {
        return tracks == 1 ? QStringLiteral("[a]") : QStringLiteral("[a%1]").arg(j);
    };
    QStringList arguments;
    QString filter;
    QString joined;
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const auto &[start, end] = spans.at(k);
        const QString length = Seconds_Text(end - start);
        // Placed before "-i", the times apply to that input alone. Spans 2 to 5 and 10 to 14
        // become input 0 with "-ss 2.000000 -t 3.000000" and input 1 with "-ss 10.000000 -t
        // 4.000000".
        arguments << QStringLiteral("-ss") << Seconds_Text(start) << QStringLiteral("-t") << length
                  << QStringLiteral("-i") << video;
        // Each span from its own zero, and its sound exactly as long as its pictures: silence where the
        // sound starts late or ends early, so that it stays on the pictures after the join. Without
        // this a span with no sound in it fails the run, and a late one moves the sound after it.
        filter += QStringLiteral("[%1:v:0]setpts=PTS-STARTPTS[v%1];").arg(k);
        joined += QStringLiteral("[v%1]").arg(k);
        for (int j = 0; j < tracks; ++j) {
            // aresample fills a late start with silence, apad fills a short end, atrim cuts what
            // runs over, and asetpts counts the time anew from the samples.
            filter += QStringLiteral("[%1:a:%2]aresample=async=1:first_pts=0,apad=whole_dur=%3,"
                                     "atrim=duration=%3,asetpts=N/SR/TB[%4];")
                          .arg(k)
                          .arg(j)
                          .arg(length, piece(k, j));
            joined += QStringLiteral("[%1]").arg(piece(k, j));
        }
    }
    // concat takes its inputs span by span, pictures before sounds, as in
    // "[v0][a0][v1][a1]concat=n=2:v=1:a=1[v][a]".
    filter += joined;
    filter += QStringLiteral("concat=n=%1:v=1:a=%2[v]").arg(spans.size()).arg(tracks);
    for (int j = 0; j < tracks; ++j)
        filter += joined_sound(j);
    arguments << QStringLiteral("-filter_complex") << filter << QStringLiteral("-map")
              << QStringLiteral("[v]");
    for (int j = 0; j < tracks; ++j)
        arguments << QStringLiteral("-map") << joined_sound(j);
    // The maps were added in the order of j, so output stream a:j is track j; the second bound
    // covers the empty list.
    for (int j = 0; j < tracks && j < sounds.size(); ++j)
        arguments << Stream_Naming_Options(QStringLiteral("a:%1").arg(j), sounds.at(j));
    arguments << Full_Encoder_Arguments(settings, encoder);
    const Export_Settings::Container container = settings.container;
    if (settings.codec == Export_Settings::Codec::H265 && container != Export_Settings::Container::Matroska)
        arguments << QStringLiteral("-tag:v") << QStringLiteral("hvc1"); // the tag Apple's players read
    if (has_audio) {
        if (container == Export_Settings::Container::WebM)
            arguments << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-b:a")
                      << QStringLiteral("160k");
        else
            arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
                      << QStringLiteral("192k");
    }
    // Puts the file's index at the front, so that playback can begin before the whole file has
    // arrived.
    if (container == Export_Settings::Container::Mp4 || container == Export_Settings::Container::QuickTime)
        arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    arguments << output;
    return arguments;
}
