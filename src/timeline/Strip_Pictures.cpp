#include "Strip_Pictures.h"

#include "stills/Stills_Plan.h"

QString Thumbnail_Work_Path(const QString &folder, quint64 generation, quint64 index)
{
    // One arg() for all: a chained one would fill a "%2" of the folder's own path.
    return QStringLiteral("%1/thumbnail_%2_%3.bmp")
        .arg(folder, QString::number(generation), QString::number(index));
}

QStringList Thumbnail_Arguments(const QString &time_stamp, const QString &video, const QString &picture)
{
    return Single_Frame_Arguments(time_stamp, video, picture);
}

QString Spectrum_Path(const QString &folder, int index)
{
    return QStringLiteral("%1/%2").arg(folder, QString::asprintf("Spectrum%04d.png", index));
}

QStringList Waveform_Arguments(const QString &audio, const QString &picture)
{
    // "-update 1": the work folder's path may hold a '%' (a home folder named so).
    return {QStringLiteral("-i"),
            audio,
            QStringLiteral("-filter_complex"),
            QStringLiteral("showwavespic=colors=#1c99d5"),
            QStringLiteral("-vframes"),
            QStringLiteral("1"),
            QStringLiteral("-update"),
            QStringLiteral("1"),
            picture};
}
