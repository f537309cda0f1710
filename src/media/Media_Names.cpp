#include "Media_Names.h"

#include "app/Files.h"

#include <QFileInfo>
#include <QRegularExpression>

const QStringList &Video_Extensions()
{
    static const QStringList extensions = {
        QStringLiteral("wmv"), QStringLiteral("mov"), QStringLiteral("mpg"), QStringLiteral("mpeg"),
        QStringLiteral("mpe"), QStringLiteral("avi"), QStringLiteral("asf"), QStringLiteral("asx"),
        QStringLiteral("qt"),  QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("flv"),
        QStringLiteral("ts"),  QStringLiteral("3gp"), QStringLiteral("fli"), QStringLiteral("m1v"),
        QStringLiteral("m2v"), QStringLiteral("mjpg")};
    return extensions;
}

QString Video_Extension_Text()
{
    return Video_Extensions().join(u';') + u';';
}

QString Work_Name(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    name.replace(u' ', u'_');
    // Room for the work files' suffixes ("-2.mpg") within a file name's 255 bytes: a video of 255
    // bytes ending in ".ts" would otherwise give a work name its file system refuses.
    constexpr qsizetype kMost_Bytes = 240;
    while (name.toUtf8().size() > kMost_Bytes)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name;
}

bool Drop_Accepts(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return Video_Extensions().contains(name.mid(dot + 1).toLower());
}

QString Mpeg_Path(const QString &folder, const QString &work_name)
{
    return QStringLiteral("%1/%2.mpg").arg(folder, work_name);
}

QString Preparation_Mpeg_Path(const QString &folder, const QString &work_name, const QString &input)
{
    QString path = Mpeg_Path(folder, work_name);
    for (int n = 2; Same_File(path, input); ++n)
        path = Mpeg_Path(folder, QStringLiteral("%1-%2").arg(work_name, QString::number(n)));
    return path;
}

QString Wav_Path(const QString &folder, const QString &work_name)
{
    return QStringLiteral("%1/%2.wav").arg(folder, work_name);
}

QStringList Mpeg_Conversion_Arguments(const QString &input, const QString &output)
{
    return {QStringLiteral("-i"),
            input,
            QStringLiteral("-target"),
            QStringLiteral("ntsc-dvd"),
            QStringLiteral("-acodec"),
            QStringLiteral("ac3"),
            QStringLiteral("-ar"),
            QStringLiteral("44100"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            output};
}

QStringList Wav_Extraction_Arguments(const QString &input, const QString &output)
{
    return {QStringLiteral("-i"),
            input,
            QStringLiteral("-acodec"),
            QStringLiteral("pcm_s16le"),
            QStringLiteral("-ar"),
            QStringLiteral("44100"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            output};
}

bool Report_Has_Audio(const QString &report)
{
    static const QRegularExpression audio(QStringLiteral("Stream #\\d+:\\d+.*: Audio:"));
    return audio.match(report).hasMatch();
}

bool Report_Has_Video(const QString &report)
{
    static const QRegularExpression video(QStringLiteral("Stream #\\d+:\\d+.*: Video:"));
    return video.match(report).hasMatch();
}

QString Video_Pixel_Format_From_Report(const QString &report)
{
    // "Stream #0:0[0x1](und): Video: h264 (High 4:2:2) (avc1 / 0x31637661), yuv422p(progressive), …"
    static const QRegularExpression video(
        QStringLiteral("Stream #\\d+:\\d+[^\\n]*: Video: [^\\n,]*, ([0-9a-z_]+)"));
    return video.match(report).captured(1);
}

bool Pixel_Format_Drawable(const QString &pixel_format)
{
    static const QRegularExpression planar_422(QStringLiteral("^yuv[aj]?422p"));
    return !planar_422.match(pixel_format).hasMatch();
}
