#pragma once

#include "media/Time_Model.h"
#include "timeline/Segments.h"

#include <QString>
#include <optional>

// Edits of the segment list beside adding and dragging. Each takes the list and returns the new one,
// leaving the input as it was, so the undo history can keep both.

// The first segment in list order that holds p (both ends included), or -1.
int Segment_Under(const Segment_List &segments, float p);

// The segment a command acts on: the selected one if it exists, else the one under the playhead, else -1.
int Edit_Target(const Segment_List &segments, int selected, float playhead);

// Moves the start (end) of segment `target` to p within the limits of a handle drag; none when it would
// reach or pass the other edge. With no target
// (-1) a segment is added that starts (ends) at p, 5 % long or up to its neighbour, whichever is shorter;
// none when there is no room for one.
std::optional<Segment_List> Set_Start_At(const Segment_List &segments, int target, float p);
std::optional<Segment_List> Set_End_At(const Segment_List &segments, int target, float p);

Segment_List Remove_Segment(const Segment_List &segments, int index);

// The nearest segment edge strictly before (after) p, or none.
std::optional<float> Previous_Edge(const Segment_List &segments, float p);
std::optional<float> Next_Edge(const Segment_List &segments, float p);

// Positions only: drag flags, limits and hit areas cleared, for lists kept in the history.
Segment_List Plain_Segments(const Segment_List &segments);
bool Same_Positions(const Segment_List &a, const Segment_List &b);

// List indexes in timeline order (by start, list order among equal starts).
QList<int> Timeline_Order(const Segment_List &segments);

// A segment list as text: one "start,end,label" line a segment, seconds to the microsecond, so that each
// edge reads back onto the picture it stood on.
QString Segment_List_Csv(const Segment_List &segments, double duration_in_seconds);

struct Segment_Csv_Import
{
    Segment_List segments;
    QString error; // empty when every line was read; names the line otherwise
};
// Reads such a list; a segment past the end, overlapping another, or a line that does not read
// refuses the whole file.
// With pictures, each segment is put on the pictures it keeps (start on the first, end at the last one's
// end), and one that keeps none is refused.
Segment_Csv_Import Segments_From_Csv(const QString &text, const Time_Model &time);
Segment_Csv_Import Segments_From_Csv(const QString &text, double duration_in_seconds);
