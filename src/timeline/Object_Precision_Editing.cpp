#include "timeline/Object_Precision_Editing.h"

#include "app/AppDelegate.h"
#include "app/Object_Destinations.h"
#include "app/Qt_Dialogs.h"
#include "media/Frame_Time.h"
#include "media/Keyframe_Index.h"
#include "timeline/Edit_Keys.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/Segment_Edits.h"
#include "timeline/View_Video_Timeline.h"
#include "tools/Clock_Strings.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QScrollBar>
#include <QStatusBar>

namespace {
// The box layout under `root` that holds `widget`, so that a widget can be placed beside it.
QBoxLayout *Layout_Holding(QLayout *root, QWidget *widget, int *index)
{
    if (!root)
        return nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(root); box && box->indexOf(widget) >= 0) {
        *index = box->indexOf(widget);
        return box;
    }
    for (int i = 0; i < root->count(); ++i) {
        if (QBoxLayout *found = Layout_Holding(root->itemAt(i)->layout(), widget, index))
            return found;
    }
    return nullptr;
}

// Menus show the key beside the text; the key itself reaches the application's key filter, so that it
// acts only while the main window is in front and no text input has focus.
QAction *Menu_Action(QMenu *menu, const QString &text, const QString &key, QObject *context,
                     std::function<void()> command)
{
    auto *action = new QAction(key.isEmpty() ? text : text + u'\t' + key, menu);
    QObject::connect(action, &QAction::triggered, context, std::move(command));
    menu->addAction(action);
    return action;
}
} // namespace

Object_Precision_Editing::Object_Precision_Editing(AppDelegate &app, Ui::MainWindow &ui,
                                                   Object_Destinations &destinations)
    : QObject(&app)
    , m_app(app)
    , m_destinations(destinations)
{
    QMainWindow *window = app.window;
    connect(&app, &AppDelegate::Preparation_Finished, this, &Object_Precision_Editing::Show_Kept_Position);

    // The frame number beside the clock.
    m_Frame_Label = new QLabel(window);
    m_Frame_Label->setObjectName(QStringLiteral("labelCurrentFrame"));
    m_Frame_Label->setMinimumWidth(90);
    int index = 0;
    if (QBoxLayout *row = Layout_Holding(window->centralWidget()->layout(), app.labelCurrentTime, &index))
        row->insertWidget(index + 1, m_Frame_Label);

    // The scroll bar of a zoomed timeline, under it.
    View_Video_Timeline *timeline = app.viewTimeline;
    auto *bar = new QScrollBar(Qt::Horizontal, window);
    bar->setObjectName(QStringLiteral("scrollTimeline"));
    bar->setFocusPolicy(Qt::NoFocus);
    if (QBoxLayout *row = Layout_Holding(window->centralWidget()->layout(), timeline, &index)) {
        auto *column = new QWidget(window);
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        row->replaceWidget(timeline, column);
        stack->addWidget(timeline);
        stack->addWidget(bar);
        column->setSizePolicy(timeline->sizePolicy());
    }
    timeline->Set_Scroll_Bar(bar);

    // Edit menu after File.
    auto *edit = new QMenu(QStringLiteral("&Edit"), window);
    edit->setObjectName(QStringLiteral("menuEdit"));
    ui.menubar->insertMenu(ui.menuSegment->menuAction(), edit);
    QAction *undo = Menu_Action(edit, QStringLiteral("Undo"), QStringLiteral("Ctrl+Z"), this,
                                [this] { Undo_Segments(); });
    QAction *redo = Menu_Action(edit, QStringLiteral("Redo"), QStringLiteral("Ctrl+Shift+Z"), this,
                                [this] { Redo_Segments(); });
    undo->setObjectName(QStringLiteral("actionUndo"));
    redo->setObjectName(QStringLiteral("actionRedo"));
    undo->setEnabled(false);
    redo->setEnabled(false);
    QUndoStack &history = app.segmentEditor()->History();
    const auto name_steps = [undo, redo, &history] {
        const auto named = [](const QString &verb, const QString &step) {
            return (step.isEmpty() ? verb : verb + u' ' + step);
        };
        undo->setText(named(QStringLiteral("Undo"), history.undoText()) + QStringLiteral("\tCtrl+Z"));
        redo->setText(named(QStringLiteral("Redo"), history.redoText()) + QStringLiteral("\tCtrl+Shift+Z"));
        undo->setEnabled(history.canUndo());
        redo->setEnabled(history.canRedo());
    };
    // The menu as the context: the history outlives it when the window goes first.
    connect(&history, &QUndoStack::indexChanged, edit, name_steps);
    connect(&history, &QUndoStack::cleanChanged, edit, name_steps);
    edit->addSeparator();
    Menu_Action(edit, QStringLiteral("Go to Time…"), QStringLiteral("Ctrl+G"), this, [this] {
        Go_To_Time();
    })->setObjectName(QStringLiteral("actionGoToTime"));
    Menu_Action(edit, QStringLiteral("Previous Keyframe"), QStringLiteral("Shift+,"), this, [this] {
        Go_To_Keyframe(false);
    })->setObjectName(QStringLiteral("actionPreviousKeyframe"));
    Menu_Action(edit, QStringLiteral("Next Keyframe"), QStringLiteral("Shift+."), this, [this] {
        Go_To_Keyframe(true);
    })->setObjectName(QStringLiteral("actionNextKeyframe"));
    Menu_Action(edit, QStringLiteral("Zoom In"), QStringLiteral("+"), this, [this] {
        Zoom_Timeline(2.0);
    })->setObjectName(QStringLiteral("actionZoomIn"));
    Menu_Action(edit, QStringLiteral("Zoom Out"), QStringLiteral("-"), this, [this] {
        Zoom_Timeline(0.5);
    })->setObjectName(QStringLiteral("actionZoomOut"));

    QMenu *segment = ui.menuSegment;
    segment->addSeparator();
    Menu_Action(segment, QStringLiteral("Set Start at Playhead"), QStringLiteral("I"), this, [this] {
        Set_Start_At_Playhead();
    })->setObjectName(QStringLiteral("actionSetStart"));
    Menu_Action(segment, QStringLiteral("Set End at Playhead"), QStringLiteral("O"), this, [this] {
        Set_End_At_Playhead();
    })->setObjectName(QStringLiteral("actionSetEnd"));
    Menu_Action(segment, QStringLiteral("Remove Segment"), QStringLiteral("Delete"), this, [this] {
        Remove_Segment();
    })->setObjectName(QStringLiteral("actionRemoveSegment"));

    // File: the segment list as a file, before Quit.
    auto *export_list = new QAction(QStringLiteral("Export Segment List…"), window);
    auto *import_list = new QAction(QStringLiteral("Import Segment List…"), window);
    export_list->setObjectName(QStringLiteral("actionExportSegmentList"));
    import_list->setObjectName(QStringLiteral("actionImportSegmentList"));
    connect(export_list, &QAction::triggered, this, [this] { Export_Segment_List(); });
    connect(import_list, &QAction::triggered, this, [this] { Import_Segment_List(); });
    QAction *separator = ui.menuFile->insertSeparator(ui.actionQuit);
    ui.menuFile->insertAction(separator, export_list);
    ui.menuFile->insertAction(separator, import_list);
}

bool Object_Precision_Editing::Key_Pressed(int key, Qt::KeyboardModifiers modifiers)
{
    using C = Edit_Command;
    switch (Edit_Command_Of(key, modifiers)) {
    case C::None:
        return false;
    case C::Set_Start:
        Set_Start_At_Playhead();
        break;
    case C::Set_End:
        Set_End_At_Playhead();
        break;
    case C::Remove_Segment:
        Remove_Segment();
        break;
    case C::Escape:
        if (m_app.Preview_Running()) {
            m_app.Stop_Preview();
            break;
        }
        if (m_app.segmentEditor()->Selected() < 0)
            return false;
        m_app.Select_Segment(-1);
        break;
    case C::Preview_Cuts:
        m_app.Preview_Cuts();
        break;
    case C::Preview_Fast_Cuts:
        m_app.Preview_Fast_Cuts();
        break;
    case C::Undo:
        Undo_Segments();
        break;
    case C::Redo:
        Redo_Segments();
        break;
    case C::Previous_Frame:
        Step_Frames(-1);
        break;
    case C::Next_Frame:
        Step_Frames(1);
        break;
    case C::Previous_Keyframe:
        Go_To_Keyframe(false);
        break;
    case C::Next_Keyframe:
        Go_To_Keyframe(true);
        break;
    case C::Second_Back:
        Step_Seconds(-1.0);
        break;
    case C::Second_Forward:
        Step_Seconds(1.0);
        break;
    case C::Go_To_Start:
        Go_To_Percent(0.0f);
        break;
    case C::Go_To_End:
        Go_To_Percent(m_app.Edit_Time().Percent_Of_Last());
        break;
    case C::Previous_Edge:
        Go_To_Edge(false);
        break;
    case C::Next_Edge:
        Go_To_Edge(true);
        break;
    case C::Toggle_Play:
        Toggle_Play();
        break;
    case C::Go_To_Time:
        Go_To_Time();
        break;
    case C::Zoom_In:
        Zoom_Timeline(2.0);
        break;
    case C::Zoom_Out:
        Zoom_Timeline(0.5);
        break;
    }
    return true;
}

void Object_Precision_Editing::Show_Status(const QString &text)
{
    if (m_app.window)
        m_app.window->statusBar()->showMessage(text, 6000);
}

void Object_Precision_Editing::Set_Edge_At_Playhead(bool start)
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return;
    if (Refuse_Edit_While_Busy())
        return;
    const Time_Model &time = m_app.Edit_Time();
    // The in-point is the start of the picture under the playhead, the out-point its end: both keep it.
    const qint64 picture = time.Picture_Of(m_app.f_Timeline_Position);
    const float p = !time.Has_Pictures() ? m_app.f_Timeline_Position
        : start                          ? time.Percent_Of(picture)
                                         : time.Percent_Of_End(picture);
    int target =
        Edit_Target(m_app.array_Segments, m_app.segmentEditor()->Selected(), m_app.f_Timeline_Position);
    // An edge moved past the other one would leave a segment of nothing or inverted: the key acts on the
    // segment under the playhead instead, or makes a new one there.
    const auto passes = [&](int index) {
        const Object_Segment &s = m_app.array_Segments.at(index);
        return start ? !(p < s.f_End) : !(p > s.f_Start);
    };
    if (target >= 0 && passes(target)) {
        const int under = Segment_Under(m_app.array_Segments, m_app.f_Timeline_Position);
        target = under >= 0 && under != target && !passes(under) ? under : -1;
        if (target < 0 && ::Point_Inside_Segment(m_app.array_Segments, p)) {
            return Show_Status(start ? QStringLiteral("The start would be at or after the segment's end; "
                                                      "select the segment to change, or move the playhead.")
                                     : QStringLiteral("The end would be at or before the segment's start; "
                                                      "select the segment to change, or move the playhead."));
        }
    }
    const auto after =
        start ? Set_Start_At(m_app.array_Segments, target, p) : Set_End_At(m_app.array_Segments, target, p);
    if (!after)
        return m_app.Show_Validation_Alert(QStringLiteral("Invalid Segment Position."));
    const Object_Segment &changed = target < 0 ? after->last() : after->at(target);
    if (changed.f_End <= changed.f_Start
        || (time.Has_Pictures() && time.Pictures_Of(changed.f_Start, changed.f_End).Empty())) {
        return Show_Status(QStringLiteral("That segment would hold no picture of the video."));
    }
    const QString name = target < 0 ? QStringLiteral("Add Segment")
        : start                     ? QStringLiteral("Set Start")
                                    : QStringLiteral("Set End");
    if (!m_app.segmentEditor()->Apply(name, *after))
        return;
    // A segment added here is the one the other key finishes.
    if (target < 0)
        m_app.segmentEditor()->Select(int(m_app.array_Segments.size()) - 1);
}

bool Object_Precision_Editing::Refuse_Edit_While_Busy()
{
    if (!m_app.Command_Running())
        return false;
    Show_Status(QStringLiteral("The segments cannot change while a command works from them."));
    return true;
}

void Object_Precision_Editing::Set_Start_At_Playhead()
{
    Set_Edge_At_Playhead(true);
}

void Object_Precision_Editing::Set_End_At_Playhead()
{
    Set_Edge_At_Playhead(false);
}

void Object_Precision_Editing::Remove_Segment()
{
    if (Refuse_Edit_While_Busy())
        return;
    const int target =
        Edit_Target(m_app.array_Segments, m_app.segmentEditor()->Selected(), m_app.f_Timeline_Position);
    if (target < 0)
        return;
    m_app.segmentEditor()->Apply(QStringLiteral("Remove Segment"),
                                 ::Remove_Segment(m_app.array_Segments, target));
}

void Object_Precision_Editing::Undo_Segments()
{
    if (Refuse_Edit_While_Busy())
        return;
    m_app.segmentEditor()->History().undo();
}

void Object_Precision_Editing::Redo_Segments()
{
    if (Refuse_Edit_While_Busy())
        return;
    m_app.segmentEditor()->History().redo();
}

void Object_Precision_Editing::Go_To_Percent(float p)
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return;
    m_app.f_Timeline_Position = qBound(0.0f, p, 100.0f);
    m_app.Set_Video_Current_Position(m_app.f_Timeline_Position);
    m_app.viewTimeline->Show_Percent(m_app.f_Timeline_Position);
    m_app.Redraw_Timeline(true);
}

void Object_Precision_Editing::Step_Frames(qint64 frames)
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return;
    if (m_app.player && m_app.player->playbackState() == QMediaPlayer::PlayingState)
        m_app.OnVideoPause(&m_app);
    const Time_Model &time = m_app.Edit_Time();
    if (time.Has_Pictures())
        return Go_To_Percent(time.Percent_After_Pictures(m_app.f_Timeline_Position, frames));
    // Without pictures the steps are those of a 25 fps video.
    Go_To_Percent(Percent_After_Frames(m_app.f_Timeline_Position, frames, 25.0, m_app.Edit_Duration()));
}

void Object_Precision_Editing::Step_Seconds(double seconds)
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return;
    Go_To_Percent(m_app.Edit_Time().Percent_After_Seconds(m_app.f_Timeline_Position, seconds));
}

void Object_Precision_Editing::Go_To_Keyframe(bool next)
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return;
    const Time_Model &time = m_app.Edit_Time();
    if (!time.Has_Pictures())
        return;
    const Keyframe_Index *index = m_app.keyframeIndex();
    if (!index || !index->Is_Ready() || !index->List().valid
        || QFileInfo(index->Video()) != QFileInfo(m_app.s_File_Path))
        return Show_Status(QStringLiteral("The keyframes of this video are still being read."));
    if (m_app.player && m_app.player->playbackState() == QMediaPlayer::PlayingState)
        m_app.OnVideoPause(&m_app);
    const qint64 shown = time.Picture_Of(m_app.f_Timeline_Position);
    std::optional<qint64> found;
    for (const double keyframe : index->List().keyframes) {
        const qint64 picture = time.Shown_At(keyframe);
        if (next ? picture > shown && (!found || picture < *found)
                 : picture < shown && (!found || picture > *found))
            found = picture;
    }
    if (!found)
        return Show_Status(next ? QStringLiteral("There is no keyframe after this picture.")
                                : QStringLiteral("There is no keyframe before this picture."));
    Go_To_Percent(time.Percent_Of(*found));
}

void Object_Precision_Editing::Go_To_Edge(bool next)
{
    const auto edge = next ? Next_Edge(m_app.array_Segments, m_app.f_Timeline_Position)
                           : Previous_Edge(m_app.array_Segments, m_app.f_Timeline_Position);
    if (edge)
        Go_To_Percent(*edge);
}

void Object_Precision_Editing::Toggle_Play()
{
    if (m_app.Video_Playing())
        m_app.OnVideoPause(&m_app);
    else
        m_app.OnVideoPlay(&m_app);
}

void Object_Precision_Editing::Go_To_Time()
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return;
    // Filled with the playhead's time and selected: an edit of it, or typing over it, both work.
    const QString now =
        Clock_String_From_Exact_Seconds(m_app.Edit_Time().Shown_Time(m_app.f_Timeline_Position));
    const std::optional<QString> text = m_app.dialogs().Ask_Text_Filled(
        QStringLiteral("Go to Time"),
        QStringLiteral("Time (HH:MM:SS.mmm, MM:SS or seconds) or frame (#1234):"), now);
    if (text)
        Go_To_Time_Text(*text);
}

bool Object_Precision_Editing::Go_To_Time_Text(const QString &text)
{
    const Time_Model &time = m_app.Edit_Time();
    if (const std::optional<qint64> frame = Frame_From_Text(text)) {
        if (!time.Has_Pictures() || *frame > time.Last()) {
            m_app.dialogs().Alert(QStringLiteral("There is no frame %1 in this video.").arg(*frame),
                                  time.Has_Pictures()
                                      ? QStringLiteral("Its frames are numbered 0 to %1.").arg(time.Last())
                                      : QStringLiteral("This file has no pictures."),
                                  {QStringLiteral("Close")});
            return false;
        }
        Go_To_Percent(time.Percent_Of(*frame));
        return true;
    }
    const std::optional<double> seconds = Seconds_From_Time_Text(text);
    if (!seconds) {
        m_app.dialogs().Alert(
            QStringLiteral("\"%1\" is not a time.").arg(text),
            QStringLiteral("Type a time as HH:MM:SS.mmm, MM:SS or seconds, for example 01:02:03.500, "
                           "02:03 or 123.5, or a frame number as #1234."),
            {QStringLiteral("Close")});
        return false;
    }
    if (*seconds > m_app.Edit_Duration()) {
        m_app.dialogs().Alert(
            QStringLiteral("%1 is past the end of the video.").arg(text.trimmed()),
            QStringLiteral("The video lasts %1.").arg(Clock_String_From_Exact_Seconds(m_app.Edit_Duration())),
            {QStringLiteral("Close")});
        return false;
    }
    // On the picture shown at that time, so that the clock, the label and a cut agree.
    Go_To_Percent(time.Has_Pictures() ? time.Percent_Of(time.Shown_At(*seconds))
                                      : time.Percent_Of_Seconds(*seconds));
    return true;
}

bool Object_Precision_Editing::Set_Segment_Edge_From_Text(int index, bool start, const QString &text)
{
    if (index < 0 || index >= m_app.array_Segments.size() || m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return false;
    if (Refuse_Edit_While_Busy())
        return false;
    const std::optional<double> seconds = Seconds_From_Time_Text(text);
    if (!seconds || *seconds > m_app.Edit_Duration()) {
        m_app.dialogs().Alert(QStringLiteral("\"%1\" is not a time within the video.").arg(text),
                              QStringLiteral("Type a time as HH:MM:SS.mmm, MM:SS or seconds, up to %1.")
                                  .arg(Clock_String_From_Exact_Seconds(m_app.Edit_Duration())),
                              {QStringLiteral("Close")});
        return false;
    }
    const Time_Model &time = m_app.Edit_Time();
    const float p = time.Percent_Of_Seconds(*seconds);
    auto after =
        start ? Set_Start_At(m_app.array_Segments, index, p) : Set_End_At(m_app.array_Segments, index, p);
    if (!after)
        return true;
    Object_Segment &changed = (*after)[index];
    if (time.Has_Pictures()) {
        if (time.Pictures_Of(changed.f_Start, changed.f_End).Empty()) {
            m_app.dialogs().Alert(QStringLiteral("That segment would hold no picture of the video."),
                                  QStringLiteral("Its start must lie before its end."),
                                  {QStringLiteral("Close")});
            return false;
        }
        std::tie(changed.f_Start, changed.f_End) = time.Snapped_Segment(changed.f_Start, changed.f_End);
    }
    m_app.segmentEditor()->Apply(start ? QStringLiteral("Set Start") : QStringLiteral("Set End"), *after);
    return true;
}

void Object_Precision_Editing::Zoom_Timeline(double factor)
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return;
    m_app.viewTimeline->Zoom(factor, m_app.f_Timeline_Position);
    qCInfo(lcTrace, "view %.4f %% to %.4f %%", m_app.viewTimeline->Range().Start(),
           m_app.viewTimeline->Range().End());
}

void Object_Precision_Editing::Export_Segment_List()
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0 || m_app.array_Segments.isEmpty())
        return m_app.Show_Validation_Alert(QStringLiteral("There are no segments to export."));
    const QString path = m_destinations.Choose_Save_Path(QStringLiteral("Export Segment List"),
                                                         QStringLiteral("segments.csv"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)
        || file.write(Segment_List_Csv(m_app.array_Segments, m_app.Edit_Duration()).toUtf8()) < 0
        || !file.commit()) {
        m_app.dialogs().Alert(QStringLiteral("The segment list could not be saved."),
                              QStringLiteral("%1: %2").arg(path, file.errorString()),
                              {QStringLiteral("Close")});
    }
}

void Object_Precision_Editing::Import_Segment_List()
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return m_app.Show_Validation_Alert(QStringLiteral("Open a video before importing a segment list."));
    if (Refuse_Edit_While_Busy())
        return;
    const QStringList chosen = m_app.dialogs().Open_Files({QStringLiteral("csv")}, false);
    if (chosen.isEmpty())
        return;
    QFile file(chosen.first());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_app.dialogs().Alert(QStringLiteral("The segment list could not be read."),
                              QStringLiteral("%1: %2").arg(chosen.first(), file.errorString()),
                              {QStringLiteral("Close")});
        return;
    }
    const Segment_Csv_Import imported =
        Segments_From_Csv(QString::fromUtf8(file.readAll()), m_app.Edit_Time());
    if (!imported.error.isEmpty()) {
        // The list in the window stays as it is.
        m_app.dialogs().Alert(
            QStringLiteral("The segment list was not imported."),
            QStringLiteral("%1\n\n%2").arg(imported.error, QDir::toNativeSeparators(chosen.first())),
            {QStringLiteral("Close")});
        return;
    }
    m_app.segmentEditor()->Select(-1);
    m_app.segmentEditor()->Apply(QStringLiteral("Import Segment List"), imported.segments);
}

void Object_Precision_Editing::Update_Frame_Label(double seconds)
{
    if (!m_Frame_Label)
        return;
    m_Frame_Label->setText(m_app.Edit_Time().Frame_Label(seconds));
    qCInfo(lcTrace, "label %s", qPrintable(m_Frame_Label->text()));
}
void Object_Precision_Editing::Show_Kept_Position()
{
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0)
        return;
    // Without this the clock kept the last video's time and the player its first frame, while the knob
    // stood at the kept percent: a capture then took a picture the user had not seen.
    m_app.f_Current_Position = m_app.f_Timeline_Position;
    const double x = m_app.Edit_Time().Shown_Time(m_app.f_Current_Position);
    m_app.labelCurrentTime->setText(Clock_String_From_Exact_Seconds(x));
    Update_Frame_Label(x);
    // At once and without pausing (a Play pressed right after opening goes on); a player still loading
    // seeks when it has loaded.
    m_app.setCurrentTime(x);
}
