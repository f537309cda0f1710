#pragma once

#include <QString>
#include <optional>

// Frames and typed times of the opened video.

// A video prepared with "-target ntsc-dvd" plays at this rate, whatever its source had.
constexpr double kNtsc_Dvd_Frame_Rate = 30000.0 / 1001.0;

// Frames per second of the first video stream of an `ffmpeg -i` report ("25 fps", "29.97 fps",
// else its "tbr"); the rates ffmpeg rounds for display (29.97, 23.98, 59.94) are the exact NTSC ones.
// 0 when the report names none.
double Frame_Rate_From_Report(const QString &report);

// A typed time: "HH:MM:SS.mmm", "MM:SS(.mmm)" or plain seconds; none when it does not read.
std::optional<double> Seconds_From_Time_Text(const QString &text);

// The frame shown at a time. A millisecond of slack: positions kept in single-precision percent come
// back a little before the frame boundary they were set on.
qint64 Frame_Number(double seconds, double frame_rate);

// Timeline percent of a time (the nearest single-precision value at or after it) and back, for a
// duration in seconds; 0 for a duration of 0.
float Percent_Of_Seconds(double seconds, double duration);
double Seconds_Of(float percent, double duration);

// The playhead `frames` frames from p (negative: back), on a frame boundary, held within 0 to 100.
float Percent_After_Frames(float p, qint64 frames, double frame_rate, double duration);
// The playhead `seconds` from p, held within 0 to 100.
float Percent_After_Seconds(float p, double seconds, double duration);

// A typed frame number: "#1234", "f1234" or "frame 1234"; none when the text is not one.
std::optional<qint64> Frame_From_Text(const QString &text);
