/*
 * Sweeps the segments by start and collects the gaps between them, so 10-30 and 50-60 give 0-10,
 * 30-50 and 60-100.
 */
#include "Segment_Invert.h"

#include "timeline/Segment_Edits.h"

#include <algorithm>

Segment_List Inverted_Segments(const Segment_List &segments, float min_length)
{
    Segment_List parts;
    const auto add = [&parts, min_length](float from, float to) {
        if (to - from > 0.0f && to - from >= min_length) {
            Object_Segment part;
            part.f_Start = from;
            part.f_End = to;
            parts.append(part);
        }
    };
    float covered_to = 0.0f;
    for (const Object_Segment &s : Sorted_By_Start(Plain_Segments(segments))) {
        add(covered_to, std::min(s.f_Start, 100.0f));
        // The maximum keeps a segment inside an earlier one, such as 20-25 in 10-30, from pulling
        // the covered end back.
        covered_to = std::max(covered_to, s.f_End);
    }
    add(covered_to, 100.0f);
    return parts;
}
