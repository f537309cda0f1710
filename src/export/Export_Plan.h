#pragma once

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
    QString path;
    QStringList arguments;
};

// One cut per segment, in timeline order, files "segment_%d.mp4" numbered from first_index; times
// are taken from the exact duration, so a cut can reach the last fraction of a second.
QList<Cut> Segment_Cuts(const Segment_List &segments, double duration_in_seconds, const QString &video,
                        const QString &folder, int first_index);

QString Segment_Path(const QString &folder, int index, const QString &extension);
// The names of "segment_%d.<extension>" for count segments numbered from first_index.
QStringList Segment_File_Names(qsizetype count, int first_index, const QString &extension);
QString Trim_Output_Path(const QString &folder); // output.mp4
QString Trim_Audio_Output_Path(const QString &folder); // output.aac

// The concat of the cuts: video with or without sound, or sound alone (v=0:a=1) for cuts without pictures.
QStringList Trim_Join_Arguments(const QStringList &cut_paths, bool has_audio, const QString &output,
                                bool has_video = true);
QStringList Audio_Copy_Arguments(const QString &input, const QString &output);
