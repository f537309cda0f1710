#include "app/AppDelegate.h"

#include "app/Files.h"
#include "media/Background_Step.h"
#include "media/Keyframe_Index.h"
#include "media/Media_Names.h"
#include "media/Object_Still_Preview.h"
#include "timeline/Object_Precision_Editing.h"
#include "tools/Clock_Strings.h"
#include "tools/Job.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <cstring>
#include <limits>

namespace {

// Empty when the copy for playing holds pictures; its run ended with status 0.
QString Copy_Problem(const QString &mpeg, const Run_Result &run)
{
    const QFileInfo info(mpeg);
    if (!info.exists())
        return QStringLiteral("%1 was not written.").arg(info.fileName());
    if (info.size() == 0)
        return QStringLiteral("%1 is empty.").arg(info.fileName());
    if (run.last_time == 0.0)
        return QStringLiteral("%1 holds no media.").arg(info.fileName());
    return QString();
}

// GStreamer seeks a program stream (the copy) to the keyframe after the target, counted from its clock, which
// runs half a second ahead of the pictures; past the last keyframe no picture is found ("No valid frames
// decoded before end of stream") and the player fails. Its pictures come 18 to a keyframe, 0.6 s.
constexpr double kCopy_End_Unseekable = 1.0;

// A picture of ours in the player's layer, where the player has none to show.
void Give_To_Layer(QVideoWidget *layer, const QImage &picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    QVideoFrame frame(QVideoFrameFormat(rgba.size(), QVideoFrameFormat::Format_RGBA8888));
    if (rgba.isNull() || !frame.map(QVideoFrame::WriteOnly))
        return;
    for (int y = 0; y < rgba.height(); ++y)
        memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), rgba.constScanLine(y),
               size_t(rgba.width()) * 4);
    frame.unmap();
    layer->videoSink()->setVideoFrame(frame);
}

} // namespace

Object_Still_Preview &AppDelegate::stillPreview()
{
    if (!m_Still_Preview) {
        m_Still_Preview = new Object_Still_Preview(playerView, this);
        // The picture says more than the words about a file the player cannot show.
        connect(m_Still_Preview, &Object_Still_Preview::Picture_Shown, this, [this] {
            unplayableLabel->hide();
            loadingSpinner->hide();
            // While playing, the slider follows the pictures: the player holds no time observation for a file
            // it cannot show.
            if (m_Still_Preview->Playing() && f_Exact_Duration_in_Seconds > 0.0
                && !timeSlider->isSliderDown())
                timeSlider->setValue(
                    qRound(Edit_Time().Percent_Of_Seconds(m_Still_Preview->Picture_Seconds()) * 100.0f));
            // At the copy's end the picture goes into the player's layer, which stands above our view.
            if (sVideoFile != s_File_Path && playerLayer && playerLayer == videoPlayerLayer
                && playerLayer->isVisible())
                Give_To_Layer(videoPlayerLayer, m_Still_Preview->Picture());
        });
        // The copy's seek to the playhead landed on its next keyframe: while it stands still, the layer keeps
        // ffmpeg's picture of the playhead.
        connect(m_Still_Preview, &Object_Still_Preview::Handed_Over, this, [this](const QImage &picture) {
            if (player && player->playbackState() != QMediaPlayer::PlayingState && playerLayer
                && playerLayer == videoPlayerLayer && f_Current_Position > 0.0f)
                Give_To_Layer(videoPlayerLayer, picture);
        });
        // At the end, or paused from elsewhere: the sound has stopped, and so have the pictures.
        connect(m_Still_Preview, &Object_Still_Preview::Playing_Ended, this,
                [this] { Pause_Still_Preview(); });
    }
    return *m_Still_Preview;
}

bool AppDelegate::Play_Still_Preview()
{
    if (!player || !m_Still_Preview || !m_Still_Preview->Active() || f_Exact_Duration_in_Seconds <= 0.0
        || !Edit_Time().Has_Pictures())
        return false;
    if (m_Still_Preview->Playing())
        return true;
    const Time_Model time = Edit_Time();
    // From the last picture there is nothing left to play: from the start, as the player does at its end.
    qint64 first = time.Picture_Of(f_Current_Position);
    if (first >= time.Last())
        first = 0;
    const double from = time.Time_Of(first);
    if (sVideoFile != s_File_Path) {
        // The copy plays with its own pictures from the playhead (at its end, which it cannot seek to, its
        // last second). A move just made is settled first: its pause would otherwise stop the play.
        if (timerSetCurrentPosition.isActive()) {
            timerSetCurrentPosition.stop();
            TimerSetCurrentVideoPositionRoutine();
        }
        m_Still_Preview->Stop();
        setCurrentTime(qMin(from, Player_Seek_Limit()));
        return false;
    }
    // The player has stood still meanwhile: its sound starts where the pictures do.
    setCurrentTime(from);
    m_Still_Preview->Play(player, from, time);
    timerVideoPlaying.start();
    return true;
}

void AppDelegate::Pause_Still_Preview(bool at_playhead)
{
    if (!m_Still_Preview || !m_Still_Preview->Active() || (!at_playhead && !m_Still_Preview->Playing()))
        return;
    if (sVideoFile != s_File_Path) {
        // Stopped at the copy's end: the copy shows the start itself.
        m_Still_Preview->Stop();
        return;
    }
    const bool played = m_Still_Preview->Playing();
    m_Still_Preview->Stop_Playing();
    if (!at_playhead && played && player && f_Exact_Duration_in_Seconds > 0.0) {
        // The playhead where the sound stopped, on the picture shown there (the slider is coarser).
        const Time_Model &time = Edit_Time();
        const qint64 picture = time.Shown_At(currentTime());
        f_Current_Position = time.Percent_Of(picture);
        timeSlider->setValue(qRound(f_Current_Position * 100.0f));
        labelCurrentTime->setText(Clock_String_From_Exact_Seconds(time.Time_Of(picture)));
        m_Precision->Update_Frame_Label(time.Time_Of(picture));
    }
    m_Still_Preview->Show_At(Edit_Time().Shown_Time(f_Current_Position));
}

double AppDelegate::Player_Seek_Limit() const
{
    if (sVideoFile == s_File_Path || f_Exact_Duration_in_Seconds <= 0.0)
        return std::numeric_limits<double>::infinity();
    // The copy lasts as long as the original, give or take a picture; its length may not be loaded yet.
    double length = f_Exact_Duration_in_Seconds;
    if (player && player->duration() > 0)
        length = qMin(length, double(player->duration()) / 1000.0);
    return qMax(0.0, length - kCopy_End_Unseekable - f_Player_Start);
}

bool AppDelegate::Video_Playing() const
{
    return (player && player->playbackState() == QMediaPlayer::PlayingState)
        || (m_Still_Preview && m_Still_Preview->Playing());
}

void AppDelegate::Show_Still_Preview(const QString &report)
{
    stillPreview().Begin(sffmpegPath, s_File_Path);
    // The picture under the playhead, asked for before the editing's other work starts its children. The
    // keyframe index is not read yet: the pictures stand at the probed rate.
    const Time_Model time = Time_Model::Constant(Exact_Seconds_From_Report(report), f_Frame_Rate);
    stillPreview().Show_At(time.Has_Pictures() ? time.Shown_Time(f_Current_Position) : 0.0);
}

void AppDelegate::Stop_Conversion()
{
    ++i_Conversion_Generation;
    timerHandleVideoSelected.stop();
    if (m_Conversion_Step)
        m_Conversion_Step->Stop();
    if (m_Still_Preview)
        m_Still_Preview->Stop();
}

bool AppDelegate::Conversion_Running() const
{
    return m_Conversion_Step && m_Conversion_Step->Is_Running();
}

Task<> AppDelegate::TimerHandleVideoSelectedRoutine()
{
    if (!Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        co_return;
    if (!m_Conversion_Step)
        m_Conversion_Step =
            new Background_Step(window ? window->statusBar() : nullptr, this, QStringLiteral("Conversion"));
    const quint64 generation = ++i_Conversion_Generation;
    const QString source = s_File_Path;
    const QString mpeg = Preparation_Mpeg_Path(s_Output_Folder, Work_Name(source), source);
    Remove_File(mpeg);
    Job_Step step;
    step.name = QStringLiteral("Converting to MPEG");
    step.program = sffmpegPath;
    step.arguments = Mpeg_Conversion_Arguments(source, mpeg);
    step.outputs = QStringList {mpeg};
    step.check = [mpeg](const Run_Result &run) { return Copy_Problem(mpeg, run); };
    const QPointer<AppDelegate> alive(this);
    co_await m_Conversion_Step->Run(QStringLiteral("Converting the video for playing…"), std::move(step),
                                    f_Exact_Duration_in_Seconds);
    // The end is said through the event loop: the window may have gone before it is heard.
    if (!alive || generation != i_Conversion_Generation)
        co_return;
    const Job_Result result = m_Conversion_Step->Result();
    double start = 0.0;
    if (result.ok) {
        // The player's clock runs from the copy's first picture's time, about 0.53 s (the program stream's
        // start): read it, so that the copy's times are the original's.
        if (const QString ffprobe = Probe_Program_Path(sffmpegPath, s_Application_Dir); !ffprobe.isEmpty()) {
            QStringList arguments;
            arguments << QStringLiteral("-v") << QStringLiteral("error") << QStringLiteral("-select_streams")
                      << QStringLiteral("v:0") << QStringLiteral("-show_entries")
                      << QStringLiteral("stream=start_time") << QStringLiteral("-of")
                      << QStringLiteral("csv=p=0") << mpeg;
            const Captured_Result probe = co_await Captured_Async(ffprobe, arguments, i_Probe_Time_Limit_Ms);
            if (!alive || generation != i_Conversion_Generation)
                co_return;
            start = qBound(0.0, probe.text.section(u',', 0, 0).trimmed().toDouble(), 2.0);
        }
        // A copy ready while ffmpeg's pictures play waits for the pause: the sound goes on undisturbed. And
        // while the playhead stands where the copy cannot seek to, ffmpeg's picture stays. A copy too short
        // to seek in at all is handed over at once: the player's layer shows ffmpeg's pictures there.
        QTimer tick;
        tick.setInterval(200);
        tick.start();
        const double seekable = f_Exact_Duration_in_Seconds - kCopy_End_Unseekable - start;
        const auto wait = [this, seekable] {
            return m_Still_Preview
                && (m_Still_Preview->Playing()
                    || (seekable > 0.0 && Edit_Time().Shown_Time(f_Current_Position) > seekable));
        };
        while (wait()) {
            Any_Signal next;
            next.On(m_Still_Preview, &Object_Still_Preview::Playing_Ended);
            next.On(&tick, &QTimer::timeout);
            co_await next;
            if (!alive || generation != i_Conversion_Generation)
                co_return;
        }
    }
    if (result.ok) {
        // The copy is for the player alone: the exports, the keyframe index and the frame steps go by the
        // user's file, its length and its frame rate. The still picture stays until the player draws its own.
        sVideoFile = mpeg;
        s_File_URL = QUrl::fromLocalFile(mpeg);
        SetupVideoPreview();
        f_Player_Start = start;
        stillPreview().Hand_Over(videoPlayerLayer,
                                 videoPlayerLayer ? videoPlayerLayer->videoSink() : nullptr);
    } else if (!result.cancelled) {
        // The editing goes on from the original, its pictures still shown by ffmpeg.
        const Run_Result run = result.runs.value(0);
        Show_Failure(QStringLiteral("The video could not be prepared."),
                     QStringLiteral("Converting %1 to MPEG did not succeed. %2")
                         .arg(QFileInfo(source).fileName(),
                              result.problem.isEmpty()
                                  ? QStringLiteral("The program ended with status %1.").arg(run.exit_code)
                                  : result.problem),
                     run);
    }
    emit Conversion_Ended();
}
