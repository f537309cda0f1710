#include "Strip_Pictures.h"

#include "stills/Stills_Plan.h"
#include "timeline/Strip_Plan.h"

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

QStringList Strip_Pipe_Arguments(const QStringList &stamps, const QString &video, int density)
{
    QList<Strip_Input> inputs;
    for (qsizetype k = 0; k < stamps.size(); ++k)
        inputs.append({stamps.at(k), {}, {QList<int> {int(k)}}});
    return Strip_Run_Arguments(inputs, video, density);
}

QList<Ppm_Picture> Take_Ppm_Pictures(QByteArray &stream, bool *broken)
{
    QList<Ppm_Picture> pictures;
    for (;;) {
        // "P6", white space, width, height, maximum, one white space byte, then the pixels.
        qsizetype at = 0;
        QList<int> numbers;
        if (stream.size() < 2)
            break;
        if (!stream.startsWith("P6")) {
            stream.clear(); // not a stream of pictures: nothing in it can be trusted
            *broken = true;
            break;
        }
        at = 2;
        while (numbers.size() < 3 && at < stream.size()) {
            while (at < stream.size() && QChar::isSpace(uchar(stream.at(at))))
                ++at;
            qsizetype end = at;
            while (end < stream.size() && stream.at(end) >= '0' && stream.at(end) <= '9')
                ++end;
            if (end == stream.size())
                break;
            if (end == at || end - at > 6) { // no number, or one no picture has
                stream.clear();
                *broken = true;
                return pictures;
            }
            numbers << stream.mid(at, end - at).toInt();
            at = end;
        }
        if (numbers.size() < 3 || at >= stream.size())
            break;
        ++at; // the single white space byte before the pixels
        const int width = numbers.at(0), height = numbers.at(1);
        if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || numbers.at(2) != 255) {
            stream.clear();
            *broken = true;
            break;
        }
        const qsizetype bytes = qsizetype(width) * height * 3;
        if (stream.size() - at < bytes)
            break;
        pictures.append({width, height, stream.mid(at, bytes)});
        stream.remove(0, at + bytes);
    }
    return pictures;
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
