#pragma once

// The part of the video the timeline shows, in timeline percent: the whole video (0 to 100) or a
// zoomed window on it. Pure arithmetic; the whole view converts exactly as the unzoomed timeline did.
class Timeline_View_Range
{
public:
    Timeline_View_Range() = default;
    Timeline_View_Range(double start, double end);

    double Start() const { return m_Start; }
    double End() const { return m_End; }
    double Span() const { return m_End - m_Start; }
    bool Is_Whole() const { return m_Start == 0.0 && m_End == 100.0; }

    // x of a percent for a view of the given width, and back; the playhead and the edges use these.
    float X_Of(float percent, double width) const;
    float Percent_Of(double x, double width) const;

    // Zoomed by factor (> 1 in, < 1 out) keeping `anchor` at the same x where it is inside the view,
    // the span held between min_span and 100 and the range within 0 to 100.
    Timeline_View_Range Zoomed(double factor, double anchor, double min_span) const;
    // Moved by delta percent, or to a start, held within 0 to 100.
    Timeline_View_Range Panned(double delta) const;
    Timeline_View_Range Moved_To(double start) const;
    // Unchanged when p is inside, else centred on p.
    Timeline_View_Range Showing(double p) const;

    // The narrowest span: `pixels_per_frame` pixels a frame at this width.
    static double Min_Span(double width, double duration, double frame_rate, double pixels_per_frame = 10.0);

    bool operator==(const Timeline_View_Range &other) const = default;

private:
    double m_Start = 0.0;
    double m_End = 100.0;
};
