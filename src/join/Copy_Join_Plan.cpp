/*
 * Turns ffprobe reports of several videos into the ffmpeg command lines that join them by stream
 * copy, and checks the joined file's packet times afterwards. Each report becomes a Join_Source,
 * whose text fields are compared with those of the first source, the model for codec, size, rate
 * and container. The outcome gives each source one treatment; every source that is not copied as
 * it is adds a conversion step, and the concat step that reads all the parts comes last. Nothing
 * is kept between calls but constant tables. A plan's refusal has to be looked at before its steps
 * are used, and the final check needs its parts in joining order.
 */
#include "Copy_Join_Plan.h"

#include "tools/Clock_Strings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// A missing key, "unknown" and "N/A" all come out as an empty string, so callers have one test for
// "not known", and two sources that both lack a value compare as equal.
QString Field(const QMap<QString, QString> &fields, const char *key)
{
    const QString value = fields.value(QLatin1String(key));
    return value == QLatin1String("unknown") || value == QLatin1String("N/A") ? QString() : value;
}

// Reads ffprobe's fractions: "30000/1001" gives about 29.97. Text without exactly one slash, or
// with a denominator that is zero or unreadable such as "0/0", gives 0, which callers take as "no
// rate".
double Rational(const QString &text)
{
    const QStringList parts = text.split(u'/');
    if (parts.size() != 2)
        return 0;
    const double den = parts.at(1).toDouble();
    return den > 0 ? parts.at(0).toDouble() / den : 0;
}

QString Seconds_Text(double seconds)
{
    return QString::number(std::max(0.0, seconds), 'f', 6);
}

// Seconds per picture, 0.04 for "25/1". A missing rate, or one of 1000 and above, falls back to
// 0.04: "90000/1" would give about 0.00001 s, far too small for the sound tolerances built on this
// value.
double Frame_Interval_Of(const Join_Source &source)
{
    const double rate = Rational(Field(source.video, "r_frame_rate"));
    return rate > 0 && rate < 1000 ? 1.0 / rate : 0.04;
}

// Flattens one stream object to text, keeping strings and numbers and dropping nested objects such
// as disposition, which Parse_Join_Probe therefore reads from the JSON itself. Fifteen significant
// digits keep whole numbers free of exponents, so an index of 0 becomes "0" and a width of 1920
// becomes "1920", as the later string comparisons need.
QMap<QString, QString> Fields_Of(const QJsonObject &stream)
{
    QMap<QString, QString> fields;
    for (auto it = stream.begin(); it != stream.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString())
            fields.insert(it.key(), value.toString());
        else if (value.isDouble())
            fields.insert(it.key(), QString::number(value.toDouble(), 'g', 15));
    }
    return fields;
}

// The first source's video as the fast cut's planning reads a video, for its matched encoder.
Keyframe_List As_Keyframe_List(const Join_Source &first)
{
    Keyframe_List list;
    list.valid = first.frames > 0;
    list.stream = first.video;
    // The reorder depth turned into time: two reordered pictures at 25 per second make a delay of
    // 0.08 s. An unknown depth counts as 0.
    list.decode_delay = Field(first.video, "has_b_frames").toInt() * Frame_Interval_Of(first);
    return list;
}

// Maps a codec name from ffprobe to the ffmpeg encoder that produces it. PCM formats carry the
// same name on both sides and pass through. Any other codec outside the table gives an empty
// string, which Plan_Copy_Join turns into a refusal.
QString Sound_Encoder(const QString &codec)
{
    static const QMap<QString, QString> encoders = {
        {QStringLiteral("aac"), QStringLiteral("aac")},
        {QStringLiteral("mp3"), QStringLiteral("libmp3lame")},
        {QStringLiteral("opus"), QStringLiteral("libopus")},
        {QStringLiteral("vorbis"), QStringLiteral("libvorbis")},
        {QStringLiteral("ac3"), QStringLiteral("ac3")},
        {QStringLiteral("eac3"), QStringLiteral("eac3")},
        {QStringLiteral("flac"), QStringLiteral("flac")},
        {QStringLiteral("alac"), QStringLiteral("alac")},
        {QStringLiteral("mp2"), QStringLiteral("mp2")},
    };
    if (codec.startsWith(QLatin1String("pcm_")))
        return codec;
    return encoders.value(codec);
}

bool Lossless_Sound(const QString &codec)
{
    return codec.startsWith(QLatin1String("pcm_")) || codec == QLatin1String("flac")
        || codec == QLatin1String("alac");
}

// The layout as anullsrc accepts it. Without a stated layout it is made from the channel count: 2
// gives "stereo", 6 gives "6c", and a missing count gives "1c", so the filter is not handed zero
// channels.
QString Channel_Layout(const Join_Sound &sound)
{
    if (const QString layout = Field(sound.fields, "channel_layout"); !layout.isEmpty())
        return layout;
    const int channels = Field(sound.fields, "channels").toInt();
    return channels == 1 ? QStringLiteral("mono")
        : channels == 2  ? QStringLiteral("stereo")
                         : QStringLiteral("%1c").arg(std::max(channels, 1));
}

bool Mp4_Like(const QString &path)
{
    static const QStringList suffixes = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                         QStringLiteral("3gp")};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// Sound tracks of an intermediate: each shared track from the source, or silence where it has none, encoded
// as the first's, as long as the picture.
QStringList Sound_Arguments(const Join_Source &first, const Join_Source &source, int tracks,
                            int silence_input, double length)
{
    QStringList arguments;
    // Expects tracks to be no more than the first source's sound count, since the model track is
    // read by index. Each option carries the output track number, so two tracks can have different
    // codecs. All tracks that the source lacks map the same silent input, and -ar and -ac then fit
    // it to each model track.
    for (int t = 0; t < tracks; ++t) {
        const Join_Sound &model = first.sounds.at(t);
        const bool own = t < source.sounds.size();
        arguments << QStringLiteral("-map")
                  << (own ? QStringLiteral("0:a:%1").arg(t) : QStringLiteral("%1:a:0").arg(silence_input));
        const QString codec = Field(model.fields, "codec_name");
        const QString stream = QString::number(t);
        arguments << QStringLiteral("-c:a:") + stream << Sound_Encoder(codec);
        if (const QString rate = Field(model.fields, "sample_rate"); !rate.isEmpty())
            arguments << QStringLiteral("-ar:a:") + stream << rate;
        arguments << QStringLiteral("-ac:a:") + stream
                  << QString::number(std::max(1, Field(model.fields, "channels").toInt()));
        // Lossless encoders get no bit rate. For the others the model's rate is used when the
        // report has one, and 192k when it is missing, as some containers do not state it.
        if (!Lossless_Sound(codec)) {
            const qint64 rate = Field(model.fields, "bit_rate").toLongLong();
            arguments << QStringLiteral("-b:a:") + stream
                      << (rate > 0 ? QString::number(rate) : QStringLiteral("192k"));
        }
        // Padded or cut to the picture's length, so that the next part's sound starts with its picture.
        arguments << QStringLiteral("-filter:a:") + stream
                  << QStringLiteral("apad,atrim=0:%1,asetpts=PTS-STARTPTS").arg(Seconds_Text(length));
    }
    return arguments;
}

// An endless silent input for a source with too few sound tracks, or nothing when it has enough.
// It is modelled on the first track that is missing: with two tracks wanted and one present, the
// first source's second track gives the rate and layout. That index is in range as long as tracks
// does not exceed the first source's count.
QStringList Silence_Input(const Join_Source &first, const Join_Source &source, int tracks)
{
    if (source.sounds.size() >= tracks)
        return {};
    const Join_Sound &model = first.sounds.at(source.sounds.size());
    const QString rate = Field(model.fields, "sample_rate").isEmpty() ? QStringLiteral("48000")
                                                                      : Field(model.fields, "sample_rate");
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("anullsrc=r=%1:cl=%2").arg(rate, Channel_Layout(model))};
}

QString Frame_Size(const Join_Source &source)
{
    return QStringLiteral("%1×%2").arg(Field(source.video, "width"), Field(source.video, "height"));
}

// Words for a rate: "30000/1001" becomes "29.97 fps". Text that gives no positive rate is shown
// unchanged.
QString Rate_Text(const QString &rate)
{
    const double value = Rational(rate);
    return value > 0 ? QLocale::c().toString(value, 'g', 5) + QStringLiteral(" fps") : rate;
}

// Collects the times of one stream from lines such as "1,0.023000". The comma in the prefix keeps
// stream 1 from matching lines of stream 10. A packet without a readable time is kept as NaN
// rather than skipped, so the list's size remains the packet count and its positions still match
// the parts' counts.
QList<double> Times_Of(const QString &packets, int stream)
{
    QList<double> times;
    const QString prefix = QString::number(stream) + u',';
    for (const QString &line : packets.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(prefix))
            continue;
        bool ok = false;
        const double time = trimmed.mid(prefix.size()).section(u',', 0, 0).toDouble(&ok);
        times << (ok ? time : std::nan(""));
    }
    return times;
}

} // namespace

// Without -count_packets the report has no nb_read_packets, and Parse_Join_Probe would then find
// zero pictures in every source. The JSON form is what that parser reads.
QStringList Join_Probe_Arguments(const QString &path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-count_packets"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=index,codec_type,codec_name,profile,level,width,height,pix_fmt,"
                           "sample_aspect_ratio,field_order,r_frame_rate,time_base,has_b_frames,color_range,"
                           "color_space,color_transfer,color_primaries,sample_rate,channels,channel_layout,"
                           "bit_rate,start_time,duration,nb_read_packets:stream_disposition=attached_pic:"
                           "format=duration"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            path};
}

Join_Source Parse_Join_Probe(const QString &path, const QString &json, qint64 bytes)
{
    Join_Source source;
    source.path = path;
    source.bytes = bytes;
    // Text that is not valid JSON gives an empty object here instead of an error, and the problem
    // is set from that further down.
    const QJsonObject report = QJsonDocument::fromJson(json.toUtf8()).object();
    source.duration = report.value(QStringLiteral("format"))
                          .toObject()
                          .value(QStringLiteral("duration"))
                          .toString()
                          .toDouble();
    bool video_seen = false;
    // Stays true only while the streams are one video at index 0 and sound. Any other stream
    // clears it, and Plan_Copy_Join then rewraps a source that would otherwise have been copied.
    bool plain = true;
    for (const QJsonValue &value : report.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QMap<QString, QString> fields = Fields_Of(stream);
        const QString type = fields.value(QStringLiteral("codec_type"));
        // A cover picture is reported as a video stream. Without this test, one listed before the
        // real video would be taken for the picture track.
        const bool cover = stream.value(QStringLiteral("disposition"))
                               .toObject()
                               .value(QStringLiteral("attached_pic"))
                               .toInt()
            == 1;
        if (type == QLatin1String("video") && !cover && !video_seen) {
            video_seen = true;
            plain = plain && fields.value(QStringLiteral("index")) == QLatin1String("0");
            source.video = fields;
            source.video_start = Field(fields, "start_time").toDouble();
            source.video_duration = Field(fields, "duration").toDouble();
            source.frames = Field(fields, "nb_read_packets").toLongLong();
        } else if (type == QLatin1String("audio")) {
            Join_Sound sound;
            sound.fields = fields;
            sound.start = Field(fields, "start_time").toDouble();
            sound.duration = Field(fields, "duration").toDouble();
            sound.packets = Field(fields, "nb_read_packets").toLongLong();
            source.sounds << sound;
        } else {
            plain = false; // subtitles, data, a cover picture, a second video
        }
    }
    source.plain_layout = plain;
    // Some containers state no duration per stream, so the file's duration stands in. The planner
    // uses this value for sound lengths, step lengths and the total.
    if (source.video_duration <= 0)
        source.video_duration = source.duration;
    // An empty report also has no video, so it is tested first to give the more exact reason.
    if (report.isEmpty())
        source.problem = QStringLiteral("Its streams could not be read.");
    else if (!video_seen || source.frames <= 0)
        source.problem = QStringLiteral("It has no pictures.");
    return source;
}

QString Join_Duration_Text(const Join_Source &source)
{
    return Clock_String_From_Exact_Seconds(source.video_duration > 0 ? source.video_duration
                                                                     : source.duration);
}

QString Join_Size_Text(const Join_Source &source)
{
    const QString bytes = QLocale::c().formattedDataSize(source.bytes);
    return source.video.isEmpty() ? bytes : QStringLiteral("%1, %2").arg(Frame_Size(source), bytes);
}

// Several sound tracks are joined with a plus sign, as in "h264 / aac+ac3".
QString Join_Codec_Text(const Join_Source &source)
{
    QStringList sounds;
    for (const Join_Sound &sound : source.sounds)
        sounds << Field(sound.fields, "codec_name");
    const QString video =
        source.video.isEmpty() ? QStringLiteral("no picture") : Field(source.video, "codec_name");
    return QStringLiteral("%1 / %2").arg(video,
                                         sounds.isEmpty() ? QStringLiteral("no sound") : sounds.join(u'+'));
}

// Only the first difference found is reported, in the order of the tests below. Any non-empty
// answer makes the planner re-encode the source, so a property tested here is one that must match
// for the picture to be copied.
QString Video_Difference(const Join_Source &first, const Join_Source &other)
{
    const auto differs = [&](const char *key) { return Field(first.video, key) != Field(other.video, key); };
    const auto said = [&](const QString &what, const QString &theirs, const QString &ours) {
        return QStringLiteral("its %1 is %2, not %3")
            .arg(what, theirs.isEmpty() ? QStringLiteral("unknown") : theirs,
                 ours.isEmpty() ? QStringLiteral("unknown") : ours);
    };
    if (differs("codec_name"))
        return said(QStringLiteral("video codec"), Field(other.video, "codec_name"),
                    Field(first.video, "codec_name"));
    if (differs("width") || differs("height"))
        return said(QStringLiteral("frame size"), Frame_Size(other), Frame_Size(first));
    // Rates are compared as numbers, so "50/2" matches "25/1". Two rates that cannot be read both
    // count as 0 and match as well.
    if (std::abs(Rational(Field(first.video, "r_frame_rate")) - Rational(Field(other.video, "r_frame_rate")))
        > 1e-6)
        return said(QStringLiteral("frame rate"), Rate_Text(Field(other.video, "r_frame_rate")),
                    Rate_Text(Field(first.video, "r_frame_rate")));
    if (differs("profile"))
        return said(QStringLiteral("profile"), Field(other.video, "profile"), Field(first.video, "profile"));
    if (differs("pix_fmt"))
        return said(QStringLiteral("picture format"), Field(other.video, "pix_fmt"),
                    Field(first.video, "pix_fmt"));
    if (differs("time_base"))
        return said(QStringLiteral("time base"), Field(other.video, "time_base"),
                    Field(first.video, "time_base"));
    if (differs("field_order"))
        return said(QStringLiteral("field order"), Field(other.video, "field_order"),
                    Field(first.video, "field_order"));
    if (differs("sample_aspect_ratio"))
        return said(QStringLiteral("pixel shape"), Field(other.video, "sample_aspect_ratio"),
                    Field(first.video, "sample_aspect_ratio"));
    if (differs("has_b_frames"))
        return QStringLiteral("its pictures are reordered differently");
    return QString();
}

// Tracks past the first source's count are no difference, because the join does not keep them.
// Otherwise a missing track is reported before the fields are compared, giving words such as "its
// sound's sample rate is 44100, not 48000". Tracks are counted from 1 in the text, and the number
// is left out when the first source has a single track.
QString Sound_Difference(const Join_Source &first, const Join_Source &other, int track)
{
    if (track >= first.sounds.size())
        return QString();
    if (track >= other.sounds.size())
        return other.sounds.isEmpty() ? QStringLiteral("it has no sound")
                                      : QStringLiteral("it has no sound track %1").arg(track + 1);
    const QMap<QString, QString> &ours = first.sounds.at(track).fields,
                                 &theirs = other.sounds.at(track).fields;
    const QString name =
        first.sounds.size() > 1 ? QStringLiteral("sound track %1").arg(track + 1) : QStringLiteral("sound");
    for (const auto &[key, what] :
         {std::pair {"codec_name", "codec"}, std::pair {"sample_rate", "sample rate"},
          std::pair {"channels", "channel count"}, std::pair {"profile", "profile"}}) {
        if (Field(ours, key) != Field(theirs, key))
            return QStringLiteral("its %1's %2 is %3, not %4")
                .arg(name, QLatin1String(what), Field(theirs, key), Field(ours, key));
    }
    return QString();
}

// Returns early with refusal set when the join cannot be made. Such a plan may already hold an
// output name, items and steps from the sources handled before, so refusal decides whether the
// rest means anything.
Copy_Join_Plan Plan_Copy_Join(const QList<Join_Source> &sources, const QString &folder,
                              const QString &output_base)
{
    Copy_Join_Plan plan;
    if (sources.size() < 2) {
        plan.refusal = QStringLiteral("Choose at least two videos.");
        return plan;
    }
    for (const Join_Source &source : sources) {
        if (!source.problem.isEmpty()) {
            plan.refusal = QStringLiteral("%1 cannot be joined: %2")
                               .arg(QFileInfo(source.path).fileName(), source.problem);
            return plan;
        }
    }
    const Join_Source &first = sources.first();
    // The first source's extension names the output and every intermediate, so that all are
    // written in one container: "a.MP4" leads to "mp4", and a name without extension to "mkv".
    const QString suffix = QFileInfo(first.path).suffix().toLower();
    plan.output = output_base + u'.' + (suffix.isEmpty() ? QStringLiteral("mkv") : suffix);
    // A source with fewer tracks gets silence for them, one with more keeps only the shared ones: every
    // track of the first is kept when some source has it.
    plan.sound_tracks = int(first.sounds.size());
    int least = plan.sound_tracks;
    for (const Join_Source &source : sources)
        least = std::min(least, int(source.sounds.size()));
    // With track counts 2, 1 and 3 the join keeps 1. With 2, 1 and 0 the smallest is 0, so the
    // first source's count of 2 stays and silence fills the gaps in the other two. When the first
    // source has no sound, the count is 0 and the others' sound is left out.
    if (least > 0)
        plan.sound_tracks = least; // tracks that some sources lack beyond the shared ones are not invented
    const double interval = Frame_Interval_Of(first);
    const Keyframe_List model = As_Keyframe_List(first);
    // Worked out once, but it stops the plan only when some source needs its picture encoded.
    // Sources that match can still be joined when the first one's video cannot be imitated.
    const QString encoder_refusal = Fast_Cut_Refusal(model);
    QStringList parts;
    for (qsizetype k = 0; k < sources.size(); ++k) {
        Join_Item item;
        item.source = sources.at(k);
        const Join_Source &source = item.source;
        item.part = source.path;
        // The first source is the model and has no video difference, so its picture is copied in
        // every case. Its sound can still need encoding, because the end gap below is measured for
        // it too.
        QString video_reason = k == 0 ? QString() : Video_Difference(first, source);
        QString sound_reason;
        for (int t = 0; t < plan.sound_tracks && sound_reason.isEmpty(); ++t) {
            if (k > 0)
                sound_reason = Sound_Difference(first, source, t);
            if (sound_reason.isEmpty() && t < source.sounds.size()) {
                // In a stream copy each part's sound follows the one before: a short sound would pull the
                // next part's sound ahead of its picture.
                const Join_Sound &sound = source.sounds.at(t);
                // One picture plus a millisecond is allowed, 0.041 s at 25 pictures per second. A
                // picture ending at 10.00 s with sound ending at 9.90 s has a gap of 0.10 s, so
                // the sound is encoded again and padded to the picture's length.
                const double slack = interval + 0.001;
                const double end_gap =
                    (source.video_start + source.video_duration) - (sound.start + sound.duration);
                if (std::abs(end_gap) > slack)
                    sound_reason = QStringLiteral("its sound ends %1 s %2 its picture")
                                       .arg(QString::number(std::abs(end_gap), 'f', 2),
                                            end_gap > 0 ? QStringLiteral("before") : QStringLiteral("after"));
            }
        }
        const bool extra_streams = !source.plain_layout || source.sounds.size() != plan.sound_tracks;
        // The position in the list starts the name, so two sources called "clip" from different
        // folders become "1-clip" and "2-clip" and do not overwrite each other.
        const QString base =
            QStringLiteral("%1/%2-%3.%4")
                .arg(folder, QString::number(k + 1), QFileInfo(source.path).completeBaseName(),
                     suffix.isEmpty() ? QStringLiteral("mkv") : suffix);
        // The order matters. Encoding the picture also encodes the sound, so a video reason covers
        // a sound reason. Rewrapping comes last and is reached only without a sound reason, which
        // means the source has every planned track and the plain track maps further down all find
        // a stream.
        if (!video_reason.isEmpty()) {
            if (!encoder_refusal.isEmpty()) {
                plan.refusal =
                    QStringLiteral("%1 differs from %2 (%3), and %2 cannot be matched by encoding: %4. "
                                   "Join Videos… converts every file.")
                        .arg(QFileInfo(source.path).fileName(), QFileInfo(first.path).fileName(),
                             video_reason, encoder_refusal);
                return plan;
            }
            item.treatment = Join_Item::Encoded;
            item.reason = video_reason;
        } else if (!sound_reason.isEmpty()) {
            item.treatment = Join_Item::Sound_Encoded;
            item.reason = sound_reason;
        } else if (extra_streams) {
            item.treatment = Join_Item::Rewrapped;
            item.reason = QStringLiteral("its streams are put in the first one's order");
        }
        if (item.treatment != Join_Item::Copied) {
            // Both encoding treatments encode every planned track to the first source's codec, not
            // just the one that differs, so each of those codecs needs an encoder. Rewrapping
            // copies the sound and is exempt.
            for (int t = 0; t < plan.sound_tracks; ++t) {
                if (item.treatment != Join_Item::Rewrapped
                    && Sound_Encoder(Field(first.sounds.at(t).fields, "codec_name")).isEmpty()) {
                    plan.refusal =
                        QStringLiteral("%1 needs its sound encoded as %2's (%3), which cannot be done here.")
                            .arg(QFileInfo(source.path).fileName(), QFileInfo(first.path).fileName(),
                                 Field(first.sounds.at(t).fields, "codec_name"));
                    return plan;
                }
            }
            item.part = base;
            Fast_Part step;
            step.kind = Fast_Part::Whole;
            step.path = base;
            step.seconds = source.video_duration;
            step.arguments = {QStringLiteral("-i"), source.path};
            // The silence has to follow the source's own -i, which makes it input 1, the number
            // handed to Sound_Arguments below.
            const QStringList silence = Silence_Input(first, source, plan.sound_tracks);
            if (item.treatment != Join_Item::Rewrapped)
                step.arguments << silence;
            // The picture is mapped first, so it is stream 0 of each intermediate and the sound
            // tracks follow in order. The concat step needs the same stream order in all parts.
            step.arguments << QStringLiteral("-map") << QStringLiteral("0:v:0");
            if (item.treatment == Join_Item::Encoded) {
                step.step = QStringLiteral("Re-encoding %1").arg(QFileInfo(source.path).fileName());
                const QString width = Field(first.video, "width"), height = Field(first.video, "height");
                QString sar = Field(first.video, "sample_aspect_ratio");
                // A ratio starting with "0:" means the pixel shape is unknown, so square pixels
                // are used. The colon is later replaced by a slash because a colon separates
                // options inside a filter.
                if (sar.isEmpty() || sar.startsWith(QLatin1String("0:")))
                    sar = QStringLiteral("1:1");
                // The picture is shrunk or enlarged to fit the first one's frame, then centred
                // with bars. A 1280×960 source in a 1920×1080 frame is scaled to 1440×1080 and
                // gets 240 pixels on each side. The fps filter repeats or drops pictures to reach
                // the first source's rate.
                step.arguments << QStringLiteral("-vf")
                               << QStringLiteral(
                                      "scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:"
                                      "(oh-ih)/2,setsar=%3,fps=%4")
                                      .arg(width, height, QString(sar).replace(u':', u'/'),
                                           Field(first.video, "r_frame_rate"));
                QStringList encoder = Matched_Video_Encoder_Arguments(model);
                // The pictures come at the first one's rate from the filter, not at the source's times.
                if (const qsizetype at = encoder.indexOf(QStringLiteral("-fps_mode")); at >= 0)
                    encoder.remove(at, 2);
                // This option belongs to the MOV and MP4 muxer, so for other containers it is
                // taken out together with the value after it.
                if (const qsizetype at = encoder.indexOf(QStringLiteral("-video_track_timescale"));
                    at >= 0 && !Mp4_Like(base))
                    encoder.remove(at, 2);
                step.arguments << encoder;
                step.arguments << Sound_Arguments(first, source, plan.sound_tracks, 1, source.video_duration);
            } else if (item.treatment == Join_Item::Sound_Encoded) {
                step.step = QStringLiteral("Encoding the sound of %1").arg(QFileInfo(source.path).fileName());
                step.arguments << QStringLiteral("-c:v") << QStringLiteral("copy");
                step.arguments << Sound_Arguments(first, source, plan.sound_tracks, 1, source.video_duration);
            } else {
                step.step = QStringLiteral("Rewrapping %1").arg(QFileInfo(source.path).fileName());
                for (int t = 0; t < plan.sound_tracks; ++t)
                    step.arguments << QStringLiteral("-map") << QStringLiteral("0:a:%1").arg(t);
                step.arguments << QStringLiteral("-c") << QStringLiteral("copy");
            }
            // Subtitles, data and chapters are kept out, so an intermediate holds just the mapped
            // streams. The output path has to be the last argument, after the options that apply
            // to it.
            step.arguments << QStringLiteral("-sn") << QStringLiteral("-dn")
                           << QStringLiteral("-map_chapters") << QStringLiteral("-1") << base;
            plan.steps << step;
        }
        plan.seconds += source.video_duration;
        plan.frames += source.frames;
        parts << item.part;
        plan.items << item;
    }
    // Added after the conversions because it reads their files through the list. The concat
    // demuxer rejects absolute paths unless -safe is 0. The explicit maps take the planned number
    // of sound tracks from the joined parts, and everything is copied.
    Fast_Part join;
    join.kind = Fast_Part::Join;
    join.step = QStringLiteral("Joining the videos");
    join.path = plan.output;
    join.seconds = plan.seconds;
    join.list_path = folder + QStringLiteral("/join-list.txt");
    join.list_text = Concat_List_Text(parts);
    join.arguments = {QStringLiteral("-f"),   QStringLiteral("concat"), QStringLiteral("-safe"),
                      QStringLiteral("0"),    QStringLiteral("-i"),     join.list_path,
                      QStringLiteral("-map"), QStringLiteral("0:v:0")};
    for (int t = 0; t < plan.sound_tracks; ++t)
        join.arguments << QStringLiteral("-map") << QStringLiteral("0:a:%1").arg(t);
    join.arguments << QStringLiteral("-c") << QStringLiteral("copy") << plan.output;
    plan.steps << join;
    return plan;
}

// A refusal is returned alone. Otherwise each source that is not simply copied gives one line with
// its reason, and the copied ones are summed up at the end.
QString Copy_Join_Note(const Copy_Join_Plan &plan)
{
    if (!plan.refusal.isEmpty())
        return plan.refusal;
    QStringList lines;
    for (const Join_Item &item : plan.items) {
        const QString name = QFileInfo(item.source.path).fileName();
        switch (item.treatment) {
        case Join_Item::Copied:
            break;
        case Join_Item::Rewrapped:
            lines << QStringLiteral("%1 is copied into a new file first: %2.").arg(name, item.reason);
            break;
        case Join_Item::Sound_Encoded:
            lines << QStringLiteral("%1: its picture is copied, its sound encoded to match %2: %3.")
                         .arg(name, QFileInfo(plan.items.first().source.path).fileName(), item.reason);
            break;
        case Join_Item::Encoded:
            lines << QStringLiteral("%1 is re-encoded to match %2: %3.")
                         .arg(name, QFileInfo(plan.items.first().source.path).fileName(), item.reason);
            break;
        }
    }
    if (lines.isEmpty())
        return QStringLiteral("All %1 videos are joined by copying: nothing is re-encoded.")
            .arg(plan.items.size());
    // Copied sources add no line, so the difference is their number; it has to be taken before the
    // closing sentence is appended. With three videos and one re-encoded, 3 - 1 = 2 are copied and
    // the plural sentence is used.
    const qsizetype copied = plan.items.size() - lines.size();
    if (copied == 1)
        lines << QStringLiteral("The other is copied as it is.");
    else if (copied > 1)
        lines << QStringLiteral("The others are copied as they are.");
    return lines.join(u'\n');
}

// The csv form with p=0 leaves out the section name, so each line starts with the stream index,
// which Times_Of matches on.
QStringList Join_Packet_Arguments(const QString &path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_entries"),
            QStringLiteral("packet=stream_index,pts_time"),
            QStringLiteral("-of"),
            QStringLiteral("csv=p=0"),
            path};
}

// Compares counts before times, because the positions used further down are sums of the parts'
// counts and mean something only when the totals agree. The joined file is expected to have its
// picture as stream 0 and sound track t as stream t + 1. The first problem found is returned.
QString Copy_Join_Check_Problem(const QList<Join_Source> &parts, int sound_tracks, const QString &packets)
{
    if (parts.isEmpty())
        return QStringLiteral("There is nothing to check.");
    const QList<double> video = Times_Of(packets, 0);
    qint64 expected = 0;
    for (const Join_Source &part : parts)
        expected += part.frames;
    if (video.size() != expected)
        return QStringLiteral("It holds %1 pictures instead of %2.").arg(video.size()).arg(expected);
    const double tolerance = Frame_Interval_Of(parts.first()) + 0.001;
    for (int t = 0; t < sound_tracks; ++t) {
        const QList<double> sound = Times_Of(packets, t + 1);
        qint64 sound_expected = 0;
        for (const Join_Source &part : parts)
            sound_expected += t < part.sounds.size() ? part.sounds.at(t).packets : 0;
        if (sound.size() != sound_expected)
            return QStringLiteral("Its sound holds %1 packets instead of %2.")
                .arg(sound.size())
                .arg(sound_expected);
        // Positions where the current part begins in the two time lists. With parts of 250 and 300
        // pictures, the second starts at index 250. They advance for every part, including those
        // whose start is not tested.
        qint64 picture = 0, packet = 0;
        for (qsizetype k = 0; k < parts.size(); ++k) {
            const Join_Source &part = parts.at(k);
            if (k > 0 && t < part.sounds.size() && packet < sound.size()) {
                // The part's first picture in decoding order is a keyframe; pictures shown before it come
                // within the next few packets.
                double shown = video.at(picture);
                // Packets come in decoding order, so the first is not always the earliest shown:
                // times of 10.08, 10.00, 10.04 and 10.20 give 10.00. The upper limit keeps the
                // search inside the list near its end.
                for (qint64 n = picture; n < std::min<qint64>(picture + 4, video.size()); ++n)
                    shown = std::min(shown, video.at(n));
                // The sound's lead or lag at the join is set against the one the part had by
                // itself. Sound at 10.02 s over a picture at 10.00 s is 0.02 s; if the part's own
                // starts differ by 0.021 s, only 0.001 s is left, within the tolerance. A negative
                // result in the message means the sound comes too early.
                const double offset = sound.at(packet) - shown;
                const double own = part.sounds.at(t).start - part.video_start;
                // Written as "not within" instead of "greater than" because each comparison with
                // NaN is false: a packet without a readable time is thus reported as a problem and
                // does not pass.
                if (!(std::abs(offset - own) <= tolerance))
                    return QStringLiteral("At the start of part %1 the sound is %2 s off its picture.")
                        .arg(k + 1)
                        .arg(QString::number(offset - own, 'f', 3));
            }
            picture += part.frames;
            packet += t < part.sounds.size() ? part.sounds.at(t).packets : 0;
        }
    }
    return QString();
}
