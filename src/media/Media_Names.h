#pragma once

#include <QString>
#include <QStringList>

// The eighteen extensions a video may have, in panel order.
const QStringList &Video_Extensions();
// The same as one text, each entry followed by ";".
QString Video_Extension_Text();

// The file name without folder and last extension, blanks replaced by "_", cut to 240 bytes.
QString Work_Name(const QString &path);

// A drop is taken when the path is not a folder and its extension, in lower case, is in the list.
bool Drop_Accepts(const QString &path);

QString Mpeg_Path(const QString &folder, const QString &work_name);
// The preparation's MPEG path for an input: Mpeg_Path, unless that is the input itself (an MPEG
// file in the work folder, such as an earlier preparation's); then "<work name>-2.mpg", "-3", ...
// A conversion removes its target first, so it must never be its own input.
QString Preparation_Mpeg_Path(const QString &folder, const QString &work_name, const QString &input);
QString Wav_Path(const QString &folder, const QString &work_name);
QStringList Mpeg_Conversion_Arguments(const QString &input, const QString &output);
QStringList Wav_Extraction_Arguments(const QString &input, const QString &output);

// Whether an ffmpeg report on one input lists a video or an audio stream.
bool Report_Has_Audio(const QString &report);
bool Report_Has_Video(const QString &report);

// The pixel format of the first video stream of an ffmpeg report ("yuv422p10le"); empty without one.
QString Video_Pixel_Format_From_Report(const QString &report);

// Whether the player can draw frames of an ffmpeg pixel format safely. Planar 4:2:2 reaches Qt as
// YUV422P frames, whose drawing without GPU help crashes (QVideoFrame::toImage); such a video is
// prepared from a copy, like one the player cannot play. An unknown or empty format is drawable.
bool Pixel_Format_Drawable(const QString &pixel_format);
