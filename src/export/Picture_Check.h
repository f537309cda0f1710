#pragma once

#include "export/Fast_Cut_Plan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// Options that, after Check_Arguments' own output, write the edge pictures of the decoded file (in picture
// order, each once) to raw_path.
QStringList Output_Pictures_Options(const QList<Edge_Picture> &edges, const QString &raw_path);

// One decode of the source: from each seek, a few pictures in a row, all into one raw file.
struct Source_Pictures_Run
{
    QStringList arguments;
    QString path;
    QList<qint64> pictures; // the source pictures the file holds, in order
};
// The source's pictures around each edge (the picture and its neighbours), a few seeks per run.
QList<Source_Pictures_Run> Plan_Source_Pictures(const QString &video, const QList<double> &source_frames,
                                                const QList<Edge_Picture> &edges, const QString &path_prefix);

// Pictures of one size cut from a raw file that holds count of them; empty when the size does not divide.
QList<QByteArray> Split_Pictures(const QByteArray &raw, qsizetype count);

// Peak signal-to-noise ratio of two grey pictures in dB; +infinity when they are equal.
double Picture_Psnr(const QByteArray &a, const QByteArray &b);

// The finding: empty when every edge picture is its source picture, else what is wrong with the first that
// is not. An edge whose source picture is missing is not judged. output: the output's raw file (its edges'
// pictures in picture order, each once); source: the source's pictures by index.
QString Edge_Picture_Problem(const QList<Edge_Picture> &edges, const QByteArray &output,
                             const QMap<qint64, QByteArray> &source);
