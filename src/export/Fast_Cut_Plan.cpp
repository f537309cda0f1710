#include "Fast_Cut_Plan.h"

#include "tools/Clock_Strings.h"

#include <QDir>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Cut times carry milliseconds, ffprobe's times six decimals.
constexpr double k_Tolerance = 0.0005;

QString Seconds_Text(double seconds)
{
    // Fixed notation keeps small values out of exponent form, and a difference that rounding left
    // just below zero, such as -0.0001, becomes 0.000000 instead of a negative time.
    return QString::number(std::max(0.0, seconds), 'f', 6);
}

QString Stream(const Keyframe_List &list, const char *key)
{
    // ffprobe writes these two words where it has no value. Turning them into an empty string lets
    // callers test isEmpty() alone, whether the key is missing or its value unknown.
    const QString value = list.stream.value(QLatin1String(key));
    return value == QLatin1String("unknown") || value == QLatin1String("N/A") ? QString() : value;
}

bool Is_Hevc(const Keyframe_List &list)
{
    return Stream(list, "codec_name") == QLatin1String("hevc");
}

// VP8 and VP9 reorder nothing, and each keyframe holds all a decoder needs: parts of them join as they are.
bool Is_Vpx(const Keyframe_List &list)
{
    const QString codec = Stream(list, "codec_name");
    return codec == QLatin1String("vp9") || codec == QLatin1String("vp8");
}

// ffprobe's profile names and the encoder's.
QString Encoder_Profile(const Keyframe_List &list)
{
    static const QMap<QString, QString> h264 = {
        {QStringLiteral("Constrained Baseline"), QStringLiteral("baseline")},
        {QStringLiteral("Baseline"), QStringLiteral("baseline")},
        {QStringLiteral("Main"), QStringLiteral("main")},
        {QStringLiteral("High"), QStringLiteral("high")},
        {QStringLiteral("High 10"), QStringLiteral("high10")},
        {QStringLiteral("High 4:2:2"), QStringLiteral("high422")},
        {QStringLiteral("High 4:4:4 Predictive"), QStringLiteral("high444")},
    };
    static const QMap<QString, QString> hevc = {
        {QStringLiteral("Main"), QStringLiteral("main")},
        {QStringLiteral("Main 10"), QStringLiteral("main10")},
    };
    // "Profile 2": the bit depth and sampling, which the encoder takes from the picture format.
    if (Is_Vpx(list)) {
        const QString profile = Stream(list, "profile");
        return profile.startsWith(QLatin1String("Profile ")) ? profile.mid(8) : QString();
    }
    return (Is_Hevc(list) ? hevc : h264).value(Stream(list, "profile"));
}

// H.264 levels are ten times the level, H.265 levels thirty times.
QString Encoder_Level(const Keyframe_List &list)
{
    bool ok = false;
    const int level = Stream(list, "level").toInt(&ok);
    if (!ok || level <= 0)
        return QString();
    // H.264's 41 and H.265's 123 both become "4.1". A level that is no number, zero or negative
    // has already given an empty string, which counts as a refusal.
    const double value = Is_Hevc(list) ? level / 30.0 : level / 10.0;
    return QString::number(value, 'f', 1);
}

double Rational(const QString &text)
{
    // "30000/1001" gives about 29.97. Text without exactly one slash, or with a denominator of
    // zero as in "0/0", gives 0, which Frame_Interval takes as no rate.
    const QStringList parts = text.split(u'/');
    if (parts.size() != 2)
        return 0;
    const double den = parts.at(1).toDouble();
    return den > 0 ? parts.at(0).toDouble() / den : 0;
}

QString Part_Path(const QString &folder, int number, const char *part, const QString &extension)
{
    // The segment's number and the part's name keep the files of one export apart, as in
    // fast_2_head.mp4. The folder is added outside arg(), so a "%1" in its path is left alone.
    return QDir(folder).filePath(
        QStringLiteral("fast_%1_%2.%3").arg(number).arg(QLatin1String(part), extension));
}

QString Part_Path(const QString &folder, int number, const char *part, const char *extension)
{
    return Part_Path(folder, number, part, QLatin1String(extension));
}

// The movie's time scale, as fine as the picture's: the concat demuxer lays each file after the previous
// one's edit list, which at the default 1/1000 s rounds up a part of 39 NTSC pictures by 0.7 ms and one
// picture of 30 fps by 0.65 ms.
QStringList Movie_Timescale(const Keyframe_List &list)
{
    // A time base of 1/90000 gives a scale of 90000. One whose numerator is not 1 cannot be
    // written as a whole number of ticks per second this way, so no option is given.
    const QStringList parts = Stream(list, "time_base").split(u'/');
    if (parts.size() == 2 && parts.at(0) == QLatin1String("1") && parts.at(1).toInt() > 0)
        return {QStringLiteral("-movie_timescale"), parts.at(1)};
    return {};
}

QStringList Track_Timescale(const Keyframe_List &list)
{
    const QStringList parts = Stream(list, "time_base").split(u'/');
    if (parts.size() == 2 && parts.at(0) == QLatin1String("1") && parts.at(1).toInt() > 0)
        return QStringList {QStringLiteral("-video_track_timescale"), parts.at(1)} + Movie_Timescale(list);
    return {};
}

// Picture parts go in MP4, whose time scale can be the source's; but pictures copied from Matroska or a
// transport stream into MP4 lose their decoding times after a seek (ffmpeg then writes them all at 0), so
// those go in Matroska, as their source.
QString Picture_Part_Extension(const Fast_Source &source)
{
    return source.tracks.matroska_parts ? QStringLiteral("mkv") : QStringLiteral("mp4");
}

QStringList Without_Time_Scale(QStringList arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-video_track_timescale"));
    if (at >= 0)
        arguments.remove(at, 2);
    return arguments;
}

// How a part reads the source from t: options before its "-i", options after it, and how much of what the
// input seek gives is still to be skipped (for sound, by its filter).
struct Seek
{
    QStringList input, output;
    double skipped = 0;
};

// The streams a part reads from the source.
enum class Reads { Pictures, Sound, Both };

// Where ffmpeg's clock starts on a transport stream read without an input seek: at the first of the streams
// the run reads, not at the file's start (it moves its start to the streams it keeps).
double Unsought_Origin(const Fast_Source &source, Reads reads)
{
    double origin = std::numeric_limits<double>::max();
    if (reads != Reads::Sound && !source.list.frames.isEmpty())
        origin = source.list.frames.first();
    if (reads != Reads::Pictures) {
        for (const Source_Stream &stream : source.tracks.audio)
            origin = std::min(origin, stream.start);
    }
    return origin == std::numeric_limits<double>::max() ? 0.0 : std::max(0.0, origin);
}

// Whether ffmpeg's input seek can land on the keyframe after the time asked: MP4 indexes pictures by their
// decoding times shifted by the first picture's reordering delay, so where later pictures are held back
// longer (a variable rate with reordered pictures) a keyframe's entry comes before the pictures shown just
// ahead of it.
bool Seek_Passes_Pictures(const Keyframe_List &list)
{
    if (Stream(list, "has_b_frames").toInt() <= 0 && list.decode_delay <= 0)
        return false;
    const double interval = Frame_Interval(list);
    for (qsizetype k = 1; k < list.frames.size(); ++k) {
        if (std::abs(list.frames.at(k) - list.frames.at(k - 1) - interval) > interval / 10.0)
            return true;
    }
    return false;
}

Seek Seek_To(const Fast_Source &source, double t, Reads reads)
{
    Seek seek;
    if (!source.tracks.rough_seek && !Seek_Passes_Pictures(source.list)) {
        seek.input = {QStringLiteral("-ss"), Seconds_Text(t)};
        return seek;
    }
    if (!source.tracks.rough_seek) {
        // From the keyframe before t itself, which the seek reaches; the rest is skipped exactly.
        double key = 0;
        for (const double k : source.list.keyframes) {
            if (k <= t + k_Tolerance)
                key = k;
        }
        seek.input = {QStringLiteral("-ss"), Seconds_Text(key)};
        seek.skipped = t - key;
        if (seek.skipped > k_Tolerance)
            seek.output = {QStringLiteral("-ss"), Seconds_Text(seek.skipped)};
        return seek;
    }
    const double from = Rough_Seek_Start(source.list.keyframes, t);
    if (from > 0)
        seek.input = {QStringLiteral("-ss"), Seconds_Text(from)};
    // What lies before a stream's start is not read: a sound that starts after t is moved later instead.
    seek.skipped = t - (from > 0 ? from : Unsought_Origin(source, reads));
    if (seek.skipped > k_Tolerance)
        seek.output = {QStringLiteral("-ss"), Seconds_Text(seek.skipped)};
    return seek;
}

// Where a copy starts reading to begin on the keyframe at k. ffmpeg seeks files that index their pictures
// by decoding time (Matroska, WebM) 3/23 s before the time asked when pictures are reordered, which lands on
// the keyframe before k: asked that much later, it lands on k, and k is kept though it lies before the time
// asked.
Seek Copy_Seek_To(const Fast_Source &source, double k)
{
    if (source.tracks.rough_seek) {
        // A copy keeps what is decoded from the time asked on, starting at a keyframe: asked a picture before
        // the keyframe's decoding time, it is not lost to the rounding of the clock.
        Seek seek = Seek_To(source, k, Reads::Pictures);
        if (!seek.output.isEmpty())
            seek.output = {
                QStringLiteral("-ss"),
                Seconds_Text(seek.skipped - source.list.decode_delay - Frame_Interval(source.list))};
        return seek;
    }
    if (!source.tracks.matroska_parts || Stream(source.list, "has_b_frames").toInt() <= 0)
        return Seek_To(source, k, Reads::Pictures);
    Seek seek;
    seek.input = {QStringLiteral("-ss"), Seconds_Text(k + 3.0 / 23.0 + 0.001)};
    seek.output = {QStringLiteral("-copypriorss:v"), QStringLiteral("1")};
    return seek;
}

// The bitstream filters of a copy: parameter sets in-band, the times of a copy cut by the output seek moved
// to start at 0.
QStringList Copy_Filters(const Fast_Source &source, const Seek &seek)
{
    QStringList filters;
    if (!Is_Vpx(source.list))
        filters << (Is_Hevc(source.list) ? QStringLiteral("hevc_mp4toannexb")
                                         : QStringLiteral("h264_mp4toannexb"));
    if (seek.output.contains(QStringLiteral("-ss")))
        filters << QStringLiteral("setts=pts=PTS-STARTPTS:dts=DTS-STARTPTS");
    if (filters.isEmpty())
        return {};
    return {QStringLiteral("-bsf:v"), filters.join(u',')};
}

// The sound filter of a seek that still has to skip part of what it read, its times kept.
QString Skipped_Sound(const Seek &seek)
{
    if (seek.skipped < -k_Tolerance)
        return QStringLiteral("asetpts=PTS+%1/TB,").arg(Seconds_Text(-seek.skipped));
    if (seek.skipped <= k_Tolerance)
        return QString();
    return QStringLiteral("atrim=start=%1,asetpts=PTS-%1/TB,").arg(Seconds_Text(seek.skipped));
}

Fast_Part Encoded_Part(const Fast_Source &source, Fast_Part::Kind kind, double from, int frames,
                       double seconds, const QString &path, const QString &step)
{
    Fast_Part part;
    part.kind = kind;
    part.step = step;
    part.path = path;
    part.seconds = seconds;
    part.frames = frames;
    const Seek seek = Seek_To(source, from, Reads::Pictures);
    part.arguments = seek.input;
    // The copied pictures keep their stored orientation and the file its turn: these must be stored alike.
    if (source.tracks.rotation != 0)
        part.arguments << QStringLiteral("-noautorotate");
    part.arguments << QStringLiteral("-i") << source.video << seek.output;
    part.arguments << QStringList {QStringLiteral("-map"), QStringLiteral("0:v:0"),
                                   QStringLiteral("-an"),  QStringLiteral("-sn"),
                                   QStringLiteral("-dn"),  QStringLiteral("-frames:v"),
                                   QString::number(frames)}
            + Matched_Video_Encoder_Arguments(source.list, source.tracks.hdr_parameters) + QStringList {path};
    if (source.tracks.matroska_parts)
        part.arguments = Without_Time_Scale(part.arguments);
    return part;
}

// A span's sound as long as its picture and where it lies against it: a seek keeps the sound's distance from
// the seek point, the resampler fills the part before the sound starts with silence, and the pad and trim
// hold it to the span's length so that joined spans do not drift.
QString Held_Sound_Filter(double seconds)
{
    // For a span of 2.5 s, sound of 2.3 s gets 0.2 s of silence at its end and sound of 2.52 s
    // loses the last 0.02 s. Padding runs first, so the trim sees at least the full length.
    return QStringLiteral("aresample=async=1:first_pts=0,apad=whole_dur=%1,atrim=duration=%1")
        .arg(Seconds_Text(seconds));
}

Fast_Part Sound_Part(const Fast_Source &source, double from, double seconds, const QString &path,
                     const QString &step)
{
    Fast_Part part;
    part.kind = Fast_Part::Sound;
    part.step = step;
    part.path = path;
    part.seconds = seconds;
    const Seek seek = Seek_To(source, from, Reads::Sound);
    part.arguments = seek.input
        + QStringList {QStringLiteral("-i"), source.video, QStringLiteral("-t"), Seconds_Text(seconds)}
        + Fast_Sound_Maps(source.tracks, 0)
        + QStringList {QStringLiteral("-vn"), QStringLiteral("-sn"), QStringLiteral("-dn"),
                       QStringLiteral("-af"), Skipped_Sound(seek) + Held_Sound_Filter(seconds)}
        + Fast_Sound_Encoders(source.tracks) + QStringList {path};
    return part;
}

int Sound_Tracks(const Fast_Source &source)
{
    // When the tracks are not known but there is sound, one track is assumed, which
    // Plan_Fast_Trim_Join then names a:0.
    return !source.has_audio ? 0 : source.tracks.known ? int(source.tracks.audio.size()) : 1;
}

// The subtitle lines (and attachments) of a span, clipped to it on its own clock, in a file of their own: the
// joins then copy or convert them as they are, and no seek of the source can miss a line begun long before.
Fast_Part Subtitles_Part(const Fast_Source &source, double start, double seconds, const QString &path,
                         int number)
{
    Fast_Part part;
    part.kind = Fast_Part::Subtitles;
    part.step = QStringLiteral("Reading the subtitles of segment %1").arg(number);
    part.path = path;
    part.seconds = seconds;
    part.arguments = Subtitle_Span_Arguments(source.video, source.tracks.subtitles, start, seconds, path,
                                             source.tracks.attachments);
    return part;
}

// What a finished file takes beside its pictures and sound: the source over the span (subtitles,
// attachments) and an ffmetadata file (the file's tags and the chapters of the span).
struct Finish
{
    // These inputs follow the join's own on the command line, and the options refer to them by
    // number.
    QStringList inputs;
    QStringList options;
    // Pairs of path and content. An input above names the path, so the text has to be in place
    // before the part runs.
    QList<QPair<QString, QString>> texts;
};

// subtitle_input: the segment's subtitle file (list false), or a concat list of the segments that carry them.
Finish Finish_Of(const Fast_Source &source, int first_input, int sound_tracks, const QString &subtitle_input,
                 bool list, const QString &metadata_path, const QList<Source_Chapter> &chapters)
{
    Finish finish;
    if (!source.tracks.known)
        return finish;
    int next = first_input;
    int subtitles = -1, metadata = -1, attachments = -1;
    if (Fast_Reads_Source(source.tracks)) {
        if (list)
            finish.inputs << QStringLiteral("-f") << QStringLiteral("concat") << QStringLiteral("-safe")
                          << QStringLiteral("0");
        finish.inputs << QStringLiteral("-i") << subtitle_input;
        subtitles = next++;
        attachments = subtitles;
    }
    // A concat list drops the attachments: the trim's come from the source.
    if (list && source.tracks.attachments) {
        finish.inputs << QStringLiteral("-i") << source.video;
        attachments = next++;
    }
    if (!metadata_path.isEmpty()) {
        finish.inputs << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i")
                      << metadata_path;
        finish.texts << qMakePair(metadata_path, Fast_Metadata_Text(source.tracks, chapters));
        metadata = next++;
    }
    finish.options =
        Fast_Finish_Options(source.tracks, sound_tracks, subtitles, false, metadata, attachments);
    return finish;
}

Fast_Part Join_Part(const QStringList &inputs, const QString &sound, const QString &list_path,
                    const QString &path, double seconds, const QString &step, const Finish &finish = {},
                    bool every_sound_track = false, const QStringList &timescale = {})
{
    Fast_Part part;
    part.kind = Fast_Part::Join;
    part.step = step;
    part.path = path;
    part.seconds = seconds;
    part.list_path = list_path;
    part.list_text = Concat_List_Text(inputs);
    // The concat list is input 0 and the sound, if there is one, input 1; callers rely on this
    // when they choose first_input for Finish_Of. "-safe 0" lets the list hold absolute paths,
    // which the concat demuxer refuses by default.
    part.arguments = {QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                      QStringLiteral("0"),  QStringLiteral("-i"),     list_path};
    if (!sound.isEmpty())
        part.arguments << QStringLiteral("-i") << sound;
    part.arguments << finish.inputs << QStringLiteral("-map") << QStringLiteral("0:v:0");
    if (!sound.isEmpty())
        part.arguments << QStringLiteral("-map")
                       << (every_sound_track ? QStringLiteral("1:a") : QStringLiteral("1:a:0"));
    // finish.options come after "-c copy" because ffmpeg takes the last option that matches a
    // stream: a codec named there for one kind of stream wins over the general copy.
    part.arguments << QStringLiteral("-c") << QStringLiteral("copy") << finish.options << timescale << path;
    part.texts = finish.texts;
    return part;
}

// The segment's sound and the join of its video parts, when it is a file of its own; a segment of a trim
// carries the subtitles of its span to the trim's join.
void Finish_Segment(const Fast_Source &source, Fast_Segment &segment, const QStringList &video_parts,
                    const QString &folder, bool with_sound)
{
    QString sound;
    const double seconds = segment.end - segment.start;
    if (with_sound && source.has_audio) {
        sound = Part_Path(folder, segment.number, "sound", Fast_Sound_Extension(source.tracks));
        segment.parts << Sound_Part(source, segment.start, seconds, sound,
                                    QStringLiteral("Encoding the sound of segment %1").arg(segment.number));
    }
    QString subtitles;
    if (source.tracks.known && Fast_Reads_Source(source.tracks)) {
        subtitles = Part_Path(folder, segment.number, "subtitles", Fast_Subtitle_Extension(source.tracks));
        segment.parts << Subtitles_Part(source, segment.start, seconds, subtitles, segment.number);
    }
    Finish finish;
    const int first_input = sound.isEmpty() ? 1 : 2;
    if (with_sound)
        finish = Finish_Of(source, first_input, Sound_Tracks(source), subtitles, false,
                           Part_Path(folder, segment.number, "metadata", "txt"),
                           Chapters_In_Spans(source.tracks.chapters, {{segment.start, segment.end}}));
    else if (!subtitles.isEmpty()) {
        finish.inputs << QStringLiteral("-i") << subtitles;
        finish.options = Fast_Carried_Subtitles(source.tracks, first_input);
    }
    segment.parts << Join_Part(video_parts, sound, Part_Path(folder, segment.number, "parts", "txt"),
                               segment.path, seconds,
                               QStringLiteral("Joining the parts of segment %1").arg(segment.number), finish,
                               source.tracks.known, Movie_Timescale(source.list));
}

} // namespace

double Rough_Seek_Start(const QList<double> &keyframes, double t)
{
    double key = 0;
    for (const double k : keyframes) {
        if (k <= t + k_Tolerance)
            key = k;
    }
    return std::max(0.0, key - 5.0);
}

double Frame_Interval(const Keyframe_List &list)
{
    // "30000/1001" gives about 0.0334 s. A missing rate, or one of 1000 and more, is not believed
    // and the gaps between pictures are used instead.
    const double rate = Rational(Stream(list, "r_frame_rate"));
    if (rate > 0 && rate < 1000)
        return 1.0 / rate;
    QList<double> gaps;
    for (qsizetype k = 1; k < list.frames.size(); ++k)
        gaps << list.frames.at(k) - list.frames.at(k - 1);
    if (gaps.isEmpty())
        return 0.04;
    // The middle gap is little disturbed by a few long pauses: of 0.04, 0.04 and 1.2 it is 0.04.
    // With no gap, or a middle gap that is not positive, 0.04 stands in, so callers may divide by
    // the result.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps.at(gaps.size() / 2) > 0 ? gaps.at(gaps.size() / 2) : 0.04;
}

int Reorder_Delay(const Keyframe_List &list)
{
    const int delay = int(std::lround(list.decode_delay / Frame_Interval(list)));
    // Matroska and WebM store no decoding times: there, the decoder's own count of pictures held back.
    return delay > 0 ? delay : std::max(0, Stream(list, "has_b_frames").toInt());
}

QString Fast_Cut_Refusal(const Keyframe_List &list)
{
    if (!list.valid)
        return QStringLiteral("its keyframes could not be read");
    const QString codec = Stream(list, "codec_name");
    if (codec != QLatin1String("h264") && codec != QLatin1String("hevc") && !Is_Vpx(list))
        return QStringLiteral("its video codec (%1) is not one whose pictures can be copied in part")
            .arg(codec.isEmpty() ? QStringLiteral("unknown") : codec);
    // x264 codes fields as the source does, top or bottom first; x265 and libvpx do not.
    const QString field_order = Stream(list, "field_order");
    if (!field_order.isEmpty() && field_order != QLatin1String("progressive")
        && (codec != QLatin1String("h264")
            || (field_order != QLatin1String("tt") && field_order != QLatin1String("bb"))))
        return QStringLiteral("it is interlaced");
    if (Encoder_Profile(list).isEmpty())
        return QStringLiteral("its profile (%1) cannot be matched").arg(Stream(list, "profile"));
    if ((Encoder_Level(list).isEmpty() && !Is_Vpx(list)) || Stream(list, "pix_fmt").isEmpty())
        return QStringLiteral("its level or picture format is not known");
    // The encoder can hold back at most two pictures; the parts must all hold back the same number.
    if (Reorder_Delay(list) > 2)
        return QStringLiteral("its pictures are reordered more deeply than the encoder can match");
    return QString();
}

QStringList Matched_Video_Encoder_Arguments(const Keyframe_List &list, const QString &hdr_parameters)
{
    const int delay = Reorder_Delay(list);
    QStringList arguments;
    if (Is_Hevc(list)) {
        // x265 holds back two pictures with a B-pyramid, one with single B-frames.
        const QString frames = delay == 0 ? QStringLiteral("bframes=0")
            : delay == 1                  ? QStringLiteral("bframes=1:b-pyramid=0")
                                          : QStringLiteral("bframes=3:b-pyramid=1");
        arguments << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
                  << QStringLiteral("superfast") << QStringLiteral("-crf") << QStringLiteral("16")
                  << QStringLiteral("-profile:v") << Encoder_Profile(list) << QStringLiteral("-x265-params")
                  << QStringLiteral("log-level=error:repeat-headers=1:open-gop=0:level-idc=%1:%2%3")
                         .arg(Encoder_Level(list), frames,
                              hdr_parameters.isEmpty() ? QString() : QStringLiteral(":") + hdr_parameters);
    } else if (Is_Vpx(list)) {
        // Constant quality, near the source's own; the fastest speed keeps it above 45 dB.
        const bool vp9 = Stream(list, "codec_name") == QLatin1String("vp9");
        arguments << QStringLiteral("-c:v") << (vp9 ? QStringLiteral("libvpx-vp9") : QStringLiteral("libvpx"))
                  << QStringLiteral("-deadline") << QStringLiteral("realtime") << QStringLiteral("-cpu-used")
                  << QStringLiteral("8") << QStringLiteral("-crf") << QStringLiteral("10")
                  << QStringLiteral("-b:v") << (vp9 ? QStringLiteral("0") : QStringLiteral("20M"))
                  << QStringLiteral("-profile:v") << Encoder_Profile(list);
        if (vp9)
            arguments << QStringLiteral("-row-mt") << QStringLiteral("1");
    } else {
        arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                  << QStringLiteral("superfast") << QStringLiteral("-crf") << QStringLiteral("14")
                  << QStringLiteral("-profile:v") << Encoder_Profile(list) << QStringLiteral("-level:v")
                  << Encoder_Level(list) << QStringLiteral("-bf") << QString::number(delay)
                  << QStringLiteral("-bsf:v") << QStringLiteral("dump_extra=freq=keyframe");
        // Fields coded as the source's, and the container told which comes first.
        const QString field_order = Stream(list, "field_order");
        if (const QStringList fields = Field_Order_Options(QStringLiteral("v:0"), field_order);
            !fields.isEmpty())
            arguments << fields << QStringLiteral("-field_order") << field_order;
    }
    arguments << QStringLiteral("-pix_fmt") << Stream(list, "pix_fmt");
    const QList<QPair<const char *, QString>> colours = {
        {"color_range", QStringLiteral("-color_range")},
        {"color_space", QStringLiteral("-colorspace")},
        {"color_transfer", QStringLiteral("-color_trc")},
        {"color_primaries", QStringLiteral("-color_primaries")}};
    for (const auto &[key, option] : colours) {
        if (const QString value = Stream(list, key); !value.isEmpty())
            arguments << option << value;
    }
    // The source's own timestamps, on its own time scale: no picture dropped or repeated.
    arguments << QStringLiteral("-fps_mode") << QStringLiteral("passthrough") << Track_Timescale(list);
    return arguments;
}

QStringList Beside_Other_Parts(const Fast_Part &part, const QStringList &arguments, int cores)
{
    // Past a few groups of pictures frame threads pay for themselves again.
    constexpr int k_Short_Encode = 250;
    const bool encoded =
        part.kind == Fast_Part::Head || part.kind == Fast_Part::Tail || part.kind == Fast_Part::Whole;
    if (!encoded || part.frames > k_Short_Encode || arguments.isEmpty()
        || arguments.contains(QStringLiteral("-threads")))
        return arguments;
    QStringList limited = arguments;
    // Before the output, where it sets the encoder's threads; before the input, the decoder's.
    limited.insert(limited.size() - 1, QStringLiteral("-threads"));
    limited.insert(limited.size() - 1, QString::number(cores >= 4 ? 2 : 1));
    const qsizetype input = limited.indexOf(QStringLiteral("-i"));
    if (input >= 0) {
        limited.insert(input, QStringLiteral("1"));
        limited.insert(input, QStringLiteral("-threads"));
    }
    return limited;
}

QList<QPair<double, double>> Fast_Cut_Times(const Segment_List &segments, double duration)
{
    QList<QPair<double, double>> times;
    // The millisecond the trim's clock strings truncate to, with their guard against binary fractions.
    auto milliseconds = [](double x) { return x > 0.0 ? std::floor(x * 1000.0 + 1e-6) / 1000.0 : 0.0; };
    for (const Object_Segment &segment : Sorted_By_Start(segments)) {
        // Start and length are cut to the millisecond separately and then added, as "-ss" and "-t"
        // would be. A start of 1.2345 and a length of 2.3456 give 1.234 and 2.345, so the end is
        // 3.579, while cutting the exact end 3.5801 would give 3.580.
        const double start = milliseconds(Exact_Seconds_Of_Percent(duration, segment.f_Start));
        const double length =
            milliseconds(Exact_Seconds_Of_Percent(duration, segment.f_End - segment.f_Start));
        times.append({start, start + length});
    }
    return times;
}

QList<QPair<double, double>> Fast_Cut_Times(const Segment_List &segments, const Time_Model &time)
{
    if (!time.Has_Pictures())
        return Fast_Cut_Times(segments, time.Duration());
    QList<QPair<double, double>> times;
    for (const Object_Segment &segment : Sorted_By_Start(segments)) {
        const Time_Model::Span span = time.Pictures_Of(segment.f_Start, segment.f_End);
        // A segment too short to hold a picture still needs its entry, so that the result keeps
        // one pair per segment in timeline order. A list of one segment gives one pair, hence
        // first().
        if (span.Empty())
            times.append(Fast_Cut_Times({segment}, time.Duration()).first());
        else
            times.append({time.Time_Of(span.first), time.End_Of(span.last)});
    }
    return times;
}

Frame_Span Snap_To_Frames(const Keyframe_List &list, double start, double end, double duration)
{
    Frame_Span span;
    const QList<double> &frames = list.frames;
    if (frames.isEmpty()) {
        span.start = start;
        span.end = std::min(end, duration > 0 ? duration : end);
        return span;
    }
    // The last picture ends as the time model ends it, which on a variable rate is not one nominal interval.
    const double after_last = Picture_End(frames, frames.size() - 1, Frame_Interval(list), list.last_end);
    auto snap = [&](double t) {
        const auto it = std::lower_bound(frames.cbegin(), frames.cend(), t - k_Tolerance);
        return it == frames.cend() ? after_last : *it;
    };
    span.start = snap(start);
    span.end = std::max(span.start, snap(end));
    span.frames = list.Frames_In(span.start, span.end);
    return span;
}

Fast_Segment Plan_Slow_Segment(const Fast_Source &source, double start, double end, int number,
                               const QString &path, const QString &folder, bool with_sound,
                               const QString &reason)
{
    Fast_Segment segment;
    segment.number = number;
    segment.path = path;
    segment.slow_reason = reason;
    const Frame_Span span = Snap_To_Frames(source.list, start, end, source.duration);
    segment.start = span.start;
    segment.end = span.end;
    segment.frames = span.frames;
    const QString step = QStringLiteral("Cutting segment %1").arg(number);
    if (!Fast_Cut_Refusal(source.list).isEmpty() || span.frames == 0) {
        // The plain cut, seeking on the input so that its cost does not grow with the position.
        Fast_Part part;
        part.kind = Fast_Part::Slow;
        part.step = step;
        part.path = path;
        part.seconds = segment.end - segment.start;
        const Seek seek = Seek_To(source, segment.start, Reads::Both);
        part.arguments = seek.input + QStringList {QStringLiteral("-i"), source.video} + seek.output
            + QStringList {QStringLiteral("-t"), Seconds_Text(segment.end - segment.start)};
        // Every track, as the trim keeps them in MP4.
        const Mp4_Tracks &plain = source.tracks.plain;
        const bool mp4 = path.endsWith(QLatin1String(".mp4")) || path.endsWith(QLatin1String(".mov"));
        if (mp4)
            part.arguments << plain.cut_options;
        part.arguments << path;
        if (mp4 && plain.subtitles > 0) {
            // The lines of the span read apart, as the trim's cut reads them; an output seek counts from
            // where the input seek landed.
            const QString subtitles =
                Part_Path(folder, number, "subtitles", Subtitle_Span_Extension(plain.kept_subtitles));
            Fast_Part read;
            read.kind = Fast_Part::Subtitles;
            read.step = QStringLiteral("Reading the subtitles of segment %1").arg(number);
            read.path = subtitles;
            read.seconds = part.seconds;
            read.arguments = Subtitle_Span_Arguments(source.video, plain.kept_subtitles, segment.start,
                                                     part.seconds, subtitles);
            segment.parts << read;
            part.arguments = With_Span_Subtitles(part.arguments, plain, subtitles,
                                                 Seconds_Text(seek.output.isEmpty() ? 0.0 : seek.skipped));
            part.waits = true;
        }
        segment.parts << part;
        return segment;
    }
    const QString whole = Part_Path(folder, number, "whole", Picture_Part_Extension(source));
    segment.parts << Encoded_Part(source, Fast_Part::Whole, segment.start, segment.frames,
                                  segment.end - segment.start, whole,
                                  QStringLiteral("Re-encoding segment %1").arg(number));
    Finish_Segment(source, segment, {whole}, folder, with_sound);
    return segment;
}

Fast_Segment Plan_Fast_Segment(const Fast_Source &source, double start, double end, int number,
                               const QString &path, const QString &folder, bool with_sound)
{
    if (const QString refusal = Fast_Cut_Refusal(source.list); !refusal.isEmpty())
        return Plan_Slow_Segment(source, start, end, number, path, folder, with_sound, refusal);
    const Keyframe_List &list = source.list;
    const Frame_Span span = Snap_To_Frames(list, start, end, source.duration);
    if (span.frames == 0)
        return Plan_Slow_Segment(source, start, end, number, path, folder, with_sound,
                                 QStringLiteral("it is shorter than one picture"));

    const double interval = Frame_Interval(list);
    const double k1 = list.First_Clean_At_Or_After(span.start);
    // The end of the video closes the last group as a keyframe would.
    double k2 = -1;
    if (span.end >= Picture_End(list.frames, list.frames.size() - 1, interval, list.last_end) - k_Tolerance)
        k2 = span.end;
    else {
        const auto it = std::upper_bound(list.clean_keyframes.cbegin(), list.clean_keyframes.cend(),
                                         span.end + k_Tolerance);
        if (it != list.clean_keyframes.cbegin())
            k2 = *(it - 1);
    }
    if (k1 < 0 || k2 < 0 || k2 - k1 < k_Tolerance) {
        const bool open_keyframe = std::any_of(list.keyframes.cbegin(), list.keyframes.cend(), [&](double k) {
            return k > span.start - k_Tolerance && k < span.end - k_Tolerance
                && !list.clean_keyframes.contains(k);
        });
        return Plan_Slow_Segment(
            source, start, end, number, path, folder, with_sound,
            open_keyframe ? QStringLiteral("its keyframes open groups of pictures that need the "
                                           "pictures before them")
                          : QStringLiteral("it holds no whole group of pictures between keyframes"));
    }

    Fast_Segment segment;
    segment.number = number;
    segment.path = path;
    segment.start = span.start;
    segment.end = span.end;
    segment.frames = span.frames;
    QStringList video_parts;
    if (k1 - span.start > k_Tolerance) {
        const QString head = Part_Path(folder, number, "head", Picture_Part_Extension(source));
        segment.parts << Encoded_Part(source, Fast_Part::Head, span.start, list.Frames_In(span.start, k1),
                                      k1 - span.start, head,
                                      QStringLiteral("Re-encoding the start of segment %1").arg(number));
        video_parts << head;
    }
    const QString middle = Part_Path(folder, number, "middle", Picture_Part_Extension(source));
    Fast_Part copy;
    copy.kind = Fast_Part::Middle;
    copy.step = QStringLiteral("Copying the middle of segment %1").arg(number);
    copy.path = middle;
    copy.seconds = k2 - k1;
    copy.frames = list.Frames_In(k1, k2);
    // Seeking a copy lands on the keyframe itself; the parameter sets go in-band before every keyframe.
    const Seek seek = Copy_Seek_To(source, k1);
    copy.arguments = seek.input + QStringList {QStringLiteral("-i"), source.video} + seek.output
        + QStringList {QStringLiteral("-map"),
                       QStringLiteral("0:v:0"),
                       QStringLiteral("-an"),
                       QStringLiteral("-sn"),
                       QStringLiteral("-dn"),
                       QStringLiteral("-c:v"),
                       QStringLiteral("copy"),
                       QStringLiteral("-frames:v"),
                       QString::number(list.Frames_In(k1, k2))}
        + Copy_Filters(source, seek) + (source.tracks.matroska_parts ? QStringList() : Track_Timescale(list))
        + QStringList {middle};
    segment.parts << copy;
    video_parts << middle;
    if (span.end - k2 > k_Tolerance) {
        const QString tail = Part_Path(folder, number, "tail", Picture_Part_Extension(source));
        segment.parts << Encoded_Part(source, Fast_Part::Tail, k2, list.Frames_In(k2, span.end),
                                      span.end - k2, tail,
                                      QStringLiteral("Re-encoding the end of segment %1").arg(number));
        video_parts << tail;
    }
    Finish_Segment(source, segment, video_parts, folder, with_sound);
    return segment;
}

QList<Fast_Part> Plan_Fast_Trim_Join(const Fast_Source &source, const QList<Fast_Segment> &segments,
                                     const QString &folder, const QString &output)
{
    QList<Fast_Part> parts;
    QStringList paths;
    double seconds = 0;
    for (const Fast_Segment &segment : segments) {
        paths << segment.path;
        seconds += segment.end - segment.start;
    }
    const QString step = QStringLiteral("Joining the segments");
    if (!Fast_Cut_Refusal(source.list).isEmpty()) {
        Fast_Part join;
        join.kind = Fast_Part::Slow;
        join.step = step;
        join.path = output;
        join.seconds = seconds;
        for (const QString &path : paths)
            join.arguments << QStringLiteral("-i") << path;
        join.arguments << QStringLiteral("-lavfi")
                       << (source.tracks.video ? QString::asprintf(source.has_audio ? "concat=n=%d:a=1:v=1"
                                                                                    : "concat=n=%d:a=0:v=1",
                                                                   int(paths.size()))
                                               : Join_Filter(int(paths.size()), 1, 0))
                       << output;
        if (source.tracks.known) {
            // Every sound and subtitle track and the chapters of the spans, as the trim joins them.
            QList<double> lengths;
            QList<QPair<double, double>> spans;
            for (const Fast_Segment &segment : segments) {
                lengths << segment.end - segment.start;
                spans << qMakePair(segment.start, segment.end);
            }
            const Mp4_Tracks &plain = source.tracks.plain;
            QString subtitle_list, chapters_file;
            if (plain.subtitles > 0) {
                subtitle_list = QDir(folder).filePath(QStringLiteral("fast_subtitles.txt"));
                join.texts << qMakePair(subtitle_list, Concat_List_Text(paths));
            }
            if (!source.tracks.chapters.isEmpty()) {
                chapters_file = QDir(folder).filePath(QStringLiteral("fast_metadata.txt"));
                join.texts << qMakePair(
                    chapters_file, Chapters_Metadata_Text(Chapters_In_Spans(source.tracks.chapters, spans)));
            }
            join.arguments =
                Keep_Tracks_In_Join(join.arguments, plain, int(paths.size()), subtitle_list, chapters_file,
                                    source.tracks.video ? lengths : QList<double>());
        }
        parts << join;
        return parts;
    }
    QString sound;
    const int tracks = Sound_Tracks(source);
    if (tracks > 0) {
        sound =
            QDir(folder).filePath(QStringLiteral("fast_sound.%1").arg(Fast_Sound_Extension(source.tracks)));
        Fast_Part part;
        part.kind = Fast_Part::Sound;
        part.step = QStringLiteral("Encoding the sound");
        part.path = sound;
        part.seconds = seconds;
        // Each kept track by its index in the file ("0:a:0" when the tracks are not known).
        QStringList track_names;
        if (source.tracks.known) {
            for (const Source_Stream &stream : source.tracks.audio)
                track_names << QString::number(stream.index);
        } else {
            track_names << QStringLiteral("a:0");
        }
        QString filter;
        for (qsizetype k = 0; k < segments.size(); ++k) {
            const Fast_Segment &segment = segments.at(k);
            const Seek seek = Seek_To(source, segment.start, Reads::Sound);
            part.arguments << seek.input << QStringLiteral("-t")
                           << Seconds_Text(seek.skipped + segment.end - segment.start) << QStringLiteral("-i")
                           << source.video;
            for (int a = 0; a < tracks; ++a) {
                // A span the sound does not reach reads no sound at all: silence stands for it.
                if (source.tracks.known
                    && Holds_No_Sound(source.tracks.audio.at(a), segment.start, segment.end))
                    filter += QStringLiteral("%1[a%2_%3];")
                                  .arg(Silence_Of(source.tracks.audio.at(a), segment.end - segment.start))
                                  .arg(k)
                                  .arg(a);
                else
                    filter += QStringLiteral("[%1:%2]%3[a%1_%4];")
                                  .arg(k)
                                  .arg(track_names.at(a),
                                       Skipped_Sound(seek) + Held_Sound_Filter(segment.end - segment.start))
                                  .arg(a);
            }
        }
        for (qsizetype k = 0; k < segments.size(); ++k) {
            for (int a = 0; a < tracks; ++a)
                filter += QStringLiteral("[a%1_%2]").arg(k).arg(a);
        }
        filter += QStringLiteral("concat=n=%1:v=0:a=%2").arg(segments.size()).arg(tracks);
        for (int a = 0; a < tracks; ++a)
            filter += QStringLiteral("[a%1]").arg(a);
        part.arguments << QStringLiteral("-filter_complex") << filter;
        for (int a = 0; a < tracks; ++a)
            part.arguments << QStringLiteral("-map") << QStringLiteral("[a%1]").arg(a);
        part.arguments << Fast_Sound_Encoders(source.tracks) << sound;
        parts << part;
    }
    // The subtitles the segments carry, each segment's moved by the exact length of those before it.
    QList<double> lengths;
    QList<QPair<double, double>> spans;
    for (const Fast_Segment &segment : segments) {
        lengths << segment.end - segment.start;
        spans << qMakePair(segment.start, segment.end);
    }
    const QString subtitle_list = QDir(folder).filePath(QStringLiteral("fast_subtitles.txt"));
    Finish finish = Finish_Of(source, sound.isEmpty() ? 1 : 2, tracks, subtitle_list, true,
                              QDir(folder).filePath(QStringLiteral("fast_metadata.txt")),
                              Chapters_In_Spans(source.tracks.chapters, spans));
    if (source.tracks.known && Fast_Reads_Source(source.tracks))
        finish.texts << qMakePair(subtitle_list, Concat_List_Text(paths, lengths));
    parts << Join_Part(paths, sound, QDir(folder).filePath(QStringLiteral("fast_segments.txt")), output,
                       seconds, step, finish, source.tracks.known, Movie_Timescale(source.list));
    return parts;
}

QString Concat_List_Text(const QStringList &paths, const QList<double> &durations)
{
    QString text = QStringLiteral("ffconcat version 1.0\n");
    for (qsizetype k = 0; k < paths.size(); ++k) {
        QString path = paths.at(k);
        // Inside single quotes the list format has no escape, so a quote closes the string, is
        // written escaped and opens it again: it's.mp4 becomes 'it'\''s.mp4'.
        path.replace(QLatin1String("'"), QLatin1String("'\\''"));
        text += QStringLiteral("file '%1'\n").arg(path);
        // Durations are optional and matched by position; a path beyond the end of the list simply
        // gets no duration line.
        if (k < durations.size())
            text += QStringLiteral("duration %1\n").arg(Seconds_Text(durations.at(k)));
    }
    return text;
}

QString Fast_Segment_Extension(const Fast_Source &source, bool with_sound)
{
    if (with_sound)
        return source.tracks.extension;
    // A trim's segments only carry pictures, and the subtitles of their spans, to its join; pictures that
    // cannot be copied are cut by the plain cut, into MP4 with every track.
    return source.tracks.known && Fast_Reads_Source(source.tracks) && Fast_Cut_Refusal(source.list).isEmpty()
        ? Fast_Subtitle_Extension(source.tracks)
        : QStringLiteral("mp4");
}

QString Fast_Trim_Output_Path(const Fast_Source &source, const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("output.%1").arg(source.tracks.extension));
}

QStringList Check_Arguments(const QString &path, const QString &progress_path)
{
    // Decodes the pictures and any sound and throws the result away. Logging only errors matters,
    // because Check_Problem takes any text in the error output as a failure. The question mark
    // lets a file without sound pass.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-nostats"),
            QStringLiteral("-progress"),
            progress_path,
            QStringLiteral("-i"),
            path,
            QStringLiteral("-map"),
            QStringLiteral("0:v"),
            QStringLiteral("-map"),
            QStringLiteral("0:a?"),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

QStringList Length_Arguments(const QString &path, const QString &report_path)
{
    // Every packet's time: a stream's duration in the header is off by the B-frame delay after a join.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_entries"),
            QStringLiteral("packet=codec_type,pts_time,duration_time"),
            QStringLiteral("-of"),
            QStringLiteral("compact=p=1"),
            QStringLiteral("-o"),
            report_path,
            path};
}

QString Check_Problem(const QString &progress, const QString &report, const QString &error_output, int frames,
                      double seconds, double frame_interval)
{
    // Tested first, because a decoding error also explains a wrong count or length that would be
    // reported below. At most three lines are quoted.
    if (const QString errors = error_output.trimmed(); !errors.isEmpty())
        return QStringLiteral("It does not decode cleanly: %1").arg(errors.section(u'\n', 0, 2));
    // The progress file holds one block per report; the last "frame=" is the final count.
    int decoded = -1;
    bool ended = false;
    for (const QString &line : progress.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("frame=")))
            decoded = line.mid(6).trimmed().toInt();
        if (line.trimmed() == QLatin1String("progress=end"))
            ended = true;
    }
    if (!ended || decoded < 0)
        return QStringLiteral("It could not be decoded to its end.");
    if (decoded != frames)
        return QStringLiteral("It holds %1 pictures instead of %2.").arg(decoded).arg(frames);
    // Each stream's first time and end, from its packets (or from a stream's duration where only that is
    // given).
    struct Extent
    {
        // The extremes let the first packet set both ends through min and max. An end still at its
        // starting value means no usable packet was seen.
        double start = 1e300, end = -1e300;
        bool Known() const { return end > -1e300; }
    };
    QMap<QString, Extent> extents;
    for (const QString &line : report.split(u'\n', Qt::SkipEmptyParts)) {
        QMap<QString, QString> fields;
        // A packet's line is split at its bars into names and values. The leading word "packet"
        // has no equals sign and is stored with an empty value, which does no harm.
        for (const QString &field : line.trimmed().split(u'|'))
            fields.insert(field.section(u'=', 0, 0), field.section(u'=', 1));
        Extent &extent = extents[fields.value(QStringLiteral("codec_type"))];
        bool ok = false;
        if (line.startsWith(QLatin1String("packet"))) {
            const double pts = fields.value(QStringLiteral("pts_time")).toDouble(&ok);
            const double end = pts + fields.value(QStringLiteral("duration_time")).toDouble();
            // An encoder's priming packet ends at 0: the file's edit list hides it from playback.
            if (!ok || end <= k_Tolerance)
                continue;
            extent.start = std::min(extent.start, pts);
            extent.end = std::max(extent.end, end);
        } else if (const double duration = fields.value(QStringLiteral("duration")).toDouble(&ok); ok) {
            extent.start = 0;
            extent.end = duration;
        }
    }
    const Extent video = extents.value(QStringLiteral("video"));
    if (!video.Known())
        return QStringLiteral("It holds no video.");
    // Measured from the first picture's time and not from 0, so a file running from 0.08 to 10.08
    // counts as 10 s.
    const double duration = video.end - video.start;
    if (std::abs(duration - seconds) > frame_interval + k_Tolerance)
        return QStringLiteral("It lasts %1 s instead of %2 s.")
            .arg(duration, 0, 'f', 3)
            .arg(seconds, 0, 'f', 3);
    // The sound starts with the picture and lasts as long, within one picture (and the AAC frame the encoder
    // pads its end to).
    if (const Extent sound = extents.value(QStringLiteral("audio")); sound.Known()) {
        if (std::abs(sound.start - video.start) > frame_interval + k_Tolerance)
            return QStringLiteral("Its sound starts %1 s %2 its picture.")
                .arg(std::abs(sound.start - video.start), 0, 'f', 3)
                .arg(sound.start > video.start ? QStringLiteral("after") : QStringLiteral("before"));
        const double aac_frame = 1024.0 / 44100.0;
        // At 25 pictures a second the sound may differ from the picture by 0.04 + 0.0232 + 0.0005,
        // about 0.064 s. Comparing lengths, not ends, keeps a shifted start from being counted
        // twice.
        if (std::abs((sound.end - sound.start) - duration) > frame_interval + aac_frame + k_Tolerance)
            return QStringLiteral("Its sound lasts %1 s against %2 s of picture.")
                .arg(sound.end - sound.start, 0, 'f', 3)
                .arg(duration, 0, 'f', 3);
    }
    return QString();
}

double Longest_Picture(const Keyframe_List &list, const QList<Fast_Segment> &segments)
{
    double longest = Frame_Interval(list);
    for (const Fast_Segment &segment : segments) {
        auto it = std::lower_bound(list.frames.cbegin(), list.frames.cend(), segment.start - k_Tolerance);
        for (; it != list.frames.cend() && *it < segment.end - k_Tolerance; ++it) {
            const double next = it + 1 != list.frames.cend() ? std::min(*(it + 1), segment.end) : segment.end;
            longest = std::max(longest, next - *it);
        }
    }
    return longest;
}

QString Check_Finding(const QList<Fast_Segment> &segments)
{
    int frames = 0, copied = 0;
    for (const Fast_Segment &segment : segments) {
        frames += segment.frames;
        for (const Fast_Part &part : segment.parts) {
            // Pictures in a middle part are the ones copied; the rest count as encoded. A segment
            // of 145 pictures with a middle of 100 reads as 145 frames, 100 copied, 45 re-encoded.
            // The word "checked" is fixed text, so it holds only once Check_Problem has passed the
            // output.
            if (part.kind == Fast_Part::Middle)
                copied += part.frames;
        }
    }
    return QStringLiteral("%1 frames, %2 copied, %3 re-encoded; checked.")
        .arg(frames)
        .arg(copied)
        .arg(frames - copied);
}

QString Slow_Way_Summary(const QList<Fast_Segment> &segments)
{
    QStringList slow;
    for (const Fast_Segment &segment : segments) {
        // An empty reason marks a segment cut the fast way. If none has a reason the summary is
        // empty, and More_Text then leaves the paragraph out.
        if (!segment.slow_reason.isEmpty())
            slow << QStringLiteral("segment %1 (%2)").arg(segment.number).arg(segment.slow_reason);
    }
    if (slow.isEmpty())
        return QString();
    return QStringLiteral("%1 of %2 segment(s) took the slow way and were re-encoded fully: %3.")
        .arg(slow.size())
        .arg(segments.size())
        .arg(slow.join(QStringLiteral("; ")));
}
