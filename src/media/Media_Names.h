#pragma once

#include <QString>
#include <QStringList>

// The eighteen extensions a video may have, in panel order.
const QStringList &Video_Extensions();
// The open panels' videos: those eighteen first, then what recorders, the web and cameras write.
const QStringList &Open_Panel_Video_Extensions();
// Files of sound alone, opened for the audio commands.
const QStringList &Sound_Extensions();
// The open panels' filters for a list of extensions: "Videos (*.wmv *.WMV …)" for the video ones,
// "Sound files (…)" for the sound ones, "Segment lists (…)" for the rest, always "All files (*)" last.
QStringList Open_Panel_Filters(const QStringList &extensions);

// What ffprobe found in a file. A file opens by what it holds, whatever its name.
struct Media_Content
{
    bool readable = false; // ffprobe read it as media
    bool has_video = false; // a video stream that is not an attached cover picture
    bool has_audio = false;
    QString error; // ffprobe's own words when it could not read the file
};
QStringList Content_Probe_Arguments(const QString &path);
Media_Content Media_Content_From_Probe(int exit_code, const QString &output, const QString &errors);
// One sentence naming the file and why it cannot be opened; empty when it can. A file of sound alone
// opens unless pictures are needed (a join).
QString Open_Refusal(const QString &path, const Media_Content &content, bool needs_video);
// The same as one text, each entry followed by ";".
QString Video_Extension_Text();

// The file name without folder and last extension, blanks replaced by "_", cut to 240 bytes.
QString Work_Name(const QString &path);

// Without ffprobe to look inside, a file is taken when the path is not a folder and its extension,
// in lower case, is a video or sound one of the open panels.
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
