#include "Preview_Plan.h"

#include "media/Frame_Time.h"
#include "timeline/Segment_Edits.h"

QList<Preview_Span> Preview_Spans(const Segment_List &segments, double duration, double around)
{
    QList<Preview_Span> spans;
    if (duration <= 0.0)
        return spans;
    for (const int i : Timeline_Order(segments)) {
        const double start = Seconds_Of(segments.at(i).f_Start, duration);
        const double end = Seconds_Of(segments.at(i).f_End, duration);
        if (end <= start)
            continue;
        if (end - start <= 2.0 * around) {
            spans.append({start, end});
            continue;
        }
        spans.append({start, start + around});
        spans.append({end - around, end});
    }
    return spans;
}
