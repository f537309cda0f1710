/*
 * Builds the ffmpeg arguments for a detector, reads scores from the text ffmpeg prints, and turns
 * them into spans, cut times and segments. Detection_Arguments and Detection_Scores must change
 * together, since each pattern matches the output of the filter chosen there. Found_Spans applies
 * threshold and least length to scores already read, so new settings need no new run. It walks the
 * scores in the order given and counts on their times rising.
 */
#include "Cut_Detection.h"

#include "media/Frame_Time.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

QStringList Detection_Arguments(Cut_Detector detector, const QString &source)
{
    QStringList arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
                             source};
    switch (detector) {
    case Cut_Detector::Scenes:
        // threshold 0: a score for every picture, so that any threshold can be applied afterwards.
        arguments << QStringLiteral("-an") << QStringLiteral("-sn") << QStringLiteral("-vf")
                  << QStringLiteral("scdet=threshold=0");
        break;
    case Cut_Detector::Black:
        // blackdetect reports spans at one fixed pixel ratio; blackframe with amount 0 gives the ratio
        // of every picture, from which any ratio's spans follow.
        arguments << QStringLiteral("-an") << QStringLiteral("-sn") << QStringLiteral("-vf")
                  << QStringLiteral("blackframe=amount=0:threshold=32");
        break;
    case Cut_Detector::Silence:
        // The level of every 50 ms of sound, for the same reason.
        arguments << QStringLiteral("-vn") << QStringLiteral("-sn") << QStringLiteral("-af")
                  << QStringLiteral("aresample=16000,asetnsamples=n=800:p=0,astats=metadata=1:reset=1:"
                                    "measure_perchannel=none:measure_overall=RMS_level,"
                                    "ametadata=mode=print:key=lavfi.astats.Overall.RMS_level");
        break;
    }
    // The null output throws the result away: only the printed scores matter.
    arguments << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    return arguments;
}

QList<Detector_Score> Detection_Scores(Cut_Detector detector, const QString &text)
{
    QList<Detector_Score> scores;
    const auto number = [](const QString &field) {
        if (field == QLatin1String("-inf"))
            return -std::numeric_limits<double>::infinity();
        return field.toDouble();
    };
    switch (detector) {
    case Cut_Detector::Scenes: {
        // The score is printed before the time, hence the swapped captures below.
        static const QRegularExpression line(
            QStringLiteral(R"(lavfi\.scd\.score: ([0-9.]+), lavfi\.scd\.time: (-?[0-9.]+))"));
        for (auto match = line.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            scores.append({m.captured(2).toDouble(), m.captured(1).toDouble()});
        }
        break;
    }
    case Cut_Detector::Black: {
        static const QRegularExpression line(QStringLiteral(R"(pblack:([0-9]+) pts:-?[0-9]+ t:(-?[0-9.]+))"));
        for (auto match = line.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            scores.append({m.captured(2).toDouble(), m.captured(1).toDouble()});
        }
        break;
    }
    case Cut_Detector::Silence: {
        // The time and its level stand on two successive lines, so the pattern reaches across the
        // line break.
        static const QRegularExpression line(QStringLiteral(
            R"(pts_time:(-?[0-9.]+)\s*\n[^\n]*lavfi\.astats\.Overall\.RMS_level=(-?inf|-?[0-9.]+|nan))"));
        for (auto match = line.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            const double level = number(m.captured(2));
            // A level that is not a number counts as 0 dB, too loud for the sheet's thresholds of
            // -90 to -10, so it ends a silence. Digital silence, -inf, passes them all.
            scores.append({m.captured(1).toDouble(), std::isnan(level) ? 0.0 : level});
        }
        break;
    }
    }
    return scores;
}

Detection_Settings Default_Settings(Cut_Detector detector)
{
    switch (detector) {
    case Cut_Detector::Scenes:
        return {10.0, 1.0};
    case Cut_Detector::Black:
        return {98.0, 0.5};
    case Cut_Detector::Silence:
        return {-50.0, 0.5};
    }
    return {};
}

namespace {
// Rounds a time to the nearest picture and keeps it within the file: at 25 pictures a second,
// 2.013 s is 50.3 pictures and becomes 2.0 s.
double On_Picture(double seconds, double frame_rate, double duration)
{
    const double snapped = frame_rate > 0 ? std::round(seconds * frame_rate) / frame_rate : seconds;
    return std::clamp(snapped, 0.0, duration);
}

// Silence is found at or below its threshold, the other two at or above theirs.
bool Passes(Cut_Detector detector, double score, double threshold)
{
    return detector == Cut_Detector::Silence ? score <= threshold : score >= threshold;
}
} // namespace

QList<Found_Span> Found_Spans(Cut_Detector detector, const QList<Detector_Score> &scores,
                              const Detection_Settings &settings, double duration, double frame_rate)
{
    QList<Found_Span> spans;
    if (duration <= 0.0)
        return spans;
    if (detector == Cut_Detector::Scenes) {
        double scene_start = 0.0;
        for (const Detector_Score &s : scores) {
            const double cut = On_Picture(s.time, frame_rate, duration);
            // The least length is measured from the last accepted cut. With 1 s, passing scores at
            // 4.0, 4.6 and 9.0 s in a 12 s file give 0-4, 4-9 and 9-12: the one at 4.6 is too
            // near. A cut at 0 would leave an empty first scene.
            if (s.score < settings.threshold || cut - scene_start < settings.min_length || cut <= 0.0)
                continue;
            spans.append({scene_start, cut});
            scene_start = cut;
        }
        // The last scene is kept even when shorter than the least length, so that the scenes cover
        // the whole file.
        if (duration - scene_start > 0.0)
            spans.append({scene_start, duration});
        return spans;
    }
    // A span runs from its first passing score to the time of the first score after it that fails
    // (the end of the last picture or window when the file ends inside it).
    const double step = detector == Cut_Detector::Silence ? 0.05 : (frame_rate > 0 ? 1.0 / frame_rate : 0.0);
    // Below zero means no span is open; real starts are raised to at least 0, so the two can't be
    // confused.
    double start = -1.0;
    const auto close = [&](double end) {
        const Found_Span span {On_Picture(start, frame_rate, duration),
                               On_Picture(end, frame_rate, duration)};
        // The small allowance keeps a span of exactly the least length, which may come out a hair
        // short in floating point: 0.3 - 0.1 gives slightly less than 0.2.
        if (span.end > span.start && span.end - span.start >= settings.min_length - 1e-9)
            spans.append(span);
        start = -1.0;
    };
    for (const Detector_Score &s : scores) {
        const bool pass = Passes(detector, s.score, settings.threshold);
        if (pass && start < 0.0)
            start = std::max(0.0, s.time);
        else if (!pass && start >= 0.0)
            close(s.time);
    }
    // The last score's time is where its picture or window begins, so one step is added: at 25
    // pictures a second, 9.96 s ends at 10.0 s.
    if (start >= 0.0)
        close(scores.isEmpty() ? duration : std::min(duration, scores.last().time + step));
    return spans;
}

// The first scene starts with the file, not at a cut, so it is skipped; for black and silence each
// span's start counts.
QList<double> Cut_Times(Cut_Detector detector, const QList<Found_Span> &spans)
{
    QList<double> times;
    for (qsizetype i = detector == Cut_Detector::Scenes ? 1 : 0; i < spans.size(); ++i)
        times.append(spans.at(i).start);
    return times;
}

Segment_List Segments_With_Found(const Segment_List &existing, const QList<Found_Span> &spans,
                                 double duration)
{
    Segment_List result = existing;
    for (const Found_Span &span : spans) {
        Object_Segment s;
        s.f_Start = Percent_Of_Seconds(span.start, duration);
        s.f_End = Percent_Of_Seconds(span.end, duration);
        // Also drops a span whose ends fall on the same percentage.
        if (!(s.f_End > s.f_Start))
            continue;
        // Spans that only touch do not overlap: beside a segment of 10-20 %, one of 20-30 % is
        // added, one of 19-30 % is left out whole. Only the segments that were there before are
        // compared, not the ones added here.
        const bool overlaps = std::any_of(existing.begin(), existing.end(), [&s](const Object_Segment &e) {
            return s.f_Start < e.f_End && e.f_Start < s.f_End;
        });
        if (!overlaps)
            result.append(s);
    }
    return result;
}
