#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// "yyyy-MM-dd-HH-mm-ss.png" of the local time of a capture.
QString Capture_File_Name(const QDateTime &when);

// "-ss" before "-i": seek to the frame, then write one. "-update 1" makes the picture muxer take the
// output as a plain name: without it a '%' anywhere in the path (the folder too) reads as a pattern.
QStringList Single_Frame_Arguments(const QString &clock, const QString &input, const QString &output);
// The same for a source that seeks on its clock, not on its pictures (a transport stream): its input seek
// lands on the first keyframe after the time asked, past the picture when that lies early in its group. It is
// sought 5 s before the keyframe at or before the picture (from its start when its keyframes are not known)
// and the rest skipped exactly; read from its start for its pictures alone, ffmpeg counts from first_picture.
QStringList Single_Frame_Arguments_On_Clock(const QString &clock, const QString &input, const QString &output,
                                            const QList<double> &keyframes, double first_picture);
// The same for the picture that starts at `seconds`, read from the keyframe at or before it (keyframes:
// sorted times, from the index). ffmpeg seeks files with reordered pictures 3/23 s early and by decoding
// time, which lands past a picture that lies more than that before the next keyframe (a low or variable
// rate): from the keyframe the input seek cannot, and the output seek keeps the picture from its own start.
QStringList Picture_Capture_Arguments(double seconds, const QList<double> &keyframes, const QString &input,
                                      const QString &output);

// Seconds 1, 1 + I, ... below D; none when D ≤ 1.
QList<quint64> Frame_Seconds(quint64 duration, int interval);

// ffprobe arguments that print the first video stream's start and length and the file's start time.
QStringList Video_End_Probe_Arguments(const QString &input);
// Where the first video stream's pictures end, in seconds on "-ss"'s scale (the file's start
// subtracted), read from the output of Video_End_Probe_Arguments; 0 when it does not say. The sound
// of a file may last longer than its picture.
double Video_End_From_Probe(const QString &output);
// The seconds of a series that lie before the pictures' end; all of them when the end is unknown (0).
QList<quint64> Seconds_Before_Video_End(const QList<quint64> &seconds, double video_end);

// Empty when data is a whole PNG file, else what is wrong: the signature, then chunks whose lengths and
// CRCs hold, the header first, picture data, the end chunk last. No pixel is decoded, so that a frame's
// check costs a read of its file, not a decode.
QString Png_Problem(const QByteArray &data);

QString Frame_Path(const QString &folder, quint64 number); // frame%08d.png
QString Webp_Output_Path(const QString &folder); // output.webp
// The names a series of that many frames writes into its folder, output.webp included for WebP.
QStringList Frame_Series_File_Names(qsizetype frames, bool webp);

QStringList Img2webp_Arguments(int loops, const QStringList &frames, const QString &output);

// The sheet's texts, read before any work starts. The interval is a whole number of seconds, 1 or
// more (a fraction is dropped: 2.7 is 2); the loop count, read in WebP mode only, a whole number from
// 0 (forever) to 65535, the largest an animated WebP holds. Anything else is refused with the reason.
struct Frame_Series_Request
{
    int interval = 0;
    int loops = 0;
    QString refusal; // empty when both can be used
    QString reason; // what can be used instead
};
Frame_Series_Request Read_Frame_Series_Request(const QString &interval, const QString &loops, bool webp);
