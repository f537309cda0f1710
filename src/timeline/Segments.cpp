/*
 * Answers questions about where segments lie and how far an edge may go, and works out the gaps to
 * darken. The lists may be in any order, so the functions scan them whole or sort a copy.
 */
#include "Segments.h"

#include <algorithm>

bool Point_Inside_Segment(const Segment_List &segments, float p)
{
    return std::any_of(segments.begin(), segments.end(),
                       [p](const Object_Segment &s) { return s.f_Start <= p && p <= s.f_End; });
}

// True when at least one segment has equal edges; an empty list gives false.
bool Empty_Segment(const Segment_List &segments)
{
    return std::any_of(segments.begin(), segments.end(),
                       [](const Object_Segment &s) { return s.f_Start == s.f_End; });
}

// The nearest end strictly before p, or 0 if there is none: with ends at 10 and 30, p = 40 gives
// 30.
float Return_Left_Limit_From_Start_Position(const Segment_List &segments, float p)
{
    float limit = 0.0f;
    for (const Object_Segment &s : segments) {
        if (s.f_End < p && s.f_End > limit)
            limit = s.f_End;
    }
    return limit;
}

// The nearest start strictly after p, or 100 if there is none.
float Return_Right_Limit_From_End_Position(const Segment_List &segments, float p)
{
    float limit = 100.0f;
    for (const Object_Segment &s : segments) {
        if (s.f_Start > p && s.f_Start < limit)
            limit = s.f_Start;
    }
    return limit;
}

QList<Object_Disabled_Rectangle> Calculate_Disabled_Rectangles(const Segment_List &segments)
{
    QList<Object_Disabled_Rectangle> spans;
    // Without segments nothing is darkened, not even the whole timeline.
    if (segments.isEmpty())
        return spans;
    const auto span = [](float from, float to) {
        return Object_Disabled_Rectangle {QRectF(from, 0.0, to, 0.0)};
    };
    float previous_end = 0.0f;
    for (qsizetype n = 0; n < segments.size(); ++n) {
        float next_start = 100.0f;
        float next_end = previous_end;
        // Finds the next segment by scanning for the lowest start not before the previous end. For
        // 10-20 and 40-50 the spans are 0-10, 20-40 and 50-100.
        for (const Object_Segment &s : segments) {
            if (s.f_Start <= next_start && s.f_Start >= previous_end) {
                next_start = s.f_Start;
                next_end = s.f_End;
            }
        }
        spans.append(span(previous_end, next_start));
        previous_end = next_end;
    }
    spans.append(span(previous_end, 100.0f));
    return spans;
}

std::optional<Object_Segment> New_Segment_At(const Segment_List &segments, float timeline_position)
{
    Object_Segment segment;
    segment.f_Start = timeline_position;
    if (Point_Inside_Segment(segments, segment.f_Start))
        return std::nullopt;
    segment.f_End = segment.f_Start + kSegment_Length;
    // Edges count as inside, so a segment starting at exactly 15 refuses a new one at 10.
    if (Point_Inside_Segment(segments, segment.f_End))
        return std::nullopt;
    return segment;
}

// Takes the list by value, so the caller's order stays; equal starts keep their order.
Segment_List Sorted_By_Start(Segment_List segments)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Object_Segment &a, const Object_Segment &b) { return a.f_Start < b.f_Start; });
    return segments;
}
