#include "Clock_Strings.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

// Single precision and truncation at every step: positions come from float percentages,
// so 33.3 % of 100 s must read 00:00:33.299, exactly as the exports cut it.
QString Clock_String_From_Seconds(float x)
{
    const int h = int(x / 3600.0f);
    const int m = int(x / 60.0f - float(h * 60));
    const int s = int(x - float(m * 60) - float(h * 3600));
    const unsigned ms = unsigned((x - std::floor(x)) * 1000.0f);
    return QString::asprintf("%02u:%02u:%02u.%03u", unsigned(h), unsigned(m), unsigned(s), ms);
}

float Seconds_Of_Percent(quint64 duration_in_seconds, float p)
{
    const float d = float(duration_in_seconds);
    return (d * p) / 100.0f;
}

QString Clock_String_From_Whole_Seconds(quint64 t)
{
    const quint64 h = t / 3600;
    const quint64 m = t / 60 - 60 * h;
    const quint64 s = t - 60 * (t / 60);
    return QString::asprintf("%02u:%02u:%02u.%03u", unsigned(h), unsigned(m), unsigned(s), 0u);
}

qint64 Leading_Integer(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        if (value < std::numeric_limits<qint64>::max() / 10)
            value = value * 10 + (text.at(i).unicode() - u'0');
    }
    return negative ? -value : value;
}

namespace {

// A two-character field; a negative one counts as 0 so that a stray minus sign cannot wrap into a
// huge count.
qint64 Field(const QString &text, int position)
{
    return qMax<qint64>(0, Leading_Integer(QStringView(text).mid(position, 2)));
}

quint64 Seconds_From_Fields(const QString &text, int first)
{
    return quint64(Field(text, first)) * 3600 + quint64(Field(text, first + 3)) * 60
        + quint64(Field(text, first + 6));
}

} // namespace

quint64 Return_Seconds_From_Duration_Str(const QString &text)
{
    return Seconds_From_Fields(text, 1);
}

quint64 Return_Seconds_From_VOB_Duration_Str(const QString &text)
{
    return Seconds_From_Fields(text, 0);
}

QString Duration_Text_From_Report(const QString &report)
{
    const int at = report.indexOf(QLatin1String("Duration:"));
    if (at < 0)
        return QString();
    return report.mid(at + 9, 11);
}

double Exact_Seconds_From_Report(const QString &report)
{
    static const QRegularExpression duration(
        QStringLiteral("Duration:\\s*(\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?)"));
    const auto match = duration.match(report);
    if (!match.hasMatch())
        return 0.0;
    return match.captured(1).toDouble() * 3600.0 + match.captured(2).toDouble() * 60.0
        + match.captured(3).toDouble();
}
