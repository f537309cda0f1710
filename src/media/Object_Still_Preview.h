#pragma once

#include "media/Still_Preview_Plan.h"
#include "media/Time_Model.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QMediaPlayer;
class QVideoSink;
class QWidget;
class Tool_Run;

// The preview of a file the player cannot show: the picture under the playhead, decoded by ffmpeg from the
// original and drawn in the preview area, until the copy made for playing takes over. Each decode is a child
// reading its picture on a pipe; the window never waits for one.
class Object_Still_Preview : public QObject
{
    Q_OBJECT
public:
    // The pictures are drawn in `area`, above the player's layer.
    Object_Still_Preview(QWidget *area, QObject *parent = nullptr);
    ~Object_Still_Preview() override;

    // From now on the playhead's pictures come from `video`, decoded by `program` (ffmpeg).
    void Begin(const QString &program, const QString &video);
    // The picture starting at `seconds` is wanted; the newest wish wins.
    void Show_At(double seconds);
    // Play from the picture starting at `seconds`: ffmpeg decodes the pictures from there on, each given when
    // its time has come, and `player` (already at `seconds`) starts its sound with the first of them. `time`
    // tells the pictures' times.
    void Play(QMediaPlayer *player, double seconds, const Time_Model &time);
    // How often the pictures fell behind the sound and their decode started again further on.
    int Catch_Ups() const { return m_restarts; }
    // The pictures stop where they are; the player is left as it is.
    void Stop_Playing();
    // Pictures are being played (or the first is on its way).
    bool Playing() const;
    // The player takes over with its layer: no more pictures are made, and the last one stays until the layer
    // has drawn one of its own, so that the preview never goes black between them.
    void Hand_Over(QWidget *layer, QVideoSink *sink);
    // Another video, or none: what runs is stopped and nothing is drawn any more.
    void Stop();
    // Pictures are made for the playhead (not yet handed over).
    bool Active() const { return !m_video.isEmpty(); }
    // A picture is drawn (also while the player takes over).
    bool Shown() const;

    // What is drawn now: the picture, and the time of the picture asked for.
    QImage Picture() const { return m_picture; }
    double Picture_Seconds() const { return m_picture_seconds; }
    QWidget *View() const;

signals:
    // A new picture is drawn.
    void Picture_Shown();
    // The player stopped playing by itself (at the end) or was paused: the pictures stop after this.
    void Playing_Ended();
    // The player's layer has taken over; `picture` is the last one drawn here, of the playhead's picture.
    void Handed_Over(const QImage &picture);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize Box() const;
    void Start(const Still_Request &request);
    void Run_Ended(Tool_Run *run, quint64 number, double seconds);
    void Draw(const QImage &picture, double seconds);
    void Start_Stream(qint64 first);
    bool Sounding() const;
    void Offer(const QImage &picture, double seconds);
    void Draw_Due();
    void Played_Data(Tool_Run *run, const QByteArray &chunk);
    void Start_Sound();

    class View_Still;
    View_Still *m_view = nullptr;
    QString m_program, m_video;
    Still_Queue m_queue;
    QPointer<Tool_Run> m_run;
    QByteArray m_stream;
    QImage m_picture;
    double m_picture_seconds = -1.0;
    double m_wanted = 0.0; // the playhead's picture, asked again when the area changes size
    QPointer<QWidget> m_layer; // the player's, while it takes over
    QMetaObject::Connection m_layer_frames;
    bool b_Layer_On_Screen = false;
    QTimer m_resize; // a resized area asks for a picture of its new size once it has settled
    QTimer m_give_up; // a layer that never draws a picture does not keep the still forever
    // While playing: the child decoding the pictures, what it has written of the next, the picture it began
    // with and how many came, how long its first took, and the player whose sound goes with them.
    QPointer<Tool_Run> m_play_run;
    QByteArray m_play_stream;
    Time_Model m_time;
    qint64 m_first_played = 0;
    qint64 m_played = 0;
    QElapsedTimer m_stream_clock;
    double m_first_wait = 0.0;
    double m_newest = 0.0; // the time of the newest picture decoded
    int m_restarts = 0;
    // Pictures decoded ahead of the sound, oldest first, drawn as it reaches them.
    struct Held
    {
        QImage picture;
        double seconds;
    };
    QList<Held> m_held;
    QTimer m_hold;
    QPointer<QMediaPlayer> m_player;
    QMetaObject::Connection m_player_state;
};
