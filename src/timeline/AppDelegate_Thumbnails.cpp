#include "app/AppDelegate.h"

#include "app/Files.h"
#include "timeline/Strip_Pictures.h"
#include "timeline/Timeline_Geometry.h"
#include "timeline/View_Video_Timeline.h"

#include <QFileInfo>
#include <QProgressBar>

void AppDelegate::Get_All_Thumbnails()
{
    Cancel_Thumbnail_Chain();
    spinnerLoadingThumbnails->show();
    timerGetThumbnail.start();
}

void AppDelegate::Cancel_Thumbnail_Chain()
{
    i_Thumbnail_Index = 0;
    timerGetThumbnail.stop();
    spinnerLoadingThumbnails->hide();
    // A running chain stops here: its pictures belong to the old set and are dropped. Its runs may
    // still write during the grace after terminate, under their own set's names; each removes its
    // file when it ends (Thumbnail_Run_Ended).
    ++i_Thumbnail_Generation;
    for (Tool_Run *run : std::as_const(m_Thumbnail_Runs))
        run->Cancel();
    m_Thumbnail_Runs.clear();
}

void AppDelegate::TimerGetThumbnailRoutine()
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    const quint64 count = quint64(array_Time_Stamps.size());
    if (i_Thumbnail_Index >= count) {
        if (m_Thumbnail_Runs.isEmpty())
            Thumbnail_Chain_Complete();
        return;
    }
    // Each picture is made by its own child, off the event loop; a few at once fill the strip sooner.
    while (m_Thumbnail_Runs.size() < qMax(1, i_Thumbnail_Parallel) && i_Thumbnail_Index < count)
        Start_Thumbnail_Run(i_Thumbnail_Index++);
}

void AppDelegate::Thumbnail_Chain_Complete()
{
    b_Draw_Thumbnails = true;
    viewTimeline->update();
    spinnerLoadingThumbnails->hide();
    emit Thumbnails_Complete();
}

void AppDelegate::Start_Thumbnail_Run(quint64 index)
{
    const quint64 generation = i_Thumbnail_Generation;
    if (!QFileInfo::exists(s_File_Path)) {
        Redraw_Timeline(true);
        timerGetThumbnail.start();
        return;
    }
    // One work file per cell and set, so that no two runs ever share one; each is removed once read.
    const QString file = Thumbnail_Work_Path(s_Output_Folder, generation, index);
    Remove_File(file);
    auto *run = new Tool_Run(this);
    m_Thumbnail_Runs.append(run);
    connect(run, &Tool_Run::Finished, this,
            [this, run, index, generation, file] { Thumbnail_Run_Ended(run, index, generation, file); });
    run->Set_Outputs({file});
    // A picture takes well under a second; an ffmpeg that hangs (a stalled mount) must not hold the chain.
    run->Set_Time_Limit(i_Probe_Time_Limit_Ms);
    run->Start(sffmpegPath, Thumbnail_Arguments(array_Time_Stamps.at(qsizetype(index)), s_File_Path, file));
}

void AppDelegate::Thumbnail_Run_Ended(Tool_Run *run, quint64 index, quint64 generation, const QString &file)
{
    m_Thumbnail_Runs.removeOne(run);
    run->deleteLater();
    if (generation != i_Thumbnail_Generation) {
        Remove_File(file);
        return;
    }
    const QImage picture = run->Result().ok() ? Thumbnail_From_File(file) : QImage();
    Remove_File(file);
    if (!picture.isNull()) {
        if (array_Thumbnails.size() <= qsizetype(index))
            array_Thumbnails.resize(qsizetype(index) + 1);
        array_Thumbnails[qsizetype(index)] = picture;
    }
    timerGetThumbnail.start();
    Redraw_Timeline(true);
}

QImage AppDelegate::Thumbnail_From_File(const QString &path)
{
    const QImage loaded(path);
    if (loaded.isNull())
        return QImage();
    return Resize_Image_To_Fit_Size(loaded, Timeline::Thumbnail_Size(loaded.width(), loaded.height()));
}

QImage AppDelegate::Resize_Image_To_Fit_Size(const QImage &picture, const QSize &size)
{
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
