#include "Keyframe_Wait.h"

#include "media/Keyframe_Index.h"
#include "tools/Job.h"
#include "tools/Window_Progress.h"

Task<bool> Keyframes_Read(QPointer<Keyframe_Index> index, QPointer<Window_Progress> sheet)
{
    if (!index || !index->Is_Reading())
        co_return true;
    // Usually read long before; a command given at once waits here, under its sheet, with Cancel.
    bool cancelled = false;
    QObject context;
    if (sheet)
        QObject::connect(sheet, &Window_Progress::Cancel_Requested, &context,
                         [&cancelled] { cancelled = true; });
    Any_Signal ended;
    ended.On(index.data(), &Keyframe_Index::Ready);
    ended.On(sheet.data(), &Window_Progress::Cancel_Requested);
    co_await ended;
    co_return !cancelled && index;
}
