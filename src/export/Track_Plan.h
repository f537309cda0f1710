#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// Which of a source's tracks a cut keeps, and how. A cut's own arguments pick only one video and one sound
// stream by default: a second sound track, the subtitles and the chapters of later segments were lost
// without a word. Every function here is pure: ffprobe's report in, ffmpeg options out.

struct Source_Stream
{
    int index = 0; // in the file
    QString kind; // "video", "audio", "subtitle", "data", "attachment"
    QString codec;
    bool cover = false; // a picture attached to sound files, not video to cut
    QString language, title;
    qint64 bit_rate = 0; // bits a second, 0 when the file does not say
    int rotation = 0; // of a picture, degrees as its display matrix turns it
    QString field_order; // of a video stream: "progressive", "tt", "bb", "tb", "bt", or empty when not told
    // Where the stream's own packets lie on the cut clock (from the file's start); end < 0: not told.
    double start = 0, end = -1;
    int sample_rate = 0; // of a sound stream, 0 when not told
    QString channel_layout; // of a sound stream: "stereo", "5.1(side)", ...
};

struct Source_Chapter
{
    double start = 0, end = 0; // seconds from the file's start
    QString title;
};

struct Source_Tracks
{
    bool known = false; // the report could be read; when not, the cuts run as they always did
    QList<Source_Stream> streams;
    QList<Source_Chapter> chapters; // seconds from the file's start time
    double start_time = 0; // of the file: chapters are on its clock, cuts count from its start
    QMap<QString, QString> tags; // the file's own: creation time, title, ...
    QString format_name; // ffprobe's: "matroska,webm", "mpegts", ...
    // The mastering display and light level of an HDR picture, as x265 parameters; empty when it has none.
    QString hdr_parameters;
};

// ffprobe arguments that report the streams, their languages and titles, and the chapters, as JSON.
QStringList Tracks_Probe_Arguments(const QString &path);
Source_Tracks Tracks_From_Probe(const QByteArray &json);
// ffprobe arguments that report the side data of the first picture (mastering display, light level), as JSON.
QStringList Hdr_Probe_Arguments(const QString &path);
// x265's "master-display=...:max-cll=..." from that report; empty when the picture carries neither.
QString Hdr_Parameters_From_Probe(const QByteArray &json);

// Subtitles held as text, which any text form (MP4's timed text, WebVTT) can be converted to.
bool Text_Subtitle(const QString &codec);
// "the ass subtitle track (eng)", for the sentence that names what an output left out.
QString Stream_Description(const Source_Stream &stream);
// The language and title of an output stream ("a:1", "s:0"); MP4 keeps a title as the handler name.
QStringList Stream_Naming_Options(const QString &specifier, const Source_Stream &stream);

// How the tracks go into an MP4 cut (Trim and Slice write MP4 whatever the source).
struct Mp4_Tracks
{
    QStringList cut_options; // stand before the output path of each cut
    int video = 0, audio = 0, subtitles = 0; // streams each cut holds, in this order
    QList<Source_Stream> kept_audio, kept_subtitles; // for the languages and titles of a join
    QStringList
        video_options; // how the pictures are encoded, in each cut and the join (interlaced: by field)
    QStringList left_out; // "the PGS subtitle (eng)": what MP4 cannot hold
};
Mp4_Tracks Plan_Mp4_Tracks(const Source_Tracks &tracks);
// The span from..to (seconds on the cut clock) holds none of the sound stream's sound: it lies before the
// stream starts or after it ends. A read of such a span gives no sound at all, where a filter cannot pad.
bool Holds_No_Sound(const Source_Stream &sound, double from, double to);
// A filter source of that much silence in the stream's rate and channels.
QString Silence_Of(const Source_Stream &sound, double seconds);
// The filter of every sound track of a cut: silence from the cut's start to the sound's, and after its end
// up to `until` seconds of the filter's clock (the cut's own length ends it when until < 0).
QString Cut_Sound_Filter(double until = -1);
// A cut's track options with its sound padded no further than `until`: a cut of an output seek counts from
// the file's start, and past the source's end there is nothing to pad for.
QStringList Cut_Options_Until(QStringList options, double until);

// Encoder options that keep an interlaced stream's pictures coded by field, in the field order shown first;
// empty for a progressive or unknown one. `specifier` names the output stream ("v:0").
QStringList Field_Order_Options(const QString &specifier, const QString &field_order);

// Bitstream filters of subtitles read from lead seconds before a span of seconds: each line is kept as far
// as it falls inside the span, on the span's clock; one begun before the span starts with it, one running on
// past it ends with it, one wholly outside is dropped. They act on the written packets, copied or converted.
QStringList Subtitle_Clip(double lead, double seconds);
// The arguments of the run that writes the kept subtitle lines of a cut (start and seconds on the cut clock)
// to the Matroska file at path, on the cut's own clock. The source is read from its start: a line showing
// at the cut may have begun any time before it. The lines are copied as they are (MP4's timed text into an
// MP4 path): ffmpeg 5.1 loses the last line of a converted track through these filters. attachments: the
// source's attached files go with them.
QStringList Subtitle_Span_Arguments(const QString &video, const QList<Source_Stream> &subtitles, double start,
                                    double seconds, const QString &path, bool attachments = false);
// The extension of that file: "mp4" when every one of the subtitles is MP4's timed text, else "mkv".
QString Subtitle_Span_Extension(const QList<Source_Stream> &subtitles);
// A plain cut's arguments with its subtitles read from that file instead of the source. The cut's output
// seek drops every line begun before the cut, so the file, moved to the cut's start, stands first; the
// other streams are mapped from the source, now the second input.
QStringList With_Span_Subtitles(const QStringList &cut_arguments, const Mp4_Tracks &plan, const QString &path,
                                const QString &start);

// The sentence the success alert adds for tracks an output could not hold; empty when none was left out.
QString Left_Out_Sentence(const QStringList &left_out);
// A success text with that sentence after it.
QString With_Left_Out(const QString &text, const QStringList &left_out);

// Chapters that fall in the kept spans (seconds of the file's clock, in output order), on the output's clock:
// each span starts where the previous ended; a chapter cut by a span's edge is cut there too.
QList<Source_Chapter> Chapters_In_Spans(const QList<Source_Chapter> &chapters,
                                        const QList<QPair<double, double>> &spans);
// An ffmetadata file holding those chapters, in milliseconds.
QString Chapters_Metadata_Text(const QList<Source_Chapter> &chapters);

// What the join of MP4 cuts adds to keep them: subtitle streams joined from the cuts listed in
// subtitle_list (a concat list of the same cuts) and the chapters of chapters_file (empty: none), the
// languages and titles of the sound and subtitle tracks. Stands before the output path.
QStringList Join_Track_Options(const Mp4_Tracks &plan, int cut_count, const QString &subtitle_list,
                               const QString &chapters_file);
// The join's filter: "concat=n=%d:a=%d:v=1", so that every sound track is joined.
QString Join_Filter(int cut_count, int audio, int video);
// The trim's join of the cuts with every track of the plan kept: its filter joins all sound tracks, and the
// track options stand before the output. An unknown plan leaves the join as it is.
// lengths: each cut's exact length, to hold every sound track to its picture; empty when not known.
QStringList Keep_Tracks_In_Join(QStringList join_arguments, const Mp4_Tracks &plan, int cut_count,
                                const QString &subtitle_list, const QString &chapters_file,
                                const QList<double> &lengths = {});
// The join's graph for that many sound and picture tracks per cut.
QString Join_Graph(int cut_count, int audio, int video, const QList<double> &lengths);
