#pragma once

#include <QString>
#include <QStringList>

// File > Export Settings…: the encoder's quality and preset for the pictures our own commands encode
// (Fast Trim's and Fast Slice's edges and their slow way). The commands whose argument lists are fixed keep
// them. Remembered as one line of text.
struct Export_Settings
{
    enum class Quality { Near_Transparent, Crf, Bitrate };
    Quality quality = Quality::Near_Transparent; // each command's own CRF, chosen to be near-transparent
    int crf = 18; // 0 (lossless) to 51
    int bitrate_kbps = 8000; // of the video
    QString preset; // x264/x265 preset; empty: the command's own

    QString Text() const;
    // A text that does not read gives the defaults.
    static Export_Settings From_Text(const QString &text);
    bool operator==(const Export_Settings &other) const = default;
};

// The x264 and x265 presets, fastest first.
QStringList Encoder_Presets();

// An encoding run's arguments with the settings applied: "-crf N" set (or replaced by "-b:v Nk"),
// "-preset" set; a run that names neither (a copy) is left as it is.
QStringList With_Export_Settings(const QStringList &arguments, const Export_Settings &settings);
