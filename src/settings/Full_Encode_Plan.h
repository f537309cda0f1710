#pragma once

#include "export/Track_Plan.h"
#include "settings/Export_Settings.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A full re-encode, when Export Settings name a codec: the fast cuts then encode every kept picture again
// in that codec and container instead of copying the source's between keyframes. Pure planning: times and
// settings in, ffmpeg arguments out.

// The video encoder's own arguments: "-c:v" and the quality and preset of the settings, in the encoder's
// terms (x264/x265 presets and CRF; SVT-AV1 presets 12 to 4, libaom's cpu-used, rav1e's speed and
// quantizer). Near-transparent is each encoder's own near-transparent quality.
QStringList Full_Encoder_Arguments(const Export_Settings &settings, const QString &encoder);

// One ffmpeg run that reads each span [start, end) of the video (seeking on the input, so that the cost does
// not grow with the position), joins them in order and encodes the result into output: the first video
// stream, and when has_audio every sound stream of sounds (the first alone when sounds is empty) as AAC
// (Opus in WebM), with their languages and titles.
QStringList Full_Encode_Arguments(const QString &video, bool has_audio,
                                  const QList<QPair<double, double>> &spans, const Export_Settings &settings,
                                  const QString &encoder, const QString &output,
                                  const QList<Source_Stream> &sounds = {});
