#include "timeline/Edit_Keys.h"

const QList<Edit_Key> &Edit_Keys()
{
    constexpr Qt::KeyboardModifiers plain = Qt::NoModifier;
    constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    constexpr Qt::KeyboardModifiers ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
    using C = Edit_Command;
    // < and > come with or without Shift depending on the keyboard layout, as do + and =.
    static const QList<Edit_Key> keys = {
        {Qt::Key_I, plain, C::Set_Start},
        {Qt::Key_O, plain, C::Set_End},
        {Qt::Key_Delete, plain, C::Remove_Segment},
        {Qt::Key_Backspace, plain, C::Remove_Segment},
        {Qt::Key_Escape, plain, C::Escape},
        {Qt::Key_P, plain, C::Preview_Cuts},
        {Qt::Key_P, shift, C::Preview_Fast_Cuts},
        {Qt::Key_Z, ctrl, C::Undo},
        {Qt::Key_Z, ctrl_shift, C::Redo},
        {Qt::Key_Y, ctrl, C::Redo},
        {Qt::Key_Comma, plain, C::Previous_Frame},
        {Qt::Key_Comma, shift, C::Previous_Keyframe},
        {Qt::Key_Period, plain, C::Next_Frame},
        {Qt::Key_Period, shift, C::Next_Keyframe},
        {Qt::Key_Less, plain, C::Previous_Keyframe},
        {Qt::Key_Less, shift, C::Previous_Keyframe},
        {Qt::Key_Greater, plain, C::Next_Keyframe},
        {Qt::Key_Greater, shift, C::Next_Keyframe},
        {Qt::Key_Left, shift, C::Second_Back},
        {Qt::Key_Right, shift, C::Second_Forward},
        {Qt::Key_Home, plain, C::Go_To_Start},
        {Qt::Key_End, plain, C::Go_To_End},
        {Qt::Key_Up, plain, C::Previous_Edge},
        {Qt::Key_Down, plain, C::Next_Edge},
        {Qt::Key_Space, plain, C::Toggle_Play},
        {Qt::Key_G, ctrl, C::Go_To_Time},
        {Qt::Key_Plus, plain, C::Zoom_In},
        {Qt::Key_Plus, shift, C::Zoom_In},
        {Qt::Key_Equal, plain, C::Zoom_In},
        {Qt::Key_Equal, shift, C::Zoom_In},
        {Qt::Key_Minus, plain, C::Zoom_Out},
    };
    return keys;
}

Edit_Command Edit_Command_Of(int key, Qt::KeyboardModifiers modifiers)
{
    for (const Edit_Key &entry : Edit_Keys()) {
        if (entry.key == key && entry.modifiers == modifiers)
            return entry.command;
    }
    return Edit_Command::None;
}
