#pragma once

#include <QList>
#include <QString>

// The zoomed ruler's labels stand at round times: whole frames (1, 2, 5, 10), then 1, 2, 5, 10, 15,
// 30 s, 1, 2, 5, 10, 30 min and 1 h, the smallest step whose labels stay `min_pixels` apart.
double Ruler_Step(double pixels_per_second, double frame_rate, double min_pixels);

struct Ruler_Mark
{
    double seconds = 0;
    QString label; // "00:01:05" for steps of whole seconds, "00:01:05.040" below a second
};
// Every multiple of `step` from `start` to `end` seconds, inclusive.
QList<Ruler_Mark> Ruler_Marks(double start, double end, double step);
