#pragma once

#include <QLoggingCategory>

// The steps between launch (or an open) and the first picture, each with its time since the process
// started, so that a slow one can be found without a profiler:
//   QT_LOGGING_RULES="kestrana.trace.open.info=true" kestrana film.mp4
Q_DECLARE_LOGGING_CATEGORY(lcOpenTrace)

// Milliseconds since this process started (the kernel's start time, then a steady clock).
double Ms_Since_Launch();
void Trace_Open(const char *step);
