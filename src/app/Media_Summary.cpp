/*
 * Builds the line about the open file by searching ffmpeg's text report. Stream_Line cuts out the
 * description of the first video or audio stream, First_Word takes the codec from its start, and
 * the size and rate patterns look only at the video line. A piece that is not found is skipped and
 * the rest are joined, so the file name alone can remain.
 */
#include "Media_Summary.h"

#include "tools/Clock_Strings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {
// A codec outside the table is shown in capitals, and the raw sound formats share one name:
// pcm_s16le becomes PCM.
QString Codec_Name(const QString &codec)
{
    static const QList<QPair<const char *, const char *>> names = {
        {"h264", "H.264"},        {"hevc", "H.265"},    {"mpeg2video", "MPEG-2"}, {"mpeg4", "MPEG-4"},
        {"mpeg1video", "MPEG-1"}, {"vp8", "VP8"},       {"vp9", "VP9"},           {"av1", "AV1"},
        {"prores", "ProRes"},     {"aac", "AAC"},       {"mp3", "MP3"},           {"ac3", "AC-3"},
        {"opus", "Opus"},         {"vorbis", "Vorbis"}, {"flac", "FLAC"}};
    for (const auto &[raw, shown] : names) {
        if (codec == QLatin1String(raw))
            return QLatin1String(shown);
    }
    return codec.startsWith(QLatin1String("pcm_")) ? QStringLiteral("PCM") : codec.toUpper();
}

// The first stream line of that kind ("Stream #0:0(und): Video: h264 (High) ..., 25 fps, ...").
QString Stream_Line(const QString &report, const QString &kind)
{
    for (const QString &line : report.split(u'\n')) {
        // The 2 skips the colon and the space, so "Stream #0:0: Video: h264 (High), yuv420p" gives
        // "h264 (High), yuv420p".
        if (line.contains(QStringLiteral("Stream #")) && line.contains(kind + QStringLiteral(": ")))
            return line.mid(line.indexOf(kind + QStringLiteral(": ")) + kind.size() + 2);
    }
    return QString();
}

QString First_Word(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("^([A-Za-z0-9_]+)"));
    return word.match(text).captured(1);
}
} // namespace

QString Media_Summary(const QString &path, const QString &probe_report, double seconds)
{
    QStringList parts {QFileInfo(path).fileName()};
    const QString video = Stream_Line(probe_report, QStringLiteral("Video"));
    if (!video.isEmpty()) {
        if (const QString codec = First_Word(video); !codec.isEmpty())
            parts << Codec_Name(codec);
        // At least two digits are needed before the x, so a codec tag such as 0x31637661 is not
        // taken for a size.
        static const QRegularExpression size(QStringLiteral("[ ,](\\d{2,5})x(\\d{2,5})[ ,\\[]"));
        // The pattern wants a character after the size; the added space lets one at the very end
        // of the line match.
        if (const auto m = size.match(video + u' '); m.hasMatch())
            parts << m.captured(1) + QChar(0x00D7) + m.captured(2);
        static const QRegularExpression rate(QStringLiteral("([0-9.]+) fps"));
        if (const auto m = rate.match(video); m.hasMatch())
            parts << m.captured(1) + QStringLiteral(" fps");
    }
    if (seconds > 0)
        parts << Clock_String_From_Exact_Seconds(seconds);
    const QString audio = Stream_Line(probe_report, QStringLiteral("Audio"));
    if (!audio.isEmpty()) {
        if (const QString codec = First_Word(audio); !codec.isEmpty())
            parts << Codec_Name(codec) + QStringLiteral(" sound");
    } else if (!probe_report.isEmpty()) {
        // Said only when there is a report: without one, it is unknown whether the file has sound.
        parts << QStringLiteral("no sound");
    }
    return parts.join(QStringLiteral(" · "));
}
