#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class Tool_Run;

// Where the pictures of a video's first video stream lie, read from ffprobe's packet list.
// Times are presentation times in seconds from the file's start (the file's start_time subtracted),
// so they are on the same scale as ffmpeg's "-ss" and the player's position.
struct Keyframe_List
{
    QList<double> keyframes; // every key packet, sorted
    // Key packets that no later-decoded picture is shown before (closed GOP): copying may start
    // there without missing references. Sorted; a subset of keyframes.
    QList<double> clean_keyframes;
    QList<double> frames; // every picture, sorted
    double last_end = -1; // where the last picture's packet ends (its time plus its length); -1: not told
    bool valid = false; // at least one picture was read
    // How far the first packet's decoding time lies before its presentation time (B-frame delay), seconds.
    double decode_delay = 0;
    // The video stream's parameters as ffprobe names them (codec_name, profile, level, pix_fmt, width, ...).
    QMap<QString, QString> stream;
    QString format_name; // the container as ffprobe names it: "mpegts", "mov,mp4,m4a,3gp,3g2,mj2", ...

    // An MPEG transport or program stream, which ffmpeg seeks on its clock, not on its pictures.
    bool Seeks_On_Clock() const;

    // The first keyframe at or after t (within tolerance), or -1 when there is none; from clean_keyframes.
    double First_Clean_At_Or_After(double t, double tolerance = 0.0005) const;
    // Pictures shown in [start, end).
    int Frames_In(double start, double end) const;
};

// ffprobe arguments that list the packets and parameters of the first video stream and the file's start time.
QStringList Keyframe_Probe_Arguments(const QString &video);

// Pure parser of the output of Keyframe_Probe_Arguments (compact writer, "packet|pts_time=..|dts_time=..|
// flags=K_" lines, one "stream|codec_name=..|.." line and one "format|start_time=.." line). Discarded packets
// are skipped; a packet without a presentation time takes its decoding time.
Keyframe_List Parse_Keyframe_Packets(const QString &text);

// ffprobe ships with ffmpeg: beside the ffmpeg in use first, else where Find_Program looks.
QString Probe_Program_Path(const QString &ffmpeg_path, const QString &application_dir);

// Reads the keyframes of one video in the background, once; the list is kept until the next Read or Clear.
// Usage: connect Ready, call Read(ffprobe, video) when a video is opened; Is_Ready()/List() afterwards.
class Keyframe_Index : public QObject
{
    Q_OBJECT
public:
    explicit Keyframe_Index(QObject *parent = nullptr);
    ~Keyframe_Index() override;

    // Starts reading (non-blocking), dropping any earlier list or read. Reading the same, unchanged
    // video again while it is ready or being read does nothing.
    void Read(const QString &ffprobe, const QString &video);
    void Clear();

    QString Video() const { return m_video; }
    bool Is_Reading() const { return m_run != nullptr; }
    bool Is_Ready() const { return m_ready; } // the read has ended; List().valid tells whether it succeeded
    const Keyframe_List &List() const { return m_list; }
    QString Error() const { return m_error; } // why the last read gave no list
    // A read that writes nothing for this long is stopped and ends without a list (a stalled mount, a
    // hanging ffprobe), so that nothing waits on it forever.
    void Set_Stall_Limit_Ms(int ms) { m_stall_limit_ms = ms; }

signals:
    // The read of Video() has ended: List() holds its keyframes (empty and invalid when it failed).
    void Ready();

private:
    void On_Finished();
    void On_Stalled();
    // Stops the read under way without waiting for its child: the run goes once the child has ended.
    void Stop_Run();

    Tool_Run *m_run = nullptr;
    QByteArray m_output;
    QString m_error_text; // what ffprobe wrote on its error channel
    QString m_program; // the ffprobe of the read under way
    QString m_video;
    QDateTime m_video_time; // a work file rewritten under the same name is read again
    qint64 m_video_size = -1;
    QString m_error;
    Keyframe_List m_list;
    bool m_ready = false;
    QTimer *m_stall_timer = nullptr;
    int m_stall_limit_ms = 30000;
};
