/*
 * Turns what a running child reveals into numbers for a progress bar. One path parses the clock in
 * its error text and divides it by a duration chosen by run kind; the other reads the child's file
 * offset from /proc and divides it by the share of the input the run needs, which Reading_Plan_Of
 * derives from the arguments. An empty optional means that there is nothing to show yet, not an
 * error.
 */
#include "Progress.h"

#include "Clock_Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cmath>

std::optional<quint64> Last_Complete_Progress_Seconds(const QString &chunk)
{
    static const QLatin1String key("time=");
    const qsizetype length = chunk.size();
    qsizetype p = chunk.indexOf(key);
    // The key takes 5 characters and HH:MM:SS another 8, so a match with fewer than 13 left was
    // cut off by the chunk's end.
    if (p < 0 || p + 13 > length)
        return std::nullopt;
    for (;;) {
        const qsizetype next = chunk.indexOf(key, p + 13);
        if (next < 0 || next + 13 > length)
            break;
        p = next;
    }
    // More than eight characters, so that an hours field wider than two still has its seconds.
    return Return_Seconds_From_VOB_Duration_Str(chunk.mid(p + 5, 16));
}

quint64 Progress_Scale(quint64 kind, const Progress_Scales &scales)
{
    // Kinds above 6 get scale 0, for which Progress_Percent gives no value; Kind_Updates_Bar draws
    // its line at the same 6.
    switch (kind) {
    case 0:
    case 1:
    case 5:
    case 6:
        return scales.i_Orig_Duration_in_Seconds;
    case 2:
    case 4:
        return scales.u_Duration_Segment_in_Seconds;
    case 3:
        return scales.u_Duration_All_Segments_in_Seconds;
    default:
        return 0;
    }
}

bool Kind_Updates_Bar(quint64 kind)
{
    return kind <= 6;
}

bool Kind_Ends_Sheet(quint64 kind)
{
    return kind == 1 || kind == 3 || kind == 5;
}

std::optional<float> Progress_Percent(quint64 seconds, quint64 scale)
{
    if (scale == 0)
        return std::nullopt;
    return (float(seconds) * 100.0f) / float(scale);
}

QString Elapsed_Text(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> Seconds_Left(qint64 elapsed_ms, float percent)
{
    // The negated comparison also turns away a NaN percentage.
    if (!(percent >= 1.0f) || elapsed_ms <= 0)
        return std::nullopt;
    if (percent >= 100.0f)
        return 0;
    // Elapsed time times the share left over the share done: 30 s at 25 % gives 30 × 75 / 25 = 90
    // s.
    return qint64(std::ceil(double(elapsed_ms) / 1000.0 * (100.0 - double(percent)) / double(percent)));
}

std::optional<double> Read_Fraction(qint64 pid, const QString &path)
{
    // The links in /proc/<pid>/fd name resolved paths, so the input must be resolved too before
    // comparing; a missing file gives an empty path.
    const QString target = QFileInfo(path).canonicalFilePath();
    const qint64 size = QFileInfo(path).size();
    if (pid <= 0 || target.isEmpty() || size <= 0)
        return std::nullopt;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds + u'/' + fd).symLinkTarget() != target)
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("pos:"))
                return qBound(0.0, double(line.mid(4).trimmed().toLongLong()) / double(size), 1.0);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {
// "HH:MM:SS.mmm" as our own cut arguments write it; anything else reads 0.
double Seconds_Of_Clock(const QString &clock)
{
    const QStringList fields = clock.split(u':');
    if (fields.size() != 3)
        return 0.0;
    bool ok_h = false, ok_m = false, ok_s = false;
    const double seconds = fields.at(0).toDouble(&ok_h) * 3600.0 + fields.at(1).toDouble(&ok_m) * 60.0
                           + fields.at(2).toDouble(&ok_s);
    return ok_h && ok_m && ok_s && seconds > 0 ? seconds : 0.0;
}
} // namespace

std::optional<Reading_Plan> Reading_Plan_Of(const QStringList &arguments, double duration_in_seconds)
{
    if (arguments.count(QStringLiteral("-i")) != 1)
        return std::nullopt;
    const qsizetype at = arguments.indexOf(QStringLiteral("-i"));
    if (at + 1 >= arguments.size())
        return std::nullopt;
    Reading_Plan plan;
    plan.input = arguments.at(at + 1);
    const qsizetype start = arguments.indexOf(QStringLiteral("-ss"));
    const qsizetype length = arguments.indexOf(QStringLiteral("-t"));
    if (start >= 0 && start + 1 < arguments.size() && duration_in_seconds > 0) {
        double end = Seconds_Of_Clock(arguments.at(start + 1));
        if (length >= 0 && length + 1 < arguments.size())
            end += Seconds_Of_Clock(arguments.at(length + 1));
        else
            end = duration_in_seconds;
        // Takes bytes as spread evenly over time: -ss at 60 s and -t of 30 s in a 300 s file give
        // 90 / 300 = 0.3. The lower bound keeps the span above zero for Read_Percent's division.
        plan.span = qBound(0.01, end / duration_in_seconds, 1.0);
    }
    return plan;
}

float Read_Percent(double fraction, double span)
{
    if (span <= 0)
        return 0.0f;
    // With a span of 0.3, having read 0.15 of the file is 50 %.
    return float(qBound(0.0, fraction / span, 1.0) * 100.0);
}
