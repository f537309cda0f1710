#pragma once

#include <QString>
#include <QStringList>

// Work files and command lines of the pictures beside the timeline: the thumbnails and the waveform.

// A thumbnail's work file is named after its set and its cell only, never after the video: a '%' or a
// name of 250 bytes in the video's name cannot reach it, and a cancelled set's late pictures never
// land under a name the next set reads.
QString Thumbnail_Work_Path(const QString &folder, quint64 generation, quint64 index);
QStringList Thumbnail_Arguments(const QString &time_stamp, const QString &video, const QString &picture);

// "Spectrum%04d.png" of the picture's number, in the work folder.
QString Spectrum_Path(const QString &folder, int index);
QStringList Waveform_Arguments(const QString &audio, const QString &picture);
