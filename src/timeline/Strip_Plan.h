#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Which ffmpeg children make a strip's pictures, and with what arguments.
//
// Each child sends its pictures, scaled to the cell, as PPM pictures on its standard output in the
// order planned here. A child reads the video through a few inputs: each seeks to the keyframe before
// its first stamp and decodes on from there. Where the keyframes are known, later stamps that the same
// keyframe leads to are taken from that input as it decodes past them, instead of seeking back to it
// again; without them every stamp seeks on its own. Stamps that repeat (a zoomed view of whole seconds)
// are made once for all their cells.

struct Strip_Input
{
    QString seek; // the first stamp, as given
    QList<double> after; // the later stamps taken from this input, in seconds after `seek`, increasing
    QList<QList<int>> cells; // per picture of this input (1 + after.size()), the cells it fills
    double length = 0; // seconds read from the seek on, 0 for all: the input ends once it is past them
};

struct Strip_Run
{
    QList<Strip_Input> inputs;
    QStringList arguments;
    QList<QList<int>> Picture_Cells() const; // per picture the child sends, the cells it fills
};

// `keyframes` and `frames`: the video's keyframe and picture times in seconds from its start, sorted;
// empty when not known (both are needed to share decodings: the pictures tell where one may stop).
// At most `pool` children, each over a run of neighbouring stamps. `density`: device pixels per pixel.
QList<Strip_Run> Plan_Strip(const QStringList &stamps, const QString &video, const QList<double> &keyframes,
                            const QList<double> &frames, int pool, int density = 1);

// Whether the cells lie close enough together that knowing the keyframes is worth a short wait: their
// distinct stamps less than 10 s apart on average, a common keyframe distance, so that some would share
// a decoding. Cells farther apart each seek on their own whatever the keyframes.
bool Strip_Wants_Keyframes(const QStringList &stamps);

// The arguments of one child over the given inputs.
QStringList Strip_Run_Arguments(const QList<Strip_Input> &inputs, const QString &video, int density = 1);
