/*
 * Maps timeline percents to pixels and makes zoomed or panned copies of a visible range; no method
 * changes the range it is called on. Panning, centring and a zoom short of the whole view end in
 * Moved_To, which keeps the span and holds the start between 0 and 100 minus the span.
 */
#include "Timeline_View_Range.h"

#include <algorithm>

Timeline_View_Range::Timeline_View_Range(double start, double end)
    : m_Start(start)
    , m_End(end)
{ }

float Timeline_View_Range::X_Of(float percent, double width) const
{
    if (Is_Whole())
        return float(double(percent) * width / 100.0);
    return float((double(percent) - m_Start) * width / Span());
}

float Timeline_View_Range::Percent_Of(double x, double width) const
{
    if (Is_Whole())
        return float(100.0 * x / width);
    return float(m_Start + Span() * x / width);
}

Timeline_View_Range Timeline_View_Range::Zoomed(double factor, double anchor, double min_span) const
{
    if (factor <= 0)
        return *this;
    const double span = std::clamp(Span() / factor, std::min(min_span, 100.0), 100.0);
    // Returns the exact whole range, since Is_Whole compares with 0 and 100 and a rounding error
    // would miss it.
    if (span >= 100.0)
        return Timeline_View_Range();
    // An anchor outside the view zooms around the view's middle.
    const double a = (anchor >= m_Start && anchor <= m_End) ? anchor : m_Start + Span() / 2;
    // The anchor keeps its share of the view: zooming 0 to 100 by 2 around 25 gives 12.5 to 62.5,
    // with 25 still a quarter in.
    const double at = (a - m_Start) / Span();
    return Timeline_View_Range(a - at * span, a - at * span + span).Moved_To(a - at * span);
}

Timeline_View_Range Timeline_View_Range::Panned(double delta) const
{
    return Moved_To(m_Start + delta);
}

Timeline_View_Range Timeline_View_Range::Moved_To(double start) const
{
    const double span = Span();
    const double s = std::clamp(start, 0.0, 100.0 - span);
    return Timeline_View_Range(s, s + span);
}

Timeline_View_Range Timeline_View_Range::Showing(double p) const
{
    if (p >= m_Start && p <= m_End)
        return *this;
    return Moved_To(p - Span() / 2);
}

double Timeline_View_Range::Min_Span(double width, double duration, double frame_rate,
                                     double pixels_per_frame)
{
    if (width <= 0 || duration <= 0 || frame_rate <= 0)
        return 100.0;
    // 1000 px at 10 px a frame and 25 frames a second hold 4 s, or 4 percent of a 100 s video.
    const double seconds = width / pixels_per_frame / frame_rate;
    return std::min(100.0, 100.0 * seconds / duration);
}
