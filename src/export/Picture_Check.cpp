/*
 * Plans and judges a comparison of the pictures at the segments' edges with the source's own.
 * Edge_Pictures places each segment's first and last picture in the output and in the source;
 * Output_Pictures_Options and Plan_Source_Pictures write the ffmpeg options that decode both sides
 * through one filter into raw files. Edge_Picture_Problem cuts the output's file into pictures and
 * compares them by Picture_Psnr. Raw files carry no index, so all depends on order: the output's
 * pictures lie sorted by index, each once, the source's as the run's own list says.
 */
#include "Picture_Check.h"

#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Lower than any encoder setting gives to a sound picture; a damaged decode (missing references) is below.
constexpr double kDamaged_Psnr = 20.0;
// Caps the inputs of one ffmpeg command: 20 stretches make runs of 8, 8 and 4.
constexpr int kSeeks_Per_Run = 8;

qint64 Picture_At(const QList<double> &frames, double t)
{
    // The first picture no more than half a millisecond before t, so that a time rounded upwards
    // still finds its own picture. With pictures at 0, 0.04 and 0.08, t = 0.0403 gives 1. The
    // times must be in rising order.
    return qint64(std::lower_bound(frames.begin(), frames.end(), t - 0.0005) - frames.begin());
}

QList<int> Output_Indices(const QList<Edge_Picture> &edges)
{
    QList<int> indices;
    for (const Edge_Picture &edge : edges)
        indices << edge.output;
    // A segment of one picture gives the same index as first and last; it must count once here, as
    // select writes it once.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

bool Is_Picture_Part(const Fast_Part &part)
{
    return part.kind == Fast_Part::Head || part.kind == Fast_Part::Middle || part.kind == Fast_Part::Tail
        || part.kind == Fast_Part::Whole || part.kind == Fast_Part::Slow;
}

} // namespace

QList<Edge_Picture> Edge_Pictures(const QList<Fast_Segment> &segments, const QList<double> &source_frames)
{
    QList<Edge_Picture> edges;
    int at = 0;
    for (const Fast_Segment &segment : segments) {
        if (segment.frames <= 0)
            continue;
        QList<Fast_Part::Kind> kinds;
        for (const Fast_Part &part : segment.parts) {
            if (Is_Picture_Part(part) && part.frames > 0)
                kinds << part.kind;
        }
        const qint64 first = Picture_At(source_frames, segment.start);
        // Without a middle copy every picture was encoded; with one, the edges are copied where no head
        // or tail was needed.
        const bool first_copied = !kinds.isEmpty() && kinds.first() == Fast_Part::Middle;
        const bool last_copied = !kinds.isEmpty() && kinds.last() == Fast_Part::Middle;
        // The last edge is counted from the first, which takes the segment's frames for
        // consecutive pictures of the source. Two segments of 50 and 30 frames have the output
        // edges 0, 49, 50 and 79.
        edges << Edge_Picture {segment.number, false, at, first, first_copied};
        edges << Edge_Picture {segment.number, true, at + segment.frames - 1, first + segment.frames - 1,
                               last_copied};
        at += segment.frames;
    }
    return edges;
}

QString Compared_Picture_Filter()
{
    // The comma within min() is escaped, or it would end the scale filter. A picture of 1920x1080
    // becomes 320x180 at one byte a pixel, so 57600 bytes; a narrower one than 320 is not
    // enlarged.
    return QStringLiteral("scale=w=min(iw\\,320):h=-1:flags=area,format=gray");
}

QStringList Output_Pictures_Options(const QList<Edge_Picture> &edges, const QString &raw_path)
{
    QStringList terms;
    for (const int index : Output_Indices(edges))
        terms << QStringLiteral("eq(n\\,%1)").arg(index);
    // passthrough keeps ffmpeg from repeating or dropping pictures to even out the gaps in time
    // that select leaves; Split_Pictures needs the exact count.
    return {QStringLiteral("-map"),
            QStringLiteral("0:v:0"),
            QStringLiteral("-vf"),
            QStringLiteral("select=%1,%2").arg(terms.join(u'+'), Compared_Picture_Filter()),
            QStringLiteral("-fps_mode"),
            QStringLiteral("passthrough"),
            QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            raw_path};
}

QList<Source_Pictures_Run> Plan_Source_Pictures(const QString &video, const QList<double> &source_frames,
                                                const QList<Edge_Picture> &edges, const QString &path_prefix)
{
    // Each edge with the pictures either side, as stretches [first, last] of the source's pictures.
    QList<QPair<qint64, qint64>> stretches;
    const qint64 last_picture = source_frames.size() - 1;
    for (const Edge_Picture &edge : edges) {
        // Held to the pictures there are: edge 0 gives [0, 1], the last of 100 gives [98, 99]. An
        // edge too far past the end gives an empty stretch and is dropped.
        const QPair<qint64, qint64> stretch {std::max<qint64>(0, edge.source - 1),
                                             std::min(last_picture, edge.source + 1)};
        if (stretch.first <= stretch.second && !stretches.contains(stretch))
            stretches << stretch;
    }
    std::sort(stretches.begin(), stretches.end());
    QList<Source_Pictures_Run> runs;
    for (qsizetype from = 0; from < stretches.size(); from += kSeeks_Per_Run) {
        Source_Pictures_Run run;
        run.path = QStringLiteral("%1%2.raw").arg(path_prefix).arg(runs.size());
        run.arguments << QStringLiteral("-v") << QStringLiteral("error");
        QString graph, joined;
        const qsizetype to = std::min(stretches.size(), from + kSeeks_Per_Run);
        for (qsizetype k = from; k < to; ++k) {
            const auto [first, last] = stretches.at(k);
            const double t = source_frames.at(first);
            const double gap = first > 0 ? t - source_frames.at(first - 1)
                                         : (last > first ? source_frames.at(first + 1) - t : 0.04);
            // A quarter of a picture early: the decoder drops what lies before the seek, and the picture
            // itself must not be dropped for a rounding of its time.
            run.arguments << QStringLiteral("-ss") << QString::number(std::max(0.0, t - gap / 4.0), 'f', 6)
                          << QStringLiteral("-i") << video;
            const qsizetype input = k - from;
            // trim ends each input after its stretch, at most three pictures; without it the
            // decode would run on towards the end of the video.
            graph += QStringLiteral("[%1:v:0]trim=end_frame=%2,%3[v%1];")
                         .arg(input)
                         .arg(last - first + 1)
                         .arg(Compared_Picture_Filter());
            joined += QStringLiteral("[v%1]").arg(input);
            // Same order as the concat inputs, so the entries here follow the pictures in the raw
            // file one for one.
            for (qint64 p = first; p <= last; ++p)
                run.pictures << p;
        }
        graph += joined + QStringLiteral("concat=n=%1:v=1:a=0[pictures]").arg(to - from);
        run.arguments << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
                      << QStringLiteral("[pictures]") << QStringLiteral("-fps_mode")
                      << QStringLiteral("passthrough") << QStringLiteral("-f") << QStringLiteral("rawvideo")
                      << run.path;
        runs << run;
    }
    return runs;
}

QList<QByteArray> Split_Pictures(const QByteArray &raw, qsizetype count)
{
    // A remainder shows that the file does not hold count whole pictures of one size.
    if (count <= 0 || raw.isEmpty() || raw.size() % count != 0)
        return {};
    const qsizetype size = raw.size() / count;
    QList<QByteArray> pictures;
    for (qsizetype k = 0; k < count; ++k)
        pictures << raw.mid(k * size, size);
    return pictures;
}

double Picture_Psnr(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0.0;
    double sum = 0;
    for (qsizetype k = 0; k < a.size(); ++k) {
        // Through quint8, because char may be signed: a grey of 200 would otherwise count as -56.
        const double d = double(quint8(a.at(k))) - double(quint8(b.at(k)));
        sum += d * d;
    }
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    // A mean squared error of 650.25, as when every pixel is off by 25.5, gives 20 dB, the limit
    // below which a picture counts as damaged.
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

QString Edge_Picture_Problem(const QList<Edge_Picture> &edges, const QByteArray &output,
                             const QMap<qint64, QByteArray> &source)
{
    const QList<int> indices = Output_Indices(edges);
    const QList<QByteArray> pictures = Split_Pictures(output, indices.size());
    if (pictures.isEmpty() && !indices.isEmpty())
        return QStringLiteral("Its first and last pictures could not be read back.");
    for (const Edge_Picture &edge : edges) {
        const QByteArray &got = pictures.at(indices.indexOf(edge.output));
        const QString which = QStringLiteral("The %1 picture of segment %2")
                                  .arg(edge.last ? QStringLiteral("last") : QStringLiteral("first"))
                                  .arg(edge.segment);
        // A source whose seeks do not land on its pictures (some transport streams) cannot be compared
        // this way; its count and lengths were still checked.
        if (!source.contains(edge.source) || source.value(edge.source).size() != got.size())
            continue;
        const double psnr = Picture_Psnr(got, source.value(edge.source));
        // Infinity means equal in every byte, so a copied picture may not differ by a single grey
        // level.
        if (edge.copied) {
            if (!std::isinf(psnr))
                return QStringLiteral("%1 was copied but does not decode as the source's picture %2 does "
                                      "(PSNR %3 dB).")
                    .arg(which)
                    .arg(edge.source)
                    .arg(psnr, 0, 'f', 1);
            continue;
        }
        if (psnr < kDamaged_Psnr)
            return QStringLiteral("%1 is not the source's picture %2 (PSNR %3 dB).")
                .arg(which)
                .arg(edge.source)
                .arg(psnr, 0, 'f', 1);
        // Only a strictly better neighbour is a finding, so a still scene with equal pictures
        // passes. A neighbour missing from the source map gives an empty array and is skipped by
        // its size.
        for (const qint64 neighbour : {edge.source - 1, edge.source + 1}) {
            if (source.value(neighbour).size() != got.size())
                continue;
            const double other = Picture_Psnr(got, source.value(neighbour));
            if (other > psnr)
                return QStringLiteral("%1 shows the source's picture %2 instead of %3 (PSNR %4 dB against "
                                      "%5 dB).")
                    .arg(which)
                    .arg(neighbour)
                    .arg(edge.source)
                    .arg(other, 0, 'f', 1)
                    .arg(psnr, 0, 'f', 1);
        }
    }
    return QString();
}
