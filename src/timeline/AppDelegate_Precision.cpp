/*
 * Ties precise segment editing into the application: it builds the segment editor, its guard and
 * the docked list, supplies the time model of the open video, and refreshes the views when
 * segments or the video change. Build_Precision_Controls has to run first, because Select_Segment
 * and Precision_Video_Opened use what it creates without checking. A change reported by the editor
 * reaches the commands, the timeline and the list through Segments_Changed.
 */
#include "app/AppDelegate.h"

#include "media/Frame_Time.h"
#include "media/Keyframe_Index.h"
#include "timeline/Object_Precision_Editing.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/View_Segment_List.h"
#include "timeline/View_Video_Timeline.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>

void AppDelegate::Build_Precision_Controls()
{
    m_Segment_Editor = new Object_Segment_Editor(array_Segments, this);
    connect(m_Segment_Editor, &Object_Segment_Editor::Changed, this, &AppDelegate::Segments_Changed);
    // A segment past the last picture would export as sound alone, or as nothing.
    m_Segment_Editor->Set_Guard(
        [this](const Object_Segment &segment) { return Pictureless_Segment_Reason(segment); });
    connect(m_Segment_Editor, &Object_Segment_Editor::Refused, this, [this](const QString &reason) {
        dialogs().Alert(QStringLiteral("The segment would hold no picture."), reason,
                        {QStringLiteral("Close")});
    });
    m_Precision = new Object_Precision_Editing(*this, *m_ui, *m_Destinations);

    // The segment list, beside the video.
    auto *dock = new QDockWidget(QStringLiteral("Segments"), window);
    // QMainWindow's saved state identifies docks by object name.
    dock->setObjectName(QStringLiteral("dockSegments"));
    // Leaving out DockWidgetClosable means the dock has no close button.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_Segment_List_View = new View_Segment_List(*this, dock);
    dock->setWidget(m_Segment_List_View);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
}

double AppDelegate::Edit_Duration() const
{
    return f_Exact_Duration_in_Seconds;
}

const Time_Model &AppDelegate::Edit_Time() const
{
    // The index counts only when it is ready, holds pictures and belongs to the open file; another
    // video's list would give wrong times. The empty check also guards the last() calls below.
    const Keyframe_Index *index = m_Keyframe_Index;
    const bool indexed = index && index->Is_Ready() && index->List().valid && !index->List().frames.isEmpty()
        && !s_File_Path.isEmpty() && QFileInfo(index->Video()) == QFileInfo(s_File_Path);
    // These four values are the cache's key. Without an index the last two are -1, so the model is
    // rebuilt once the index becomes usable, say with 250 pictures and the last at 9.96.
    const Time_Model_Source source {f_Exact_Duration_in_Seconds, f_Frame_Rate,
                                    indexed ? index->List().frames.size() : -1,
                                    indexed ? index->List().frames.last() : -1.0};
    if (source == m_Time_Model_Source)
        return m_Time_Model;
    m_Time_Model_Source = source;
    m_Time_Model = indexed ? Time_Model::From_Pictures(f_Exact_Duration_in_Seconds, index->List().frames,
                                                       Frame_Interval(index->List()), index->List().last_end)
                           : Time_Model::Constant(f_Exact_Duration_in_Seconds, f_Frame_Rate);
    return m_Time_Model;
}

void AppDelegate::Segments_Changed()
{
    Update_Command_States();
    Redraw_Timeline(true);
    // The editor's signal is connected before the list is built, hence the check.
    if (m_Segment_List_View)
        m_Segment_List_View->Refresh();
}

void AppDelegate::Select_Segment(int index)
{
    m_Segment_Editor->Select(index);
}

void AppDelegate::Precision_Video_Opened(const QString &probe_report)
{
    // The rate comes first because Edit_Time builds its model from it, so later steps that ask for
    // times get the new video's.
    f_Frame_Rate = Frame_Rate_From_Report(probe_report);
    s_Opened_Probe_Report = probe_report;
    m_Segment_Editor->Clear_History();
    viewTimeline->Forget_Whole_Strip();
    viewTimeline->Set_Range(Timeline_View_Range());
    m_Segment_List_View->Refresh();
    m_Precision->Update_Frame_Label(0.0);
}
