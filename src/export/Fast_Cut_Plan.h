#pragma once

#include "export/Fast_Tracks.h"
#include "media/Keyframe_Index.h"
#include "media/Time_Model.h"
#include "timeline/Segments.h"

#include <QList>
#include <QString>
#include <QStringList>

// Planning of the fast exact cut: between keyframes the source's packets are copied unchanged; only the
// pictures from the cut to the next keyframe (head) and from the last keyframe to the cut's end (tail)
// are re-encoded, with the source's parameters, so that the parts join by stream copy.
// Every function here is pure: keyframe lists and times in, part commands out.

// The video being cut, as the keyframe index read it.
struct Fast_Source
{
    QString video;
    Keyframe_List list;
    bool has_audio = false;
    double duration = 0; // exact seconds of the edited video
    Fast_Tracks tracks; // what the finished files keep of the source, and their container
};

// Why the packets of this video cannot be copied in part, or empty when they can.
QString Fast_Cut_Refusal(const Keyframe_List &list);

// Where an input seek on a transport or program stream starts so that t is decoded exactly: such a file
// seeks on its clock, not on pictures, and lands on the first keyframe after the time asked (past t when t
// lies early in its group). Well before the keyframe at or before t; 0 for no seek, the rest to be skipped.
double Rough_Seek_Start(const QList<double> &keyframes, double t);

// Seconds between two pictures: the stream's frame rate, else the commonest gap between pictures.
double Frame_Interval(const Keyframe_List &list);

// How many pictures a decoder holds back before showing them (B-frames), as the first packet shows.
int Reorder_Delay(const Keyframe_List &list);

// Encoder arguments that make pictures the copied packets can follow: same codec, profile, level, pixel
// format, B-frame delay, time scale and colour properties, and the parameter sets repeated in-band at
// every keyframe so that a decoder meets them at each part boundary.
// hdr_parameters: x265's mastering display and light level of the source, added to its parameters.
QStringList Matched_Video_Encoder_Arguments(const Keyframe_List &list, const QString &hdr_parameters = {});

struct Fast_Part
{
    enum Kind { Head, Middle, Tail, Whole, Sound, Join, Slow, Subtitles };
    Kind kind = Slow;
    QString step; // what it does, for the failure alert: "Re-encoding the start of segment 2"
    QString path; // its output
    QStringList arguments; // for ffmpeg
    double seconds = 0; // length it writes, for the progress bar
    int frames = 0; // pictures it writes, for the pictures it copies or encodes
    QString list_path; // a join reads this concat list, which must be written first
    QString list_text;
    QList<QPair<QString, QString>> texts; // more files it reads, path and text, written first as the list
    // It reads what a part before it writes, so it runs after the parts that run side by side, as joins do.
    bool waits = false;
};

// The arguments of a part that runs beside others on `cores` cores. A short encode (a head, a tail, a
// segment inside one group) gets two encoder threads at most and one decoding thread: the programs' own
// choices start a thread and its picture buffers per core and more, which over a few dozen pictures costs
// more than it gives (measured: four such parts on 4 cores took 1.09 s with them, 0.63 s with two encoder
// threads each, 0.60 s and a fifth of the processor time with one decoding thread as well), while the parts
// beside it keep the cores busy. Others are left as they are.
QStringList Beside_Other_Parts(const Fast_Part &part, const QStringList &arguments, int cores);

struct Fast_Segment
{
    int number = 0; // 1 for the leftmost segment
    double start = 0; // the first picture's time
    double end = 0; // just after the last picture
    int frames = 0; // pictures in it
    QString slow_reason; // why it is re-encoded fully; empty when its middle is copied
    QString path; // the finished segment
    QList<Fast_Part> parts; // in the order they run
};

// Start and end seconds of each segment in timeline order, with the trim's own arithmetic: percent of
// the exact duration, truncated to the millisecond as its clock strings are.
QList<QPair<double, double>> Fast_Cut_Times(const Segment_List &segments, double duration);
// The same on the video's pictures: from the first kept picture's time to the next picture's.
QList<QPair<double, double>> Fast_Cut_Times(const Segment_List &segments, const Time_Model &time);

// Where a cut from a to b (seconds) really starts and ends: on the first picture at or after each time;
// an end past the last picture is the end of the last picture.
struct Frame_Span
{
    double start = 0;
    double end = 0;
    int frames = 0;
};
Frame_Span Snap_To_Frames(const Keyframe_List &list, double start, double end, double duration);

// One segment, copied between keyframes where it can be, else re-encoded fully. with_sound: the segment
// file carries its own sound (Fast Slice); without it, the video only (Fast Trim adds the sound at the end).
// Part files are named "fast_<number>_<part>.*" in the folder.
Fast_Segment Plan_Fast_Segment(const Fast_Source &source, double start, double end, int number,
                               const QString &path, const QString &folder, bool with_sound);

// The same segment re-encoded fully: with the matched parameters when the codec is supported (so that it
// still joins by stream copy), else by the plain cut with input seeking.
Fast_Segment Plan_Slow_Segment(const Fast_Source &source, double start, double end, int number,
                               const QString &path, const QString &folder, bool with_sound,
                               const QString &reason);

// Fast Trim's last steps: the sound of every segment in one run, then the segments and that sound
// joined by stream copy into output. When the codec is not supported the segments were cut with sound
// by the plain cut and are joined by re-encoding, as the trim does.
QList<Fast_Part> Plan_Fast_Trim_Join(const Fast_Source &source, const QList<Fast_Segment> &segments,
                                     const QString &folder, const QString &output);

// A concat demuxer list of these files; with durations, each file lasts exactly its duration.
QString Concat_List_Text(const QStringList &paths, const QList<double> &durations = {});

// The container of a segment file: the finished file's own for Fast Slice; for a trim's segment, which only
// takes the pictures and the subtitles of its span to the trim's join, MP4, or one that holds the subtitles
// as they are (see Fast_Subtitle_Extension).
QString Fast_Segment_Extension(const Fast_Source &source, bool with_sound);
// Fast Trim's file in the work folder, "output.<the source's own container>".
QString Fast_Trim_Output_Path(const Fast_Source &source, const QString &folder);

// ffmpeg arguments that decode the video and sound of a file to nothing, errors only on the error output
// ("-v error"), the count of decoded pictures written to progress_path.
QStringList Check_Arguments(const QString &path, const QString &progress_path);
// ffprobe arguments that write the length of each stream to report_path, without decoding.
QStringList Length_Arguments(const QString &path, const QString &report_path);

// What a finished file must be: exactly this many pictures, lasting this long within one picture. progress is
// what the check's decoding wrote, report the lengths. Empty when they and the error output say it is,
// else what is wrong.
QString Check_Problem(const QString &progress, const QString &report, const QString &error_output, int frames,
                      double seconds, double frame_interval);

// The longest picture of the segments, at least one interval: what "within one picture" allows where the rate
// varies (an encoded part's last picture lasts one nominal interval, however long the source's lasted).
double Longest_Picture(const Keyframe_List &list, const QList<Fast_Segment> &segments);

// The check's finding in one line for the success alert: "137 frames, 129 copied, 8 re-encoded; checked."
QString Check_Finding(const QList<Fast_Segment> &segments);

// The sentence the success alert adds when segments were re-encoded fully; empty when none was.
QString Slow_Way_Summary(const QList<Fast_Segment> &segments);
