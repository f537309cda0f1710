/*
 * Converts between time, timeline percent and pixels for the ruler, the handles and the
 * thumbnails, and keeps no state between calls. Cell_Count fixes how many ruler cells a width
 * gets, and Cell_Times gives each its time, which Parts_Of splits for the two text forms. The
 * handle rectangles are y-up, and Hit needs its point in the same axis.
 */
#include "Timeline_Geometry.h"

#include "media/Time_Model.h"
#include "timeline/Timeline_View_Range.h"

#include <cmath>

namespace Timeline {

int Cell_Count(double width)
{
    if (width <= 0)
        return 0;
    int count = 0;
    // Cell 0 counts at any positive width, a later one while its left edge lies inside: 162 px
    // give 2 cells, 163 give 3.
    for (int k = 0; k == 0 || kCell_Width * k < width; ++k)
        ++count;
    return count;
}

QList<float> Cell_Times(float duration, double width)
{
    QList<float> times;
    const int count = Cell_Count(width);
    if (count == 0)
        return times;
    // The width in cells, fraction included, so the last time can pass the duration: 100 s over
    // 200 px is 2.47 cells of 40.5 s, and the third ends at 121.5.
    const float w81 = float(width / double(kCell_Width));
    const float step = duration / w81;
    float t = step;
    for (int k = 0; k < count; ++k) {
        times.append(t);
        t = t + step;
    }
    return times;
}

Clock_Parts Parts_Of(float t)
{
    Clock_Parts parts;
    parts.h = int(t / 3600.0f);
    parts.m = int(t / 60.0f - float(parts.h * 60));
    parts.s = int(t - float(parts.m * 60) - float(parts.h * 3600));
    return parts;
}

QString Label_Text(const Clock_Parts &parts)
{
    return QString::asprintf("%02d:%02d:%02d", parts.h, parts.m, parts.s);
}

QString Time_Stamp_Text(const Clock_Parts &parts)
{
    return QString::asprintf("%02u:%02u:%02u.000", unsigned(parts.h), unsigned(parts.m), unsigned(parts.s));
}

float Ruler_Duration(double duration_in_seconds)
{
    return duration_in_seconds > 0.0 ? float(duration_in_seconds) : 30.0f;
}

float Dragged_Edge(float q, const Time_Model &time, const Timeline_View_Range &range, double width)
{
    if (!time.Has_Pictures() || range.Span() <= 0.0)
        return q;
    // A picture 0.1 percent wide in an 800 px view spanning 20 percent takes 4 px, so the edge
    // snaps; at a span of 40 it takes 2 and q stays.
    if (time.Percent_Width_At(q) * width / range.Span() < kSnap_Pixels)
        return q;
    return time.Nearest_Edge(q);
}

float Percent_To_X(float percent, double width)
{
    return float(double(percent) * width / 100.0);
}

float X_To_Percent(double x, float width)
{
    return float(100.0 * x / double(width));
}

float Clamp_Percent(float q)
{
    if (q <= 0.0f)
        return 0.0f;
    if (q > 100.0f)
        return 100.0f;
    return q;
}

QRectF Knob_Rect(float px, double height)
{
    return QRectF(double(px) - 10.0, height - 10.0, 20.0, 20.0);
}

QRectF Start_Handle_Rect(float sx, double height)
{
    return QRectF(double(sx), height - 32.0, 5.0, 12.0);
}

QRectF End_Handle_Rect(float ex, double height)
{
    return QRectF(double(ex) - 5.0, height - 32.0, 5.0, 12.0);
}

bool Hit(const QRectF &rect, double x, double y)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;
    return rect.left() <= x && x < rect.left() + rect.width() && rect.top() <= y
        && y < rect.top() + rect.height();
}

QSize Thumbnail_Size(int frame_width, int frame_height)
{
    if (frame_width <= 0 || frame_height <= 0)
        return QSize();
    const float r = float(frame_width) / float(frame_height);
    // 1920 × 1080 gives 45.56, so the height is 46.
    const float th = std::ceil(81.0f / r);
    return QSize(kThumbnail_Width, int(th));
}

int Thumbnail_Y(int picture_height)
{
    return int((60.0 - picture_height) * 0.5 + 30.0);
}

} // namespace Timeline
