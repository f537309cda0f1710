#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The one place where positions of the edited video are converted: pictures (their index on the picture
// timeline), exact seconds, clock strings and timeline percents. Percents stay what segments and the
// playhead store; every cut, label, step, list and check asks this model which pictures they mean.
//
// A picture is shown from its presentation time until the next one's; a segment from percent s to e keeps
// the pictures that start from s up to before e. An in-point on the start of the picture under the playhead
// (Percent_Of) and an out-point at its end (Percent_Of_End) both keep that picture.
//
// Without pictures (a sound file, or a rate that could not be read) percents map to seconds alone and
// nothing snaps.
class Time_Model
{
public:
    Time_Model() = default;
    // Before the keyframe index has read the file: pictures at a constant rate from 0 to the duration.
    static Time_Model Constant(double duration, double frame_rate);
    // The pictures the keyframe index read (sorted presentation times from the file's start) and where the
    // last one's packet ends (-1: not told); the interval is the length of the last one when neither the
    // list nor that end can tell.
    static Time_Model From_Pictures(double duration, const QList<double> &pictures, double interval,
                                    double last_end = -1);

    double Duration() const { return m_duration; }
    bool Has_Pictures() const { return !m_times.isEmpty() && m_duration > 0; }
    qint64 Count() const { return m_times.size(); }
    qint64 Last() const { return m_times.size() - 1; }
    double Interval() const { return m_interval; }
    // The pictures are not evenly spaced (beyond a tenth of a picture).
    bool Variable_Rate() const { return m_variable; }

    // The picture's presentation time, and where the next one begins (for the last, its time and its length).
    double Time_Of(qint64 picture) const;
    double End_Of(qint64 picture) const;
    // The picture on screen at a time (the first before the first picture, the last after the last).
    qint64 Shown_At(double seconds) const;

    double Seconds_Of(float percent) const;
    // The nearest single-precision percent at or after a time, held within 0 to 100.
    float Percent_Of_Seconds(double seconds) const;
    qint64 Picture_Of(float percent) const { return Shown_At(Seconds_Of(percent)); }
    // Where a player seeks to show what stands at the percent: the shown picture's own time.
    double Shown_Time(float percent) const;
    // Where the playhead stands to show the picture, and the out-point that keeps it.
    float Percent_Of(qint64 picture) const;
    float Percent_Of_End(qint64 picture) const;
    // A percent moved to the start of the picture it shows (unchanged without pictures).
    float Snapped(float percent) const;

    // The picture edge nearest to a percent: a picture's start, the last one's end, or the video's end; past
    // the last picture's end (where only the sound goes on) the percent itself.
    float Nearest_Edge(float percent) const;
    // How much of the timeline, in percent, the picture shown at a percent takes (0 without pictures).
    double Percent_Width_At(float percent) const;

    // The playhead n pictures from the one shown at p (negative: back), held to the first and last picture.
    float Percent_After_Pictures(float p, qint64 n) const;
    // The playhead `seconds` from p, on the picture shown there, held within the video.
    float Percent_After_Seconds(float p, double seconds) const;
    // Where End goes: the last picture (the end without pictures).
    float Percent_Of_Last() const;

    struct Span
    {
        qint64 first = 0;
        qint64 last = -1; // inclusive; last < first: no picture
        bool Empty() const { return last < first; }
        qint64 Count() const { return Empty() ? 0 : last - first + 1; }
    };
    // The pictures a segment from percent start to end keeps.
    Span Pictures_Of(float start, float end) const;
    // The segment's edges on the pictures it keeps: start on its first picture, end at its last one's end.
    // An empty span leaves them as they are.
    QPair<float, float> Snapped_Segment(float start, float end) const;

    // Text for a position: "frame N" of the shown picture, empty without pictures.
    QString Frame_Label(double seconds) const;

private:
    // How far a time read back from a single-precision percent may lie from the one it was set to.
    double Tolerance() const;

    double m_duration = 0;
    double m_interval = 0;
    QList<double> m_times;
    double m_last_end = -1;
    bool m_variable = false;
};

// Where picture k of sorted presentation times ends: at the next one's start; the last at the stream's end
// (last_end, where its packet ends) when that is after its start, else it lasts as long as the one before it
// (one interval when it is alone). Every cut, label and check measures pictures by this.
double Picture_End(const QList<double> &pictures, qsizetype k, double interval, double last_end = -1);

// A time for ffmpeg's input seek that shows the picture starting at `seconds`: the millisecond at or after
// it, since one before it shows the picture before.
QString Picture_Seek_Clock(double seconds);

// A cut's time for ffmpeg: "HH:MM:SS.mmm", with microseconds when the time is not whole milliseconds.
QString Cut_Clock_String(double seconds);
