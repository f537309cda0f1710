/*
 * Turns what was read of a source's streams into a plan, then turns that plan into ffmpeg
 * arguments. Plan_Fast_Tracks settles the container first, because the sound encoders, the
 * subtitle codec and the list of tracks left out all follow from it. The other functions take the
 * finished plan and only read it: some build the options for the separate sound file, some for the
 * run that joins the parts, and the last words the message about dropped tracks. A plan whose
 * known flag is false yields either a simple default or no options. Nothing here runs ffmpeg or
 * opens a file.
 */
#include "Fast_Tracks.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Like the other extension tests here, it compares with case, so the extension must already be
// lower case; Normal_Extension and Fast_Extension see to that.
bool Is_Transport_Stream(const QString &extension)
{
    return extension == QLatin1String("ts") || extension == QLatin1String("m2ts")
        || extension == QLatin1String("mts");
}

bool Is_Mp4_Family(const QString &extension)
{
    return extension == QLatin1String("mp4") || extension == QLatin1String("mov");
}

// The encoder that writes a sound codec again, and whether the container holds what it writes.
QString Sound_Encoder(const QString &codec, const QString &extension)
{
    // Keys are codec names as the source reports them, values are ffmpeg encoder names. The two
    // can differ, as with mp3 and libmp3lame, so later code that looks at a plan's encoders must
    // compare with the encoder's name.
    static const QMap<QString, QString> encoders = {
        {QStringLiteral("aac"), QStringLiteral("aac")},
        {QStringLiteral("ac3"), QStringLiteral("ac3")},
        {QStringLiteral("eac3"), QStringLiteral("eac3")},
        {QStringLiteral("mp3"), QStringLiteral("libmp3lame")},
        {QStringLiteral("opus"), QStringLiteral("libopus")},
        {QStringLiteral("vorbis"), QStringLiteral("libvorbis")},
        {QStringLiteral("flac"), QStringLiteral("flac")},
        {QStringLiteral("alac"), QStringLiteral("alac")},
        {QStringLiteral("pcm_s16le"), QStringLiteral("pcm_s16le")},
        {QStringLiteral("pcm_s24le"), QStringLiteral("pcm_s24le")},
    };
    // The codecs kept as they are in this container. The final branch serves mp4 and whatever else
    // is not named above it.
    QStringList held;
    if (extension == QLatin1String("mkv"))
        held = encoders.keys();
    else if (extension == QLatin1String("webm"))
        held = {QStringLiteral("opus"), QStringLiteral("vorbis")};
    else if (extension == QLatin1String("mov"))
        held = {QStringLiteral("aac"),      QStringLiteral("ac3"),  QStringLiteral("eac3"),
                QStringLiteral("mp3"),      QStringLiteral("alac"), QStringLiteral("pcm_s16le"),
                QStringLiteral("pcm_s24le")};
    else if (Is_Transport_Stream(extension))
        held = {QStringLiteral("aac"), QStringLiteral("ac3"), QStringLiteral("eac3"), QStringLiteral("mp3"),
                QStringLiteral("opus")};
    else
        held = {QStringLiteral("aac"), QStringLiteral("ac3"),  QStringLiteral("eac3"),
                QStringLiteral("mp3"), QStringLiteral("opus"), QStringLiteral("alac")};
    // A codec the container does not list is changed rather than refused: flac going into mp4
    // becomes aac, and aac going into webm becomes libopus. Every list is a subset of the map's
    // keys, so the lookup cannot come back empty.
    if (held.contains(codec))
        return encoders.value(codec);
    return extension == QLatin1String("webm") ? QStringLiteral("libopus") : QStringLiteral("aac");
}

// Tells whether a bit rate means anything to the encoder. PCM, FLAC and ALAC keep the samples
// exactly, so Fast_Sound_Encoders gives them no rate.
bool Lossy(const QString &encoder)
{
    return !encoder.startsWith(QLatin1String("pcm_")) && encoder != QLatin1String("flac")
        && encoder != QLatin1String("alac");
}

// How the finished file holds a subtitle track, or empty when it cannot.
QString Subtitle_Codec(const QString &codec, const QString &extension)
{
    if (extension == QLatin1String("mkv"))
        return QStringLiteral("copy");
    if (extension == QLatin1String("webm"))
        return Text_Subtitle(codec) ? QStringLiteral("webvtt") : QString();
    // A transport stream takes DVB subtitles alone here; text tracks get the empty answer and are
    // reported as left out.
    if (Is_Transport_Stream(extension))
        return codec == QLatin1String("dvb_subtitle") ? QStringLiteral("copy") : QString();
    return Text_Subtitle(codec) ? QStringLiteral("mov_text") : QString();
}

QString Container_Name(const QString &extension)
{
    if (extension == QLatin1String("mkv"))
        return QStringLiteral("MKV");
    if (extension == QLatin1String("webm"))
        return QStringLiteral("WebM");
    if (Is_Transport_Stream(extension))
        return QStringLiteral("MPEG-TS");
    return extension.toUpper();
}

// Escapes the characters that have a meaning in an ffmetadata file. The backslash must come first:
// later in the list, it would double the backslashes just added for the others. So a=b becomes
// a\=b, and a lone backslash becomes two.
QString Escaped(QString text)
{
    for (const QChar c : {u'\\', u'=', u';', u'#', u'\n'})
        text.replace(c, QStringLiteral("\\") + c);
    return text;
}

// Cover pictures are stored as video streams too, so they are passed over. An empty result means
// the source has no pictures, and callers test for that.
QString Video_Codec(const Source_Tracks &tracks)
{
    for (const Source_Stream &stream : tracks.streams) {
        if (stream.kind == QLatin1String("video") && !stream.cover)
            return stream.codec;
    }
    return QString();
}

// Brings a user's extension to the form the container lists use: ".M4V" counts as mp4, so it is
// accepted wherever mp4 is.
QString Normal_Extension(const QString &extension)
{
    const QString lower = extension.toLower();
    return lower == QLatin1String("m4v") ? QStringLiteral("mp4") : lower;
}

// The containers the finished files can be written in: those that hold the copied pictures, or the plain
// cut's MP4 family where they are encoded again.
QStringList Containers_For(const QString &video_codec, bool copies)
{
    if (!copies)
        return {QStringLiteral("mp4"), QStringLiteral("mov")};
    if (video_codec == QLatin1String("vp9"))
        return {QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("mp4")};
    if (video_codec == QLatin1String("vp8"))
        return {QStringLiteral("webm"), QStringLiteral("mkv")};
    // Taken for every codec other than VP8 and VP9. The order of these lists is also the order in
    // which a refusal names the choices.
    return {QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("mkv"),
            QStringLiteral("ts"),  QStringLiteral("m2ts"), QStringLiteral("mts")};
}

QString Codec_Name(const QString &codec)
{
    static const QMap<QString, QString> names = {{QStringLiteral("h264"), QStringLiteral("H.264")},
                                                 {QStringLiteral("hevc"), QStringLiteral("H.265")},
                                                 {QStringLiteral("vp9"), QStringLiteral("VP9")},
                                                 {QStringLiteral("vp8"), QStringLiteral("VP8")}};
    return names.value(codec, codec);
}

} // namespace

QString Fast_Container_Refusal(const QString &path, const Source_Tracks &tracks, bool copies,
                               const QString &container)
{
    const QString video_codec = Video_Codec(tracks);
    const QString wanted = Normal_Extension(container);
    // With no report, no pictures or no wish there is nothing to refuse, and Fast_Extension picks
    // a container by itself.
    if (!tracks.known || video_codec.isEmpty() || wanted.isEmpty())
        return QString();
    const QStringList held = Containers_For(video_codec, copies);
    if (held.contains(wanted))
        return QString();
    QStringList names;
    for (const QString &extension : held)
        names << u'.' + extension;
    // Commas between the names and "or" before the last: VP8 gives ".webm or .mkv", VP9 gives
    // ".webm, .mkv or .mp4".
    const QString choices = names.size() > 1
        ? QStringLiteral("%1 or %2")
              .arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.last())
        : names.value(0);
    if (!copies)
        return QStringLiteral(
                   "The fast way encodes the pictures of %1 again and writes them as MP4, which a .%2 "
                   "file is not: save it as %3.")
            .arg(QFileInfo(path).fileName(), wanted, choices);
    // The values go in through one arg call, which fills the places in a single pass. Chained
    // calls would take a "%1" within the file name for a place still to be filled.
    return QStringLiteral(
               "A .%1 file cannot hold the %2 pictures the fast way copies from %3: save it as %4.")
        .arg(wanted, Codec_Name(video_codec), QFileInfo(path).fileName(), choices);
}

QString Fast_Extension(const QString &path, const Source_Tracks &tracks, bool copies,
                       const QString &container)
{
    if (!tracks.known)
        return QStringLiteral("mp4");
    // Empty for a sound file. The user's choice is then not looked at, and the result is mp4. A
    // choice that cannot hold the pictures is passed over without a word here;
    // Fast_Container_Refusal is what explains it.
    const QString video_codec = Video_Codec(tracks);
    // The user's choice, where the pictures can go in it.
    if (const QString wanted = Normal_Extension(container);
        !wanted.isEmpty() && !video_codec.isEmpty() && Containers_For(video_codec, copies).contains(wanted))
        return wanted;
    if (!copies)
        return QStringLiteral("mp4");
    // From here on the source's own extension decides, as no usable choice was made.
    QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("m4v"))
        extension = QStringLiteral("mp4");
    const bool vpx = video_codec == QLatin1String("vp9") || video_codec == QLatin1String("vp8");
    const bool copied = vpx || video_codec == QLatin1String("h264") || video_codec == QLatin1String("hevc");
    // Pictures the fast way cannot copy are made by the plain cut, which writes MP4.
    if (!copied)
        return QStringLiteral("mp4");
    // A VP9 source in .mp4 stays mp4, while a VP8 source in .mp4 goes to mkv.
    if (vpx) {
        // WebM stays WebM; of the others Matroska holds both, MP4 VP9 alone.
        if (extension == QLatin1String("webm") || extension == QLatin1String("mkv")
            || (extension == QLatin1String("mp4") && video_codec == QLatin1String("vp9")))
            return extension;
        return QStringLiteral("mkv");
    }
    if (extension == QLatin1String("webm"))
        return QStringLiteral("mkv"); // WebM holds neither H.264 nor H.265
    // The exact spelling is kept, so an .m2ts source gives .m2ts and not .ts. Other extensions,
    // such as .avi, fall through to mp4.
    if (extension == QLatin1String("mkv") || Is_Mp4_Family(extension) || Is_Transport_Stream(extension))
        return extension;
    return QStringLiteral("mp4");
}

Fast_Tracks Plan_Fast_Tracks(const QString &path, const Source_Tracks &tracks, bool copies,
                             const QString &container)
{
    Fast_Tracks plan;
    // Must come before the loop over the streams, which asks at each track what this container can
    // hold.
    plan.extension = Fast_Extension(path, tracks, copies, container);
    // The plan goes back with its defaults and known still false; the functions below test that
    // flag before they rely on the track lists.
    if (!tracks.known)
        return plan;
    plan.known = true;
    plan.plain = Plan_Mp4_Tracks(tracks);
    plan.video = plan.plain.video > 0;
    // ffprobe may name several formats in one string, so mpegts is searched for within it. A
    // program stream is matched whole, since "mpeg" is also part of "mpegts".
    plan.rough_seek =
        tracks.format_name.contains(QLatin1String("mpegts")) || tracks.format_name == QLatin1String("mpeg");
    plan.matroska_parts = plan.rough_seek || tracks.format_name.startsWith(QLatin1String("matroska"));
    plan.hdr_parameters = tracks.hdr_parameters;
    plan.chapters = tracks.chapters;
    // What a muxer writes of itself, or a file's layout, is not the user's.
    static const QStringList own = {QStringLiteral("major_brand"), QStringLiteral("minor_version"),
                                    QStringLiteral("compatible_brands"), QStringLiteral("encoder"),
                                    QStringLiteral("duration")};
    // The key is lowered only for the comparison, so "ENCODER" is dropped as well, while a kept
    // tag retains its own spelling.
    for (auto it = tracks.tags.cbegin(); it != tracks.tags.cend(); ++it) {
        if (!own.contains(it.key().toLower()))
            plan.tags.insert(it.key(), it.value());
    }
    // Only the first video stream that is not a cover sets the rotation. Covers and further video
    // streams reach the last branch and are reported as left out.
    bool first_video = true;
    for (const Source_Stream &stream : tracks.streams) {
        if (stream.kind == QLatin1String("video") && !stream.cover && first_video) {
            first_video = false;
            plan.rotation = stream.rotation;
        } else if (stream.kind == QLatin1String("audio")) {
            plan.audio << stream;
            // Added together with the track, so that entry k of both lists speaks of the same
            // track; Fast_Sound_Encoders indexes them side by side.
            plan.audio_encoders << Sound_Encoder(stream.codec, plan.extension);
        } else if (plan.rough_seek
                   && (stream.kind == QLatin1String("subtitle") || stream.kind == QLatin1String("data"))) {
            // Tested before the ordinary subtitle branch, so these tracks are dropped even when
            // the finished file is an MKV that could hold them.
            plan.not_cut << Stream_Description(stream);
        } else if (stream.kind == QLatin1String("subtitle")) {
            const QString codec = Subtitle_Codec(stream.codec, plan.extension);
            // One way for them all: a text track the container holds only converted takes the others along.
            if (!codec.isEmpty() && (plan.subtitle_codec.isEmpty() || plan.subtitle_codec == codec)) {
                plan.subtitles << stream;
                // The first track accepted sets the codec for the rest, because
                // Fast_Finish_Options writes a single -c:s for all subtitles.
                plan.subtitle_codec = codec;
            } else {
                plan.left_out << Stream_Description(stream);
            }
        } else if (stream.kind == QLatin1String("attachment") && plan.extension == QLatin1String("mkv")) {
            // Only a flag is kept: attachments are later mapped together by type, not one by one.
            // In other containers each one is listed as left out.
            plan.attachments = true;
        } else {
            plan.left_out << Stream_Description(stream);
        }
    }
    // This ffmpeg writes a display matrix into the MP4 family alone: Matroska and MPEG-TS would show the
    // copied pictures unturned, which the user is told.
    if (plan.rotation != 0 && !Is_Mp4_Family(plan.extension))
        plan.left_out << QStringLiteral("the picture's rotation (%1°)").arg(plan.rotation);
    return plan;
}

QString Fast_Sound_Extension(const Fast_Tracks &tracks)
{
    // M4A holds the MP4 family's own sound codecs alone, not Opus.
    if (tracks.extension == QLatin1String("mp4"))
        return tracks.audio_encoders.contains(QStringLiteral("libopus")) ? QStringLiteral("mp4")
                                                                         : QStringLiteral("m4a");
    if (tracks.extension == QLatin1String("mkv"))
        return QStringLiteral("mka");
    return tracks.extension;
}

QStringList Fast_Sound_Maps(const Fast_Tracks &tracks, int input)
{
    // The tracks' indexes are unknown, so the first sound stream is asked for by type.
    if (!tracks.known)
        return {QStringLiteral("-map"), QStringLiteral("%1:a:0").arg(input)};
    QStringList maps;
    // Uses the stream's index in the whole source file, so input must be the source itself. A
    // track with index 2 in input 0 gives "0:2".
    for (const Source_Stream &stream : tracks.audio)
        maps << QStringLiteral("-map") << QStringLiteral("%1:%2").arg(input).arg(stream.index);
    return maps;
}

QStringList Fast_Sound_Encoders(const Fast_Tracks &tracks)
{
    if (!tracks.known)
        return {QStringLiteral("-c:a"), QStringLiteral("aac")};
    QStringList options;
    for (qsizetype k = 0; k < tracks.audio.size(); ++k) {
        const QString encoder = tracks.audio_encoders.at(k);
        // k counts the sound tracks of the output, not the source's streams. It matches because
        // Fast_Sound_Maps maps the same list in the same order. A reported rate of 1536000 is
        // lowered to 640000 and one of 24000 raised to 32000; an unknown rate leaves the encoder
        // its default.
        options << QStringLiteral("-c:a:%1").arg(k) << encoder;
        // The source's rate where the file tells it, within what the encoders accept.
        if (const qint64 rate = tracks.audio.at(k).bit_rate; rate > 0 && Lossy(encoder))
            options << QStringLiteral("-b:a:%1").arg(k)
                    << QString::number(std::clamp<qint64>(rate, 32000, 640000));
        options << Stream_Naming_Options(QStringLiteral("a:%1").arg(k), tracks.audio.at(k));
    }
    return options;
}

bool Fast_Reads_Source(const Fast_Tracks &tracks)
{
    return !tracks.subtitles.isEmpty() || tracks.attachments;
}

QStringList Fast_Finish_Options(const Fast_Tracks &tracks, int sound_tracks, int subtitle_input,
                                bool by_index, int metadata_input, int attachment_input)
{
    QStringList options;
    if (!tracks.known)
        return options;
    // Bounded by both counts, so a name is written only for a track that is in the output and in
    // the plan.
    for (int k = 0; k < sound_tracks && k < tracks.audio.size(); ++k)
        options << Stream_Naming_Options(QStringLiteral("a:%1").arg(k), tracks.audio.at(k));
    // An attachment input given by the caller wins. Without one, the subtitle input serves only if
    // it is the source itself, since a file of subtitles alone is not expected to have
    // attachments. The question mark lets ffmpeg go on when there are none.
    if (const int from = attachment_input >= 0 ? attachment_input
            : by_index                         ? subtitle_input
                                               : -1;
        from >= 0 && tracks.attachments)
        options << QStringLiteral("-map") << QStringLiteral("%1:t?").arg(from);
    if (subtitle_input >= 0 && !tracks.subtitles.isEmpty()) {
        // With by_index, a track of index 4 in input 0 is mapped as "0:4". Otherwise the third
        // kept track of input 1 is "1:s:2", which holds only if that file has the kept subtitles
        // in the plan's order.
        for (qsizetype k = 0; k < tracks.subtitles.size(); ++k)
            options << QStringLiteral("-map")
                    << (by_index
                            ? QStringLiteral("%1:%2").arg(subtitle_input).arg(tracks.subtitles.at(k).index)
                            : QStringLiteral("%1:s:%2").arg(subtitle_input).arg(k));
        options << QStringLiteral("-c:s") << tracks.subtitle_codec;
        // The names go by output position. Attachments mapped earlier do not shift it, as "s:"
        // counts subtitles alone.
        for (qsizetype k = 0; k < tracks.subtitles.size(); ++k)
            options << Stream_Naming_Options(QStringLiteral("s:%1").arg(k), tracks.subtitles.at(k));
    }
    if (metadata_input >= 0)
        options << QStringLiteral("-map_metadata") << QString::number(metadata_input)
                << QStringLiteral("-map_chapters") << QString::number(metadata_input);
    // The muxers of the MP4 family write a turned picture's display matrix from this tag.
    if (tracks.rotation != 0 && Is_Mp4_Family(tracks.extension))
        options << QStringLiteral("-metadata:s:v:0") << QStringLiteral("rotate=%1").arg(tracks.rotation);
    return options;
}

QStringList Fast_Carried_Subtitles(const Fast_Tracks &tracks, int input)
{
    QStringList options;
    // Mapped by position among the subtitles, not by source index, because the span's file numbers
    // its streams anew.
    for (qsizetype k = 0; k < tracks.subtitles.size(); ++k)
        options << QStringLiteral("-map") << QStringLiteral("%1:s:%2").arg(input).arg(k);
    if (tracks.attachments)
        options << QStringLiteral("-map") << QStringLiteral("%1:t?").arg(input);
    // Written only when something was mapped, so a plan without such tracks adds no options at
    // all.
    if (!options.isEmpty())
        options << QStringLiteral("-c:s") << QStringLiteral("copy");
    return options;
}

QString Fast_Subtitle_Extension(const Fast_Tracks &tracks)
{
    // Attachments are set only for an MKV result, so they settle the container whatever the
    // subtitles are. Otherwise the kept subtitles decide.
    return tracks.attachments ? QStringLiteral("mkv") : Subtitle_Span_Extension(tracks.subtitles);
}

QString Fast_Metadata_Text(const Fast_Tracks &tracks, const QList<Source_Chapter> &chapters)
{
    QString tags;
    // Both values are filled in by one arg call, so a tag that itself contains "%2" comes through
    // unchanged.
    for (auto it = tracks.tags.cbegin(); it != tracks.tags.cend(); ++it)
        tags += QStringLiteral("%1=%2\n").arg(Escaped(it.key()), Escaped(it.value()));
    QString text = Chapters_Metadata_Text(chapters);
    // The tags go right after the first line, ahead of the chapters. In an ffmetadata file, a tag
    // that follows a section's heading belongs to that section and not to the file.
    return text.insert(text.indexOf(u'\n') + 1, tags);
}

QString Fast_Left_Out_Sentence(const Fast_Tracks &tracks)
{
    // Takes one of the two lists, not the plan, although the parameter has the plan's name. One
    // entry gives "it was", more give "they were".
    auto were = [](const QStringList &tracks) {
        return tracks.size() == 1 ? QStringLiteral("it was") : QStringLiteral("they were");
    };
    QStringList sentences;
    if (!tracks.left_out.isEmpty())
        sentences << QStringLiteral("The fast way's %1 file cannot hold %2, so %3 left out.")
                         .arg(Container_Name(tracks.extension), tracks.left_out.join(QStringLiteral(", ")),
                              were(tracks.left_out));
    // Kept apart from the sentence above because the reason differs: here the source's kind of
    // stream is the cause, not the finished container. Both sentences can appear together.
    if (!tracks.not_cut.isEmpty())
        sentences << QStringLiteral(
                         "The fast way does not cut the subtitles and data of a transport or program stream "
                         "(%1), so %2 left out.")
                         .arg(tracks.not_cut.join(QStringLiteral(", ")), were(tracks.not_cut));
    // With neither list filled this joins nothing and returns an empty string.
    return sentences.join(u' ');
}
