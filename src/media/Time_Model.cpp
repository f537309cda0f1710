/*
 * Converts between picture indexes, seconds, single-precision percents and clock strings on a
 * video's timeline. Constant and From_Pictures fill a sorted list of picture start times, and the
 * const methods then search it. A percent becomes seconds, Shown_At finds the picture, and Time_Of
 * or End_Of with Percent_Of_Seconds lead back to a percent. Tolerance absorbs the rounding of that
 * round trip, so a stored position finds its own picture again.
 */
#include "Time_Model.h"

#include <algorithm>
#include <cmath>

Time_Model Time_Model::Constant(double duration, double frame_rate)
{
    Time_Model model;
    model.m_duration = std::max(0.0, duration);
    if (frame_rate <= 0 || duration <= 0)
        return model;
    // Reached only with a positive rate and duration; otherwise the model keeps an empty list and
    // percents map to seconds alone.
    model.m_interval = 1.0 / frame_rate;
    // The reported duration is rounded to the hundredth: the nearest whole count of pictures.
    const qint64 count = std::max<qint64>(1, qint64(std::floor(duration * frame_rate + 0.5)));
    model.m_times.reserve(count);
    // Rounding adds at most half a picture, so the last start stays before the duration: 10.01 s
    // at 25 gives 250 pictures, the last at 9.96 s.
    for (qint64 k = 0; k < count; ++k)
        model.m_times.append(double(k) / frame_rate);
    return model;
}

Time_Model Time_Model::From_Pictures(double duration, const QList<double> &pictures, double interval,
                                     double last_end)
{
    Time_Model model;
    model.m_duration = std::max(0.0, duration);
    model.m_times = pictures;
    // Sorted and without duplicates first: the trimming below looks only at the two ends, the
    // searches are binary, and two equal starts would make a picture of no length.
    std::sort(model.m_times.begin(), model.m_times.end());
    model.m_times.erase(std::unique(model.m_times.begin(), model.m_times.end()), model.m_times.end());
    // Pictures before the file's start or past its end are not on the timeline.
    while (!model.m_times.isEmpty() && model.m_times.first() < 0)
        model.m_times.removeFirst();
    while (!model.m_times.isEmpty() && model.m_times.last() >= model.m_duration)
        model.m_times.removeLast();
    model.m_interval = interval > 0 ? interval : 0.04;
    // The packet's end holds for the last picture read; one past the duration is not on the timeline.
    if (!model.m_times.isEmpty() && !pictures.isEmpty()
        && model.m_times.last() == *std::max_element(pictures.cbegin(), pictures.cend()))
        model.m_last_end = last_end;
    // Stops at the first gap that is off by more than a tenth: with an interval of 0.04, a gap of
    // 0.043 passes and one of 0.045 makes the rate variable.
    for (qsizetype k = 1; k < model.m_times.size() && !model.m_variable; ++k) {
        const double gap = model.m_times.at(k) - model.m_times.at(k - 1);
        model.m_variable = std::abs(gap - model.m_interval) > model.m_interval / 10.0;
    }
    return model;
}

double Time_Model::Tolerance() const
{
    // A float percent holds 24 bits: a time read back from one lies within about 1.2e-7 of the duration.
    const double tolerance = 1e-6 + m_duration * 2.5e-7;
    // Held to a quarter of the interval so that a very long video does not reach into the next
    // picture. At 0.04 s the cap of 0.01 s takes over only past about 40000 s.
    return m_interval > 0 ? std::min(tolerance, m_interval / 4.0) : tolerance;
}

double Time_Model::Time_Of(qint64 picture) const
{
    // Must come before the clamp: with an empty list Last() is -1, and std::clamp is undefined
    // when its upper bound is below its lower one.
    if (m_times.isEmpty())
        return 0.0;
    return m_times.at(std::clamp<qint64>(picture, 0, Last()));
}

double Time_Model::End_Of(qint64 picture) const
{
    if (m_times.isEmpty())
        return m_duration;
    return Picture_End(m_times, std::clamp<qint64>(picture, 0, Last()), m_interval, m_last_end);
}

double Picture_End(const QList<double> &pictures, qsizetype k, double interval, double last_end)
{
    if (pictures.isEmpty())
        return 0.0;
    k = std::clamp<qsizetype>(k, 0, pictures.size() - 1);
    if (k + 1 < pictures.size())
        return pictures.at(k + 1);
    // A variable rate's last picture need not last as long as the one before it: the stream tells.
    if (last_end > pictures.at(k))
        return last_end;
    // Starts of 0, 0.04 and 0.12 without a usable last_end put the last end at 0.20. The interval
    // steps in for a single picture, or when the last two times are equal in a list that was not
    // cleaned.
    const double length = pictures.size() > 1 ? pictures.at(k) - pictures.at(k - 1) : interval;
    return pictures.at(k) + (length > 0 ? length : interval);
}

qint64 Time_Model::Shown_At(double seconds) const
{
    if (m_times.isEmpty())
        return 0;
    // Finds the first start after the time; the picture before it is on screen. In a 10 s video
    // with starts every 0.04 s, 0.0399999 plus the tolerance passes 0.04 and gives picture 1, not
    // 0. A time before the first start would give -1, hence the floor at 0.
    const auto after = std::upper_bound(m_times.begin(), m_times.end(), seconds + Tolerance());
    return std::max<qint64>(0, qint64(after - m_times.begin()) - 1);
}

double Time_Model::Seconds_Of(float percent) const
{
    return double(percent) * m_duration / 100.0;
}

float Time_Model::Percent_Of_Seconds(double seconds) const
{
    if (m_duration <= 0)
        return 0.0f;
    // The end gives exactly 100, the value Pictures_Of and Snapped_Segment test for to keep
    // everything up to the end.
    if (seconds >= m_duration)
        return 100.0f;
    if (seconds <= 0)
        return 0.0f;
    float p = float(100.0 * seconds / m_duration);
    // Never a hair before the time: the time read back must show the picture that starts there.
    if (Seconds_Of(p) < seconds)
        p = std::nextafter(p, 1000.0f);
    return std::min(p, 100.0f);
}

double Time_Model::Shown_Time(float percent) const
{
    return Has_Pictures() ? Time_Of(Picture_Of(percent)) : Seconds_Of(percent);
}

float Time_Model::Percent_Of(qint64 picture) const
{
    if (m_times.isEmpty())
        return 0.0f;
    return Percent_Of_Seconds(Time_Of(picture));
}

float Time_Model::Percent_Of_End(qint64 picture) const
{
    if (m_times.isEmpty())
        return 100.0f;
    return Percent_Of_Seconds(End_Of(picture));
}

float Time_Model::Snapped(float percent) const
{
    if (!Has_Pictures())
        return percent;
    return Percent_Of(Picture_Of(percent));
}

float Time_Model::Nearest_Edge(float percent) const
{
    if (!Has_Pictures())
        return percent;
    const double t = Seconds_Of(percent);
    // Past the pictures only the sound goes on: there is no edge to go to.
    if (t >= End_Of(Last()))
        return percent;
    const qint64 k = Shown_At(t);
    // Only the shown picture's two edges can be nearest. After the last picture's start the
    // video's end counts too, since it may differ from that picture's end. On a tie the earlier
    // entry stays, as the comparison is strict.
    QList<double> edges = {Time_Of(k), End_Of(k)};
    if (k == Last())
        edges << m_duration;
    double best = edges.first();
    for (const double edge : std::as_const(edges)) {
        if (std::abs(edge - t) < std::abs(best - t))
            best = edge;
    }
    return Percent_Of_Seconds(best);
}

double Time_Model::Percent_Width_At(float percent) const
{
    if (!Has_Pictures())
        return 0.0;
    const qint64 k = Shown_At(Seconds_Of(percent));
    // Has_Pictures has already ruled out a zero duration. A 0.04 s picture in a 10 s video takes
    // 0.4 percent.
    return 100.0 * (End_Of(k) - Time_Of(k)) / m_duration;
}

float Time_Model::Percent_After_Pictures(float p, qint64 n) const
{
    if (!Has_Pictures())
        return p;
    return Percent_Of(std::clamp<qint64>(Picture_Of(p) + n, 0, Last()));
}

float Time_Model::Percent_After_Seconds(float p, double seconds) const
{
    if (m_duration <= 0)
        return p;
    const double t = std::clamp(Seconds_Of(p) + seconds, 0.0, m_duration);
    if (!Has_Pictures())
        return Percent_Of_Seconds(t);
    // A step shorter than the picture can land on the same one: 0.01 s on from a start at 0.04
    // still shows the picture at 0.04.
    return Percent_Of(Shown_At(t));
}

float Time_Model::Percent_Of_Last() const
{
    if (!Has_Pictures())
        return 100.0f;
    return Percent_Of(Last());
}

Time_Model::Span Time_Model::Pictures_Of(float start, float end) const
{
    Span span;
    if (!Has_Pictures())
        return span;
    const double s = Seconds_Of(start);
    // An end at 100 is moved a second past both the duration and the last picture's end, so the
    // last picture is kept whatever the tolerance takes off.
    const double e = end >= 100.0f ? std::max(m_duration, End_Of(Last())) + 1.0 : Seconds_Of(end);
    const double tolerance = Tolerance();
    // The pictures that start within [s, e).
    span.first = qint64(std::lower_bound(m_times.begin(), m_times.end(), s - tolerance) - m_times.begin());
    // With starts 0, 0.04, 0.08 and 0.12, a segment from 0.04 to 0.12 keeps pictures 1 and 2.
    // Without the tolerance, an end read back as 0.1200001 would let in picture 3. A segment that
    // holds no start gives last below first.
    span.last = qint64(std::lower_bound(m_times.begin(), m_times.end(), e - tolerance) - m_times.begin()) - 1;
    return span;
}

QPair<float, float> Time_Model::Snapped_Segment(float start, float end) const
{
    const Span span = Pictures_Of(start, end);
    if (span.Empty())
        return {start, end};
    // An end at 100 stays there: the segment then also keeps the sound that outlasts the picture.
    return {Percent_Of(span.first), end >= 100.0f ? 100.0f : Percent_Of_End(span.last)};
}

QString Time_Model::Frame_Label(double seconds) const
{
    if (!Has_Pictures())
        return QString();
    return QStringLiteral("frame %1").arg(Shown_At(seconds));
}

QString Picture_Seek_Clock(double seconds)
{
    // The small subtraction keeps a product a hair above a whole millisecond from being raised to
    // the next. A start at 1/30 s is 33.33 ms and becomes 00:00:00.034.
    const qint64 ms = std::max<qint64>(0, qint64(std::ceil(seconds * 1000.0 - 1e-6)));
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                             ms % 1000);
}

QString Cut_Clock_String(double seconds)
{
    // Rounded to whole microseconds before it is split, so a carry reaches the seconds and
    // minutes: 59.9999997 gives 00:01:00.000, not a seconds field of 60.
    const qint64 us = std::max<qint64>(0, std::llround(seconds * 1e6));
    const qint64 whole = us / 1000000;
    const QString head = QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    const qint64 fraction = us % 1000000;
    if (fraction % 1000 == 0)
        return head + QString::asprintf(".%03lld", fraction / 1000);
    return head + QString::asprintf(".%06lld", fraction);
}
