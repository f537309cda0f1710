#pragma once

#include "export/Fast_Cut_Plan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The fast cut's check of what its files show: the first and last picture of each segment, decoded from the
// finished file, against ffmpeg's own decode of the source. A copied picture must decode identically; a
// re-encoded one must be nearer its source picture than that picture's neighbours (so that a picture too
// early or too late is found whatever the encoder's quality) and not be damaged. Pure planning and
// comparison; the runner runs the decodes.

struct Edge_Picture
{
    int segment = 0; // its number, for the finding
    bool last = false; // the segment's last picture, else its first
    int output = 0; // index among the finished file's pictures
    qint64 source = 0; // index among the source's pictures
    bool copied = false; // its packets were copied, not encoded
};

// The edge pictures of segments laid one after another in one file (a trim's joined file, or one segment
// alone), found on the source's picture times.
QList<Edge_Picture> Edge_Pictures(const QList<Fast_Segment> &segments, const QList<double> &source_frames);

// The pictures are compared small and grey: enough to tell pictures apart, a few kilobytes each.
QString Compared_Picture_Filter();

// One decode of the source: from each seek, a few pictures in a row, all into one raw file.
struct Source_Pictures_Run
{
    QStringList arguments;
    QString path;
    QList<qint64> pictures; // the source pictures the file holds, in order
};
// The source pictures an edge is compared with: a re-encoded one with its neighbours, a copied one alone
// (it must decode as that picture does, its neighbours tell nothing more). pictures: the source's count.
QList<qint64> Compared_Source_Pictures(const Edge_Picture &edge, qint64 pictures);
// The source's pictures around each edge (Compared_Source_Pictures), a few seeks per run.
// rough_keyframes: the keyframes of a source that seeks on its clock, not on pictures (a transport stream);
// empty for one whose seeks land on the picture asked. keyframes: those of any other source, where a
// stretch that starts on one is sought exactly (a seek before it would decode the group before).
QList<Source_Pictures_Run> Plan_Source_Pictures(const QString &video, const QList<double> &source_frames,
                                                const QList<Edge_Picture> &edges, const QString &path_prefix,
                                                const QList<double> &rough_keyframes = {},
                                                const QList<double> &keyframes = {});

// Pictures of one size cut from a raw file that holds count of them; empty when the size does not divide.
QList<QByteArray> Split_Pictures(const QByteArray &raw, qsizetype count);

// The check without decoding what was copied: each copied middle's packets are compared with the source's by
// hash, and only the re-encoded parts and a few pictures either side of every seam are decoded.

// The finished file's packets, listed by ffprobe without decoding (the times, lengths and key flags that
// Check_Problem reads, and the file's start time).
QStringList Packet_Report_Arguments(const QString &path, const QString &report_path);
struct Packet_Report
{
    QList<double> pictures; // every shown video packet's time, sorted: the pictures in order
    QList<int> keyframes; // the pictures that are key packets, by index, sorted
    double start_time = 0; // what an input seek counts from
    bool audio = false;
};
Packet_Report Parse_Packet_Report(const QString &report);

// Pictures [first, last] of the finished file, by their index in picture order, to be decoded.
struct Decoded_Window
{
    int first = 0;
    int last = 0;
};
// The re-encoded parts and a few pictures past each, and the first and last few pictures of every segment;
// windows that touch are one.
QList<Decoded_Window> Decoded_Windows(const QList<Fast_Segment> &segments);

// The windows of a file whose encoded parts were each decoded and hashed from their own file (Part_Check):
// only the first pictures of each copied middle, from its keyframe (what a seek there decodes, and its first
// picture where that is a segment's), and a segment's last picture where it was copied.
QList<Decoded_Window> Seam_Windows(const QList<Fast_Segment> &segments);

// An encoded part checked as soon as it is made, beside the parts still running: its file decoded whole
// (errors only), its packets hashed as the finished file's are, and its first and last pictures written
// small and grey to a raw file (one picture when it holds one).
struct Part_Check_Run
{
    QStringList arguments;
    QString hashes;
    QString pictures;
};
Part_Check_Run Plan_Part_Check(const Fast_Part &part, const QString &codec_name);

// Where each picture part of these segments lies among the finished file's video packets (decoding order),
// and its packets' hashes as read where it was made: a copied middle's from the source as its copy read
// them, an encoded part's from its own file.
struct Part_Packets
{
    int segment = 0;
    Fast_Part::Kind kind = Fast_Part::Middle;
    QString path; // the part's file
    int first = 0;
    int count = 0;
    QStringList hashes; // filled by the check
};
QList<Part_Packets> Picture_Part_Packets(const QList<Fast_Segment> &segments);
// Empty when the finished file's packets (hashes, in decoding order) are every part's, else the first that
// differs.
QString Part_Packets_Problem(const QList<Part_Packets> &parts, const QStringList &hashes);

// A copied middle: where its packets lie among the finished file's video packets (in decoding order), and
// how its copy read them from the source (input options, the source, the output options up to the count).
struct Copied_Middle
{
    int segment = 0;
    int first = 0;
    int count = 0;
    QStringList input;
    QString video;
    QStringList output;
};
QList<Copied_Middle> Copied_Middles(const QList<Fast_Segment> &segments);
// How a middle's copy reads the source (segment and first left 0); none for another part.
std::optional<Copied_Middle> Middle_Of(const Fast_Part &copy);
// The copy's arguments with a first output that hashes the packets it copies, read as the check reads the
// source's (Middle_Hash_Arguments): the check then knows them without reading the source again. Any other
// part's are returned as they are.
QStringList With_Packet_Hashes(const QStringList &arguments, const Fast_Part &copy, const QString &codec_name,
                               const QString &hashes);

// The check's runs, which go side by side: the hashes of the finished file's video packets (with its sound
// decoded), the hashes of the source's packets each middle copied (the parameter sets left out, which the
// copy repeats in-band), and each window decoded on its own, its edge pictures (Output_Indices order) written
// to its raw file.
QStringList Packet_Hash_Arguments(const QString &path, const QString &codec_name, const QString &hashes);
// Reads the source as the middle's copy did; it needs nothing of the finished file.
QStringList Middle_Hash_Arguments(const Copied_Middle &middle, const QString &codec_name,
                                  const QString &hashes);
struct Window_Run
{
    QStringList arguments;
    QString pictures; // empty when the window holds no edge picture: it is decoded to nothing
};
struct Packet_Check_Run
{
    QStringList arguments; // the finished file's packet hashes
    QString hashes;
    QList<QStringList> middle_arguments; // one run per copied middle
    QStringList middle_hashes;
    QList<Window_Run> windows; // in picture order: their pictures laid end to end are the edge pictures
};
// windows: those decoded; Decoded_Windows(segments) when not given. edges: those the windows write.
Packet_Check_Run Plan_Packet_Check(const QString &path, const QList<Fast_Segment> &segments,
                                   const QList<Edge_Picture> &edges, const Packet_Report &report,
                                   const QString &codec_name, const QString &path_prefix,
                                   const std::optional<QList<Decoded_Window>> &windows = std::nullopt);

// The hashes of a framemd5 file, in its order.
QStringList Packet_Hashes(const QString &framemd5);

// Empty when every copied middle's packets are the source's, else the first difference.
QString Copied_Packets_Problem(const QList<Copied_Middle> &middles, const QStringList &hashes,
                               const QList<QStringList> &middle_hashes);

// Peak signal-to-noise ratio of two grey pictures in dB; +infinity when they are equal.
double Picture_Psnr(const QByteArray &a, const QByteArray &b);

// The finding: empty when every edge picture is its source picture, else what is wrong with the first that
// is not. An edge whose source picture is missing is not judged. output: the output's raw file (its edges'
// pictures in picture order, each once); source: the source's pictures by index.
QString Edge_Picture_Problem(const QList<Edge_Picture> &edges, const QByteArray &output,
                             const QMap<qint64, QByteArray> &source);
