#include "Export_Settings.h"

QString Export_Settings::Text() const
{
    const QString kind = quality == Quality::Crf ? QStringLiteral("crf")
        : quality == Quality::Bitrate            ? QStringLiteral("bitrate")
                                                 : QStringLiteral("default");
    return QStringLiteral("quality=%1;crf=%2;bitrate=%3;preset=%4")
        .arg(kind)
        .arg(crf)
        .arg(bitrate_kbps)
        .arg(preset);
}

Export_Settings Export_Settings::From_Text(const QString &text)
{
    Export_Settings settings;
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
        }
    }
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
        if (settings.quality == Export_Settings::Quality::Crf) {
            result[crf + 1] = QString::number(settings.crf);
        } else if (settings.quality == Export_Settings::Quality::Bitrate) {
            result[crf] = QStringLiteral("-b:v");
            result[crf + 1] = QStringLiteral("%1k").arg(settings.bitrate_kbps);
        }
    }
    const qsizetype preset = result.indexOf(QStringLiteral("-preset"));
    if (preset >= 0 && preset + 1 < result.size() && !settings.preset.isEmpty())
        result[preset + 1] = settings.preset;
    return result;
}
