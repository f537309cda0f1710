#include "media/Object_Still_Preview.h"

#include "timeline/Strip_Pictures.h"
#include "tools/Tool_Run.h"

#include <QEvent>
#include <QGridLayout>
#include <QMediaPlayer>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

namespace {
// How long a decode may take: one on a stalled mount must not hold the next picture forever.
constexpr int kDecode_Limit_Ms = 20000;
// A layer just shown draws no picture that reaches it before it is on screen, which takes about 150 ms; the
// player gives it one again then. After a picture reaches a layer on screen, how long it takes to be drawn.
constexpr int kLayer_Appears_Ms = 140;
constexpr int kLayer_Draw_Ms = 100;
// The copy's pictures stand elsewhere than the original's, and its seeks land a few pictures late.
constexpr double kSame_Place_Seconds = 0.5;
constexpr int kLayer_Give_Up_Ms = 3000;
// While playing: how far the pictures may lag the sound before their decode starts again further on, and how
// long a decode goes before it is judged.
constexpr double kBehind_Seconds = 0.4;
constexpr qint64 kCatch_Up_After_Ms = 1000;
// A picture is drawn when the sound is at most this far from it, looked at this often; a second's worth of
// pictures waits at most.
constexpr double kEarly_Seconds = 0.02;
constexpr int kHold_Look_Ms = 5;
constexpr qsizetype kHeld_Most = 25;
} // namespace

class Object_Still_Preview::View_Still : public QWidget
{
public:
    explicit View_Still(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("viewStillPreview"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void Set_Picture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_picture.isNull())
            return;
        const QSizeF shown = m_picture.deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0),
                            shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }

private:
    QImage m_picture;
};

Object_Still_Preview::Object_Still_Preview(QWidget *area, QObject *parent)
    : QObject(parent)
{
    m_view = new View_Still(area);
    m_view->hide();
    if (auto *grid = qobject_cast<QGridLayout *>(area ? area->layout() : nullptr))
        grid->addWidget(m_view, 0, 0, 3, 1);
    m_view->installEventFilter(this);
    m_resize.setSingleShot(true);
    m_resize.setInterval(150);
    connect(&m_resize, &QTimer::timeout, this, [this] {
        if (Active() && !Playing()) // a playing stream keeps its size until the pause
            Show_At(m_wanted);
    });
    m_hold.setInterval(kHold_Look_Ms);
    connect(&m_hold, &QTimer::timeout, this, &Object_Still_Preview::Draw_Due);
    m_give_up.setSingleShot(true);
    m_give_up.setInterval(kLayer_Give_Up_Ms);
    connect(&m_give_up, &QTimer::timeout, this, [this] {
        if (m_layer)
            emit Handed_Over(m_picture);
        Stop();
    });
}

Object_Still_Preview::~Object_Still_Preview()
{
    disconnect(m_player_state);
    delete m_run; // its child goes with it
    delete m_play_run;
}

bool Object_Still_Preview::Shown() const
{
    return !m_view->isHidden();
}

bool Object_Still_Preview::Playing() const
{
    return m_play_run || m_player;
}

QWidget *Object_Still_Preview::View() const
{
    return m_view;
}

void Object_Still_Preview::Begin(const QString &program, const QString &video)
{
    Stop();
    m_program = program;
    m_video = video;
}

QSize Object_Still_Preview::Box() const
{
    const QWidget *area = m_view->parentWidget();
    const QSize size = area ? area->size() : m_view->size();
    return (QSizeF(size) * m_view->devicePixelRatioF()).toSize().expandedTo(QSize(16, 16));
}

void Object_Still_Preview::Show_At(double seconds)
{
    if (!Active())
        return;
    m_wanted = seconds;
    if (const std::optional<Still_Request> start = m_queue.Ask(seconds, Box()))
        Start(*start);
}

void Object_Still_Preview::Start(const Still_Request &request)
{
    auto *run = new Tool_Run(this);
    m_run = run;
    m_stream.clear();
    connect(run, &Tool_Run::Output_Data, this, [this, run](const QByteArray &chunk) {
        if (run == m_run)
            m_stream.append(chunk);
    });
    connect(run, &Tool_Run::Finished, this, [this, run, number = request.number, seconds = request.seconds] {
        Run_Ended(run, number, seconds);
    });
    run->Set_Time_Limit(kDecode_Limit_Ms);
    if (!run->Start(m_program, Still_Picture_Arguments(m_video, request.seconds, request.box)))
        QMetaObject::invokeMethod(
            this,
            [this, run, number = request.number, seconds = request.seconds] {
                Run_Ended(run, number, seconds);
            },
            Qt::QueuedConnection);
}

void Object_Still_Preview::Run_Ended(Tool_Run *run, quint64 number, double seconds)
{
    run->deleteLater();
    if (run != m_run)
        return; // stopped: its picture belongs to another video
    m_run = nullptr;
    bool broken = false;
    const QList<Ppm_Picture> pictures = Take_Ppm_Pictures(m_stream, &broken);
    m_stream.clear();
    const bool ok = run->Result().ok() && !broken && pictures.size() == 1;
    const Still_Queue::Ended_Answer answer = m_queue.Ended(number, ok);
    if (answer.draw) {
        const Ppm_Picture &p = pictures.first();
        Draw(QImage(reinterpret_cast<const uchar *>(p.rgb.constData()), p.width, p.height, p.width * 3,
                    QImage::Format_RGB888),
             seconds);
    }
    if (answer.next)
        Start(*answer.next);
}

void Object_Still_Preview::Draw(const QImage &picture, double seconds)
{
    m_picture = picture.copy();
    m_picture.setDevicePixelRatio(m_view->devicePixelRatioF());
    m_picture_seconds = seconds;
    m_view->Set_Picture(m_picture);
    if (m_view->isHidden()) {
        m_view->show();
        m_view->raise();
    }
    emit Picture_Shown();
}

void Object_Still_Preview::Play(QMediaPlayer *player, double seconds, const Time_Model &time)
{
    if (!Active() || !time.Has_Pictures())
        return;
    Stop_Playing();
    // The still being made is not wanted any more; the picture at the pause is made anew.
    m_queue.Clear();
    delete m_run;
    m_run = nullptr;
    m_stream.clear();
    m_time = time;
    m_player = player;
    Start_Stream(time.Shown_At(seconds));
}

void Object_Still_Preview::Start_Stream(qint64 first)
{
    if (m_play_run) {
        m_play_run->disconnect(this);
        m_play_run->deleteLater();
    }
    m_play_stream.clear();
    m_first_played = first;
    m_played = 0;
    m_wanted = m_time.Time_Of(first);
    m_stream_clock.start();
    auto *run = new Tool_Run(this);
    m_play_run = run;
    connect(run, &Tool_Run::Output_Data, this,
            [this, run](const QByteArray &chunk) { Played_Data(run, chunk); });
    const auto ended = [this, run] {
        run->deleteLater();
        if (run != m_play_run)
            return;
        m_play_run = nullptr;
        m_play_stream.clear();
        // With no picture at all (a decode that failed) the sound plays alone rather than not at all.
        Start_Sound();
    };
    connect(run, &Tool_Run::Finished, this, ended);
    // One that cannot start says it has ended before Start returns: told again later, its end came to a run
    // already deleted.
    run->Start(m_program, Still_Stream_Arguments(m_video, m_wanted, Box()));
}

void Object_Still_Preview::Played_Data(Tool_Run *run, const QByteArray &chunk)
{
    if (run != m_play_run)
        return;
    m_play_stream.append(chunk);
    bool broken = false;
    const QList<Ppm_Picture> pictures = Take_Ppm_Pictures(m_play_stream, &broken);
    if (!pictures.isEmpty() && m_played == 0)
        m_first_wait = double(m_stream_clock.elapsed()) / 1000.0;
    for (const Ppm_Picture &p : pictures) {
        m_newest = m_time.Time_Of(qMin(m_first_played + m_played, m_time.Last()));
        ++m_played;
        Offer(QImage(reinterpret_cast<const uchar *>(p.rgb.constData()), p.width, p.height, p.width * 3,
                     QImage::Format_RGB888)
                  .copy(),
              m_newest);
    }
    if (broken) {
        run->disconnect(this);
        run->deleteLater();
        m_play_run = nullptr;
        m_play_stream.clear();
    }
    // The sound starts with the first picture: the seek's decode before it would otherwise put the
    // pictures behind the sound for as long as it took.
    if (!pictures.isEmpty() || broken)
        Start_Sound();
    // A decode slower than the pictures' rate falls behind the sound: it starts again where the sound will
    // be once its first picture is there, and goes on from there. Not again before a second of it has gone.
    if (m_player && m_player_state && m_play_run && m_player->playbackState() == QMediaPlayer::PlayingState
        && m_stream_clock.elapsed() > kCatch_Up_After_Ms) {
        const double sound = double(m_player->position()) / 1000.0;
        const qint64 ahead = m_time.Shown_At(sound + m_first_wait);
        if (sound - m_newest > kBehind_Seconds && ahead < m_time.Last()) {
            ++m_restarts;
            Start_Stream(ahead);
        }
    }
}

bool Object_Still_Preview::Sounding() const
{
    return m_player && m_player_state && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void Object_Still_Preview::Offer(const QImage &picture, double seconds)
{
    // A picture ahead of the sound (the player's start takes a moment, the pictures' pace does not wait
    // for it) waits for it; one due or late is drawn at once, with those before it forgotten.
    if (!Sounding() || seconds - double(m_player->position()) / 1000.0 <= kEarly_Seconds) {
        m_held.clear();
        m_wanted = seconds;
        Draw(picture, seconds);
        return;
    }
    m_held.append({picture, seconds});
    if (m_held.size() > kHeld_Most) {
        const Held first = m_held.takeFirst();
        m_wanted = first.seconds;
        Draw(first.picture, first.seconds);
    }
    m_hold.start();
}

void Object_Still_Preview::Draw_Due()
{
    if (!Sounding()) {
        m_hold.stop();
        return;
    }
    const double sound = double(m_player->position()) / 1000.0;
    qsizetype due = -1;
    for (qsizetype k = 0; k < m_held.size() && m_held.at(k).seconds - sound <= kEarly_Seconds; ++k)
        due = k;
    if (due >= 0) {
        const Held shown = m_held.at(due);
        m_held.remove(0, due + 1);
        m_wanted = shown.seconds;
        Draw(shown.picture, shown.seconds);
    }
    if (m_held.isEmpty())
        m_hold.stop();
}

void Object_Still_Preview::Start_Sound()
{
    if (!m_player || m_player_state)
        return;
    m_player_state = connect(m_player, &QMediaPlayer::playbackStateChanged, this,
                             [this](QMediaPlayer::PlaybackState state) {
                                 if (state == QMediaPlayer::PlayingState)
                                     return;
                                 // Told while still playing, so that the picture where it stopped is asked.
                                 emit Playing_Ended();
                                 Stop_Playing();
                             });
    m_player->play();
}

void Object_Still_Preview::Stop_Playing()
{
    disconnect(m_player_state);
    m_player_state = QMetaObject::Connection();
    m_player = nullptr;
    // Later, not now: this may be called while the run hands over its pictures. Its child goes with it.
    if (m_play_run) {
        m_play_run->disconnect(this);
        m_play_run->deleteLater();
    }
    m_play_run = nullptr;
    m_play_stream.clear();
    m_held.clear();
    m_hold.stop();
}

void Object_Still_Preview::Hand_Over(QWidget *layer, QVideoSink *sink)
{
    if (!layer || !sink || m_view->isHidden()) {
        Stop();
        return;
    }
    // No more pictures are made: the player seeks from here on.
    Stop_Playing();
    m_queue.Clear();
    delete m_run;
    m_run = nullptr;
    m_stream.clear();
    m_video.clear();
    m_resize.stop();
    m_layer = layer;
    // The player's new layer comes up as a window of its own, black until it draws: for the moment it takes
    // over, the picture floats above it as a window of ours.
    if (QWidget *area = m_view->parentWidget()) {
        const QRect where(area->mapToGlobal(QPoint(0, 0)), area->size());
        m_view->setParent(area, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        m_view->setGeometry(where);
        m_view->show();
    }
    b_Layer_On_Screen = false;
    m_view->raise();
    layer->installEventFilter(this);
    disconnect(m_layer_frames);
    m_layer_frames =
        connect(sink, &QVideoSink::videoFrameChanged, this, [this, layer](const QVideoFrame &frame) {
            // The layer draws only what reaches it once it is on screen; that picture, drawn, replaces ours
            // when it is the one under the playhead (the player is asked for it once its first is there).
            const double at = frame.startTime() >= 0 ? double(frame.startTime()) / 1e6 : m_wanted;
            if (layer == m_layer && b_Layer_On_Screen && qAbs(at - m_wanted) < kSame_Place_Seconds)
                QTimer::singleShot(kLayer_Draw_Ms, this, [this, layer] {
                    if (layer != m_layer)
                        return;
                    emit Handed_Over(m_picture);
                    Stop();
                });
        });
    m_give_up.start();
    if (layer->isVisible())
        QTimer::singleShot(kLayer_Appears_Ms, this, [this, layer] { b_Layer_On_Screen = layer == m_layer; });
}

bool Object_Still_Preview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize && Active())
        m_resize.start();
    if (watched == m_layer && event->type() == QEvent::Show) {
        // Pictures that reach the layer before it is on screen are not drawn: only those after count.
        m_give_up.start();
        QTimer::singleShot(kLayer_Appears_Ms, this, [this, layer = m_layer] {
            if (layer == m_layer)
                b_Layer_On_Screen = true;
        });
    }
    return QObject::eventFilter(watched, event);
}

void Object_Still_Preview::Stop()
{
    Stop_Playing();
    m_queue.Clear();
    delete m_run;
    m_run = nullptr;
    m_stream.clear();
    m_video.clear();
    m_picture = QImage();
    m_picture_seconds = -1.0;
    m_view->hide();
    m_view->Set_Picture(QImage());
    if (m_view->isWindow()) {
        // Back in the preview area, for the next file.
        m_view->setParent(m_view->parentWidget(), Qt::Widget);
        if (auto *grid = qobject_cast<QGridLayout *>(m_view->parentWidget()->layout()))
            grid->addWidget(m_view, 0, 0, 3, 1);
        m_view->hide();
    }
    disconnect(m_layer_frames);
    if (m_layer) {
        m_layer->removeEventFilter(this);
        m_layer = nullptr;
    }
    m_give_up.stop();
    m_resize.stop();
}
