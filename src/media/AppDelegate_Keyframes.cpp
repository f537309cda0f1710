#include "app/AppDelegate.h"

#include "media/Keyframe_Index.h"

void AppDelegate::Read_Keyframes()
{
    if (sVideoFile.isEmpty())
        return m_Keyframe_Index->Clear();
    m_Keyframe_Index->Read(Probe_Program_Path(sffmpegPath, s_Application_Dir), sVideoFile);
}
