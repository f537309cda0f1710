#include "media/Open_Trace.h"

#include <QElapsedTimer>
#include <QFile>
#include <ctime>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcOpenTrace, "kestrana.trace.open", QtWarningMsg)

namespace {

// How long ago the process started when first asked, in milliseconds (the kernel counts in clock ticks).
double Start_Offset_Ms()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray text = stat.readAll();
    // The command name may hold blanks and brackets: the fields are counted after its last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Field 22 (start time) is the 20th after the name and its state.
    const double start_ticks = fields.value(19).toDouble();
    timespec boot {};
    if (start_ticks <= 0.0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return 0.0;
    const double now_ms = double(boot.tv_sec) * 1000.0 + double(boot.tv_nsec) / 1e6;
    return now_ms - start_ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace

double Ms_Since_Launch()
{
    static const double offset = Start_Offset_Ms();
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return offset + double(clock.nsecsElapsed()) / 1e6;
}

void Trace_Open(const char *step)
{
    if (lcOpenTrace().isInfoEnabled())
        qCInfo(lcOpenTrace, "%8.1f ms  %s", Ms_Since_Launch(), step);
}
