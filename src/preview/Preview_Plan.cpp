/*
 * Works out, from times alone, which stretches show the seams of an export. Preview_Spans serves
 * playback of the edited video itself; for a render, Fast_Preview_Pieces chooses what to cut and
 * Fast_Preview_Render_Spans then finds the seams in the joined result. The last two belong
 * together: lengths must follow the order of the pieces.
 */
#include "Preview_Plan.h"

#include "media/Frame_Time.h"
#include "timeline/Segment_Edits.h"

#include <algorithm>
#include <cmath>

namespace {
// Cut times carry milliseconds, ffprobe's times six decimals.
constexpr double k_Tolerance = 0.0005;
} // namespace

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
        // With around at 2, a segment from 10 to 13 plays whole, while one from 10 to 20 gives 10
        // to 12 and 18 to 20.
        if (end - start <= 2.0 * around) {
            spans.append({start, end});
            continue;
        }
        spans.append({start, start + around});
        spans.append({end - around, end});
    }
    return spans;
}

QList<Fast_Preview_Piece> Fast_Preview_Pieces(const QList<QPair<double, double>> &segment_times,
                                              const Keyframe_List &list, bool copies, double around)
{
    QList<Fast_Preview_Piece> pieces;
    const QList<double> &clean = list.clean_keyframes;
    for (const auto &[start, end] : segment_times) {
        if (end - start <= k_Tolerance)
            continue;
        if (end - start <= 2.0 * around) {
            pieces.append({Fast_Preview_Piece::Whole, start, end});
            continue;
        }
        double head_end = start + around;
        double tail_start = end - around;
        if (copies) {
            // For a segment from 10 to 30 with clean keyframes every 5 seconds, the head runs on
            // to 15 (the first from 12) and the tail starts at 25 (the last up to 28).
            const auto first = std::lower_bound(clean.cbegin(), clean.cend(), start + around - k_Tolerance);
            const auto last = std::upper_bound(clean.cbegin(), clean.cend(), end - around + k_Tolerance);
            // Without a fitting keyframe the piece takes the whole segment, which the check below
            // turns into Whole.
            head_end = first == clean.cend() ? end : *first;
            tail_start = last == clean.cbegin() ? start : *(last - 1);
        }
        if (head_end >= end - k_Tolerance || tail_start <= head_end + k_Tolerance) {
            pieces.append({Fast_Preview_Piece::Whole, start, end});
            continue;
        }
        pieces.append({Fast_Preview_Piece::Head, start, head_end});
        pieces.append({Fast_Preview_Piece::Tail, tail_start, end});
    }
    return pieces;
}

QList<Preview_Span> Fast_Preview_Render_Spans(const QList<Fast_Preview_Piece> &pieces,
                                              const QList<double> &lengths, double around)
{
    QList<Preview_Span> spans;
    auto add = [&spans](double start, double end) {
        // A tail ending where the next head starts grows into one span: 8 to 10 and 10 to 12
        // become 8 to 12.
        if (!spans.isEmpty() && std::abs(spans.last().end - start) <= k_Tolerance)
            spans.last().end = end;
        else
            spans.append({start, end});
    };
    double offset = 0.0;
    for (qsizetype k = 0; k < pieces.size() && k < lengths.size(); ++k) {
        const double length = lengths.at(k);
        const double end = offset + length;
        switch (pieces.at(k).kind) {
        case Fast_Preview_Piece::Head:
            add(offset, offset + std::min(around, length));
            break;
        case Fast_Preview_Piece::Tail:
            // A piece shorter than around must not reach back into the one before it.
            add(std::max(offset, end - around), end);
            break;
        case Fast_Preview_Piece::Whole:
            if (length <= 2.0 * around) {
                add(offset, end);
            } else {
                add(offset, offset + around);
                add(end - around, end);
            }
            break;
        }
        offset = end;
    }
    return spans;
}
