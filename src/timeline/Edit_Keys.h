#pragma once

#include <QList>
#include <Qt>

// What a key beside the arrows does in the main window. Escape's meaning depends on the moment (a preview
// playing, a segment selected), so the table names only the key's command.
enum class Edit_Command {
    None,
    Set_Start,
    Set_End,
    Remove_Segment,
    Escape,
    Preview_Cuts,
    Preview_Fast_Cuts,
    Undo,
    Redo,
    Previous_Frame,
    Next_Frame,
    Previous_Keyframe,
    Next_Keyframe,
    Second_Back,
    Second_Forward,
    Go_To_Start,
    Go_To_End,
    Previous_Edge,
    Next_Edge,
    Toggle_Play,
    Go_To_Time,
    Zoom_In,
    Zoom_Out,
};

struct Edit_Key
{
    int key;
    Qt::KeyboardModifiers modifiers;
    Edit_Command command;
};

// Every key and its modifiers, exactly; a key with other modifiers does nothing here.
const QList<Edit_Key> &Edit_Keys();
Edit_Command Edit_Command_Of(int key, Qt::KeyboardModifiers modifiers);
