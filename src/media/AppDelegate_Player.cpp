#include "app/AppDelegate.h"

#include "media/Player_Memory.h"

#include "tools/Clock_Strings.h"
#include "tools/Confinement.h"

#include <QAudioOutput>
#include <QGridLayout>
#include <QLabel>
#include <QMediaPlayer>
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
// How long a layer just shown takes to appear on screen, so that a frame decoded then is drawn.
constexpr int kFirst_Frame_Delay_Ms = 150;
} // namespace

void AppDelegate::SetupVideoPreview()
{
    if (player) {
        player->pause();
        if (videoPlayerLayer) {
            playerView->layout()->removeWidget(videoPlayerLayer);
            videoPlayerLayer->deleteLater();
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
    noVideoLabel->hide();
    unplayableLabel->hide();
    QPalette black = playerView->palette();
    black.setColor(QPalette::Window, Qt::black);
    playerView->setPalette(black);
    loadingSpinner->show();

    // Read once, when GStreamer starts with the first player.
    static const bool ranked =
        qputenv("GST_PLUGIN_FEATURE_RANK", Player_Feature_Ranks(qgetenv("GST_PLUGIN_FEATURE_RANK")));
    Q_UNUSED(ranked);
    static const bool kept_out = (Keep_Pictures_Out_Of_The_Heap(), true);
    Q_UNUSED(kept_out);
    setPlayer(new QMediaPlayer(this));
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

    // The layer exists from the start, hidden, so that the first decoded frame reaches it.
    auto *layer = new QVideoWidget(playerView);
    layer->hide();
    auto *grid = static_cast<QGridLayout *>(playerView->layout());
    grid->addWidget(layer, 0, 0, 3, 1);
    noVideoLabel->raise();
    unplayableLabel->raise();
    loadingSpinner->raise();
    videoPlayerLayer = layer;
    player->setVideoOutput(layer);
    connect(layer->videoSink(), &QVideoSink::videoFrameChanged, layer,
            [this, layer](const QVideoFrame &frame) {
                if (!frame.isValid())
                    return;
                // Drawn without GPU help, Qt crashes on these frames; such a video is never shown
                // and is prepared from a copy.
                if (frame.pixelFormat() == QVideoFrameFormat::Format_YUV422P) {
                    layer->setProperty("kestrana_frame_undrawable", true);
                    return;
                }
                layer->setProperty("kestrana_frame_seen", true);
                layer->setProperty("kestrana_last_frame", QVariant::fromValue(frame));
                if (playerLayer == layer && layer->isHidden())
                    Show_Video_Layer();
            });

    b_Asset_Pending = true;
    m_Player_Error.clear();
    player->setSource(s_File_URL);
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
    const bool attached = setUpPlaybackOfAsset();
    if (!b_Open_File_Processed) {
        b_Open_File_Processed = true;
        b_Use_Original_File = attached;
        timerShowWindowProgressModal.start();
    }
}

bool AppDelegate::setUpPlaybackOfAsset()
{
    if (!player)
        return false;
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
        timeSlider->setValue(int(double(position) / 1000.0 * 100.0 / total * kSlider_Scale));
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
    // The paused first frame reached the layer while it was hidden, and a layer draws only the frames
    // it receives once on screen: it stayed black until Play. Once it is there, one more is decoded:
    // at the playhead's time when the length is known, else from the start.
    QTimer::singleShot(kFirst_Frame_Delay_Ms, player, [this, shown = player] {
        if (player != shown || player->playbackState() == QMediaPlayer::PlayingState)
            return;
        qint64 target = f_Exact_Duration_in_Seconds > 0.0
            ? qRound64(Exact_Seconds_Of_Percent(f_Exact_Duration_in_Seconds, f_Current_Position) * 1000.0)
            : 0;
        // Before its preparation the length is still the last file's: never past this one's end.
        if (target >= player->duration())
            target = 0;
        const QVariant last = playerLayer ? playerLayer->property("kestrana_last_frame") : QVariant();
        if (target <= 0 && last.canConvert<QVideoFrame>()) {
            // The frame it holds is the one to show: given again, now that the layer is on screen. Asking
            // the player for it again (stopped and paused, a seek) held the window up to a second.
            playerLayer->videoSink()->setVideoFrame(last.value<QVideoFrame>());
        } else if (target <= 0) {
            // Stopped and paused again, it prerolls its first frame: a seek to 0 would be ignored
            // (it stands there) and lands frames late in MPEG-PS.
            player->stop();
            player->pause();
        } else {
            player->setPosition(target == player->position() ? target + 1 : target);
        }
    });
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
    return player ? double(player->position()) / 1000.0 : 0.0;
}

void AppDelegate::setCurrentTime(double seconds)
{
    if (!player)
        return;
    // To the millisecond at or after the time: a seek to whole seconds could never show the last fraction
    // of a second, and one rounded down would show the picture before the one starting at that time.
    player->setPosition(qint64(std::ceil(seconds * 1000.0 - 1e-6)));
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
}
