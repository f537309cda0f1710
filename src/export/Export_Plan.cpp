/*
 * Turns the segments of the timeline into ffmpeg argument lists, without running anything or
 * touching a file. Export_Refusal gives the text that stops an export, and Segment_Cuts builds one
 * Cut per segment, with its clock strings, path and arguments. The overload with a Time_Model
 * works on whole pictures through Exact_Cut_Times and hands over to the percent overload when
 * there are none. Trim_Join_Arguments then takes the paths of such cuts, in playing order, and
 * builds the run that joins them.
 */
#include "Export_Plan.h"

#include "export/Track_Plan.h"
#include "tools/Clock_Strings.h"

#include <algorithm>

namespace {
// "HH:MM:SS.mmm[uuu]" in seconds.
double Clock_Seconds(const QString &clock)
{
    // Each field multiplies what came before by 60: "00:01:02.500" goes 0, 1, 62.5. A field that
    // is not a number counts as 0.
    double seconds = 0;
    for (const QString &field : clock.split(u':'))
        seconds = seconds * 60.0 + field.toDouble();
    return seconds;
}
} // namespace

QString Export_Refusal(const Segment_List &segments)
{
    if (segments.isEmpty())
        return QStringLiteral("At least one segment is required to enable trimming.");
    if (Empty_Segment(segments))
        return QStringLiteral("Empty segment found. Empty segments are not allowed.");
    return QString();
}

QString Segment_Path(const QString &folder, int index, const QString &extension)
{
    // One arg() for all: a chained one would fill a "%2" of the work folder's own path.
    return QStringLiteral("%1/segment_%2.%3").arg(folder, QString::number(index), extension);
}

// Must give the same names as Segment_Path: count 3 from first_index 4 gives segment_4 to
// segment_6. A count of 0 gives an empty list.
QStringList Segment_File_Names(qsizetype count, int first_index, const QString &extension)
{
    QStringList names;
    for (qsizetype k = 0; k < count; ++k)
        names << QStringLiteral("segment_%1.%2").arg(first_index + int(k)).arg(extension);
    return names;
}

QList<Cut> Segment_Cuts(const Segment_List &segments, double duration_in_seconds, const QString &video,
                        const QString &folder, int first_index, const QStringList &track_options)
{
    QList<Cut> cuts;
    int index = first_index;
    // Numbers follow the sorted order, not the order of the list passed in.
    for (const Object_Segment &segment : Sorted_By_Start(segments)) {
        Cut cut;
        cut.start = Clock_String_Of_Percent(duration_in_seconds, segment.f_Start);
        cut.length = Clock_String_Of_Percent(duration_in_seconds, segment.f_End - segment.f_Start);
        // The first eight characters are "HH:MM:SS", so the fraction is cut off, not rounded:
        // "00:00:07.900" counts as 7 seconds.
        cut.whole_seconds = Return_Seconds_From_VOB_Duration_Str(cut.length.left(8));
        cut.path = Segment_Path(folder, index++, QStringLiteral("mp4"));
        // Standing after "-i", "-ss" and "-t" act on the output: ffmpeg decodes from the beginning
        // and discards what lies before the start. The path must stay last, since output options
        // apply to the file named after them.
        cut.arguments = {QStringLiteral("-i"), video,     QStringLiteral("-ss"), cut.start,
                         QStringLiteral("-t"), cut.length};
        cut.arguments << Cut_Options_Until(
            track_options,
            std::min(Clock_Seconds(cut.start) + Clock_Seconds(cut.length), duration_in_seconds))
                      << cut.path;
        cuts.append(cut);
    }
    return cuts;
}

QPair<double, double> Exact_Cut_Times(const Time_Model &time, qint64 first, qint64 last, bool to_the_end)
{
    // At 25 pictures a second, pictures 50 to 74 start at 2.0 and end at 3.0, a length of 1.0;
    // picture 75, at 3.0, stays out.
    const double start = first <= 0 ? 0.0 : time.Time_Of(first);
    // With a start of 4.0, pictures ending at 10.0 and a duration of 10.2, the length is 6.2.
    if (to_the_end && last >= time.Last())
        return {start, std::max(time.Duration(), time.End_Of(time.Last())) - start};
    // The length counts from the first picture's time; the picture at exactly start + length is left out.
    return {start, time.End_Of(last) - time.Time_Of(first)};
}

QList<Cut> Segment_Cuts(const Segment_List &segments, const Time_Model &time, const QString &video,
                        const QString &folder, int first_index, const QStringList &track_options)
{
    if (!time.Has_Pictures())
        return Segment_Cuts(segments, time.Duration(), video, folder, first_index, track_options);
    QList<Cut> cuts;
    int index = first_index;
    for (const Object_Segment &segment : Sorted_By_Start(segments)) {
        const Time_Model::Span span = time.Pictures_Of(segment.f_Start, segment.f_End);
        Cut cut;
        // A segment that holds no picture falls back to percent times; its seconds field stays 0,
        // as in the other overload.
        if (span.Empty()) {
            cut.start = Clock_String_Of_Percent(time.Duration(), segment.f_Start);
            cut.length = Clock_String_Of_Percent(time.Duration(), segment.f_End - segment.f_Start);
        } else {
            const auto [start, length] =
                Exact_Cut_Times(time, span.first, span.last, segment.f_End >= 100.0f);
            cut.start = Cut_Clock_String(start);
            cut.length = Cut_Clock_String(length);
            cut.seconds = length;
        }
        cut.whole_seconds = Return_Seconds_From_VOB_Duration_Str(cut.length.left(8));
        cut.path = Segment_Path(folder, index++, QStringLiteral("mp4"));
        cut.arguments = {QStringLiteral("-i"), video,     QStringLiteral("-ss"), cut.start,
                         QStringLiteral("-t"), cut.length};
        if (time.Variable_Rate())
            cut.arguments << QStringLiteral("-fps_mode") << QStringLiteral("passthrough");
        // The sound is padded to the cut's end, on the file's clock, but not past the pictures' end.
        const double end = Clock_Seconds(cut.start) + Clock_Seconds(cut.length);
        cut.arguments << Cut_Options_Until(track_options,
                                           std::min(end, std::max(time.Duration(), time.End_Of(time.Last()))))
                      << cut.path;
        cuts.append(cut);
    }
    return cuts;
}

QString Trim_Output_Path(const QString &folder)
{
    return folder + QStringLiteral("/output.mp4");
}

QString Trim_Audio_Output_Path(const QString &folder)
{
    return folder + QStringLiteral("/output.aac");
}

QStringList Trim_Join_Arguments(const QStringList &cut_paths, bool has_audio, const QString &output,
                                bool has_video, bool keep_timestamps, const QList<double> &lengths)
{
    QStringList arguments;
    for (const QString &path : cut_paths)
        arguments << QStringLiteral("-i") << path;
    // Without video, has_audio is not looked at: the graph joins sound alone.
    const char *concat = !has_video ? "concat=n=%d:v=0:a=1"
        : has_audio                 ? "concat=n=%d:a=1:v=1"
                                    : "concat=n=%d:a=0:v=1";
    QString graph = QString::asprintf(concat, int(cut_paths.size()));
    // Lengths are used only when there is one per cut; otherwise the concat filter takes the
    // inputs unlabelled, their sound as long as it comes.
    if (has_video && has_audio && lengths.size() == cut_paths.size()) {
        QString held, inputs;
        for (qsizetype k = 0; k < lengths.size(); ++k) {
            const QString length = QString::number(lengths.at(k), 'f', 6);
            // From the cut's start: a sound that starts after the picture keeps its silence before it.
            held += QStringLiteral(
                        "[%1:a]aresample=async=1:first_pts=0,atrim=duration=%2,apad=whole_dur=%2[a%1];")
                        .arg(k)
                        .arg(length);
            // The concat filter wants its inputs cut by cut, picture before sound: two cuts give
            // "[0:v][a0][1:v][a1]concat=n=2:a=1:v=1".
            inputs += QStringLiteral("[%1:v][a%1]").arg(k);
        }
        graph = held + inputs + graph;
    }
    arguments << QStringLiteral("-lavfi") << graph;
    if (keep_timestamps && has_video)
        arguments << QStringLiteral("-fps_mode") << QStringLiteral("passthrough");
    arguments << output;
    return arguments;
}

// The sound is copied without encoding, so the output's format must be able to hold the input's
// codec.
QStringList Audio_Copy_Arguments(const QString &input, const QString &output)
{
    return {QStringLiteral("-i"),   input, QStringLiteral("-vn"), QStringLiteral("-acodec"),
            QStringLiteral("copy"), output};
}
