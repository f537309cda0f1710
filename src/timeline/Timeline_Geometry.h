#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

class Time_Model;
class Timeline_View_Range;

// Arithmetic of the timeline paint, in the view's y-up coordinates (H − y on screen).
namespace Timeline {

constexpr int kCell_Width = 81;
constexpr int kThumbnail_Width = 81;

struct Clock_Parts
{
    int h = 0, m = 0, s = 0;
};

// Number of ruler cells for a width: ceil(W / 81), cell 0 always.
int Cell_Count(double width);

// Time at the right edge of each cell, accumulated in single precision as the ruler does.
QList<float> Cell_Times(float duration, double width);

Clock_Parts Parts_Of(float t);
QString Label_Text(const Clock_Parts &parts); // "%02d:%02d:%02d"
QString Time_Stamp_Text(const Clock_Parts &parts); // "%02u:%02u:%02u.000"

// Duration that scales the ruler: the video's exact length, or 30 s with none.
float Ruler_Duration(double duration_in_seconds);

float Percent_To_X(float percent, double width);
float X_To_Percent(double x, float width);
float Clamp_Percent(float q);

QRectF Knob_Rect(float px, double height);
QRectF Start_Handle_Rect(float sx, double height);
QRectF End_Handle_Rect(float ex, double height);

// Where a dragged segment edge goes for the pointer at percent q: onto the nearest picture edge once the
// zoom shows a picture at least kSnap_Pixels wide (there a pixel is a fraction of a picture), else q as it
// is.
constexpr double kSnap_Pixels = 3.0;
float Dragged_Edge(float q, const Time_Model &time, const Timeline_View_Range &range, double width);

// Hit test with left and bottom edges inside; an empty rectangle holds no point.
bool Hit(const QRectF &rect, double x, double y);

// 81 × ceil(81 / r) for a frame of w × h, r = w / h in single precision.
QSize Thumbnail_Size(int frame_width, int frame_height);

// Bottom of a thumbnail of height h_p centred on y = 60.
int Thumbnail_Y(int picture_height);

} // namespace Timeline
