#pragma once

#include "timeline/Segments.h"

#include <QList>
#include <QString>
#include <QStringList>

// Chapters in and out: a video's chapters as segments, and segments as the chapters of an export.
struct Chapter
{
    double start = 0.0, end = 0.0; // seconds
    QString title;
};

// The chapters of an `ffmpeg -i` report, in its order; none when it lists none.
QList<Chapter> Chapters_From_Report(const QString &report);

// Each chapter as a segment on pictures of a video at frame_rate (none when 0); chapters of no length or
// past the end are left out, and so is one that would overlap a segment already there.
Segment_List Segments_With_Chapters(const Segment_List &existing, const QList<Chapter> &chapters,
                                    double duration, double frame_rate);

// The chapters of an export that plays the segments one after another, in timeline order: each segment's
// length, from where the previous one ended. Titled "Segment N".
QList<Chapter> Export_Chapters(const Segment_List &segments, double duration);
// An ffmetadata text holding the chapters, in milliseconds.
QString Chapter_Metadata(const QList<Chapter> &chapters);
// A copy of `input` with the chapters of `metadata` and every stream and tag of the input; a data stream
// (an old chapter track) is left out, the muxer writes the new one.
QStringList Chapter_Mux_Arguments(const QString &input, const QString &metadata, const QString &output);
