#pragma once

#include "timeline/Segments.h"

#include <QList>
#include <QString>
#include <QStringList>

// Finding cuts: one ffmpeg run per detector reads the original file once and prints a score for every
// picture (or every 50 ms of sound); the thresholds are then applied here as often as the user moves a
// slider, without another run.
enum class Cut_Detector { Scenes, Black, Silence };

struct Detector_Score
{
    double time = 0.0; // seconds of the picture (or the sound window's start)
    double score = 0.0; // scene change 0–100, black pixels 0–100 %, sound level in dB (-inf: digital silence)
};

// The run's arguments, for the user's original file; its scores come on standard error.
QStringList Detection_Arguments(Cut_Detector detector, const QString &source);
// Every score in a run's error output (progress lines ending in \r may share a line with them).
QList<Detector_Score> Detection_Scores(Cut_Detector detector, const QString &text);

struct Detection_Settings
{
    double threshold = 0.0; // scenes: least score; black: least % of black pixels; silence: most dB
    double min_length = 0.0; // scenes: shortest scene; black, silence: shortest span, in seconds
};
// What the sheet starts with: cuts a user would call cuts on common material.
Detection_Settings Default_Settings(Cut_Detector detector);

struct Found_Span
{
    double start = 0.0, end = 0.0; // seconds, on pictures
};
// Scenes: the spans between cuts (cut times are the first picture of a scene), covering the video.
// Black and silence: the spans whose every score passes, at least min_length long.
// Times land on pictures of a video at frame_rate (none when 0), held within 0 and duration.
QList<Found_Span> Found_Spans(Cut_Detector detector, const QList<Detector_Score> &scores,
                              const Detection_Settings &settings, double duration, double frame_rate);
// The cut times the sheet shows a picture of: scene starts after the first, span starts otherwise.
QList<double> Cut_Times(Cut_Detector detector, const QList<Found_Span> &spans);

// The found spans as segments added to `existing`: a span that would overlap a segment is left out.
Segment_List Segments_With_Found(const Segment_List &existing, const QList<Found_Span> &spans,
                                 double duration);
