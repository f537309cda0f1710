/*
 * Reads what ffmpeg -i prints about a finished file and holds it against what the export promised.
 * Streams_From_Report fills in the streams and the length, and Output_Shortfall gives the first
 * shortfall as a sentence: pictures, then sound, then length.
 */
#include "Output_Check.h"

#include "tools/Clock_Strings.h"

#include <QRegularExpression>
#include <cmath>

Report_Streams Streams_From_Report(const QString &report)
{
    Report_Streams streams;
    // The lazy middle steps over an id or language after the stream's number, but stays on one
    // line.
    static const QRegularExpression stream(
        QStringLiteral("Stream #\\d+:\\d+[^\\n]*?: (Video|Audio):([^\\n]*)"));
    for (auto it = stream.globalMatch(report); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) == QLatin1String("Audio"))
            streams.audio = true;
        else if (!m.captured(2).contains(QLatin1String("(attached pic)")))
            streams.video = true;
    }
    static const QRegularExpression subtitle(QStringLiteral("Stream #\\d+:\\d+[^\\n]*?: Subtitle:"));
    streams.subtitles = subtitle.match(report).hasMatch();
    streams.seconds = Exact_Seconds_From_Report(report);
    return streams;
}

QString Output_Shortfall(const QString &name, const Output_Promise &promise, const Report_Streams &got)
{
    if (promise.video && !got.video)
        return got.audio
            ? QStringLiteral("%1 holds only sound: no picture of the video was written.").arg(name)
            : QStringLiteral("%1 holds no picture of the video.").arg(name);
    if (promise.audio && !got.audio)
        return QStringLiteral("%1 holds no sound, though the video has sound there.").arg(name);
    const double sound_frame = 0.05; // an AAC or AC-3 frame, rounded up
    // Subtitles excuse a longer file, not a shorter one. Without them, 10 s promised and a picture
    // of 0.04 s let 10.08 s pass but not 10.10 s.
    const bool longer_by_subtitles = got.subtitles && got.seconds > promise.seconds;
    if (promise.seconds > 0.0 && !longer_by_subtitles
        && std::abs(got.seconds - promise.seconds) > promise.picture + sound_frame)
        return QStringLiteral("%1 lasts %2 s instead of the %3 s asked for.")
            .arg(name, QString::number(got.seconds, 'f', 3), QString::number(promise.seconds, 'f', 3));
    return QString();
}
