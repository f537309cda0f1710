#pragma once

#include <QString>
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
