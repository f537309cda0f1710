#include "app/AppDelegate.h"

#include "media/Keyframe_Index.h"

void AppDelegate::Read_Keyframes()
{
    // The user's file, which every cut reads, never a copy made for the player.
    if (s_File_Path.isEmpty() || sVideoFile.isEmpty())
        return m_Keyframe_Index->Clear();
    m_Keyframe_Index->Read(Probe_Program_Path(sffmpegPath, s_Application_Dir), s_File_Path);
}
