/*
 * Turns the export settings into one line of text and back, maps codecs and containers to names,
 * extensions and ffmpeg encoders, and rewrites ready argument lists to follow the settings.
 * From_Text starts from the defaults, takes over only values it can check, and then repairs a
 * codec and container that do not go together. The argument functions work on a copy and change
 * only options already present, except for the compression level added to a WebP run.
 */
#include "Export_Settings.h"

#include <QRegularExpression>
#include <algorithm>

namespace {
// Indexed by the enum's number, so the order must match Codec. From_Text and Codec_From_Key also
// count to 4 by hand, so a new codec needs both loops changed.
const char *const kCodec_Keys[] = {"source", "h264", "h265", "av1"};
const Export_Settings::Container kContainers[] = {
    Export_Settings::Container::Mp4, Export_Settings::Container::Matroska,
    Export_Settings::Container::QuickTime, Export_Settings::Container::WebM};
} // namespace

// The defaults give "quality=default;crf=18;bitrate=8000;preset=;codec=source;container=mp4". CRF
// and bitrate are written whichever quality is chosen, so the number not in use is remembered too.
QString Export_Settings::Text() const
{
    const QString kind = quality == Quality::Crf ? QStringLiteral("crf")
        : quality == Quality::Bitrate            ? QStringLiteral("bitrate")
                                                 : QStringLiteral("default");
    return QStringLiteral("quality=%1;crf=%2;bitrate=%3;preset=%4;codec=%5;container=%6")
        .arg(kind)
        .arg(crf)
        .arg(bitrate_kbps)
        .arg(preset, kCodec_Keys[int(codec)], Container_Extension(container));
}

Export_Settings Export_Settings::From_Text(const QString &text)
{
    Export_Settings settings;
    // Fields may come in any order. An unknown key, or a number that does not parse or is out of
    // range, changes nothing: "crf=60" leaves 18. Codec and container are compared only after the
    // loop, since either may come first.
    for (const QString &field : text.split(u';', Qt::SkipEmptyParts)) {
        const QString key = field.section(u'=', 0, 0).trimmed();
        const QString value = field.section(u'=', 1).trimmed();
        bool ok = false;
        if (key == QLatin1String("quality")) {
            settings.quality = value == QLatin1String("crf") ? Quality::Crf
                : value == QLatin1String("bitrate")          ? Quality::Bitrate
                                                             : Quality::Near_Transparent;
        } else if (key == QLatin1String("crf")) {
            const int crf = value.toInt(&ok);
            if (ok && crf >= 0 && crf <= 51)
                settings.crf = crf;
        } else if (key == QLatin1String("bitrate")) {
            const int rate = value.toInt(&ok);
            if (ok && rate >= 50 && rate <= 500000)
                settings.bitrate_kbps = rate;
        } else if (key == QLatin1String("preset")) {
            if (value.isEmpty() || Encoder_Presets().contains(value))
                settings.preset = value;
        } else if (key == QLatin1String("codec")) {
            for (int k = 0; k < 4; ++k) {
                if (value == QLatin1String(kCodec_Keys[k]))
                    settings.codec = Export_Settings::Codec(k);
            }
        } else if (key == QLatin1String("container")) {
            for (const Export_Settings::Container container : kContainers) {
                if (value == Container_Extension(container))
                    settings.container = container;
            }
        }
    }
    // A pair that cannot be written (a WebM of H.264) falls back to the container that holds every codec.
    if (!Container_Holds(settings.container, settings.codec))
        settings.container = Export_Settings::Container::Matroska;
    return settings;
}

QStringList Encoder_Presets()
{
    return {QStringLiteral("ultrafast"), QStringLiteral("superfast"), QStringLiteral("veryfast"),
            QStringLiteral("faster"),    QStringLiteral("fast"),      QStringLiteral("medium"),
            QStringLiteral("slow"),      QStringLiteral("slower"),    QStringLiteral("veryslow")};
}

QStringList With_Export_Settings(const QStringList &arguments, const Export_Settings &settings)
{
    QStringList result = arguments;
    const qsizetype crf = result.indexOf(QStringLiteral("-crf"));
    if (crf >= 0 && crf + 1 < result.size()) {
        // Near_Transparent matches neither branch and so keeps the command's own number.
        if (settings.quality == Export_Settings::Quality::Crf) {
            result[crf + 1] = QString::number(settings.crf);
        } else if (settings.quality == Export_Settings::Quality::Bitrate) {
            // Option and value are both replaced where they stand, so "-crf 18" becomes "-b:v
            // 8000k" and an encoder is never given the two together.
            result[crf] = QStringLiteral("-b:v");
            result[crf + 1] = QStringLiteral("%1k").arg(settings.bitrate_kbps);
        }
    }
    const qsizetype preset = result.indexOf(QStringLiteral("-preset"));
    if (preset >= 0 && preset + 1 < result.size() && !settings.preset.isEmpty())
        result[preset + 1] = settings.preset;
    return result;
}

QString Codec_Name(Export_Settings::Codec codec)
{
    switch (codec) {
    case Export_Settings::Codec::Source:
        return QStringLiteral("the source's");
    case Export_Settings::Codec::H264:
        return QStringLiteral("H.264");
    case Export_Settings::Codec::H265:
        return QStringLiteral("H.265");
    case Export_Settings::Codec::Av1:
        return QStringLiteral("AV1");
    }
    return QString();
}

QString Container_Name(Export_Settings::Container container)
{
    switch (container) {
    case Export_Settings::Container::Mp4:
        return QStringLiteral("MP4");
    case Export_Settings::Container::Matroska:
        return QStringLiteral("Matroska");
    case Export_Settings::Container::QuickTime:
        return QStringLiteral("QuickTime");
    case Export_Settings::Container::WebM:
        return QStringLiteral("WebM");
    }
    return QString();
}

QString Container_Extension(Export_Settings::Container container)
{
    switch (container) {
    case Export_Settings::Container::Mp4:
        return QStringLiteral("mp4");
    case Export_Settings::Container::Matroska:
        return QStringLiteral("mkv");
    case Export_Settings::Container::QuickTime:
        return QStringLiteral("mov");
    case Export_Settings::Container::WebM:
        return QStringLiteral("webm");
    }
    return QStringLiteral("mp4");
}

bool Container_Holds(Export_Settings::Container container, Export_Settings::Codec codec)
{
    using C = Export_Settings::Codec;
    switch (container) {
    case Export_Settings::Container::Mp4:
    case Export_Settings::Container::Matroska:
        return true;
    case Export_Settings::Container::QuickTime:
        // ffmpeg's QuickTime writer has no AV1 tag.
        return codec != C::Av1;
    case Export_Settings::Container::WebM:
        // Source is refused as well, so From_Text turns a WebM container with "codec=source" into
        // Matroska.
        return codec == C::Av1;
    }
    return false;
}

QStringList Codec_Encoders(Export_Settings::Codec codec)
{
    switch (codec) {
    case Export_Settings::Codec::Source:
        return {};
    case Export_Settings::Codec::H264:
        return {QStringLiteral("libx264")};
    case Export_Settings::Codec::H265:
        return {QStringLiteral("libx265")};
    case Export_Settings::Codec::Av1:
        return {QStringLiteral("libsvtav1"), QStringLiteral("libaom-av1"), QStringLiteral("librav1e")};
    }
    return {};
}

QString Available_Encoder(Export_Settings::Codec codec, const QString &encoders_output)
{
    // Lines as " V....D libx264              libx264 H.264 ...": the flags, then the encoder's name.
    static const QRegularExpression line(QStringLiteral(R"(^\s*V[A-Z.]{5}\s+(\S+)\s)"),
                                         QRegularExpression::MultilineOption);
    // The key above ffmpeg's list, with lines such as "V..... = Video", matches too and adds "=",
    // which equals no encoder's name.
    QStringList listed;
    for (auto match = line.globalMatch(encoders_output); match.hasNext();)
        listed << match.next().captured(1);
    // Follows the codec's own order, not the listing's: with libaom-av1 and librav1e listed but no
    // libsvtav1, the result is libaom-av1. Whole names are compared, so libx264rgb does not pass
    // for libx264.
    for (const QString &encoder : Codec_Encoders(codec)) {
        if (listed.contains(encoder))
            return encoder;
    }
    return QString();
}

std::optional<Export_Settings::Codec> Codec_From_Key(const QString &key)
{
    // Starts at 1, so "source" gives nullopt: only the codecs of a full re-encode are accepted.
    for (int k = 1; k < 4; ++k) {
        if (key == QLatin1String(kCodec_Keys[k]))
            return Export_Settings::Codec(k);
    }
    return std::nullopt;
}

std::optional<Export_Settings::Container> Container_From_Extension(const QString &extension)
{
    for (const Export_Settings::Container container : kContainers) {
        if (extension == Container_Extension(container))
            return container;
    }
    return std::nullopt;
}

QStringList With_Animation_Settings(const QStringList &arguments, const Export_Settings &settings)
{
    QStringList result = arguments;
    const qsizetype quality = result.indexOf(QStringLiteral("-q:v"));
    if (quality < 0 || quality + 1 >= result.size())
        return result;
    if (settings.quality == Export_Settings::Quality::Crf) {
        // Lossless is switched on only where the command already carries the option; the "-q:v"
        // value stays as it was.
        if (settings.crf == 0) {
            const qsizetype lossless = result.indexOf(QStringLiteral("-lossless"));
            if (lossless >= 0 && lossless + 1 < result.size())
                result[lossless + 1] = QStringLiteral("1");
        } else {
            // CRF 18 gives 64; CRF 51 would give -2 and is held at 0.
            result[quality + 1] = QString::number(std::max(0, 100 - 2 * settings.crf));
        }
    }
    // An empty preset is not in the list, so no compression level is added.
    if (const qsizetype step = Encoder_Presets().indexOf(settings.preset); step >= 0) {
        // Spreads steps 0 to 8 over levels 0 to 6, the added 4 rounding to the nearest: medium is
        // step 5, and (30 + 4) / 8 gives 4. The number goes in first, because the second insert at
        // the same place pushes it along behind its option.
        result.insert(quality + 2, QString::number((step * 6 + 4) / 8));
        result.insert(quality + 2, QStringLiteral("-compression_level"));
    }
    return result;
}
