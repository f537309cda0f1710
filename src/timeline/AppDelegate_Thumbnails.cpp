#include "app/AppDelegate.h"

#include "app/Files.h"
#include "timeline/Strip_Pictures.h"
#include "timeline/Timeline_Geometry.h"
#include "timeline/View_Video_Timeline.h"

#include <QFileInfo>
#include <QProgressBar>

#include <cmath>
#include <memory>

void AppDelegate::Get_All_Thumbnails()
{
    Cancel_Thumbnail_Chain();
    spinnerLoadingThumbnails->show();
    timerGetThumbnail.start();
}

void AppDelegate::Cancel_Thumbnail_Chain()
{
    i_Thumbnail_Index = 0;
    m_Thumbnail_Retry.clear();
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
    const int parallel = qMax(1, i_Thumbnail_Parallel);
    if (i_Thumbnail_Index == 0 && count > 0 && m_Thumbnail_Retry.isEmpty() && b_Thumbnail_Pipes
        && QFileInfo::exists(s_File_Path)) {
        // A few children, each making a run of cells into memory: one start and one open of the
        // video for many pictures.
        const quint64 groups = qMin(quint64(parallel), count);
        for (quint64 g = 0; g < groups; ++g) {
            QList<quint64> cells;
            for (quint64 k = g * count / groups; k < (g + 1) * count / groups; ++k)
                cells.append(k);
            i_Thumbnail_Index = count;
            Start_Strip_Pipe(cells);
        }
        return;
    }
    // One child per cell, off the event loop: the cells a pipe did not bring, or every cell.
    while (m_Thumbnail_Runs.size() < parallel) {
        if (!m_Thumbnail_Retry.isEmpty())
            Start_Thumbnail_Run(m_Thumbnail_Retry.takeFirst());
        else if (i_Thumbnail_Index < count)
            Start_Thumbnail_Run(i_Thumbnail_Index++);
        else
            break;
    }
    if (m_Thumbnail_Runs.isEmpty() && m_Thumbnail_Retry.isEmpty() && i_Thumbnail_Index >= count)
        Thumbnail_Chain_Complete();
}

void AppDelegate::Start_Strip_Pipe(const QList<quint64> &cells)
{
    const quint64 generation = i_Thumbnail_Generation;
    QStringList stamps;
    for (quint64 k : cells)
        stamps.append(array_Time_Stamps.at(qsizetype(k)));
    auto *run = new Tool_Run(this);
    auto stream = std::make_shared<QByteArray>();
    m_Thumbnail_Runs.append(run);
    connect(run, &Tool_Run::Output_Data, this, [stream](const QByteArray &chunk) { stream->append(chunk); });
    connect(run, &Tool_Run::Finished, this,
            [this, run, cells, generation, stream] { Strip_Pipe_Ended(run, cells, generation, *stream); });
    // The time each of its cells would have alone: an ffmpeg that hangs must not hold the chain.
    run->Set_Time_Limit(i_Probe_Time_Limit_Ms * int(cells.size()));
    run->Start(sffmpegPath, Strip_Pipe_Arguments(stamps, s_File_Path, Strip_Density()));
}

void AppDelegate::Strip_Pipe_Ended(Tool_Run *run, const QList<quint64> &cells, quint64 generation,
                                   QByteArray stream)
{
    m_Thumbnail_Runs.removeOne(run);
    run->deleteLater();
    if (generation != i_Thumbnail_Generation)
        return; // a picture of an older set never lands in this one
    bool broken = false;
    const QList<Ppm_Picture> pictures = Take_Ppm_Pictures(stream, &broken);
    // The pictures come in the cells' order, one each; any fewer and none can be matched to its cell,
    // so those cells are made one by one.
    if (run->Result().ok() && !broken && stream.isEmpty() && pictures.size() == cells.size()) {
        for (qsizetype k = 0; k < cells.size(); ++k) {
            const Ppm_Picture &p = pictures.at(k);
            QImage picture = QImage(reinterpret_cast<const uchar *>(p.rgb.constData()), p.width, p.height,
                                    p.width * 3, QImage::Format_RGB888)
                                 .copy();
            // Made for a dense screen: as many device pixels as the cell has pixels times the density.
            picture.setDevicePixelRatio(qMax(1, p.width / Timeline::kCell_Width));
            const qsizetype index = qsizetype(cells.at(k));
            if (array_Thumbnails.size() <= index)
                array_Thumbnails.resize(index + 1);
            array_Thumbnails[index] = picture;
        }
    } else if (!run->Result().timed_out) {
        // A run that hung had its cells' whole time already: those are not tried again one by one.
        m_Thumbnail_Retry.append(cells);
    }
    timerGetThumbnail.start();
    Redraw_Timeline(true);
}

int AppDelegate::Strip_Density() const
{
    return qBound(1, int(std::ceil(viewTimeline->devicePixelRatioF() - 0.01)), 4);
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
    ++i_Thumbnail_Single_Runs;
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
