#pragma once

#include <QString>

// What an export promised to write into one file, checked against what the file holds.
struct Output_Promise
{
    bool video = false; // the source has pictures where it was cut
    bool audio = false;
    double seconds = 0.0; // the length asked for; 0: not checked
    double picture = 0.04; // one picture of the source, the tolerance of the length
};

struct Report_Streams
{
    bool video = false; // a video stream that is not a cover picture
    bool audio = false;
    bool subtitles = false; // a subtitle line running on past the cut makes the file longer than asked
    double seconds = 0.0;
};

// Streams and length from the report of "ffmpeg -i file".
Report_Streams Streams_From_Report(const QString &report);

// What the file lacks against the promise, in a sentence naming it; empty when it keeps the promise.
// The sound's last frame may run a little past the pictures, so the length is allowed one picture and
// one sound frame either way.
QString Output_Shortfall(const QString &name, const Output_Promise &promise, const Report_Streams &got);
