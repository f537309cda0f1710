#pragma once

#include <QObject>
#include <QString>
#include <Qt>

class AppDelegate;
class Object_Destinations;
class QLabel;
namespace Ui {
class MainWindow;
}

// Precision editing: the keys beside the arrows, frame and keyframe steps, typed times, the Edit menu,
// the segment list as a file and the frame number beside the clock. It works on the controller's segments
// and playhead; the controller holds it.
class Object_Precision_Editing : public QObject
{
    Q_OBJECT
public:
    // Adds the frame label, the timeline's scroll bar and the menu entries to the main window. The segment
    // list is saved where the destinations allow.
    Object_Precision_Editing(AppDelegate &app, Ui::MainWindow &ui, Object_Destinations &destinations);

    // A key taken by the application's key filter; true when it was used.
    bool Key_Pressed(int key, Qt::KeyboardModifiers modifiers);
    void Set_Start_At_Playhead();
    void Set_End_At_Playhead();
    // I and O: the edge on the picture under the playhead, never past the segment's other edge.
    void Set_Edge_At_Playhead(bool start);
    // Segments stay as they are while a command works from them; true (and said) when refused.
    bool Refuse_Edit_While_Busy();
    // The previous or next keyframe the keyframe index read, from the picture shown.
    void Go_To_Keyframe(bool next);
    void Remove_Segment();
    void Undo_Segments();
    void Redo_Segments();
    // Moves the knob and seeks there at once; the zoomed timeline follows it.
    void Go_To_Percent(float p);
    void Step_Frames(qint64 frames);
    void Step_Seconds(double seconds);
    void Go_To_Edge(bool next);
    void Toggle_Play();
    void Go_To_Time();
    bool Go_To_Time_Text(const QString &text); // false, with a message, when it does not read
    // A typed start or end of segment `index`, under the limits of I and O; one undo step.
    bool Set_Segment_Edge_From_Text(int index, bool start, const QString &text);
    void Zoom_Timeline(double factor);
    void Export_Segment_List();
    void Import_Segment_List();
    void Update_Frame_Label(double seconds);
    // Another video keeps the playhead's percent: the player, the clock and the frame number go there too.
    void Show_Kept_Position();

private:
    void Show_Status(const QString &text);

    AppDelegate &m_app;
    Object_Destinations &m_destinations;
    QLabel *m_Frame_Label = nullptr;
};
