#pragma once

#include "media/Keyframe_Index.h"
#include "timeline/Segments.h"

#include <QList>
#include <QPair>

// Preview Cuts: what the player plays to show every seam of the export, in timeline order — the first
// seconds of each segment and its last ones, so that the end of one segment is followed at once by the
// start of the next, as the exported video will join them. A segment no longer than both pieces together
// plays whole.
struct Preview_Span
{
    double start = 0.0, end = 0.0; // seconds of the edited video
};
QList<Preview_Span> Preview_Spans(const Segment_List &segments, double duration, double around = 2.0);

// Preview Fast Cuts: the fast cut re-encodes only the pictures from each cut to the next keyframe and from
// the last keyframe to the cut's end, so its seams are seen from a render of those pictures. Each segment
// gives a piece from its start to the first clean keyframe at least `around` in, and one from the last
// clean keyframe at least `around` before its end to that end: cut as the fast cut cuts them, these pieces
// re-encode exactly the pictures the export does (with the same arguments), and copy what it copies.
// A segment whose pieces would meet is rendered whole. copies false (a codec the fast cut encodes whole):
// the pieces are the plain `around` seconds at each end.
struct Fast_Preview_Piece
{
    enum Kind { Head, Tail, Whole };
    Kind kind = Whole;
    double start = 0.0, end = 0.0; // seconds of the edited video
};
QList<Fast_Preview_Piece> Fast_Preview_Pieces(const QList<QPair<double, double>> &segment_times,
                                              const Keyframe_List &list, bool copies, double around = 2.0);

// What to play of the render, the pieces joined in order (lengths: each piece as it was cut): the first
// `around` seconds of a head, the last of a tail, both ends of a whole piece (all of a short one). A seam
// is one span from the end of a segment into the start of the next, played without a seek across it.
QList<Preview_Span> Fast_Preview_Render_Spans(const QList<Fast_Preview_Piece> &pieces,
                                              const QList<double> &lengths, double around = 2.0);
