/*
 * Chooses the spacing of the ruler's labels for a zoom level, then lists the labelled times in a
 * span. Ruler_Marks takes any positive step, such as the one Ruler_Step returns.
 */
#include "Ruler_Steps.h"

#include <cmath>

// At 100 pixels a second, 25 frames a second and 60 pixels minimum, ten frames cover 40 pixels, so
// the step is 1 s. A frame rate of 0 leaves out the frame steps.
double Ruler_Step(double pixels_per_second, double frame_rate, double min_pixels)
{
    QList<double> steps;
    if (frame_rate > 0) {
        for (const int frames : {1, 2, 5, 10})
            steps << frames / frame_rate;
    }
    for (const double seconds : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0})
        steps << seconds;
    for (const double step : std::as_const(steps)) {
        if (step * pixels_per_second >= min_pixels)
            return step;
    }
    // Beyond an hour: whole hours.
    return 3600.0 * std::ceil(min_pixels / qMax(1e-9, pixels_per_second) / 3600.0);
}

QList<Ruler_Mark> Ruler_Marks(double start, double end, double step)
{
    QList<Ruler_Mark> marks;
    if (step <= 0 || end < start)
        return marks;
    const bool fine = step < 1.0 - 1e-9;
    // Each time is a multiple of n, so no rounding error adds up. A start of 7 with step 5 begins
    // at n = 2, which is 10 s.
    for (qint64 n = qint64(std::ceil(start / step - 1e-9)); n * step <= end + 1e-9; ++n) {
        const double t = double(n) * step;
        Ruler_Mark mark;
        mark.seconds = t;
        if (fine) {
            // Rounded before it is split, so 59.9996 s carries over to 00:01:00.000.
            const qint64 ms = std::llround(t * 1000.0);
            mark.label = QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                                           ms / 1000 % 60, ms % 1000);
        } else {
            const qint64 s = std::llround(t);
            mark.label = QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
        }
        marks << mark;
        if (marks.size() > 10000)
            break;
    }
    return marks;
}
