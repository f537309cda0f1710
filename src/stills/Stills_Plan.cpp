#include "Stills_Plan.h"

#include "tools/Clock_Strings.h"

#include <algorithm>
#include <limits>

QString Capture_File_Name(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) + QStringLiteral(".png");
}

QStringList Single_Frame_Arguments(const QString &clock, const QString &input, const QString &output)
{
    return {QStringLiteral("-ss"), clock, QStringLiteral("-i"), input, QStringLiteral("-vframes"),
            QStringLiteral("1"),   output};
}

int Leading_Int(const QString &text)
{
    const qint64 low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    return int(std::clamp(Leading_Integer(text), low, high));
}

QList<quint64> Frame_Seconds(quint64 duration, int interval)
{
    QList<quint64> seconds;
    if (interval < 1 || duration <= 1)
        return seconds;
    for (quint64 t = 1; t < duration; t += quint64(interval))
        seconds.append(t);
    return seconds;
}

QString Frame_Path(const QString &folder, quint64 number)
{
    return QStringLiteral("%1/%2.png")
        .arg(folder, QString::asprintf("frame%08llu", static_cast<unsigned long long>(number)));
}

QString Webp_Output_Path(const QString &folder)
{
    return folder + QStringLiteral("/output.webp");
}

QStringList Frame_Series_File_Names(qsizetype frames, bool webp)
{
    QStringList names;
    for (qsizetype k = 1; k <= frames; ++k)
        names << Frame_Path(QString(), quint64(k)).mid(1);
    if (webp)
        names << Webp_Output_Path(QString()).mid(1);
    return names;
}

QStringList Img2webp_Arguments(int loops, const QStringList &frames, const QString &output)
{
    QStringList arguments = {QStringLiteral("-loop"), QString::asprintf("%d", loops)};
    arguments << frames << QStringLiteral("-o") << output;
    return arguments;
}
