#include "Progress.h"

#include "Clock_Strings.h"

std::optional<quint64> Last_Complete_Progress_Seconds(const QString &chunk)
{
    static const QLatin1String key("time=");
    const qsizetype length = chunk.size();
    qsizetype p = chunk.indexOf(key);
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
