#pragma once

#include "export/Track_Plan.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What the fast way writes for a source: its own container where the codecs allow it (MKV stays MKV, a
// transport stream stays one), and how every track goes in. The pictures of the first video stream are
// copied between keyframes; the sound is encoded again to end exactly on the pictures, with the source's
// codec where the container holds it; subtitles are copied where the container holds them, converted where
// it holds them only as its own text. Pure: ffprobe's report in, options out.
struct Fast_Tracks
{
    bool known = false; // when not, the first sound track in MP4, as before the source's tracks were read
    QString extension = QStringLiteral("mp4"); // of the finished files
    QList<Source_Stream> audio; // kept, in the file's order
    QStringList audio_encoders; // one for each kept sound track
    QList<Source_Stream> subtitles; // kept, in the file's order
    QString subtitle_codec; // how the finished file holds them: "copy", "mov_text", "webvtt"
    bool attachments = false; // fonts and pictures attached to a Matroska file, kept with it
    int rotation = 0; // of the picture, as ffprobe reads its display matrix
    QString hdr_parameters; // x265's mastering display and light level, empty for none
    QMap<QString, QString> tags; // the file's own metadata worth keeping
    QList<Source_Chapter> chapters; // on the clock the cuts count by
    QStringList left_out; // "the PGS subtitle track (eng)": what the container cannot hold
    // The subtitle and data tracks of a transport stream, whose lines ffmpeg does not find again from a seek
    // on its clock: left out whatever the container.
    QStringList not_cut;
    bool video = true; // the source has pictures (a sound file has none)
    bool matroska_parts = false; // the picture parts are written in Matroska (see Fast_Cut_Plan)
    bool rough_seek = false; // an MPEG transport or program stream, which seeks on its clock, not on pictures
    Mp4_Tracks plain; // how the plain cut keeps the tracks, where the pictures cannot be copied
};

// The container of the finished files for the source at path. copies: the fast way copies its pictures;
// when it cannot, they are cut by the plain cut, into MP4. container: the extension the user saved under,
// written where it holds the pictures (see Fast_Container_Refusal); empty: the source's own.
QString Fast_Extension(const QString &path, const Source_Tracks &tracks, bool copies = true,
                       const QString &container = {});
Fast_Tracks Plan_Fast_Tracks(const QString &path, const Source_Tracks &tracks, bool copies = true,
                             const QString &container = {});
// Why the fast way cannot write the source's pictures in a file ending in container, naming those it can;
// empty when it can, or when the source has no pictures.
QString Fast_Container_Refusal(const QString &path, const Source_Tracks &tracks, bool copies,
                               const QString &container);

// Where a file of sound tracks alone goes before it joins the pictures: a container of the same family, so
// that the sound is copied unchanged ("m4a" for MP4, "mka" for Matroska, ...).
QString Fast_Sound_Extension(const Fast_Tracks &tracks);
// The input maps of every kept sound track ("-map 0:1 -map 0:2"), of the first when the tracks are not known.
QStringList Fast_Sound_Maps(const Fast_Tracks &tracks, int input);
// Encoders, rates and names of the kept sound tracks, for the run that writes them.
QStringList Fast_Sound_Encoders(const Fast_Tracks &tracks);

// Whether the finished file takes streams from the source itself (subtitles, attachments) beside the parts.
bool Fast_Reads_Source(const Fast_Tracks &tracks);
// Options of the run that joins pictures and sound into a finished file, before its output path: the
// subtitles and attachments of input subtitle_input (-1: none), the metadata and chapters of the ffmetadata
// input metadata_input (-1: none), the names of the sound tracks and the picture's rotation. by_index:
// subtitle_input is the source, whose streams are named by their index; else a file of the kept subtitles
// alone, in order, and the attachments come from attachment_input.
QStringList Fast_Finish_Options(const Fast_Tracks &tracks, int sound_tracks, int subtitle_input,
                                bool by_index, int metadata_input, int attachment_input = -1);
// The subtitles and attachments of a span's subtitle file at input, copied into a trim's segment.
QStringList Fast_Carried_Subtitles(const Fast_Tracks &tracks, int input);
// The container of a span's subtitle file, which holds them as the source does: MP4 for MP4's timed text,
// Matroska for the others and for attachments.
QString Fast_Subtitle_Extension(const Fast_Tracks &tracks);
// An ffmetadata file of the file's own tags and these chapters.
QString Fast_Metadata_Text(const Fast_Tracks &tracks, const QList<Source_Chapter> &chapters);

// The sentence the success alert adds for tracks the finished file could not hold; empty when none.
QString Fast_Left_Out_Sentence(const Fast_Tracks &tracks);
