#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Whole seconds of the last complete "time=HH:MM:SS" of one chunk of ffmpeg's error output.
std::optional<quint64> Last_Complete_Progress_Seconds(const QString &chunk);

struct Progress_Scales
{
    quint64 i_Orig_Duration_in_Seconds = 0;
    quint64 u_Duration_Segment_in_Seconds = 0;
    quint64 u_Duration_All_Segments_in_Seconds = 0;
};

// The duration a run of this kind is measured against.
quint64 Progress_Scale(quint64 kind, const Progress_Scales &scales);

bool Kind_Updates_Bar(quint64 kind);
bool Kind_Ends_Sheet(quint64 kind);

// (S × 100) / D in single precision; no value when the scale is 0 (the bar then shows busy).
std::optional<float> Progress_Percent(quint64 seconds, quint64 scale);

// The progress sheet's clock: "0:07", "12:30", "1:02:03".
QString Elapsed_Text(qint64 seconds);
// Seconds left at the pace so far; none until the bar has moved (at least 1 %).
std::optional<qint64> Seconds_Left(qint64 elapsed_ms, float percent);

// How far a running process has read a file: its read offset over the file's size, from /proc; none when it
// does not have the file open. ffmpeg's own clock stands still while it decodes up to a cut's start.
std::optional<double> Read_Fraction(qint64 pid, const QString &path);
// The one input of a run and the part of it the run reads through: up to -ss plus -t of its duration, all of
// it without them; no input when the run has none or several.
struct Reading_Plan
{
    QString input;
    double span = 1.0; // fraction of the input's bytes read by the end of the run
};
std::optional<Reading_Plan> Reading_Plan_Of(const QStringList &arguments, double duration_in_seconds);
// Percent of the run done when a fraction of its input has been read.
float Read_Percent(double fraction, double span);
