/*
 * Builds the ffmpeg and ffprobe argument lists, filter texts and user sentences that carry a
 * source's tracks through cutting and joining. ffprobe's JSON becomes a Source_Tracks, from which
 * Plan_Mp4_Tracks sorts the streams into kept and left out; that plan then feeds both the options
 * of a cut and those of the join. Stream numbers tie the steps together: a kept stream's place
 * among those of its type in the plan is its number in the cuts and in the joined output. Two
 * filter texts also serve as search keys, since Cut_Options_Until and Keep_Tracks_In_Join find
 * what to replace by comparing it with a freshly built text.
 */
#include "Track_Plan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

// The match is exact and case-sensitive, on ffprobe's codec names. A subtitle codec outside the
// list, such as the picture-based hdmv_pgs_subtitle, counts as not text, and Plan_Mp4_Tracks then
// leaves that stream out.
bool Text_Subtitle(const QString &codec)
{
    static const QStringList text = {QStringLiteral("subrip"),    QStringLiteral("srt"),
                                     QStringLiteral("ass"),       QStringLiteral("ssa"),
                                     QStringLiteral("webvtt"),    QStringLiteral("mov_text"),
                                     QStringLiteral("text"),      QStringLiteral("microdvd"),
                                     QStringLiteral("subviewer"), QStringLiteral("jacosub")};
    return text.contains(codec);
}

QString Stream_Description(const Source_Stream &stream)
{
    // The cover flag is tested before the kind, because an attached picture is reported as a video
    // stream and would otherwise be called a "video track". An mjpeg cover with no tags gives "the
    // mjpeg cover picture".
    QString kind = stream.kind;
    if (stream.cover)
        kind = QStringLiteral("cover picture");
    else if (stream.kind == QLatin1String("data"))
        kind = QStringLiteral("data track");
    else if (stream.kind == QLatin1String("attachment"))
        kind = QStringLiteral("attached file");
    else
        kind += QStringLiteral(" track");
    QString text = QStringLiteral("the %1 %2")
                       .arg(stream.codec.isEmpty() ? QStringLiteral("unknown") : stream.codec, kind);
    // The title wins over the language, being the more telling of the two. "und" is the code for
    // an undetermined language, so it is dropped like an empty name.
    const QString name = !stream.title.isEmpty() ? stream.title : stream.language;
    if (!name.isEmpty() && name != QLatin1String("und"))
        text += QStringLiteral(" (%1)").arg(name);
    return text;
}

// The specifier counts output streams of one type, not source indexes. For "a:1" with language
// "fra" and title "Commentary" this gives six arguments: two for the language and four for the
// title, which is written under two keys. A stream with neither gives an empty list, which adds
// nothing when appended.
QStringList Stream_Naming_Options(const QString &specifier, const Source_Stream &stream)
{
    QStringList options;
    if (!stream.language.isEmpty())
        options << QStringLiteral("-metadata:s:%1").arg(specifier)
                << QStringLiteral("language=%1").arg(stream.language);
    if (!stream.title.isEmpty())
        options << QStringLiteral("-metadata:s:%1").arg(specifier)
                << QStringLiteral("title=%1").arg(stream.title)
                << QStringLiteral("-metadata:s:%1").arg(specifier)
                << QStringLiteral("handler_name=%1").arg(stream.title);
    return options;
}

QStringList Tracks_Probe_Arguments(const QString &path)
{
    // Tracks_From_Probe depends on the entries requested here. A field it reads but that is not
    // asked for would arrive as missing and quietly turn into 0 or an empty string, so the two
    // functions have to change together.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_entries"),
            QStringLiteral(
                "format=start_time,format_name:format_tags:stream=index,codec_type,codec_name,bit_rate,"
                "field_order,start_time,duration,sample_rate,channel_layout:stream_tags=language,title:"
                "stream_disposition=attached_pic:"
                "stream_side_data=rotation:chapter=start_time,end_time:chapter_tags=title"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            path};
}

Source_Tracks Tracks_From_Probe(const QByteArray &json)
{
    Source_Tracks tracks;
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(json, &error).object();
    // Broken JSON or a report without "streams" returns with known still false, which
    // Plan_Mp4_Tracks answers with an empty plan. An empty stream array still counts as known.
    if (error.error != QJsonParseError::NoError || !report.contains(QLatin1String("streams")))
        return tracks;
    tracks.known = true;
    // This has to be read before the streams and chapters, whose times are all shifted by it. A
    // missing value becomes 0 and shifts nothing.
    tracks.start_time = report.value(QLatin1String("format"))
                            .toObject()
                            .value(QLatin1String("start_time"))
                            .toString()
                            .toDouble();
    tracks.format_name =
        report.value(QLatin1String("format")).toObject().value(QLatin1String("format_name")).toString();
    const QJsonObject tags =
        report.value(QLatin1String("format")).toObject().value(QLatin1String("tags")).toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it)
        tracks.tags.insert(it.key(), it.value().toString());
    for (const QJsonValue &value : report.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        Source_Stream s;
        s.index = stream.value(QLatin1String("index")).toInt();
        s.kind = stream.value(QLatin1String("codec_type")).toString();
        s.codec = stream.value(QLatin1String("codec_name")).toString();
        s.field_order = stream.value(QLatin1String("field_order")).toString();
        s.cover =
            stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt()
            == 1;
        const QJsonObject tags = stream.value(QLatin1String("tags")).toObject();
        s.language = tags.value(QLatin1String("language")).toString();
        s.title = tags.value(QLatin1String("title")).toString();
        s.bit_rate = stream.value(QLatin1String("bit_rate")).toString().toLongLong();
        // The flag tells a missing or unreadable time from a real 0. With a file start of 10, a
        // stream start of 10.5 and a duration of 60, the stream lies at 0.5 to 60.5. Without a
        // start time, start stays 0 and end stays -1 even if a duration is given, as there is
        // nothing to count it from.
        bool known = false;
        const double start = stream.value(QLatin1String("start_time")).toString().toDouble(&known);
        if (known) {
            s.start = start - tracks.start_time;
            const double duration = stream.value(QLatin1String("duration")).toString().toDouble(&known);
            if (known && duration > 0)
                s.end = s.start + duration;
        }
        s.sample_rate = stream.value(QLatin1String("sample_rate")).toString().toInt();
        s.channel_layout = stream.value(QLatin1String("channel_layout")).toString();
        for (const QJsonValue &side : stream.value(QLatin1String("side_data_list")).toArray()) {
            if (side.toObject().contains(QLatin1String("rotation")))
                s.rotation = side.toObject().value(QLatin1String("rotation")).toInt();
        }
        tracks.streams << s;
    }
    // On the clock the cuts count by, which starts at the file's first time (10 s in many camcorder files).
    for (const QJsonValue &value : report.value(QLatin1String("chapters")).toArray()) {
        const QJsonObject chapter = value.toObject();
        tracks.chapters << Source_Chapter {
            chapter.value(QLatin1String("start_time")).toString().toDouble() - tracks.start_time,
            chapter.value(QLatin1String("end_time")).toString().toDouble() - tracks.start_time,
            chapter.value(QLatin1String("tags")).toObject().value(QLatin1String("title")).toString()};
    }
    return tracks;
}

// Walks the streams once, sorting each into a kept type or into left_out. Given h264 video at 0,
// aac at 1, hdmv_pgs_subtitle at 2 and subrip at 3, the maps are 0:0, 0:1 and 0:3, the names go to
// a:0 and s:0, and stream 2 is described in left_out.
Mp4_Tracks Plan_Mp4_Tracks(const Source_Tracks &tracks)
{
    Mp4_Tracks plan;
    if (!tracks.known)
        return plan;
    // Video first, then sound, then subtitles, each in the file's order: the join's filter takes them so.
    QStringList video_maps, audio_maps, subtitle_maps, naming;
    for (const Source_Stream &stream : tracks.streams) {
        const QString map = QStringLiteral("0:%1").arg(stream.index);
        if (stream.kind == QLatin1String("video") && !stream.cover) {
            video_maps << QStringLiteral("-map") << map;
            // The counter is used before it is raised, so the first video stream becomes v:0.
            // Sound and subtitles below follow the same pattern, and raising a counter earlier
            // would put options on the wrong stream.
            plan.video_options << Field_Order_Options(QStringLiteral("v:%1").arg(plan.video),
                                                      stream.field_order);
            ++plan.video;
        } else if (stream.kind == QLatin1String("audio")) {
            audio_maps << QStringLiteral("-map") << map;
            naming << Stream_Naming_Options(QStringLiteral("a:%1").arg(plan.audio), stream);
            plan.kept_audio << stream;
            ++plan.audio;
        } else if (stream.kind == QLatin1String("subtitle") && Text_Subtitle(stream.codec)) {
            subtitle_maps << QStringLiteral("-map") << map;
            naming << Stream_Naming_Options(QStringLiteral("s:%1").arg(plan.subtitles), stream);
            plan.kept_subtitles << stream;
            ++plan.subtitles;
        } else {
            // Covers, data, attachments, subtitles that are not text and streams of unknown kind
            // end up here.
            plan.left_out << Stream_Description(stream);
        }
    }
    // With_Span_Subtitles later recognises these maps by their form, "-map" directly followed by
    // "0:" and the index, so that pairing has to stay.
    plan.cut_options << video_maps << audio_maps << subtitle_maps << plan.video_options;
    // A cut's sound starts with its picture and lasts as long: silence before a sound that starts late and
    // after one that ends early. A cut wholly outside the sound would otherwise have no sound track at all,
    // and the join would find none to join.
    if (plan.audio > 0)
        plan.cut_options << QStringLiteral("-af") << Cut_Sound_Filter();
    if (plan.subtitles > 0)
        plan.cut_options << QStringLiteral("-c:s") << QStringLiteral("mov_text");
    plan.cut_options << naming;
    return plan;
}

// With sound from 2 to 50 s, a span of 0 to 2.02 holds none because 2.02 is within 2.03, and one
// from 49.98 on holds none because it starts past 49.97. A span of 1 to 3 does hold sound. When
// the end is not told (negative), only the start is tested.
bool Holds_No_Sound(const Source_Stream &sound, double from, double to)
{
    // Less than about one sound frame inside the span may decode to nothing at all.
    constexpr double k_Frame = 0.03;
    return to <= sound.start + k_Frame || (sound.end >= 0 && from >= sound.end - k_Frame);
}

QString Silence_Of(const Source_Stream &sound, double seconds)
{
    // anullsrc runs without end, so atrim has to bound it. A 44100 Hz mono stream and 2.5 seconds
    // give "anullsrc=r=44100:cl=mono,atrim=duration=2.500000"; an untold rate or layout falls back
    // to 48000 and stereo.
    return QStringLiteral("anullsrc=r=%1:cl=%2,atrim=duration=%3")
        .arg(sound.sample_rate > 0 ? sound.sample_rate : 48000)
        .arg(sound.channel_layout.isEmpty() ? QStringLiteral("stereo") : sound.channel_layout)
        .arg(QString::number(seconds, 'f', 6));
}

QString Cut_Sound_Filter(double until)
{
    // first_pts=0 fills the gap before a late sound, and apad adds the silence after its end. A
    // bare apad never stops, so without `until` something else must end the output. With 12.5 the
    // filter ends in "apad=whole_dur=12.500000".
    const QString filter = QStringLiteral("aresample=async=1:first_pts=0,apad");
    return until < 0 ? filter : filter + QStringLiteral("=whole_dur=") + QString::number(until, 'f', 6);
}

QStringList Cut_Options_Until(QStringList options, double until)
{
    // Only a "-af" whose value is exactly the open-ended filter is replaced, so a different sound
    // filter passes through untouched. The bound k + 1 < size keeps the look at the following
    // argument inside the list, also when the list is empty or has one entry.
    for (qsizetype k = 0; k + 1 < options.size(); ++k) {
        if (options.at(k) == QLatin1String("-af") && options.at(k + 1) == Cut_Sound_Filter())
            options[k + 1] = Cut_Sound_Filter(until);
    }
    return options;
}

QStringList Field_Order_Options(const QString &specifier, const QString &field_order)
{
    // ffprobe names the coded field first, then the one shown first; the encoder wants the one shown first.
    // Without these a re-encode makes progressive pictures of woven fields.
    static const QStringList top_shown = {QStringLiteral("tt"), QStringLiteral("bt")};
    // The second letter decides: "bt" is coded bottom first but shown top first, so it belongs
    // with "tt" and gives tff=1, while "tb" gives bff=1. Progressive, unknown and empty orders
    // match neither list and add no options.
    static const QStringList bottom_shown = {QStringLiteral("bb"), QStringLiteral("tb")};
    if (!top_shown.contains(field_order) && !bottom_shown.contains(field_order))
        return {};
    return {QStringLiteral("-flags:%1").arg(specifier), QStringLiteral("+ildct+ilme"),
            QStringLiteral("-x264-params:%1").arg(specifier),
            top_shown.contains(field_order) ? QStringLiteral("tff=1") : QStringLiteral("bff=1")};
}

QString Left_Out_Sentence(const QStringList &left_out)
{
    // The empty result is what With_Left_Out tests to leave its text unchanged. One entry reads
    // "so it was left out", two or more are joined by commas and read "so they were left out".
    if (left_out.isEmpty())
        return QString();
    return QStringLiteral("MP4 cannot hold %1, so %2 left out.")
        .arg(left_out.join(QStringLiteral(", ")),
             left_out.size() == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
}

// With spans 10 to 20 and 30 to 40, a chapter from 15 to 35 is kept twice under the same title: as
// 5 to 10 from the first span and as 10 to 15 from the second. The result follows the order of the
// spans, then that of the chapters.
QList<Source_Chapter> Chapters_In_Spans(const QList<Source_Chapter> &chapters,
                                        const QList<QPair<double, double>> &spans)
{
    QList<Source_Chapter> kept;
    double offset = 0;
    for (const auto &[from, to] : spans) {
        for (const Source_Chapter &chapter : chapters) {
            const double start = std::max(chapter.start, from);
            const double end = std::min(chapter.end, to);
            // A chapter that only touches the span, or keeps less than a millisecond of it, is not in it.
            if (end - start < 0.001)
                continue;
            kept << Source_Chapter {offset + start - from, offset + end - from, chapter.title};
        }
        // The offset grows by the span's full length even when no chapter fell in it, since the
        // output holds that stretch all the same.
        offset += to - from;
    }
    return kept;
}

QString Chapters_Metadata_Text(const QList<Source_Chapter> &chapters)
{
    QString text = QStringLiteral(";FFMETADATA1\n");
    for (const Source_Chapter &chapter : chapters) {
        // The backslash has to be the first character replaced: later in the list it would double
        // the backslashes just added for the others. "A=B;C" becomes "A\=B\;C".
        QString title = chapter.title;
        // ffmetadata escapes these with a backslash.
        for (const QChar c : {u'\\', u'=', u';', u'#', u'\n'})
            title.replace(c, QStringLiteral("\\") + c);
        // The title is filled in last, so a title that itself contains something like "%1" is not
        // taken for a placeholder. A start of 1.5 s is written as 1500.
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(qRound64(chapter.start * 1000.0))
                    .arg(qRound64(chapter.end * 1000.0))
                    .arg(title);
    }
    return text;
}

QStringList Join_Track_Options(const Mp4_Tracks &plan, int cut_count, const QString &subtitle_list,
                               const QString &chapters_file)
{
    QStringList options;
    // The cuts are taken to be inputs 0 to cut_count - 1, so the first file added here has the
    // number cut_count. With three cuts, the subtitle list is input 3 and the chapters file 4;
    // without subtitles the chapters file is 3.
    int next_input = cut_count;
    if (plan.subtitles > 0 && !subtitle_list.isEmpty()) {
        // The filter joins pictures and sound only; the subtitles of the cuts are joined by the concat
        // demuxer, each cut's lines moved by the cuts before it.
        options << QStringLiteral("-f") << QStringLiteral("concat") << QStringLiteral("-safe")
                << QStringLiteral("0") << QStringLiteral("-i") << subtitle_list << QStringLiteral("-map")
                << QStringLiteral("%1:s").arg(next_input) << QStringLiteral("-c:s")
                << QStringLiteral("mov_text");
        ++next_input;
    }
    if (!chapters_file.isEmpty()) {
        options << QStringLiteral("-i") << chapters_file << QStringLiteral("-map_chapters")
                << QString::number(next_input);
        ++next_input;
    }
    // The joined pictures are encoded again: by field, as in the cuts.
    options << plan.video_options;
    // Streams made by a filter carry no names of their own.
    for (qsizetype k = 0; k < plan.kept_audio.size(); ++k)
        options << Stream_Naming_Options(QStringLiteral("a:%1").arg(k), plan.kept_audio.at(k));
    // Without a subtitle list no subtitle stream was mapped above, so there is nothing for an "s:"
    // name to apply to.
    for (qsizetype k = 0; k < plan.kept_subtitles.size() && !subtitle_list.isEmpty(); ++k)
        options << Stream_Naming_Options(QStringLiteral("s:%1").arg(k), plan.kept_subtitles.at(k));
    return options;
}

QStringList Keep_Tracks_In_Join(QStringList join_arguments, const Mp4_Tracks &plan, int cut_count,
                                const QString &subtitle_list, const QString &chapters_file,
                                const QList<double> &lengths)
{
    if (join_arguments.isEmpty())
        return join_arguments;
    // This is the index of the graph text that follows "-lavfi". A missing option gives -1 + 1 =
    // 0, which is why the checks below ask for filter > 0.
    const qsizetype filter = join_arguments.indexOf(QStringLiteral("-lavfi")) + 1;
    // A plain concat of one sound track is held to the cuts' lengths too: a cut's AAC sound decodes to whole
    // frames, up to 23 ms past its picture, which would push the next cut's pictures later and make the
    // constant-rate output repeat one.
    const bool plain = filter > 0 && filter < join_arguments.size()
        && join_arguments.at(filter) == Join_Filter(cut_count, plan.audio, plan.video);
    // A single-track join with any other graph keeps that graph, since replacing it would lose
    // whatever it does. For an unknown plan both counts are 0, and Join_Graph then returns the
    // very text that was matched.
    if ((plan.audio > 1 || plan.video > 1 || (plain && !lengths.isEmpty())) && filter > 0
        && filter < join_arguments.size())
        join_arguments[filter] = Join_Graph(cut_count, plan.audio, plan.video, lengths);
    // The output path must be the last argument: it is taken off so the track options can stand
    // before it, then put back.
    const QString output = join_arguments.takeLast();
    return join_arguments + Join_Track_Options(plan, cut_count, subtitle_list, chapters_file)
        + QStringList {output};
}

// For two cuts of 4 and 5 s with one track each, the graph first makes [a0_0] and [a1_0], trimmed
// and padded to 4 and 5 s, then ends in "[0:v:0][a0_0][1:v:0][a1_0]concat=n=2:a=1:v=1". If there
// is no picture or no sound, or the number of lengths differs from the number of cuts, the bare
// concat is returned.
QString Join_Graph(int cut_count, int audio, int video, const QList<double> &lengths)
{
    const QString concat = Join_Filter(cut_count, audio, video);
    if (video <= 0 || audio <= 0 || lengths.size() != cut_count)
        return concat;
    // Each cut's sound tracks held to its picture's length, as for one track, so none drifts at a join.
    QString held, inputs;
    for (int k = 0; k < cut_count; ++k) {
        const QString length = QString::number(lengths.at(k), 'f', 6);
        // concat takes its inputs cut by cut, and within a cut the pictures before the sound, so
        // the two inner loops cannot be swapped or merged.
        for (int v = 0; v < video; ++v)
            inputs += QStringLiteral("[%1:v:%2]").arg(k).arg(v);
        for (int a = 0; a < audio; ++a) {
            // atrim shortens sound that runs past the picture and apad lengthens sound that falls
            // short, so both cases come out at the same length.
            held += QStringLiteral("[%1:a:%2]atrim=duration=%3,apad=whole_dur=%3[a%1_%2];")
                        .arg(k)
                        .arg(a)
                        .arg(length);
            inputs += QStringLiteral("[a%1_%2]").arg(k).arg(a);
        }
    }
    return held + inputs + concat;
}

// Keep_Tracks_In_Join compares this text character for character with the join's own graph, so
// even the order of the options matters. Without pictures it asks for at least one sound track, as
// a concat with no streams at all would join nothing.
QString Join_Filter(int cut_count, int audio, int video)
{
    if (video <= 0)
        return QString::asprintf("concat=n=%d:v=0:a=%d", cut_count, std::max(audio, 1));
    return QString::asprintf("concat=n=%d:a=%d:v=%d", cut_count, audio, video);
}

QString With_Left_Out(const QString &text, const QStringList &left_out)
{
    const QString sentence = Left_Out_Sentence(left_out);
    return sentence.isEmpty() ? text : text + QStringLiteral("\n\n") + sentence;
}

QStringList Hdr_Probe_Arguments(const QString &path)
{
    // The interval "%+#1" ends the reading after one packet, so the whole file is not decoded for
    // the sake of its first picture.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-read_intervals"),
            QStringLiteral("%+#1"),
            QStringLiteral("-show_entries"),
            QStringLiteral("frame_side_data"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            path};
}

QString Hdr_Parameters_From_Probe(const QByteArray &json)
{
    const QJsonArray frames = QJsonDocument::fromJson(json).object().value(QLatin1String("frames")).toArray();
    if (frames.isEmpty())
        return QString();
    // ffprobe gives fractions ("34000/50000"); x265 wants chromaticities in 1/50000, luminance in 1/10000.
    auto scaled = [](const QJsonObject &data, const char *key, double unit) {
        // Only a value of the form "a/b" with b above 0 is converted: "17/50" with unit 50000
        // gives 17000. Anything else gives an empty string, which marks the value as missing for
        // the check further down.
        const QStringList parts = data.value(QLatin1String(key)).toString().split(u'/');
        const double den = parts.size() == 2 ? parts.at(1).toDouble() : 0;
        return den > 0 ? QString::number(qRound64(parts.at(0).toDouble() / den * unit)) : QString();
    };
    QStringList parameters;
    for (const QJsonValue &value :
         frames.first().toObject().value(QLatin1String("side_data_list")).toArray()) {
        const QJsonObject data = value.toObject();
        const QString type = data.value(QLatin1String("side_data_type")).toString();
        if (type == QLatin1String("Mastering display metadata")) {
            QStringList v;
            for (const char *key : {"green_x", "green_y", "blue_x", "blue_y", "red_x", "red_y",
                                    "white_point_x", "white_point_y"})
                v << scaled(data, key, 50000);
            const QString max = scaled(data, "max_luminance", 10000),
                          min = scaled(data, "min_luminance", 10000);
            // master-display needs all ten numbers, so one missing value drops the whole
            // parameter. The arg call with several strings takes at most nine, which is why the
            // minimum luminance follows in a call of its own.
            if (!v.contains(QString()) && !max.isEmpty() && !min.isEmpty())
                parameters << QStringLiteral("master-display=G(%1,%2)B(%3,%4)R(%5,%6)WP(%7,%8)L(%9,%10)")
                                  .arg(v.at(0), v.at(1), v.at(2), v.at(3), v.at(4), v.at(5), v.at(6), v.at(7),
                                       max)
                                  .arg(min);
        } else if (type == QLatin1String("Content light level metadata")) {
            parameters << QStringLiteral("max-cll=%1,%2")
                              .arg(data.value(QLatin1String("max_content")).toInt())
                              .arg(data.value(QLatin1String("max_average")).toInt());
        }
    }
    // The colon is what separates parameters in x265's list. If neither kind of side data was
    // found, the join of an empty list gives an empty string.
    return parameters.join(u':');
}

// With lead 10 and 5 seconds the span is 10 to 15. A line from 8 to 12 comes out at 0 and lasts 2,
// one from 14 to 18 comes out at 4 and lasts 1, and one from 7 to 10 is dropped because it ends
// just as the span starts.
QStringList Subtitle_Clip(double lead, double seconds)
{
    const QString from = QString::number(lead, 'f', 6);
    const QString to = QString::number(lead + seconds, 'f', 6);
    // noise's times are in its time base (tb), setts's in TB.
    const QString drop =
        QStringLiteral("noise=drop='lte((pts+duration)*tb\\,%1)+gte(pts*tb\\,%2)'").arg(from, to);
    // The commas inside the expressions are escaped because a bare comma separates one bitstream
    // filter from the next. The drop stands before the clip, which would otherwise give lines
    // outside the span a duration of zero or less.
    const QString start = QStringLiteral("max(PTS\\,%1/TB)").arg(from);
    const QString clip =
        QStringLiteral("setts=pts='%1-%2/TB':dts='%1-%2/TB':duration='min(PTS+DURATION\\,%3/TB)-%1'")
            .arg(start, from, to);
    return {QStringLiteral("-bsf:s"), drop + u',' + clip};
}

QStringList Subtitle_Span_Arguments(const QString &video, const QList<Source_Stream> &subtitles, double start,
                                    double seconds, const QString &path, bool attachments)
{
    // Standing before -i, -t limits how much of the source is read, counted from its beginning: a
    // cut of 10 s at 60 s reads 70 s. That is also why start is passed to Subtitle_Clip as the
    // lead.
    QStringList arguments = {QStringLiteral("-t"), QString::number(start + seconds, 'f', 6),
                             QStringLiteral("-i"), video};
    for (const Source_Stream &stream : subtitles)
        arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(stream.index);
    // The question mark makes the map optional, so a source without attached files does not fail
    // the run.
    if (attachments)
        arguments << QStringLiteral("-map") << QStringLiteral("0:t?");
    return arguments << QStringLiteral("-c:s") << QStringLiteral("copy") << Subtitle_Clip(start, seconds)
                     << path;
}

QString Subtitle_Span_Extension(const QList<Source_Stream> &subtitles)
{
    // all_of is true for an empty list, so emptiness is tested first; no subtitles at all gives
    // "mkv".
    const bool timed_text = !subtitles.isEmpty()
        && std::all_of(subtitles.cbegin(), subtitles.cend(),
                       [](const Source_Stream &s) { return s.codec == QLatin1String("mov_text"); });
    return timed_text ? QStringLiteral("mp4") : QStringLiteral("mkv");
}

// If the cut maps 0:0, 0:1 and 0:3 and stream 3 is the kept subtitle, the maps become 1:0, 1:1 and
// 0:0. The arguments must end with the output path, so the list cannot be empty.
QStringList With_Span_Subtitles(const QStringList &cut_arguments, const Mp4_Tracks &plan, const QString &path,
                                const QString &start)
{
    QStringList subtitle_maps, arguments;
    for (const Source_Stream &stream : plan.kept_subtitles)
        subtitle_maps << QStringLiteral("0:%1").arg(stream.index);
    int kept = 0;
    for (qsizetype k = 0; k < cut_arguments.size(); ++k) {
        const QString &argument = cut_arguments.at(k);
        // Only the value after "-map" is rewritten, so another argument that happens to begin with
        // "0:" stays as it is. The new subtitle numbers count up from 0, which fits because
        // Subtitle_Span_Arguments writes the file's streams in list order and the plan maps its
        // kept subtitles in that same order.
        if (k > 0 && cut_arguments.at(k - 1) == QLatin1String("-map")
            && argument.startsWith(QLatin1String("0:")))
            arguments << (subtitle_maps.contains(argument) ? QStringLiteral("0:%1").arg(kept++)
                                                           : QStringLiteral("1:") + argument.mid(2));
        else
            arguments << argument;
    }
    // The file's own tags come from the source, not from the lines' file that now stands first.
    const QString output = arguments.takeLast();
    // -itsoffset applies to the input that follows it, so it moves the subtitle file alone and not
    // the source, which comes after it.
    return QStringList {QStringLiteral("-itsoffset"), start, QStringLiteral("-i"), path} + arguments
        + QStringList {QStringLiteral("-map_metadata"), QStringLiteral("1"), output};
}
