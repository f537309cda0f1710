#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// File > Export Settings…: the encoder's quality and preset for the pictures our own commands encode
// (Fast Trim's and Fast Slice's edges and their slow way), and whether those commands encode everything again
// instead, in a codec and container of the user's. The commands whose argument lists are fixed keep them.
// Remembered as one line of text.
struct Export_Settings
{
    enum class Quality { Near_Transparent, Crf, Bitrate };
    // Source: copy the source's pictures between keyframes (the fast cut); else a full re-encode.
    enum class Codec { Source, H264, H265, Av1 };
    enum class Container { Mp4, Matroska, QuickTime, WebM };
    Quality quality = Quality::Near_Transparent; // each command's own CRF, chosen to be near-transparent
    int crf = 18; // 0 (lossless) to 51
    int bitrate_kbps = 8000; // of the video
    QString preset; // x264/x265 preset; empty: the command's own
    Codec codec = Codec::Source;
    Container container = Container::Mp4; // of a full re-encode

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

// Export Animation's WebP run with the settings applied: a CRF becomes libwebp's quality (100 − 2 × CRF; CRF
// 0 is lossless), a preset its compression level (0 for ultrafast to 6 for veryslow). Near-transparent and a
// bitrate, which libwebp cannot aim at, keep the command's own quality; a GIF run (no "-q:v") is left as it
// is.
QStringList With_Animation_Settings(const QStringList &arguments, const Export_Settings &settings);

// A full re-encode's codec in words ("H.265"), its container's ("Matroska") and the container's file
// extension.
QString Codec_Name(Export_Settings::Codec codec);
QString Container_Name(Export_Settings::Container container);
QString Container_Extension(Export_Settings::Container container);
// Whether the container can hold the codec's pictures (and the sound it gets: AAC, Opus in WebM).
bool Container_Holds(Export_Settings::Container container, Export_Settings::Codec codec);

// A codec from its key ("h264", "h265", "av1") and a container from its extension; nullopt for another text.
std::optional<Export_Settings::Codec> Codec_From_Key(const QString &key);
std::optional<Export_Settings::Container> Container_From_Extension(const QString &extension);

// The ffmpeg encoders of a codec, the preferred first (the fastest AV1 encoder first).
QStringList Codec_Encoders(Export_Settings::Codec codec);
// The first encoder of the codec that the output of "ffmpeg -encoders" lists; empty when it has none.
QString Available_Encoder(Export_Settings::Codec codec, const QString &encoders_output);
