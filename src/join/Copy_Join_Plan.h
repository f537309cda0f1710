#pragma once

#include "export/Fast_Cut_Plan.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Planning of Join Without Re-encoding: sources that share what a stream copy needs are joined by the
// concat demuxer untouched; a source that differs is brought to the first one's parameters first (its
// sound alone when only the sound differs or is missing), so that every part has the same streams.
// Every function here is pure: probe reports in, commands and words out.

struct Join_Sound
{
    QMap<QString, QString> fields; // ffprobe's names: codec_name, sample_rate, channels, ...
    double start = 0;
    double duration = 0;
    qint64 packets = 0;
};

struct Join_Source
{
    QString path;
    QString problem; // why it cannot be joined (no picture, no report); empty when it can
    qint64 bytes = 0;
    double duration = 0; // the file's
    QMap<QString, QString> video; // the first video stream, ffprobe's names
    double video_start = 0;
    double video_duration = 0;
    qint64 frames = 0; // video packets: one per picture
    QList<Join_Sound> sounds;
    // The streams are the video first and then only sound: the concat demuxer can take it as it is.
    bool plain_layout = false;
};

// ffprobe arguments whose report Parse_Join_Probe reads (streams with their packet counts, the format).
QStringList Join_Probe_Arguments(const QString &path);
Join_Source Parse_Join_Probe(const QString &path, const QString &json, qint64 bytes);

// The order window's columns for a source.
QString Join_Duration_Text(const Join_Source &source);
QString Join_Size_Text(const Join_Source &source); // "1920×1080, 45.2 MB"
QString Join_Codec_Text(const Join_Source &source); // "h264 / aac", "h264 / no sound"

// What of the video a stream copy cannot join to the first's, in words ("its frame size is 1280×720, not
// 1920×1080"); empty when it matches.
QString Video_Difference(const Join_Source &first, const Join_Source &other);
// The same for sound track `track` (a missing track is a difference).
QString Sound_Difference(const Join_Source &first, const Join_Source &other, int track);

struct Join_Item
{
    enum Treatment {
        Copied, // joined as it is
        Rewrapped, // its streams put in order, nothing encoded
        Sound_Encoded, // the video copied, the sound encoded to the first's (silence for a silent source)
        Encoded, // video and sound encoded to the first's parameters
    };
    Join_Source source;
    Treatment treatment = Copied;
    QString reason; // why it is not copied as it is
    QString part; // the file the join reads: the source itself, or the intermediate
};

struct Copy_Join_Plan
{
    QString refusal; // why this join cannot be made without re-encoding all; empty when it can
    QList<Join_Item> items; // in the chosen order
    int sound_tracks = 0; // the tracks every source has (a silent source has as many as the first)
    QList<Fast_Part> steps; // the conversions, then the join
    QString output;
    double seconds = 0; // the sum of the video lengths
    qint64 frames = 0; // expected pictures, when every part's count is known
};

// The plan for the sources in this order: intermediates in folder, the join into output_base plus the first
// source's extension.
Copy_Join_Plan Plan_Copy_Join(const QList<Join_Source> &sources, const QString &folder,
                              const QString &output_base);

// What the order window says before the join starts: which files are copied, which re-encoded and why.
QString Copy_Join_Note(const Copy_Join_Plan &plan);

// The self-check: the packet times of the joined file (ffprobe arguments, then the check of its report)
// against the parts' counts and sound offsets (parts probed with Parse_Join_Probe, in order). The picture
// count must be the parts' sum and at every join the sound must start where that part's sound started
// against its picture, within one picture. Empty when it holds, else what is wrong.
QStringList Join_Packet_Arguments(const QString &path);
QString Copy_Join_Check_Problem(const QList<Join_Source> &parts, int sound_tracks, const QString &packets);
