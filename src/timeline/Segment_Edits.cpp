/*
 * Works out new segment lists for the editing commands and turns lists into CSV text and back. The
 * edit functions change a copy, and an empty optional means that the edit cannot be made.
 * Positions are percent of the duration, while the CSV holds seconds. The import reads every row
 * first, then sorts, checks for overlaps and converts, so it gives either a whole list or an
 * error.
 */
#include "Segment_Edits.h"

#include "media/Frame_Time.h"

#include <QStringList>
#include <algorithm>
#include <numeric>

// Where 10-20 and 20-30 touch, 20 belongs to whichever comes first in the list.
int Segment_Under(const Segment_List &segments, float p)
{
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments.at(i).f_Start <= p && p <= segments.at(i).f_End)
            return int(i);
    }
    return -1;
}

int Edit_Target(const Segment_List &segments, int selected, float playhead)
{
    if (selected >= 0 && selected < segments.size())
        return selected;
    return Segment_Under(segments, playhead);
}

std::optional<Segment_List> Set_Start_At(const Segment_List &segments, int target, float p)
{
    Segment_List result = segments;
    if (target < 0 || target >= segments.size()) {
        // Edges count as inside, so a new segment cannot start exactly on the edge of another.
        if (Point_Inside_Segment(segments, p))
            return std::nullopt;
        Object_Segment added;
        added.f_Start = qBound(0.0f, p, 100.0f);
        // With p at 30 and a neighbour starting at 33 the new segment is 30-33; at 98 the end of
        // the timeline makes it 98-100.
        added.f_End = std::min(added.f_Start + kSegment_Length,
                               Return_Right_Limit_From_End_Position(segments, added.f_Start));
        // At p = 100 both edges are 100, so there is no room.
        if (!(added.f_End > added.f_Start))
            return std::nullopt;
        result.append(added);
        return result;
    }
    Object_Segment &segment = result[target];
    const float left = Return_Left_Limit_From_Start_Position(segments, segment.f_Start);
    // For a segment 40-50 with another ending at 30, p = 20 stops at 30, and p = 60 stops at 50,
    // which the test below turns into none. The inner min keeps the lower bound from passing the
    // upper one, as std::clamp requires.
    segment.f_Start = qBound(0.0f, std::clamp(p, std::min(left, segment.f_End), segment.f_End), 100.0f);
    // A start on or past the end would leave a segment of nothing, which every export refuses.
    if (!(segment.f_Start < segment.f_End))
        return std::nullopt;
    return result;
}

std::optional<Segment_List> Set_End_At(const Segment_List &segments, int target, float p)
{
    Segment_List result = segments;
    if (target < 0 || target >= segments.size()) {
        if (Point_Inside_Segment(segments, p))
            return std::nullopt;
        Object_Segment added;
        added.f_End = qBound(0.0f, p, 100.0f);
        // The mirror of Set_Start_At: p = 3 would start at -2, so the limit of 0 makes the segment
        // 0-3.
        added.f_Start = std::max(added.f_End - kSegment_Length,
                                 Return_Left_Limit_From_Start_Position(segments, added.f_End));
        if (!(added.f_End > added.f_Start))
            return std::nullopt;
        result.append(added);
        return result;
    }
    Object_Segment &segment = result[target];
    const float right = Return_Right_Limit_From_End_Position(segments, segment.f_End);
    // The right bound is never below the start, so std::clamp gets a valid range. An end dragged
    // back to the start gives none.
    segment.f_End = qBound(0.0f, std::clamp(p, segment.f_Start, std::max(right, segment.f_Start)), 100.0f);
    if (!(segment.f_Start < segment.f_End))
        return std::nullopt;
    return result;
}

// An index outside the list gives back an unchanged copy.
Segment_List Remove_Segment(const Segment_List &segments, int index)
{
    Segment_List result = segments;
    if (index >= 0 && index < result.size())
        result.removeAt(index);
    return result;
}

// Looks at every edge, as the list need not be sorted. The strict comparison lets repeated steps
// move on: with 10-20 and 20-30, p = 20 gives 10.
std::optional<float> Previous_Edge(const Segment_List &segments, float p)
{
    std::optional<float> best;
    for (const Object_Segment &s : segments) {
        for (const float edge : {s.f_Start, s.f_End}) {
            if (edge < p && (!best || edge > *best))
                best = edge;
        }
    }
    return best;
}

// The same search to the right: with 10-20 and 20-30, p = 20 gives 30.
std::optional<float> Next_Edge(const Segment_List &segments, float p)
{
    std::optional<float> best;
    for (const Object_Segment &s : segments) {
        for (const float edge : {s.f_Start, s.f_End}) {
            if (edge > p && (!best || edge < *best))
                best = edge;
        }
    }
    return best;
}

// Only the two positions are copied. A new field of Object_Segment that undo has to bring back
// must be copied here as well.
Segment_List Plain_Segments(const Segment_List &segments)
{
    Segment_List plain;
    plain.reserve(segments.size());
    for (const Object_Segment &s : segments) {
        Object_Segment copy;
        copy.f_Start = s.f_Start;
        copy.f_End = s.f_End;
        plain.append(copy);
    }
    return plain;
}

// Compares exact floats in list order; lists of different length or order are not the same.
bool Same_Positions(const Segment_List &a, const Segment_List &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Object_Segment &x, const Object_Segment &y) {
                          return x.f_Start == y.f_Start && x.f_End == y.f_End;
                      });
}

// Sorts indexes and not segments, so the result still points into the caller's list: starts of 40,
// 10, 25 give 1, 2, 0.
QList<int> Timeline_Order(const Segment_List &segments)
{
    QList<int> order(segments.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return segments.at(a).f_Start < segments.at(b).f_Start; });
    return order;
}

// For a film of 80 s, the segment 25-50 becomes "20.000000,40.000000,", and the last comma leaves
// the label empty.
QString Segment_List_Csv(const Segment_List &segments, double duration_in_seconds)
{
    QString text;
    for (const int i : Timeline_Order(segments)) {
        const Object_Segment &s = segments.at(i);
        text += QStringLiteral("%1,%2,\n")
                    .arg(double(s.f_Start) * duration_in_seconds / 100.0, 0, 'f', 6)
                    .arg(double(s.f_End) * duration_in_seconds / 100.0, 0, 'f', 6);
    }
    return text;
}

namespace {
// A seconds field: a plain decimal number; empty reads as the given default.
std::optional<double> Seconds_Field(const QString &field, double empty_value)
{
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty())
        return empty_value;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

// Wraps the length in a Time_Model, so both overloads share one parser.
Segment_Csv_Import Segments_From_Csv(const QString &text, double duration_in_seconds)
{
    return Segments_From_Csv(text, Time_Model::Constant(duration_in_seconds, 0.0));
}

Segment_Csv_Import Segments_From_Csv(const QString &text, const Time_Model &time)
{
    const double duration_in_seconds = time.Duration();
    struct Row
    {
        double start, end;
        // The line in the file, counted from 1; it survives the sort so that an overlap can be
        // reported by line.
        int line;
    };
    QList<Row> rows;
    const QStringList lines = text.split(u'\n');
    // A refusal carries an empty list, so no rows read before the bad line reach the caller.
    const auto refuse = [](int line, const QString &why) {
        return Segment_Csv_Import {{}, QStringLiteral("Line %1: %2").arg(line).arg(why)};
    };
    // Rounding of the written milliseconds may leave an end a little past the length.
    const double end_tolerance = 0.0005;
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming also takes off the carriage return of Windows line ends.
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u',');
        // Only the very first line may be a heading; the same word further down is refused as a
        // number.
        if (n == 0 && fields.first().trimmed().compare(QStringLiteral("start"), Qt::CaseInsensitive) == 0)
            continue; // a heading
        // Two fields are enough, and anything from the third on is not read.
        if (fields.size() < 2)
            return refuse(n + 1, QStringLiteral("expected start,end,label in seconds."));
        // An empty start means 0 and an empty end the whole length, so ",5" reads as 0 to 5 s.
        const auto start = Seconds_Field(fields.at(0), 0.0);
        const auto end = Seconds_Field(fields.at(1), duration_in_seconds);
        if (!start || !end)
            return refuse(n + 1, QStringLiteral("\"%1\" is not start,end,label in seconds.").arg(line));
        if (*start < 0 || *end <= *start)
            return refuse(n + 1,
                          QStringLiteral("the segment must start at 0 or later and end after its start."));
        if (*end > duration_in_seconds + end_tolerance)
            return refuse(n + 1,
                          QStringLiteral("the segment ends at %1 s, past the end of the video (%2 s).")
                              .arg(*end, 0, 'f', 3)
                              .arg(duration_in_seconds, 0, 'f', 3));
        // For a length of 10 s, an end of 10.0004 passes the test above and is stored as 10.
        rows.append({*start, std::min(*end, duration_in_seconds), n + 1});
    }
    // Importing replaces the whole list: a file without a segment would silently empty it.
    if (rows.isEmpty())
        return Segment_Csv_Import {
            {}, QStringLiteral("The file holds no segments: no line of start,end in seconds.")};
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.start < b.start; });
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // After the sort, comparing neighbours finds any overlap. Touching is allowed: 0-5 and 5-8
        // pass, 0-5 and 4-8 do not.
        if (rows.at(i).start < rows.at(i - 1).end)
            return refuse(
                rows.at(i).line,
                QStringLiteral("the segment overlaps the one on line %1.").arg(rows.at(i - 1).line));
    }
    Segment_Csv_Import result;
    for (const Row &row : rows) {
        Object_Segment s;
        s.f_Start = time.Percent_Of_Seconds(row.start);
        s.f_End = time.Percent_Of_Seconds(row.end);
        if (time.Has_Pictures()) {
            // Asked before snapping, because a segment without a picture has nothing to be put on.
            if (time.Pictures_Of(s.f_Start, s.f_End).Empty())
                return refuse(row.line, QStringLiteral("the segment holds no picture of the video."));
            // Both old edges are passed in before either is overwritten.
            std::tie(s.f_Start, s.f_End) = time.Snapped_Segment(s.f_Start, s.f_End);
        }
        result.segments.append(s);
    }
    return result;
}
