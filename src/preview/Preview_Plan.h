#pragma once

#include "timeline/Segments.h"

#include <QList>

// Preview Cuts: what the player plays to show every seam of the export, in timeline order — the first
// seconds of each segment and its last ones, so that the end of one segment is followed at once by the
// start of the next, as the exported video will join them. A segment no longer than both pieces together
// plays whole.
struct Preview_Span
{
    double start = 0.0, end = 0.0; // seconds of the edited video
};
QList<Preview_Span> Preview_Spans(const Segment_List &segments, double duration, double around = 2.0);
