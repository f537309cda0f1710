#include "app/AppDelegate.h"

#include "app/Files.h"
#include "media/Keyframe_Index.h"
#include "timeline/Strip_Pictures.h"
#include "timeline/Strip_Plan.h"
#include "timeline/Strip_Reader.h"
#include "timeline/Timeline_Geometry.h"
#include "timeline/View_Video_Timeline.h"

#include <QFileInfo>
#include <QProgressBar>

#include <cmath>
#include <memory>
#include <utility>

namespace {
constexpr int kStrip_Keyframe_Wait_Ms = 500;
}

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
    if (m_Strip_Reader)
        std::exchange(m_Strip_Reader, nullptr)->Stop();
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
        i_Thumbnail_Index = count;
        Start_Strip_Reader();
        return;
    }
    if (m_Strip_Reader)
        return; // its cells come from it; those it cannot bring are made one by one after it
    // One child per cell, off the event loop: the cells the reader did not bring, or every cell.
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

void AppDelegate::Start_Strip_Reader()
{
    auto *reader = new Strip_Reader(this);
    m_Strip_Reader = reader;
    connect(reader, &Strip_Reader::Picture, this, [this](int cell, const Ppm_Picture &p) {
        QImage picture = QImage(reinterpret_cast<const uchar *>(p.rgb.constData()), p.width, p.height,
                                p.width * 3, QImage::Format_RGB888)
                             .copy();
        // Made for a dense screen: as many device pixels as the cell has pixels times the density.
        picture.setDevicePixelRatio(qMax(1, p.width / Timeline::kCell_Width));
        if (array_Thumbnails.size() <= cell)
            array_Thumbnails.resize(cell + 1);
        array_Thumbnails[cell] = picture;
        Redraw_Timeline(true);
    });
    connect(reader, &Strip_Reader::Withdrawn, this, [this](const QList<int> &cells) {
        for (const int cell : cells)
            if (cell < array_Thumbnails.size())
                array_Thumbnails[cell] = QImage();
        Redraw_Timeline(true);
    });
    connect(reader, &Strip_Reader::Finished, this, [this, reader](const QList<int> &retry) {
        if (m_Strip_Reader != reader)
            return;
        m_Strip_Reader = nullptr;
        for (const int cell : retry)
            m_Thumbnail_Retry.append(quint64(cell));
        timerGetThumbnail.start();
    });
    // With the keyframes, neighbouring cells share one decoding instead of each seeking back: worth a short
    // wait for a read under way (a short video's takes a tenth of a second) where cells lie close.
    const QStringList stamps = array_Time_Stamps;
    const QString video = s_File_Path;
    const int pool = i_Thumbnail_Parallel, density = Strip_Density();
    const auto plan = [stamps, video, pool, density](const Keyframe_List &list) {
        return Plan_Strip(stamps, video, list.keyframes, list.frames, pool, density);
    };
    // The time each picture would have alone: an ffmpeg that hangs must not hold the chain.
    reader->Start_When_Keyed(sffmpegPath, keyframeIndex(), video,
                             Strip_Wants_Keyframes(stamps) ? kStrip_Keyframe_Wait_Ms : 0, plan,
                             i_Probe_Time_Limit_Ms);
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
