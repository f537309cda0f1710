#include "app/AppDelegate.h"
#include "app/Qt_Dialogs.h"

#include "export/Fast_Cut_Plan.h"
#include "media/Frame_Time.h"
#include "media/Keyframe_Index.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/Segment_Edits.h"
#include "timeline/View_Segment_List.h"
#include "timeline/View_Video_Timeline.h"
#include "tools/Clock_Strings.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QDockWidget>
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
    connect(this, &AppDelegate::Preparation_Finished, this, &AppDelegate::Show_Kept_Position);

    // The frame number beside the clock.
    labelCurrentFrame = new QLabel(window);
    labelCurrentFrame->setObjectName(QStringLiteral("labelCurrentFrame"));
    labelCurrentFrame->setMinimumWidth(90);
    int index = 0;
    if (QBoxLayout *row = Layout_Holding(window->centralWidget()->layout(), labelCurrentTime, &index))
        row->insertWidget(index + 1, labelCurrentFrame);

    // The scroll bar of a zoomed timeline, under it.
    auto *bar = new QScrollBar(Qt::Horizontal, window);
    bar->setObjectName(QStringLiteral("scrollTimeline"));
    bar->setFocusPolicy(Qt::NoFocus);
    if (QBoxLayout *row = Layout_Holding(window->centralWidget()->layout(), viewTimeline, &index)) {
        auto *column = new QWidget(window);
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        row->replaceWidget(viewTimeline, column);
        stack->addWidget(viewTimeline);
        stack->addWidget(bar);
        column->setSizePolicy(viewTimeline->sizePolicy());
    }
    viewTimeline->Set_Scroll_Bar(bar);

    // The segment list, beside the video.
    auto *dock = new QDockWidget(QStringLiteral("Segments"), window);
    dock->setObjectName(QStringLiteral("dockSegments"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_Segment_List_View = new View_Segment_List(*this, dock);
    dock->setWidget(m_Segment_List_View);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);

    // Edit menu after File.
    auto *edit = new QMenu(QStringLiteral("&Edit"), window);
    edit->setObjectName(QStringLiteral("menuEdit"));
    m_ui->menubar->insertMenu(m_ui->menuSegment->menuAction(), edit);
    QAction *undo = Menu_Action(edit, QStringLiteral("Undo"), QStringLiteral("Ctrl+Z"), this,
                                [this] { Undo_Segments(); });
    QAction *redo = Menu_Action(edit, QStringLiteral("Redo"), QStringLiteral("Ctrl+Shift+Z"), this,
                                [this] { Redo_Segments(); });
    undo->setObjectName(QStringLiteral("actionUndo"));
    redo->setObjectName(QStringLiteral("actionRedo"));
    undo->setEnabled(false);
    redo->setEnabled(false);
    QUndoStack &history = m_Segment_Editor->History();
    const auto name_steps = [undo, redo, &history] {
        const auto named = [](const QString &verb, const QString &step) {
            return (step.isEmpty() ? verb : verb + u' ' + step);
        };
        undo->setText(named(QStringLiteral("Undo"), history.undoText()) + QStringLiteral("\tCtrl+Z"));
        redo->setText(named(QStringLiteral("Redo"), history.redoText()) + QStringLiteral("\tCtrl+Shift+Z"));
        undo->setEnabled(history.canUndo());
        redo->setEnabled(history.canRedo());
    };
    connect(&history, &QUndoStack::indexChanged, this, name_steps);
    connect(&history, &QUndoStack::cleanChanged, this, name_steps);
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

    QMenu *segment = m_ui->menuSegment;
    segment->addSeparator();
    Menu_Action(segment, QStringLiteral("Set Start at Playhead"), QStringLiteral("I"), this,
                [this] { Set_Start_At_Playhead(); })
        ->setObjectName(QStringLiteral("actionSetStart"));
    Menu_Action(segment, QStringLiteral("Set End at Playhead"), QStringLiteral("O"), this,
                [this] { Set_End_At_Playhead(); })
        ->setObjectName(QStringLiteral("actionSetEnd"));
    Menu_Action(segment, QStringLiteral("Remove Segment"), QStringLiteral("Delete"), this,
                [this] { Remove_Segment(); })
        ->setObjectName(QStringLiteral("actionRemoveSegment"));

    // File: the segment list as a file, before Quit.
    auto *export_list = new QAction(QStringLiteral("Export Segment List…"), window);
    auto *import_list = new QAction(QStringLiteral("Import Segment List…"), window);
    export_list->setObjectName(QStringLiteral("actionExportSegmentList"));
    import_list->setObjectName(QStringLiteral("actionImportSegmentList"));
    connect(export_list, &QAction::triggered, this, [this] { Export_Segment_List(); });
    connect(import_list, &QAction::triggered, this, [this] { Import_Segment_List(); });
    QAction *separator = m_ui->menuFile->insertSeparator(m_ui->actionQuit);
    m_ui->menuFile->insertAction(separator, export_list);
    m_ui->menuFile->insertAction(separator, import_list);
}

double AppDelegate::Edit_Duration() const
{
    return f_Exact_Duration_in_Seconds;
}

const Time_Model &AppDelegate::Edit_Time() const
{
    const Keyframe_Index *index = m_Keyframe_Index;
    const bool indexed = index && index->Is_Ready() && index->List().valid && !index->List().frames.isEmpty()
        && !s_File_Path.isEmpty() && QFileInfo(index->Video()) == QFileInfo(s_File_Path);
    const Time_Model_Source source {f_Exact_Duration_in_Seconds, f_Frame_Rate,
                                    indexed ? index->List().frames.size() : -1,
                                    indexed ? index->List().frames.last() : -1.0};
    if (source == m_Time_Model_Source)
        return m_Time_Model;
    m_Time_Model_Source = source;
    m_Time_Model = indexed ? Time_Model::From_Pictures(f_Exact_Duration_in_Seconds, index->List().frames,
                                                       Frame_Interval(index->List()))
                           : Time_Model::Constant(f_Exact_Duration_in_Seconds, f_Frame_Rate);
    return m_Time_Model;
}

void AppDelegate::Segments_Changed()
{
    Update_Command_States();
    Redraw_Timeline(true);
    if (m_Segment_List_View)
        m_Segment_List_View->Refresh();
}

bool AppDelegate::Edit_Key_Pressed(int key, Qt::KeyboardModifiers modifiers)
{
    const bool plain = modifiers == Qt::NoModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool ctrl_shift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_I:
        return plain ? (Set_Start_At_Playhead(), true) : false;
    case Qt::Key_O:
        return plain ? (Set_End_At_Playhead(), true) : false;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return plain ? (Remove_Segment(), true) : false;
    case Qt::Key_Escape:
        if (plain && Preview_Running())
            return Stop_Preview(), true;
        return plain && m_Segment_Editor->Selected() >= 0 ? (Select_Segment(-1), true) : false;
    case Qt::Key_P:
        return plain ? (Preview_Cuts(), true) : shift ? (Preview_Fast_Cuts(), true) : false;
    case Qt::Key_Z:
        if (ctrl)
            return Undo_Segments(), true;
        return ctrl_shift ? (Redo_Segments(), true) : false;
    case Qt::Key_Y:
        return ctrl ? (Redo_Segments(), true) : false;
    case Qt::Key_Comma:
        return plain ? (Step_Frames(-1), true) : shift ? (Go_To_Keyframe(false), true) : false;
    case Qt::Key_Period:
        return plain ? (Step_Frames(1), true) : shift ? (Go_To_Keyframe(true), true) : false;
    case Qt::Key_Less:
        return plain || shift ? (Go_To_Keyframe(false), true) : false;
    case Qt::Key_Greater:
        return plain || shift ? (Go_To_Keyframe(true), true) : false;
    case Qt::Key_Left:
        return shift ? (Step_Seconds(-1.0), true) : false;
    case Qt::Key_Right:
        return shift ? (Step_Seconds(1.0), true) : false;
    case Qt::Key_Home:
        return plain ? (Go_To_Percent(0.0f), true) : false;
    case Qt::Key_End:
        return plain ? (Go_To_Percent(Edit_Time().Percent_Of_Last()), true) : false;
    case Qt::Key_Up:
        return plain ? (Go_To_Edge(false), true) : false;
    case Qt::Key_Down:
        return plain ? (Go_To_Edge(true), true) : false;
    case Qt::Key_Space:
        return plain ? (Toggle_Play(), true) : false;
    case Qt::Key_G:
        return ctrl ? (Go_To_Time(), true) : false;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return plain || shift ? (Zoom_Timeline(2.0), true) : false;
    case Qt::Key_Minus:
        return plain ? (Zoom_Timeline(0.5), true) : false;
    default:
        return false;
    }
}

namespace {
void Show_Status(QMainWindow *window, const QString &text)
{
    if (window)
        window->statusBar()->showMessage(text, 6000);
}
} // namespace

void AppDelegate::Set_Edge_At_Playhead(bool start)
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    if (Refuse_Edit_While_Busy())
        return;
    const Time_Model &time = Edit_Time();
    // The in-point is the start of the picture under the playhead, the out-point its end: both keep it.
    const qint64 picture = time.Picture_Of(f_Timeline_Position);
    const float p = !time.Has_Pictures() ? f_Timeline_Position
        : start                          ? time.Percent_Of(picture)
                                         : time.Percent_Of_End(picture);
    int target = Edit_Target(array_Segments, m_Segment_Editor->Selected(), f_Timeline_Position);
    // An edge moved past the other one would leave a segment of nothing or inverted: the key acts on the
    // segment under the playhead instead, or makes a new one there.
    const auto passes = [&](int index) {
        const Object_Segment &s = array_Segments.at(index);
        return start ? !(p < s.f_End) : !(p > s.f_Start);
    };
    if (target >= 0 && passes(target)) {
        const int under = Segment_Under(array_Segments, f_Timeline_Position);
        target = under >= 0 && under != target && !passes(under) ? under : -1;
        if (target < 0 && ::Point_Inside_Segment(array_Segments, p)) {
            return Show_Status(window,
                               start ? QStringLiteral("The start would be at or after the segment's end; "
                                                      "select the segment to change, or move the playhead.")
                                     : QStringLiteral("The end would be at or before the segment's start; "
                                                      "select the segment to change, or move the playhead."));
        }
    }
    const auto after =
        start ? Set_Start_At(array_Segments, target, p) : Set_End_At(array_Segments, target, p);
    if (!after)
        return Show_Validation_Alert(QStringLiteral("Invalid Segment Position."));
    const Object_Segment &changed = target < 0 ? after->last() : after->at(target);
    if (changed.f_End <= changed.f_Start
        || (time.Has_Pictures() && time.Pictures_Of(changed.f_Start, changed.f_End).Empty())) {
        return Show_Status(window, QStringLiteral("That segment would hold no picture of the video."));
    }
    const QString name = target < 0 ? QStringLiteral("Add Segment")
        : start                     ? QStringLiteral("Set Start")
                                    : QStringLiteral("Set End");
    if (!m_Segment_Editor->Apply(name, *after))
        return;
    // A segment added here is the one the other key finishes.
    if (target < 0)
        m_Segment_Editor->Select(int(array_Segments.size()) - 1);
}

bool AppDelegate::Refuse_Edit_While_Busy()
{
    if (!Command_Running())
        return false;
    Show_Status(window, QStringLiteral("The segments cannot change while a command works from them."));
    return true;
}

void AppDelegate::Set_Start_At_Playhead()
{
    Set_Edge_At_Playhead(true);
}

void AppDelegate::Set_End_At_Playhead()
{
    Set_Edge_At_Playhead(false);
}

void AppDelegate::Remove_Segment()
{
    if (Refuse_Edit_While_Busy())
        return;
    const int target = Edit_Target(array_Segments, m_Segment_Editor->Selected(), f_Timeline_Position);
    if (target < 0)
        return;
    m_Segment_Editor->Apply(QStringLiteral("Remove Segment"), ::Remove_Segment(array_Segments, target));
}

void AppDelegate::Undo_Segments()
{
    if (Refuse_Edit_While_Busy())
        return;
    m_Segment_Editor->History().undo();
}

void AppDelegate::Redo_Segments()
{
    if (Refuse_Edit_While_Busy())
        return;
    m_Segment_Editor->History().redo();
}

void AppDelegate::Select_Segment(int index)
{
    m_Segment_Editor->Select(index);
}

void AppDelegate::Go_To_Percent(float p)
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    f_Timeline_Position = qBound(0.0f, p, 100.0f);
    Set_Video_Current_Position(f_Timeline_Position);
    viewTimeline->Show_Percent(f_Timeline_Position);
    Redraw_Timeline(true);
}

void AppDelegate::Step_Frames(qint64 frames)
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    if (player && player->playbackState() == QMediaPlayer::PlayingState)
        OnVideoPause(this);
    const Time_Model &time = Edit_Time();
    if (time.Has_Pictures())
        return Go_To_Percent(time.Percent_After_Pictures(f_Timeline_Position, frames));
    // Without pictures the steps are those of a 25 fps video.
    Go_To_Percent(Percent_After_Frames(f_Timeline_Position, frames, 25.0, Edit_Duration()));
}

void AppDelegate::Step_Seconds(double seconds)
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    Go_To_Percent(Edit_Time().Percent_After_Seconds(f_Timeline_Position, seconds));
}

void AppDelegate::Go_To_Keyframe(bool next)
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    const Time_Model &time = Edit_Time();
    if (!time.Has_Pictures())
        return;
    const Keyframe_Index *index = keyframeIndex();
    if (!index || !index->Is_Ready() || !index->List().valid
        || QFileInfo(index->Video()) != QFileInfo(s_File_Path))
        return Show_Status(window, QStringLiteral("The keyframes of this video are still being read."));
    if (player && player->playbackState() == QMediaPlayer::PlayingState)
        OnVideoPause(this);
    const qint64 shown = time.Picture_Of(f_Timeline_Position);
    std::optional<qint64> found;
    for (const double keyframe : index->List().keyframes) {
        const qint64 picture = time.Shown_At(keyframe);
        if (next ? picture > shown && (!found || picture < *found)
                 : picture < shown && (!found || picture > *found))
            found = picture;
    }
    if (!found)
        return Show_Status(window,
                           next ? QStringLiteral("There is no keyframe after this picture.")
                                : QStringLiteral("There is no keyframe before this picture."));
    Go_To_Percent(time.Percent_Of(*found));
}

void AppDelegate::Go_To_Edge(bool next)
{
    const auto edge = next ? Next_Edge(array_Segments, f_Timeline_Position)
                           : Previous_Edge(array_Segments, f_Timeline_Position);
    if (edge)
        Go_To_Percent(*edge);
}

void AppDelegate::Toggle_Play()
{
    if (player && player->playbackState() == QMediaPlayer::PlayingState)
        OnVideoPause(this);
    else
        OnVideoPlay(this);
}

void AppDelegate::Go_To_Time()
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    // Filled with the playhead's time and selected: an edit of it, or typing over it, both work.
    const QString now = Clock_String_From_Exact_Seconds(Edit_Time().Shown_Time(f_Timeline_Position));
    const std::optional<QString> text = dialogs().Ask_Text_Filled(
        QStringLiteral("Go to Time"), QStringLiteral("Time (HH:MM:SS.mmm, MM:SS or seconds) or frame (#1234):"),
        now);
    if (text)
        Go_To_Time_Text(*text);
}

bool AppDelegate::Go_To_Time_Text(const QString &text)
{
    const Time_Model &time = Edit_Time();
    if (const std::optional<qint64> frame = Frame_From_Text(text)) {
        if (!time.Has_Pictures() || *frame > time.Last()) {
            dialogs().Alert(QStringLiteral("There is no frame %1 in this video.").arg(*frame),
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
        dialogs().Alert(
            QStringLiteral("\"%1\" is not a time.").arg(text),
            QStringLiteral("Type a time as HH:MM:SS.mmm, MM:SS or seconds, for example 01:02:03.500, "
                           "02:03 or 123.5, or a frame number as #1234."),
            {QStringLiteral("Close")});
        return false;
    }
    if (*seconds > Edit_Duration()) {
        dialogs().Alert(
            QStringLiteral("%1 is past the end of the video.").arg(text.trimmed()),
            QStringLiteral("The video lasts %1.").arg(Clock_String_From_Exact_Seconds(Edit_Duration())),
            {QStringLiteral("Close")});
        return false;
    }
    // On the picture shown at that time, so that the clock, the label and a cut agree.
    Go_To_Percent(time.Has_Pictures() ? time.Percent_Of(time.Shown_At(*seconds))
                                      : time.Percent_Of_Seconds(*seconds));
    return true;
}

bool AppDelegate::Set_Segment_Edge_From_Text(int index, bool start, const QString &text)
{
    if (index < 0 || index >= array_Segments.size() || f_Exact_Duration_in_Seconds <= 0.0)
        return false;
    if (Refuse_Edit_While_Busy())
        return false;
    const std::optional<double> seconds = Seconds_From_Time_Text(text);
    if (!seconds || *seconds > Edit_Duration()) {
        dialogs().Alert(QStringLiteral("\"%1\" is not a time within the video.").arg(text),
                        QStringLiteral("Type a time as HH:MM:SS.mmm, MM:SS or seconds, up to %1.")
                            .arg(Clock_String_From_Exact_Seconds(Edit_Duration())),
                        {QStringLiteral("Close")});
        return false;
    }
    const Time_Model &time = Edit_Time();
    const float p = time.Percent_Of_Seconds(*seconds);
    auto after = start ? Set_Start_At(array_Segments, index, p) : Set_End_At(array_Segments, index, p);
    if (!after)
        return true;
    Object_Segment &changed = (*after)[index];
    if (time.Has_Pictures()) {
        if (time.Pictures_Of(changed.f_Start, changed.f_End).Empty()) {
            dialogs().Alert(QStringLiteral("That segment would hold no picture of the video."),
                            QStringLiteral("Its start must lie before its end."), {QStringLiteral("Close")});
            return false;
        }
        std::tie(changed.f_Start, changed.f_End) = time.Snapped_Segment(changed.f_Start, changed.f_End);
    }
    m_Segment_Editor->Apply(start ? QStringLiteral("Set Start") : QStringLiteral("Set End"), *after);
    return true;
}

void AppDelegate::Zoom_Timeline(double factor)
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    viewTimeline->Zoom(factor, f_Timeline_Position);
    qCInfo(lcTrace, "view %.4f %% to %.4f %%", viewTimeline->Range().Start(), viewTimeline->Range().End());
}

void AppDelegate::Export_Segment_List()
{
    if (f_Exact_Duration_in_Seconds <= 0.0 || array_Segments.isEmpty())
        return Show_Validation_Alert(QStringLiteral("There are no segments to export."));
    const QString path =
        Choose_Save_Path(QStringLiteral("Export Segment List"), QStringLiteral("segments.csv"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)
        || file.write(Segment_List_Csv(array_Segments, Edit_Duration()).toUtf8()) < 0 || !file.commit()) {
        dialogs().Alert(QStringLiteral("The segment list could not be saved."),
                        QStringLiteral("%1: %2").arg(path, file.errorString()), {QStringLiteral("Close")});
    }
}

void AppDelegate::Import_Segment_List()
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return Show_Validation_Alert(QStringLiteral("Open a video before importing a segment list."));
    if (Refuse_Edit_While_Busy())
        return;
    const QStringList chosen = dialogs().Open_Files({QStringLiteral("csv")}, false);
    if (chosen.isEmpty())
        return;
    QFile file(chosen.first());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        dialogs().Alert(QStringLiteral("The segment list could not be read."),
                        QStringLiteral("%1: %2").arg(chosen.first(), file.errorString()),
                        {QStringLiteral("Close")});
        return;
    }
    const Segment_Csv_Import imported = Segments_From_Csv(QString::fromUtf8(file.readAll()), Edit_Time());
    if (!imported.error.isEmpty()) {
        // The list in the window stays as it is.
        dialogs().Alert(
            QStringLiteral("The segment list was not imported."),
            QStringLiteral("%1\n\n%2").arg(imported.error, QDir::toNativeSeparators(chosen.first())),
            {QStringLiteral("Close")});
        return;
    }
    m_Segment_Editor->Select(-1);
    m_Segment_Editor->Apply(QStringLiteral("Import Segment List"), imported.segments);
}

void AppDelegate::Update_Frame_Label(double seconds)
{
    if (!labelCurrentFrame)
        return;
    labelCurrentFrame->setText(Edit_Time().Frame_Label(seconds));
    qCInfo(lcTrace, "label %s", qPrintable(labelCurrentFrame->text()));
}

void AppDelegate::Precision_Video_Opened(const QString &probe_report)
{
    f_Frame_Rate = Frame_Rate_From_Report(probe_report);
    s_Opened_Probe_Report = probe_report;
    m_Segment_Editor->Clear_History();
    viewTimeline->Forget_Whole_Strip();
    viewTimeline->Set_Range(Timeline_View_Range());
    m_Segment_List_View->Refresh();
    Update_Frame_Label(0.0);
}

void AppDelegate::Show_Kept_Position()
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    // Without this the clock kept the last video's time and the player its first frame, while the knob
    // stood at the kept percent: a capture then took a picture the user had not seen.
    f_Current_Position = f_Timeline_Position;
    const double x = Edit_Time().Shown_Time(f_Current_Position);
    labelCurrentTime->setText(Clock_String_From_Exact_Seconds(x));
    Update_Frame_Label(x);
    // At once and without pausing (a Play pressed right after opening goes on); a player still loading
    // seeks when it has loaded.
    setCurrentTime(x);
}
