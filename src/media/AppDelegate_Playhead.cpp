#include "app/AppDelegate.h"

#include "media/Object_Still_Preview.h"
#include "timeline/Object_Precision_Editing.h"
#include "timeline/View_Video_Timeline.h"
#include "tools/Clock_Strings.h"

#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>

void AppDelegate::Set_Video_Current_Position(float p)
{
    f_Current_Position = p;
    timerSetCurrentPosition.start();
    // The copy for playing seeks to its next keyframe, up to 0.8 s late, and not at all into its last second:
    // while it stands still, ffmpeg's picture of the original under the playhead is shown in the player's
    // layer, and the player seeks only when it plays.
    if (f_Exact_Duration_in_Seconds > 0.0 && sVideoFile != s_File_Path && !stillPreview().Active())
        stillPreview().Begin(sffmpegPath, s_File_Path);
    // A file the player cannot show: ffmpeg's picture is asked for at once, the newest wish winning, so that
    // a drag shows pictures on its way.
    if (m_Still_Preview && m_Still_Preview->Active() && f_Exact_Duration_in_Seconds > 0.0) {
        // A move while playing pauses, as the player's seek does.
        if (m_Still_Preview->Playing()) {
            m_Still_Preview->Stop_Playing();
            if (player)
                player->pause();
        }
        m_Still_Preview->Show_At(Edit_Time().Shown_Time(p));
    } else if (m_Still_Preview && m_Still_Preview->Shown())
        m_Still_Preview->Stop(); // the player is taking over: its seek shows the new place
}

void AppDelegate::TimerSetCurrentVideoPositionRoutine()
{
    if (!player || f_Exact_Duration_in_Seconds <= 0.0)
        return;
    // The clock names the start of the picture shown, as the seek does.
    const double x = Edit_Time().Shown_Time(f_Current_Position);
    // The player holds a file it cannot show until its copy is there: it is not asked to decode it.
    if (!m_Still_Preview || !m_Still_Preview->Active()) {
        setCurrentTime(x);
        player->pause();
    } else {
        // The slider follows the playhead as it does the player's, and a move pauses as a seek does.
        timeSlider->setValue(qRound(f_Current_Position * 100.0f));
        if (player->playbackState() == QMediaPlayer::PlayingState)
            player->pause();
    }
    labelCurrentTime->setText(Clock_String_From_Exact_Seconds(x));
    m_Precision->Update_Frame_Label(x);
}

void AppDelegate::TimerKeyLeftRoutine()
{
    // Each step is 2 percent of the timeline whatever its length: 2.4 s in a two-minute video.
    f_Timeline_Position = qMax(0.0f, f_Timeline_Position - 2.0f);
    Set_Video_Current_Position(f_Timeline_Position);
    Redraw_Timeline(true);
}

void AppDelegate::TimerKeyRightRoutine()
{
    f_Timeline_Position = qMin(100.0f, f_Timeline_Position + 2.0f);
    Set_Video_Current_Position(f_Timeline_Position);
    Redraw_Timeline(true);
}

void AppDelegate::OnChangeVideoPosition(QObject *)
{
    f_Current_Position = float(timeSlider->value()) / 100.0f;
    const double x = Edit_Time().Shown_Time(f_Current_Position);
    labelCurrentTime->setText(Clock_String_From_Exact_Seconds(x));
    m_Precision->Update_Frame_Label(x);
}

void AppDelegate::TimerVideoPlayingRoutine()
{
    OnChangeVideoPosition(this);
}
