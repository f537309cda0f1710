#pragma once

#include <QList>
#include <QRectF>
#include <optional>

// A marked span of the video, in timeline percent (0 to 100 of the duration).
struct Object_Segment
{
    bool b_Mouse_Down_Start = false;
    bool b_Mouse_Down_End = false;
    float f_Start = 0.0f;
    float f_End = 0.0f;
    float f_Start_To_Left_Limit = 0.0f;
    float f_Start_To_Right_Limit = 0.0f;
    float f_End_To_Left_Limit = 0.0f;
    float f_End_To_Right_Limit = 0.0f;
    QRectF rectStart; // hit areas, view coordinates with y growing upward
    QRectF rectEnd;
};

// One darkened gap: origin x is its start, width holds its END (not its length).
struct Object_Disabled_Rectangle
{
    QRectF m_Rect;
    float Start() const { return float(m_Rect.x()); }
    float End() const { return float(m_Rect.width()); }
};

using Segment_List = QList<Object_Segment>;

constexpr float kSegment_Length = 5.0f;

bool Point_Inside_Segment(const Segment_List &segments, float p);
bool Empty_Segment(const Segment_List &segments);
float Return_Left_Limit_From_Start_Position(const Segment_List &segments, float p);
float Return_Right_Limit_From_End_Position(const Segment_List &segments, float p);
QList<Object_Disabled_Rectangle> Calculate_Disabled_Rectangles(const Segment_List &segments);

// The segment a new one at the playhead would be, or none when its start or end lies in another.
std::optional<Object_Segment> New_Segment_At(const Segment_List &segments, float timeline_position);

Segment_List Sorted_By_Start(Segment_List segments);
