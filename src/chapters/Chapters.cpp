/*
 * Converts between ffmpeg's chapter texts, chapters in seconds and segments in percent of the
 * duration. On the way in, Chapters_From_Report feeds Segments_With_Chapters. On the way out,
 * Export_Chapters feeds Chapter_Metadata, whose text is the second input in Chapter_Mux_Arguments.
 * Nothing here runs ffmpeg or touches a file.
 */
#include "Chapters.h"

#include "media/Frame_Time.h"
#include "timeline/Segment_Edits.h"

#include <QRegularExpression>
#include <cmath>

QList<Chapter> Chapters_From_Report(const QString &report)
{
    QList<Chapter> chapters;
    // The metadata part is optional, so a chapter without a title still matches and gets an empty
    // one. The sign is accepted because a start can lie below zero; Segments_With_Chapters clamps
    // it to 0.
    static const QRegularExpression line(QStringLiteral(
        R"(Chapter #\d+:\d+: start (-?[0-9.]+), end (-?[0-9.]+)\s*\n(?:\s*Metadata:\s*\n\s*title\s*: ([^\n]*)\n)?)"));
    for (auto match = line.globalMatch(report); match.hasNext();) {
        const auto m = match.next();
        chapters.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).trimmed()});
    }
    return chapters;
}

Segment_List Segments_With_Chapters(const Segment_List &existing, const QList<Chapter> &chapters,
                                    double duration, double frame_rate)
{
    Segment_List result = existing;
    if (duration <= 0.0)
        return result;
    // Rounds to the nearest picture: at 25 pictures a second, 10.03 s is 250.75 pictures, so 251,
    // which is 10.04 s. The clamp comes last because rounding can pass the end of the video.
    const auto on_picture = [frame_rate, duration](double seconds) {
        const double snapped = frame_rate > 0 ? std::round(seconds * frame_rate) / frame_rate : seconds;
        return std::clamp(snapped, 0.0, duration);
    };
    for (const Chapter &chapter : chapters) {
        Object_Segment s;
        s.f_Start = Percent_Of_Seconds(on_picture(chapter.start), duration);
        s.f_End = Percent_Of_Seconds(on_picture(chapter.end), duration);
        // In a 100 s video a chapter from 120 to 130 s is clamped to 100 at both ends and dropped
        // here. A chapter so short that both ends round to one picture goes the same way.
        if (!(s.f_End > s.f_Start))
            continue;
        // The strict comparisons let neighbours touch: 0 to 10 and 10 to 20 are both kept. The
        // result already holds the chapters added so far, so of two overlapping chapters the first
        // wins.
        const bool overlaps = std::any_of(result.begin(), result.end(), [&s](const Object_Segment &e) {
            return s.f_Start < e.f_End && e.f_Start < s.f_End;
        });
        if (!overlaps)
            result.append(s);
    }
    return result;
}

// Segments of 10 to 15 s and 30 to 40 s become chapters of 0 to 5 s and 5 to 15 s.
QList<Chapter> Export_Chapters(const Segment_List &segments, double duration)
{
    QList<Chapter> chapters;
    double at = 0.0;
    for (const int i : Timeline_Order(segments)) {
        const double length =
            Seconds_Of(segments.at(i).f_End, duration) - Seconds_Of(segments.at(i).f_Start, duration);
        if (length <= 0.0)
            continue;
        // Numbered by the chapters made so far, so a skipped segment leaves no gap in the titles.
        chapters.append({at, at + length, QStringLiteral("Segment %1").arg(chapters.size() + 1)});
        at += length;
    }
    return chapters;
}

QString Chapter_Metadata(const QList<Chapter> &chapters)
{
    QString text = QStringLiteral(";FFMETADATA1\n");
    for (const Chapter &chapter : chapters) {
        // The backslash must be escaped first, or the ones put before the other characters would
        // be doubled. The title "a=b" becomes "a\=b".
        QString title = chapter.title;
        // ffmetadata escapes these with a backslash.
        for (const QChar c : {u'\\', u'=', u';', u'#', u'\n'})
            title.replace(c, QStringLiteral("\\") + c);
        // The title is filled in last, so a "%1" inside it is not taken for a placeholder. One
        // chapter's end and the next one's start are the same number in an export, so they round
        // to the same millisecond.
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(std::llround(chapter.start * 1000.0))
                    .arg(std::llround(chapter.end * 1000.0))
                    .arg(title);
    }
    return text;
}

// The order of the inputs sets their numbers: the video is 0 and gives streams and tags, the
// metadata text is 1 and gives the chapters. Swapping them means changing the map options too.
QStringList Chapter_Mux_Arguments(const QString &input, const QString &metadata, const QString &output)
{
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-y"),
            QStringLiteral("-i"),
            input,
            QStringLiteral("-f"),
            QStringLiteral("ffmetadata"),
            QStringLiteral("-i"),
            metadata,
            QStringLiteral("-map"),
            QStringLiteral("0"),
            QStringLiteral("-map"),
            QStringLiteral("-0:d"),
            QStringLiteral("-map_metadata"),
            QStringLiteral("0"),
            QStringLiteral("-map_chapters"),
            QStringLiteral("1"),
            QStringLiteral("-c"),
            QStringLiteral("copy"),
            output};
}
