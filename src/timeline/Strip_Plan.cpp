#include "Strip_Plan.h"

#include "media/Frame_Time.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// The last keyframe at or before t; -1 before the first. A stamp a hair past a keyframe counts as on it.
qsizetype Keyframe_Before(const QList<double> &keyframes, double t)
{
    const auto it = std::upper_bound(keyframes.cbegin(), keyframes.cend(), t + 0.0005);
    return qsizetype(it - keyframes.cbegin()) - 1;
}

QString Seconds_Text(double seconds)
{
    return QString::number(seconds, 'f', 6);
}
} // namespace

QList<QList<int>> Strip_Run::Picture_Cells() const
{
    QList<QList<int>> all;
    for (const Strip_Input &input : inputs)
        all += input.cells;
    return all;
}

QList<Strip_Run> Plan_Strip(const QStringList &stamps, const QString &video, const QList<double> &keyframes,
                            const QList<double> &frames, int pool, int density)
{
    // The distinct stamps in order, each with every cell that shows it.
    QStringList unique;
    QList<QList<int>> cells_of;
    for (qsizetype k = 0; k < stamps.size(); ++k) {
        const qsizetype at = unique.indexOf(stamps.at(k));
        if (at >= 0) {
            cells_of[at].append(int(k));
            continue;
        }
        unique.append(stamps.at(k));
        cells_of.append(QList<int> {int(k)});
    }

    // Inputs: a stamp joins the one before when no keyframe lies between them, as a seek to it would
    // decode from the very keyframe that input already decoded from.
    QList<Strip_Input> inputs;
    std::optional<double> previous;
    qsizetype previous_key = -2;
    for (qsizetype u = 0; u < unique.size(); ++u) {
        const std::optional<double> t = Seconds_From_Time_Text(unique.at(u));
        const qsizetype key =
            t && !keyframes.isEmpty() && !frames.isEmpty() ? Keyframe_Before(keyframes, *t) : -2;
        if (t && previous && key != -2 && key == previous_key && *t > *previous && !inputs.isEmpty()) {
            Strip_Input &input = inputs.last();
            const double first = *Seconds_From_Time_Text(input.seek);
            input.after.append(*t - first);
            input.cells.append(cells_of.at(u));
        } else {
            inputs.append({unique.at(u), {}, {cells_of.at(u)}});
        }
        previous = t;
        previous_key = key;
    }

    // An input that decodes on past its seek stops a picture past its last one: decoding would otherwise
    // go on to the end of the video, as nothing after the pick tells the input it is no longer wanted.
    // Half a picture's time further, so that a time rounded in the list cannot cut its own picture off.
    for (Strip_Input &input : inputs) {
        if (input.after.isEmpty())
            continue;
        const double first = *Seconds_From_Time_Text(input.seek);
        const double last = first + input.after.last();
        const auto shown = std::lower_bound(frames.cbegin(), frames.cend(), last - 0.001);
        const qsizetype i = qsizetype(shown - frames.cbegin());
        if (i + 2 < frames.size())
            input.length = (frames.at(i + 1) + frames.at(i + 2)) / 2.0 - first;
    }

    // The children: neighbouring inputs, as evenly shared as they come.
    QList<Strip_Run> runs;
    const qsizetype count = qMin(qsizetype(qMax(1, pool)), inputs.size());
    for (qsizetype g = 0; g < count; ++g) {
        Strip_Run run;
        run.inputs = inputs.mid(g * inputs.size() / count,
                                (g + 1) * inputs.size() / count - g * inputs.size() / count);
        run.arguments = Strip_Run_Arguments(run.inputs, video, density);
        runs.append(run);
    }
    return runs;
}

bool Strip_Wants_Keyframes(const QStringList &stamps)
{
    QList<double> times;
    for (const QString &stamp : stamps)
        if (const std::optional<double> t = Seconds_From_Time_Text(stamp);
            t && (times.isEmpty() || *t > times.last()))
            times.append(*t);
    if (times.size() < 2)
        return false;
    return (times.last() - times.first()) / double(times.size() - 1) < 10.0;
}

QStringList Strip_Run_Arguments(const QList<Strip_Input> &inputs, const QString &video, int density)
{
    const QString times = density > 1 ? QStringLiteral("*%1").arg(density) : QString();
    QStringList arguments {QStringLiteral("-v"), QStringLiteral("error")};
    QString graph, joined;
    for (qsizetype k = 0; k < inputs.size(); ++k) {
        const Strip_Input &input = inputs.at(k);
        // Two decoding threads each: every input has its decoder open for the whole run.
        arguments << QStringLiteral("-threads") << QStringLiteral("2") << QStringLiteral("-ss") << input.seek;
        if (input.length > 0)
            arguments << QStringLiteral("-t") << Seconds_Text(input.length);
        arguments << QStringLiteral("-i") << video;
        // Its first picture is the seek's; each later one the first picture at or after its time, as a
        // seek there would give.
        QString pick;
        if (!input.after.isEmpty()) {
            QString expression = QStringLiteral("eq(n,0)");
            for (const double d : input.after)
                expression += QStringLiteral("+gte(t,%1)*lt(prev_t,%1)").arg(Seconds_Text(d));
            pick = QStringLiteral("select='%1',").arg(expression);
        }
        // The cell's width and the height Thumbnail_Size gives: 81 wide, ceil(81 * h / w) high.
        graph += QStringLiteral("[%1:v:0]%2trim=end_frame=%3,scale=w=81%4:h=ceil(81*ih/iw)%4:flags=area,"
                                "setsar=1[v%1];")
                     .arg(k)
                     .arg(pick)
                     .arg(input.after.size() + 1)
                     .arg(times);
        joined += QStringLiteral("[v%1]").arg(k);
    }
    graph += joined + QStringLiteral("concat=n=%1:v=1:a=0[strip]").arg(inputs.size());
    arguments << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
              << QStringLiteral("[strip]") << QStringLiteral("-fps_mode") << QStringLiteral("passthrough")
              << QStringLiteral("-f") << QStringLiteral("image2pipe") << QStringLiteral("-c:v")
              << QStringLiteral("ppm") << QStringLiteral("pipe:1");
    return arguments;
}
