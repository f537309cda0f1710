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

double Exact_Seconds_Of_Percent(double duration_in_seconds, float p)
{
    return (duration_in_seconds * double(p)) / 100.0;
}

QString Clock_String_From_Exact_Seconds(double x)
{
    if (!(x > 0.0))
        return QStringLiteral("00:00:00.000");
    // A micro-millisecond guard: 1.7 × 50 / 100 is 0.84999… in binary and must read 0.850.
    const quint64 total_ms = quint64(std::floor(x * 1000.0 + 1e-6));
    const quint64 t = total_ms / 1000;
    return QString::asprintf("%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(t / 3600),
                             static_cast<unsigned long long>(t / 60 % 60),
                             static_cast<unsigned long long>(t % 60),
                             static_cast<unsigned long long>(total_ms % 1000));
}

QString Clock_String_Of_Percent(double duration_in_seconds, float p)
{
    return Clock_String_From_Exact_Seconds(Exact_Seconds_Of_Percent(duration_in_seconds, p));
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

// "H…H:MM:SS" from position first. An hours field of more than two characters (a sign and digits
// up to a colon) moves the minutes and seconds along; without that colon the fields stay at their
// fixed places, so a short or odd text reads as before.
quint64 Seconds_From_Fields(const QString &text, int first)
{
    qsizetype end = first;
    if (end < text.size() && (text.at(end) == u'+' || text.at(end) == u'-'))
        ++end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    const int width = end < text.size() && text.at(end) == u':' ? qMax(2, int(end - first)) : 2;
    const qint64 hours = qMax<qint64>(0, Leading_Integer(QStringView(text).mid(first, width)));
    const int minutes = first + width + 1;
    return quint64(hours) * 3600 + quint64(Field(text, minutes)) * 60 + quint64(Field(text, minutes + 3));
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
    // " 120:00:00.00": the hours end at the first colon; each digit past two lengthens the text.
    qsizetype digits = 0;
    for (qsizetype i = at + 10; i < report.size() && report.at(i).isDigit(); ++i)
        ++digits;
    return report.mid(at + 9, 11 + qMax<qsizetype>(0, digits - 2));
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
