#include "app/AppDelegate.h"

#include "app/Files.h"
#include "media/Object_Still_Preview.h"
#include "media/Open_Trace.h"
#include "media/Player_Library.h"
#include "media/Player_Memory.h"

#include "tools/Clock_Strings.h"
#include "tools/Confinement.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <cmath>

namespace {
constexpr int kSlider_Scale = 100; // the time slider holds timeline percent × 100
// The preparation of a file the player shows waits for its first picture, and no longer than this when
// none comes.
constexpr int kFirst_Picture_Wait_Ms = 1000;

// When the preview's own window is put on screen and draws, for the open trace.
class Video_Window_Trace : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)
            && qstrcmp(watched->metaObject()->className(), "QVideoWindow") == 0)
            Trace_Open(event->type() == QEvent::Expose ? "player: video window exposed"
                                                       : "player: video window draws");
        return false;
    }
};
} // namespace

void AppDelegate::Release_Player()
{
    if (player) {
        player->pause();
        // The layer stays for the next video, empty: a layer made anew each time kept its window's
        // drawing memory (about 2 MB a video) until the program ended.
        if (videoPlayerLayer) {
            videoPlayerLayer->videoSink()->setVideoFrame(QVideoFrame());
            videoPlayerLayer = nullptr;
        }
        player->disconnect(this);
        QObject::disconnect(timeObserverToken);
        timeObserverToken = QMetaObject::Connection();
        player->stop();
        player->deleteLater();
        setPlayer(nullptr);
    }
    playerLayer = nullptr;
}

void AppDelegate::SetupVideoPreview()
{
    Trace_Open("player: set up");
    if (lcOpenTrace().isInfoEnabled()) {
        static Video_Window_Trace *trace = new Video_Window_Trace;
        static const bool installed = (qApp->installEventFilter(trace), true);
        Q_UNUSED(installed);
    }
    Release_Player();
    noVideoLabel->hide();
    unplayableLabel->hide();
    QPalette black = playerView->palette();
    black.setColor(QPalette::Window, Qt::black);
    playerView->setPalette(black);
    loadingSpinner->show();

    // Usually started at launch already; its ranks are read as it starts.
    Start_Player_Library_Early();
    static const bool kept_out = (Keep_Pictures_Out_Of_The_Heap(), true);
    Q_UNUSED(kept_out);
    setPlayer(new QMediaPlayer(this));
    Trace_Open("player: made");
    // The player has loaded its library by now, and its decoders come with the source. Two threads decode
    // 4K at several times its rate; each more adds a picture or more to memory.
    static const bool limited = Limit_Player_Decoder_Threads(2);
    Q_UNUSED(limited);
    auto *audio = new QAudioOutput(player);
    audio->setVolume(float(sliderVolume->value()) / 100.0f);
    player->setAudioOutput(audio);
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        Player_Playing_Changed(state == QMediaPlayer::PlayingState);
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { Player_Status_Changed(int(status)); });
    connect(player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) { Player_Error(text); });

    // The layer is on screen (black) from the start: a layer draws only the frames it receives once it
    // is there, so one shown with the first frame stayed black for a while. The player's pictures come
    // through a sink of its own and are passed on only when the layer can draw them.
    auto *layer =
        playerView->findChild<QVideoWidget *>(QStringLiteral("videoLayer"), Qt::FindDirectChildrenOnly);
    if (!layer) {
        layer = new QVideoWidget(playerView);
        layer->setObjectName(QStringLiteral("videoLayer"));
        static_cast<QGridLayout *>(playerView->layout())->addWidget(layer, 0, 0, 3, 1);
    }
    layer->setProperty("kestrana_frame_seen", false);
    layer->setProperty("kestrana_frame_undrawable", false);
    noVideoLabel->raise();
    unplayableLabel->raise();
    loadingSpinner->raise();
    videoPlayerLayer = layer;
    auto *sink = new QVideoSink(player);
    player->setVideoSink(sink);
    connect(sink, &QVideoSink::videoFrameChanged, layer,
            [this, layer, owner = QPointer<QMediaPlayer>(player)](const QVideoFrame &frame) {
                // A picture of the player before, still on its way, is not this video's.
                if (!frame.isValid() || owner != player)
                    return;
                // Drawn without GPU help, Qt crashes on these frames; such a video is never shown and is
                // prepared from a copy.
                if (frame.pixelFormat() == QVideoFrameFormat::Format_YUV422P
                    || layer->property("kestrana_frame_undrawable").toBool()) {
                    layer->setProperty("kestrana_frame_undrawable", true);
                    layer->hide();
                    // No picture of its own will come: the preparation (ffmpeg's pictures, the copy) goes
                    // on now.
                    if (playerLayer == layer && timerShowWindowProgressModal.isActive())
                        timerShowWindowProgressModal.start(0);
                    return;
                }
                layer->videoSink()->setVideoFrame(frame);
                if (layer->property("kestrana_frame_seen").toBool())
                    return;
                Trace_Open("player: first frame drawn");
                layer->setProperty("kestrana_frame_seen", true);
                if (playerLayer == layer) {
                    Show_Video_Layer();
                    // The picture is there: the preparation that waited for it goes on now.
                    if (timerShowWindowProgressModal.isActive())
                        timerShowWindowProgressModal.start(0);
                }
            });
    layer->show();

    b_Asset_Pending = true;
    f_Player_Start = 0.0;
    m_Player_Error.clear();
    player->setSource(s_File_URL);
    // Paused from the start, the backend shows the picture it decodes while it loads the file. Paused only
    // once loaded, it threw that picture away and decoded it again: the first picture came 15-30 ms later.
    player->pause();
    // Loading goes on: the buttons say so, as they did before the pause.
    Player_Status_Changed(int(player->mediaStatus()));
    Trace_Open("player: source given");
}

bool AppDelegate::Preview_Ahead(const QString &path)
{
    // An unsaved join is asked about before it leaves the preview; the same file is loaded anew.
    if ((!s_Unsaved_Join.isEmpty() && !Same_File(path, s_File_Path)) || !QFileInfo(path).isFile())
        return false;
    const QUrl current = s_File_URL;
    // No preparation starts before the file is taken; the one of the file still open is kept.
    b_Ahead_Processed_Before = b_Open_File_Processed;
    b_Open_File_Processed = true;
    m_Ahead_Url = QUrl::fromLocalFile(path);
    s_File_URL = m_Ahead_Url;
    SetupVideoPreview();
    s_File_URL = current;
    return true;
}

void AppDelegate::Preview_Ahead_Refused()
{
    m_Ahead_Url.clear();
    b_Open_File_Processed = b_Ahead_Processed_Before;
    // The video still open comes back, at its playhead; with none, the view is as at start-up.
    if (!s_File_URL.isEmpty()) {
        SetupVideoPreview();
        return;
    }
    Release_Player();
    loadingSpinner->hide();
    noVideoLabel->hide();
    unplayableLabel->hide();
}

void AppDelegate::Player_Error(const QString &error)
{
    // Later errors of one failure are generic; the first says what happened.
    if (m_Player_Error.isEmpty())
        m_Player_Error = error.isEmpty() ? QStringLiteral("unknown error") : error;
    Player_Status_Changed(int(QMediaPlayer::InvalidMedia));
}

void AppDelegate::Player_Status_Changed(int status)
{
    if (lcOpenTrace().isInfoEnabled())
        Trace_Open(qPrintable(QStringLiteral("player: status %1").arg(status)));
    switch (QMediaPlayer::MediaStatus(status)) {
    case QMediaPlayer::LoadingMedia:
        buttonVideoPlay->setEnabled(false);
        buttonVideoPause->setEnabled(true);
        buttonVideoStop->setEnabled(true);
        break;
    case QMediaPlayer::LoadedMedia:
        buttonVideoPlay->setEnabled(true);
        buttonVideoPause->setEnabled(false);
        buttonVideoStop->setEnabled(false);
        break;
    case QMediaPlayer::InvalidMedia:
        stopLoadingAnimationAndHandleError(m_Player_Error);
        buttonVideoPlay->setEnabled(false);
        buttonVideoPause->setEnabled(true);
        buttonVideoStop->setEnabled(true);
        break;
    default:
        break;
    }
    const bool loaded = status == int(QMediaPlayer::LoadedMedia) || status == int(QMediaPlayer::InvalidMedia);
    if (!b_Asset_Pending || !loaded)
        return;
    b_Asset_Pending = false;
    // The last player and its layer are gone by now, and what they held is free.
    Return_Freed_Memory();
    b_Asset_Attached = setUpPlaybackOfAsset();
    First_Load_Completed();
}

void AppDelegate::First_Load_Completed()
{
    if (b_Open_File_Processed || b_Asset_Pending)
        return;
    b_Open_File_Processed = true;
    b_Use_Original_File = b_Asset_Attached;
    // The first picture comes before the editing and the work it starts (children, the strip, the
    // keyframes), which would hold the window's thread while the picture waits to be drawn.
    const bool picture_due =
        b_Asset_Attached && playerLayer && !playerLayer->property("kestrana_frame_seen").toBool();
    timerShowWindowProgressModal.start(picture_due ? kFirst_Picture_Wait_Ms : 0);
}

bool AppDelegate::setUpPlaybackOfAsset()
{
    if (!player)
        return false;
    // Nothing to show: the label says why, in place of the layer.
    if (videoPlayerLayer
        && (!player->hasVideo() || player->mediaStatus() == QMediaPlayer::InvalidMedia
            || !m_Player_Error.isEmpty()))
        videoPlayerLayer->hide();
    if (player->mediaStatus() == QMediaPlayer::InvalidMedia || !m_Player_Error.isEmpty()) {
        stopLoadingAnimationAndHandleError(m_Player_Error);
        unplayableLabel->show();
        return false;
    }
    if (!player->hasVideo()) {
        stopLoadingAnimationAndHandleError(QString());
        noVideoLabel->setText(player->hasAudio()
                                  ? QStringLiteral("This file has sound only: the audio commands work on it.")
                                  : QStringLiteral("This file has no video track."));
        noVideoLabel->show();
        return false;
    }
    if (videoPlayerLayer && videoPlayerLayer->property("kestrana_frame_undrawable").toBool()) {
        stopLoadingAnimationAndHandleError(QString());
        unplayableLabel->show();
        return false;
    }
    playerLayer = videoPlayerLayer;
    // Paused rather than stopped: the backend then decodes the first frame, for MPEG files too.
    player->pause();
    if (playerLayer && playerLayer->property("kestrana_frame_seen").toBool())
        Show_Video_Layer();
    timeObserverToken = connect(player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (timeSlider->isSliderDown())
            return;
        const double total = f_Exact_Duration_in_Seconds > 0.0 ? f_Exact_Duration_in_Seconds : duration();
        if (total <= 0)
            return;
        timeSlider->setValue(
            int(qMax(0.0, double(position) / 1000.0 - f_Player_Start) * 100.0 / total * kSlider_Scale));
    });
    return true;
}

bool AppDelegate::Player_Shows(const QUrl &url) const
{
    return player && playerLayer && player->source() == url && m_Player_Error.isEmpty()
        && player->mediaStatus() != QMediaPlayer::InvalidMedia
        && player->mediaStatus() != QMediaPlayer::NoMedia;
}

void AppDelegate::Show_Video_Layer()
{
    stopLoadingAnimationAndHandleError(QString());
    playerLayer->show();
    Trace_Open("player: layer shown");
    // A preview made again for a video already being edited (its copy for playing) shows the picture
    // under the playhead rather than the first.
    if (f_Exact_Duration_in_Seconds <= 0.0 || player->playbackState() == QMediaPlayer::PlayingState)
        return;
    const qint64 target = qRound64(
        (qMin(Exact_Seconds_Of_Percent(f_Exact_Duration_in_Seconds, f_Current_Position), Player_Seek_Limit())
         + f_Player_Start)
        * 1000.0);
    if (target <= 0 || target >= player->duration())
        return;
    // The picture is often there before the player says it has loaded, and this comes while it says so:
    // a seek asked for then was lost (a program stream stayed at its first picture).
    QTimer::singleShot(0, player, [loaded = player, target] { loaded->setPosition(target); });
}

void AppDelegate::stopLoadingAnimationAndHandleError(const QString &)
{
    loadingSpinner->hide();
}

void AppDelegate::Player_Playing_Changed(bool playing)
{
    buttonVideoPlay->setEnabled(!playing);
    buttonVideoPause->setEnabled(playing);
    buttonVideoStop->setEnabled(playing);
}

double AppDelegate::duration() const
{
    if (!player || player->mediaStatus() == QMediaPlayer::InvalidMedia
        || player->mediaStatus() == QMediaPlayer::NoMedia
        || player->mediaStatus() == QMediaPlayer::LoadingMedia)
        return 0.0;
    return double(player->duration()) / 1000.0;
}

double AppDelegate::currentTime() const
{
    return player ? qMax(0.0, double(player->position()) / 1000.0 - f_Player_Start) : 0.0;
}

void AppDelegate::setCurrentTime(double seconds)
{
    if (!player)
        return;
    // A seek of the copy for playing shows its own picture there.
    if (m_Still_Preview && m_Still_Preview->Active() && sVideoFile != s_File_Path)
        m_Still_Preview->Stop();
    // To the millisecond at or after the time: a seek to whole seconds could never show the last fraction
    // of a second, and one rounded down would show the picture before the one starting at that time.
    player->setPosition(qint64(std::ceil((seconds + f_Player_Start) * 1000.0 - 1e-6)));
}

float AppDelegate::volume() const
{
    return player && player->audioOutput() ? player->audioOutput()->volume() : 0.0f;
}

void AppDelegate::setVolume(float value)
{
    if (player && player->audioOutput())
        player->audioOutput()->setVolume(value);
}

void AppDelegate::OnVideoPlay(QObject *)
{
    if (!player || player->playbackState() == QMediaPlayer::PlayingState)
        return;
    if (Play_Still_Preview()) // the player cannot show this file: ffmpeg's pictures go with its sound
        return;
    if (player->mediaStatus() == QMediaPlayer::EndOfMedia || (duration() > 0 && currentTime() >= duration()))
        player->setPosition(0);
    player->play();
    timerVideoPlaying.start();
}

void AppDelegate::OnVideoPause(QObject *)
{
    if (!player)
        return;
    player->pause();
    timerVideoPlaying.stop();
    Pause_Still_Preview();
}

void AppDelegate::OnVideoStop(QObject *)
{
    if (!player)
        return;
    player->setPosition(0);
    player->pause();
    timerVideoPlaying.stop();
    timeSlider->setValue(0);
    OnChangeVideoPosition(this);
    Pause_Still_Preview(true);
}
