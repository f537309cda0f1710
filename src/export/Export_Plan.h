#pragma once

#include "media/Time_Model.h"
#include "timeline/Segments.h"

#include <QString>
#include <QStringList>

// Validation text that keeps an export from starting, or empty when it may run.
QString Export_Refusal(const Segment_List &segments);

struct Cut
{
    QString start; // clock string
    QString length; // clock string
    quint64 whole_seconds = 0;
    double seconds = 0; // the exact length
    QString path;
    QStringList arguments;
};

// One cut per segment, in timeline order, files "segment_%d.mp4" numbered from first_index; times
// are taken from the exact duration, so a cut can reach the last fraction of a second.
// track_options (which streams, subtitle conversion, names) stand before each cut's path.
QList<Cut> Segment_Cuts(const Segment_List &segments, double duration_in_seconds, const QString &video,
                        const QString &folder, int first_index, const QStringList &track_options = {});
// The same on the video's pictures: each cut keeps exactly the pictures its segment keeps. "-ss" is the first
// picture's time and "-t" reaches the next picture's (ffmpeg drops a picture at or past the start plus the
// length), so the sound ends where the picture does; a segment to the end keeps the sound past the last
// picture. A video of variable rate keeps its timestamps ("-fps_mode passthrough"): at a constant output rate
// ffmpeg would repeat pictures to fill the gaps.
QList<Cut> Segment_Cuts(const Segment_List &segments, const Time_Model &time, const QString &video,
                        const QString &folder, int first_index, const QStringList &track_options = {});

// The start and length, in seconds, of the cut of pictures first to last (both included).
QPair<double, double> Exact_Cut_Times(const Time_Model &time, qint64 first, qint64 last, bool to_the_end);

QString Segment_Path(const QString &folder, int index, const QString &extension);
// The names of "segment_%d.<extension>" for count segments numbered from first_index.
QStringList Segment_File_Names(qsizetype count, int first_index, const QString &extension);
QString Trim_Output_Path(const QString &folder); // output.mp4
QString Trim_Audio_Output_Path(const QString &folder); // output.aac

// The concat of the cuts: video with or without sound, or sound alone (v=0:a=1) for cuts without pictures.
// With the cuts' lengths, each cut's sound is held to its length from the cut's start first (silence before
// a sound that starts after the picture): a cut's AAC sound decodes to whole
// frames of 1024 samples, up to 23 ms past its picture, which would push the next cut's pictures later and
// make the constant-rate output repeat one.
QStringList Trim_Join_Arguments(const QStringList &cut_paths, bool has_audio, const QString &output,
                                bool has_video = true, bool keep_timestamps = false,
                                const QList<double> &lengths = {});
QStringList Audio_Copy_Arguments(const QString &input, const QString &output);
