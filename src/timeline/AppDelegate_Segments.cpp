/*
 * Binds the segment rules, which are free functions over a list, to the window's own
 * array_Segments, and handles the toolbar's add and remove-all. Both edits hand a whole new list
 * to m_Segment_Editor and then ask for a repaint.
 */
#include "app/AppDelegate.h"

#include "timeline/Object_Segment_Editor.h"
#include "timeline/View_Video_Timeline.h"

bool AppDelegate::Point_Inside_Segment(float p) const
{
    // The leading :: is needed: inside the class the member's name hides the free function.
    return ::Point_Inside_Segment(array_Segments, p);
}

bool AppDelegate::Empty_Segment() const
{
    return ::Empty_Segment(array_Segments);
}

float AppDelegate::Return_Left_Limit_From_Start_Position(float p) const
{
    return ::Return_Left_Limit_From_Start_Position(array_Segments, p);
}

float AppDelegate::Return_Right_Limit_From_End_Position(float p) const
{
    return ::Return_Right_Limit_From_End_Position(array_Segments, p);
}

void AppDelegate::Calculate_Disabled_Rectangles()
{
    // The result is stored, so it has to be computed again after array_Segments changes.
    array_Disabled_Rectangles = ::Calculate_Disabled_Rectangles(array_Segments);
}

void AppDelegate::Redraw_Timeline(bool dont_load_thumbnails)
{
    // Passing false does not clear a flag set by an earlier call.
    if (dont_load_thumbnails)
        b_Dont_Load_Thumbnails = true;
    viewTimeline->update();
}

void AppDelegate::OnToolbarAddStartPoint(QObject *)
{
    const std::optional<Object_Segment> segment = New_Segment_At(array_Segments, f_Timeline_Position);
    if (!segment) {
        dialogs().Alert(QStringLiteral("Invalid Segment Position."),
                        QStringLiteral("Invalid Segment Position."), {QStringLiteral("Close")});
        return;
    }
    // The segment is added to a copy, so a refused Apply leaves array_Segments untouched here.
    Segment_List after = array_Segments;
    after.append(*segment);
    if (!m_Segment_Editor->Apply(QStringLiteral("Add Segment"), after))
        return;
    Redraw_Timeline(true);
}

void AppDelegate::OnToolbarRemoveAllSegments(QObject *)
{
    m_Segment_Editor->Select(-1);
    m_Segment_Editor->Apply(QStringLiteral("Remove All Segments"), Segment_List());
    Redraw_Timeline(true);
}
