/*
 * Converts between the three ways a position is expressed: seconds, frame numbers and
 * single-precision timeline percent. It also reads the frame rate from an ffmpeg report and times
 * or frame numbers from typed text. The stepping functions turn a percent into seconds, move it
 * there and turn it back, so they share the rounding of Percent_Of_Seconds. No state is kept
 * between calls.
 */
#include "Frame_Time.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

double Frame_Rate_From_Report(const QString &report)
{
    for (const QString &line : report.split(u'\n')) {
        if (!line.contains(QStringLiteral("Video:")))
            continue;
        // The fps value wins; tbr is tried only when the line has no usable fps.
        for (const char *unit : {"fps", "tbr"}) {
            static const QRegularExpression number_fps(QStringLiteral("([0-9]+(?:\\.[0-9]+)?)(k?) fps"));
            static const QRegularExpression number_tbr(QStringLiteral("([0-9]+(?:\\.[0-9]+)?)(k?) tbr"));
            const QRegularExpressionMatch match =
                (qstrcmp(unit, "fps") == 0 ? number_fps : number_tbr).match(line);
            if (!match.hasMatch())
                continue;
            double rate = match.captured(1).toDouble() * (match.captured(2).isEmpty() ? 1.0 : 1000.0);
            if (rate <= 0)
                continue;
            // 23.98 lies 0.004 from 24000/1001 and becomes exact, while a true 24 is 0.024 away
            // and stays.
            for (const double ntsc : {24.0, 30.0, 48.0, 60.0, 120.0}) {
                const double exact = ntsc * 1000.0 / 1001.0;
                if (std::abs(rate - exact) < 0.006)
                    rate = exact;
            }
            return rate;
        }
        // Only the first video line counts, even when it names no rate.
        return 0.0;
    }
    return 0.0;
}

std::optional<double> Seconds_From_Time_Text(const QString &text)
{
    // Fields fill from the right: "90" is seconds alone, "90:00" gives 5400 s, but "1:90:00" is
    // refused below.
    static const QRegularExpression form(
        QStringLiteral("^(?:(?:(\\d+):)?(\\d+):)?(\\d+(?:\\.\\d*)?|\\.\\d+)$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const double hours = match.captured(1).isEmpty() ? 0.0 : match.captured(1).toDouble();
    const double minutes = match.captured(2).isEmpty() ? 0.0 : match.captured(2).toDouble();
    const double seconds = match.captured(3).toDouble();
    // Past the first field, minutes and seconds stay below 60.
    if (!match.captured(2).isEmpty() && seconds >= 60.0)
        return std::nullopt;
    if (!match.captured(1).isEmpty() && minutes >= 60.0)
        return std::nullopt;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

qint64 Frame_Number(double seconds, double frame_rate)
{
    if (frame_rate <= 0 || seconds <= 0)
        return 0;
    // At 25 fps frame 1 starts at 0.04 s; a time that came back as 0.03999 still gives 1.
    return qint64(std::floor((seconds + 0.001) * frame_rate));
}

float Percent_Of_Seconds(double seconds, double duration)
{
    if (duration <= 0)
        return 0.0f;
    float p = float(100.0 * seconds / duration);
    // Never a hair before the time: clocks truncate, and a cut there would start a frame early.
    if (Seconds_Of(p, duration) < seconds)
        p = std::nextafter(p, 1000.0f);
    return p;
}

double Seconds_Of(float percent, double duration)
{
    return double(percent) * duration / 100.0;
}

float Percent_After_Frames(float p, qint64 frames, double frame_rate, double duration)
{
    if (frame_rate <= 0 || duration <= 0)
        return p;
    // Counting whole frames snaps to a boundary, even for 0 frames. At 25 fps over 100 s, 50
    // percent is frame 1250; one frame on is 50.04 s, so 50.04 percent.
    const qint64 frame = qMax<qint64>(0, Frame_Number(Seconds_Of(p, duration), frame_rate) + frames);
    return qBound(0.0f, Percent_Of_Seconds(double(frame) / frame_rate, duration), 100.0f);
}

float Percent_After_Seconds(float p, double seconds, double duration)
{
    if (duration <= 0)
        return p;
    return qBound(0.0f, Percent_Of_Seconds(Seconds_Of(p, duration) + seconds, duration), 100.0f);
}

std::optional<qint64> Frame_From_Text(const QString &text)
{
    // The prefix is required, as a bare "1234" reads as seconds. Twelve digits at most always fit
    // a qint64.
    static const QRegularExpression form(QStringLiteral("^(?:#|f|frame)\\s*(\\d{1,12})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}
