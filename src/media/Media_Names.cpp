/*
 * Sorts media files by extension, decides from ffprobe's answer whether one may be opened, and
 * builds the names and ffmpeg arguments for the work files made from it. Content_Probe_Arguments
 * asks the question, Media_Content_From_Probe reads the answer and Open_Refusal words the
 * objection, an empty text meaning none. Work_Name supplies the stem that the MPEG and WAV paths
 * are built on. The last functions read ffmpeg's printed report by pattern. Nothing here starts a
 * process, and the only shared state is constant lists and patterns built at first use.
 */
#include "Media_Names.h"

#include "app/Files.h"

#include <QFileInfo>
#include <QRegularExpression>

const QStringList &Video_Extensions()
{
    static const QStringList extensions = {
        QStringLiteral("wmv"), QStringLiteral("mov"), QStringLiteral("mpg"), QStringLiteral("mpeg"),
        QStringLiteral("mpe"), QStringLiteral("avi"), QStringLiteral("asf"), QStringLiteral("asx"),
        QStringLiteral("qt"),  QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("flv"),
        QStringLiteral("ts"),  QStringLiteral("3gp"), QStringLiteral("fli"), QStringLiteral("m1v"),
        QStringLiteral("m2v"), QStringLiteral("mjpg")};
    return extensions;
}

const QStringList &Open_Panel_Video_Extensions()
{
    // Copied from Video_Extensions at the first call, so an extension added there also reaches the
    // open panels, Open_Panel_Filters and Drop_Accepts.
    static const QStringList extensions = Video_Extensions()
        + QStringList {QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("m2ts"),
                       QStringLiteral("mts"), QStringLiteral("ogv"),  QStringLiteral("mxf"),
                       QStringLiteral("vob"), QStringLiteral("dv"),   QStringLiteral("3g2")};
    return extensions;
}

const QStringList &Sound_Extensions()
{
    static const QStringList extensions = {
        QStringLiteral("m4a"),  QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("flac"),
        QStringLiteral("opus"), QStringLiteral("ogg"), QStringLiteral("aac")};
    return extensions;
}

QStringList Open_Panel_Filters(const QStringList &extensions)
{
    QStringList videos, sounds, others;
    for (const QString &extension : extensions) {
        // Binds to the one list this extension belongs in. Extensions are compared as given, so an
        // upper-case "MP4" would land in others.
        QStringList &kind = Open_Panel_Video_Extensions().contains(extension) ? videos
            : Sound_Extensions().contains(extension)                          ? sounds
                                                                              : others;
        // Both cases are listed for filters that tell them apart: "mp4" gives "*.mp4 *.MP4". A
        // mixed "Clip.Mp4" may then show only under "All files (*)".
        kind << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    QStringList filters;
    if (!videos.isEmpty())
        filters << QStringLiteral("Videos (%1)").arg(videos.join(u' '));
    if (!sounds.isEmpty())
        filters << QStringLiteral("Sound files (%1)").arg(sounds.join(u' '));
    if (!others.isEmpty())
        filters << QStringLiteral("Segment lists (%1)").arg(others.join(u' '));
    filters << QStringLiteral("All files (*)");
    return filters;
}

// Asks for one line per stream with its type and cover-picture flag; "csv=p=0" leaves out the
// section name, so the type is the first field. The "error" level keeps the error text short
// enough for its last line to be the reason.
QStringList Content_Probe_Arguments(const QString &path)
{
    // The path is absolute, so a name such as "-x.mp4" is read as the file it is.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_type:stream_disposition=attached_pic"),
            QStringLiteral("-of"),
            QStringLiteral("csv=p=0"),
            path};
}

Media_Content Media_Content_From_Probe(int exit_code, const QString &output, const QString &errors)
{
    Media_Content content;
    content.readable = exit_code == 0;
    // "video,0" per stream; "video,1" is a cover picture, which is no video to edit.
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        // Trimming also removes a carriage return, which would otherwise stick to the flag.
        // value() gives an empty text for a field that is not there, so a bare "audio" line is
        // fine.
        const QStringList fields = line.trimmed().split(u',');
        if (fields.value(0) == QLatin1String("video") && fields.value(1) != QLatin1String("1"))
            content.has_video = true;
        else if (fields.value(0) == QLatin1String("audio"))
            content.has_audio = true;
    }
    if (!content.readable) {
        // "clip.xyz: Invalid data found when processing input": the reason, without the name.
        QString last = errors.trimmed().section(u'\n', -1).trimmed();
        // The last ": " is taken, because the path before the reason may hold one too. Without
        // any, the whole last line becomes the reason.
        if (const qsizetype colon = last.lastIndexOf(QStringLiteral(": ")); colon >= 0)
            last = last.mid(colon + 2);
        content.error = last;
    }
    return content;
}

// The order of the tests matters: an unreadable file has usually no streams listed either, and
// must be reported as unreadable rather than as empty.
QString Open_Refusal(const QString &path, const Media_Content &content, bool needs_video)
{
    // The whole path: a file named on the command line or dropped may stand in any folder.
    const QString name = path;
    if (!content.readable) {
        const QString reason =
            content.error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(content.error.toLower());
        // Both texts go in with one arg call: with chained calls, a "%2" inside the file name
        // would be taken for the place of the reason.
        return QStringLiteral("%1 cannot be opened because ffmpeg cannot read it as a video or sound file%2.")
            .arg(name, reason);
    }
    if (!content.has_video && !content.has_audio)
        return QStringLiteral("%1 cannot be opened because it holds no picture and no sound.").arg(name);
    if (needs_video && !content.has_video)
        return QStringLiteral("%1 cannot be joined because it holds sound but no picture.").arg(name);
    return QString();
}

QString Video_Extension_Text()
{
    return Video_Extensions().join(u';') + u';';
}

QString Work_Name(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    // A dot in first place is part of the name, so ".clip" stays whole, while "my clip.v2.mp4"
    // becomes "my_clip.v2".
    if (dot > 0)
        name.truncate(dot);
    name.replace(u' ', u'_');
    // Room for the work files' suffixes ("-2.mpg") within a file name's 255 bytes: a video of 255
    // bytes ending in ".ts" would otherwise give a work name its file system refuses.
    constexpr qsizetype kMost_Bytes = 240;
    // Measured in UTF-8 bytes but cut in UTF-16 units: 100 characters of three bytes each make 300
    // bytes and are cut to 80. A surrogate pair goes as a whole, since half of one is no valid
    // character.
    while (name.toUtf8().size() > kMost_Bytes)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name;
}

bool Drop_Accepts(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(u'.');
    // Unlike in Work_Name, a leading dot counts here, so ".mp4" is taken. A name ending in a dot
    // has an empty extension, which is in neither list.
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return Open_Panel_Video_Extensions().contains(extension) || Sound_Extensions().contains(extension);
}

QString Mpeg_Path(const QString &folder, const QString &work_name)
{
    return QStringLiteral("%1/%2.mpg").arg(folder, work_name);
}

QString Preparation_Mpeg_Path(const QString &folder, const QString &work_name, const QString &input)
{
    QString path = Mpeg_Path(folder, work_name);
    // Each numbered candidate is compared with the input again before it is used. With work name
    // "clip" and the input at "clip.mpg" in that folder, the result is "clip-2.mpg".
    for (int n = 2; Same_File(path, input); ++n)
        path = Mpeg_Path(folder, QStringLiteral("%1-%2").arg(work_name, QString::number(n)));
    return path;
}

QString Wav_Path(const QString &folder, const QString &work_name)
{
    return QStringLiteral("%1/%2.wav").arg(folder, work_name);
}

// The target preset comes before the audio options, so that codec, rate and channel count are
// settled by the explicit values after it. The output must stay last: ffmpeg applies the options
// before a file name to that file.
QStringList Mpeg_Conversion_Arguments(const QString &input, const QString &output)
{
    return {QStringLiteral("-i"),
            input,
            QStringLiteral("-target"),
            QStringLiteral("ntsc-dvd"),
            QStringLiteral("-acodec"),
            QStringLiteral("ac3"),
            QStringLiteral("-ar"),
            QStringLiteral("44100"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            output};
}

// Gives 16-bit stereo at 44100 Hz, the same rate and channel count as Mpeg_Conversion_Arguments.
// No option has to drop the pictures, as a WAV file takes none.
QStringList Wav_Extraction_Arguments(const QString &input, const QString &output)
{
    return {QStringLiteral("-i"),
            input,
            QStringLiteral("-acodec"),
            QStringLiteral("pcm_s16le"),
            QStringLiteral("-ar"),
            QStringLiteral("44100"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            output};
}

bool Report_Has_Audio(const QString &report)
{
    // The dot does not match a line break, so number and kind must stand on one line, as in
    // "Stream #0:1(und): Audio: aac".
    static const QRegularExpression audio(QStringLiteral("Stream #\\d+:\\d+.*: Audio:"));
    return audio.match(report).hasMatch();
}

bool Report_Has_Video(const QString &report)
{
    // A cover picture is listed as a video stream as well, so it counts here, unlike in
    // Media_Content_From_Probe.
    static const QRegularExpression video(QStringLiteral("Stream #\\d+:\\d+.*: Video:"));
    return video.match(report).hasMatch();
}

QString Video_Pixel_Format_From_Report(const QString &report)
{
    // "Stream #0:0[0x1](und): Video: h264 (High 4:2:2) (avc1 / 0x31637661), yuv422p(progressive), …"
    static const QRegularExpression video(
        QStringLiteral("Stream #\\d+:\\d+[^\\n]*: Video: [^\\n,]*, ([0-9a-z_]+)"));
    // The pattern skips the codec up to its first comma and captures the word after it, stopping
    // at "(" or the next comma: the line above gives "yuv422p". Without a match the capture is
    // empty, which Pixel_Format_Drawable accepts.
    return video.match(report).captured(1);
}

bool Pixel_Format_Drawable(const QString &pixel_format)
{
    // Matches "yuv422p10le", "yuvj422p" and "yuva422p", but not the packed "yuyv422" or "yuv420p".
    static const QRegularExpression planar_422(QStringLiteral("^yuv[aj]?422p"));
    return !planar_422.match(pixel_format).hasMatch();
}
