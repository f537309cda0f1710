#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Work files and command lines of the pictures beside the timeline: the thumbnails and the waveform.

// A thumbnail's work file is named after its set and its cell only, never after the video: a '%' or a
// name of 250 bytes in the video's name cannot reach it, and a cancelled set's late pictures never
// land under a name the next set reads.
QString Thumbnail_Work_Path(const QString &folder, quint64 generation, quint64 index);
QStringList Thumbnail_Arguments(const QString &time_stamp, const QString &video, const QString &picture);

// One ffmpeg for several cells: each stamp an input of its own (a seek to the keyframe before it, then
// decoding up to it), its first picture scaled to the cell by ffmpeg, all of them in the stamps' order
// as PPM pictures on standard output. Nothing touches the disk. On a screen of `density` device pixels
// per pixel the pictures have that many times the cell's pixels each way, so that they are drawn sharp.
QStringList Strip_Pipe_Arguments(const QStringList &stamps, const QString &video, int density = 1);

struct Ppm_Picture
{
    int width = 0;
    int height = 0;
    QByteArray rgb; // rows of 3-byte pixels, top first
};
// Takes the whole PPM pictures off the front of a stream's bytes; a picture cut short stays there.
// A stream that is not one of pictures is emptied, and *broken set.
QList<Ppm_Picture> Take_Ppm_Pictures(QByteArray &stream, bool *broken);

// "Spectrum%04d.png" of the picture's number, in the work folder.
QString Spectrum_Path(const QString &folder, int index);
QStringList Waveform_Arguments(const QString &audio, const QString &picture);
