#include "Picture_Check.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Lower than any encoder setting gives to a sound picture; a damaged decode (missing references) is below.
constexpr double kDamaged_Psnr = 20.0;
constexpr int kSeeks_Per_Run = 8;
// Pictures decoded past each seam and at each segment's ends: more than a decoder holds back, so that what
// a join could break at the seam (references, reordering, times) shows in the decode.
constexpr int kSeam_Pictures = 8;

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

// Each part of the segments laid one after another that holds pictures: with the index of its first picture
// and of its segment's last one in the finished file.
void For_Each_Picture_Part(
    const QList<Fast_Segment> &segments,
    const std::function<void(const Fast_Segment &segment, const Fast_Part &part, int first, int last)> &visit)
{
    int at = 0;
    for (const Fast_Segment &segment : segments) {
        if (segment.frames <= 0)
            continue;
        int from = at;
        for (const Fast_Part &part : segment.parts) {
            if (!Is_Picture_Part(part) || part.frames <= 0)
                continue;
            visit(segment, part, from, at + segment.frames - 1);
            from += part.frames;
        }
        at += segment.frames;
    }
}

QStringList Hash_Options(const QString &codec_name);

// In picture order, windows that touch made one.
QList<Decoded_Window> Merged(QList<Decoded_Window> windows)
{
    std::sort(windows.begin(), windows.end(),
              [](const Decoded_Window &a, const Decoded_Window &b) { return a.first < b.first; });
    QList<Decoded_Window> merged;
    for (const Decoded_Window &window : std::as_const(windows)) {
        if (!merged.isEmpty() && window.first <= merged.last().last + 1)
            merged.last().last = std::max(merged.last().last, window.last);
        else
            merged << window;
    }
    return merged;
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

QList<qint64> Compared_Source_Pictures(const Edge_Picture &edge, qint64 pictures)
{
    QList<qint64> compared;
    const qint64 from = edge.copied ? edge.source : std::max<qint64>(0, edge.source - 1);
    const qint64 to = edge.copied ? edge.source : std::min(pictures - 1, edge.source + 1);
    for (qint64 p = std::max<qint64>(0, from); p <= std::min(pictures - 1, to); ++p)
        compared << p;
    return compared;
}

QList<Source_Pictures_Run> Plan_Source_Pictures(const QString &video, const QList<double> &source_frames,
                                                const QList<Edge_Picture> &edges, const QString &path_prefix,
                                                const QList<double> &rough_keyframes,
                                                const QList<double> &keyframes)
{
    // Each edge with the pictures it is compared with, as stretches [first, last] of the source's pictures.
    QList<QPair<qint64, qint64>> stretches;
    for (const Edge_Picture &edge : edges) {
        const QList<qint64> compared = Compared_Source_Pictures(edge, source_frames.size());
        if (compared.isEmpty())
            continue;
        const QPair<qint64, qint64> stretch {compared.first(), compared.last()};
        if (!stretches.contains(stretch))
            stretches << stretch;
    }
    // MP4 and QuickTime index their pictures by decoding time: a seek just past a keyframe lands on it.
    const bool keyframe_seek =
        QRegularExpression(QStringLiteral("\\.(mp4|m4v|mov)$"), QRegularExpression::CaseInsensitiveOption)
            .match(video)
            .hasMatch();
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
            const double seek = std::max(0.0, t - gap / 4.0);
            // A stream that seeks on its clock is sought well before and the rest skipped on the pictures'
            // times, which count from where the input seek asked, or without one from the first picture.
            QString skipped;
            const bool on_keyframe = std::any_of(keyframes.cbegin(), keyframes.cend(),
                                                 [t](double k) { return std::abs(k - t) < 0.0005; });
            if (rough_keyframes.isEmpty() && on_keyframe && keyframe_seek && first > 0) {
                // From the keyframe itself, every picture kept: not the group before it decoded as well.
                run.arguments << QStringLiteral("-noaccurate_seek") << QStringLiteral("-ss")
                              << QString::number(t + gap / 4.0, 'f', 6);
            } else if (rough_keyframes.isEmpty()) {
                run.arguments << QStringLiteral("-ss") << QString::number(seek, 'f', 6);
            } else {
                const double start = Rough_Seek_Start(rough_keyframes, t);
                if (start > 0)
                    run.arguments << QStringLiteral("-ss") << QString::number(start, 'f', 6);
                const double origin = start > 0 ? start : source_frames.first();
                skipped = QStringLiteral("trim=start=%1,setpts=PTS-STARTPTS,")
                              .arg(QString::number(std::max(0.0, seek - origin), 'f', 6));
            }
            // Stored pictures on both sides: the fast way never turns them, and a finished file that cannot
            // hold the source's display matrix (Matroska) shows them unturned. One decoding thread: frame
            // threads, each with its pictures, cost more than they give over a few pictures (three runs of
            // two seeks at 1080p: 1.05 s of processor time with them, 0.66 s without).
            run.arguments << QStringLiteral("-threads") << QStringLiteral("1")
                          << QStringLiteral("-noautorotate") << QStringLiteral("-i") << video;
            const qsizetype input = k - from;
            graph += QStringLiteral("[%1:v:0]%2trim=end_frame=%3,%4[v%1];")
                         .arg(input)
                         .arg(skipped)
                         .arg(last - first + 1)
                         .arg(Compared_Picture_Filter());
            joined += QStringLiteral("[v%1]").arg(input);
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

QStringList Packet_Report_Arguments(const QString &path, const QString &report_path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_entries"),
            QStringLiteral("packet=codec_type,pts_time,duration_time,flags:format=start_time"),
            QStringLiteral("-of"),
            QStringLiteral("compact=p=1"),
            QStringLiteral("-o"),
            report_path,
            path};
}

Packet_Report Parse_Packet_Report(const QString &report)
{
    Packet_Report parsed;
    QList<QPair<double, bool>> shown; // time, key
    for (const QString &line : report.split(u'\n', Qt::SkipEmptyParts)) {
        QMap<QString, QString> fields;
        for (const QString &field : line.trimmed().split(u'|'))
            fields.insert(field.section(u'=', 0, 0), field.section(u'=', 1));
        bool ok = false;
        if (line.startsWith(QLatin1String("format"))) {
            if (const double start = fields.value(QStringLiteral("start_time")).toDouble(&ok); ok)
                parsed.start_time = start;
            continue;
        }
        const QString type = fields.value(QStringLiteral("codec_type"));
        if (type == QLatin1String("audio"))
            parsed.audio = true;
        if (type != QLatin1String("video") || fields.value(QStringLiteral("flags")).contains(u'D'))
            continue;
        if (const double pts = fields.value(QStringLiteral("pts_time")).toDouble(&ok); ok)
            shown << qMakePair(pts, fields.value(QStringLiteral("flags")).contains(u'K'));
    }
    std::sort(shown.begin(), shown.end());
    for (qsizetype k = 0; k < shown.size(); ++k) {
        parsed.pictures << shown.at(k).first;
        if (shown.at(k).second)
            parsed.keyframes << int(k);
    }
    return parsed;
}

QList<Decoded_Window> Decoded_Windows(const QList<Fast_Segment> &segments)
{
    QList<Decoded_Window> windows;
    int at = 0;
    for (const Fast_Segment &segment : segments) {
        if (segment.frames <= 0)
            continue;
        const int last = at + segment.frames - 1;
        auto add = [&](int first, int to) {
            windows << Decoded_Window {std::max(at, first), std::min(last, to)};
        };
        add(at, at + kSeam_Pictures - 1);
        add(last - kSeam_Pictures + 1, last);
        // An encoded part starts on a keyframe of its own, which its decode starts from; what precedes
        // it decodes without it.
        int from = at;
        for (const Fast_Part &part : segment.parts) {
            if (!Is_Picture_Part(part) || part.frames <= 0)
                continue;
            if (part.kind != Fast_Part::Middle)
                add(from, from + part.frames - 1 + kSeam_Pictures);
            from += part.frames;
        }
        at += segment.frames;
    }
    return Merged(windows);
}

QList<Decoded_Window> Seam_Windows(const QList<Fast_Segment> &segments)
{
    QList<Decoded_Window> windows;
    For_Each_Picture_Part(segments, [&](const Fast_Segment &, const Fast_Part &part, int from, int last) {
        if (part.kind != Fast_Part::Middle)
            return;
        windows << Decoded_Window {from, std::min(from + part.frames, from + kSeam_Pictures) - 1};
        if (from + part.frames - 1 == last)
            windows << Decoded_Window {last, last};
    });
    return Merged(windows);
}

Part_Check_Run Plan_Part_Check(const Fast_Part &part, const QString &codec_name)
{
    Part_Check_Run run;
    run.hashes = part.path + QStringLiteral(".check_hashes.txt");
    run.pictures = part.path + QStringLiteral(".check_edges.raw");
    const QString picked = part.frames > 1 ? QStringLiteral("eq(n\\,0)+eq(n\\,%1)").arg(part.frames - 1)
                                           : QStringLiteral("eq(n\\,0)");
    run.arguments = QStringList {QStringLiteral("-v"),       QStringLiteral("error"),
                                 QStringLiteral("-nostats"), QStringLiteral("-noautorotate"),
                                 QStringLiteral("-i"),       part.path,
                                 QStringLiteral("-map"),     QStringLiteral("0:v:0")}
        + Hash_Options(codec_name)
        + QStringList {run.hashes,
                       QStringLiteral("-filter_complex"),
                       QStringLiteral("[0:v:0]select=%1,%2[w]").arg(picked, Compared_Picture_Filter()),
                       QStringLiteral("-map"),
                       QStringLiteral("[w]"),
                       QStringLiteral("-fps_mode"),
                       QStringLiteral("passthrough"),
                       QStringLiteral("-f"),
                       QStringLiteral("rawvideo"),
                       run.pictures};
    return run;
}

QList<Part_Packets> Picture_Part_Packets(const QList<Fast_Segment> &segments)
{
    QList<Part_Packets> parts;
    For_Each_Picture_Part(segments, [&](const Fast_Segment &segment, const Fast_Part &part, int from, int) {
        parts << Part_Packets {segment.number, part.kind, part.path, from, part.frames, {}};
    });
    return parts;
}

QString Part_Packets_Problem(const QList<Part_Packets> &parts, const QStringList &hashes)
{
    for (const Part_Packets &part : parts) {
        const bool copied = part.kind == Fast_Part::Middle;
        const QString what = part.kind == Fast_Part::Head ? QStringLiteral("re-encoded start of segment %1")
            : part.kind == Fast_Part::Tail                ? QStringLiteral("re-encoded end of segment %1")
            : copied                                      ? QStringLiteral("middle of segment %1")
                                                          : QStringLiteral("re-encoded segment %1");
        if (part.hashes.size() != part.count)
            return QStringLiteral("The %1 packets of the %2 could not be read back (%3 of %4).")
                .arg(copied ? QStringLiteral("source's") : QStringLiteral("own file's"),
                     what.arg(part.segment))
                .arg(part.hashes.size())
                .arg(part.count);
        for (int p = 0; p < part.count; ++p) {
            if (hashes.value(part.first + p) != part.hashes.at(p))
                return QStringLiteral("The %1 differs from %2 at its packet %3 of %4.")
                    .arg(copied ? QStringLiteral("copied ") + what.arg(part.segment) : what.arg(part.segment),
                         copied ? QStringLiteral("the source") : QStringLiteral("its own file"))
                    .arg(p + 1)
                    .arg(part.count);
        }
    }
    return QString();
}

std::optional<Copied_Middle> Middle_Of(const Fast_Part &copy)
{
    // Its copy's own seek and count: [input options] -i source [seek] -map .. -c:v copy -frames:v N ...
    Copied_Middle middle {0, 0, copy.frames, {}, {}, {}};
    const QStringList &arguments = copy.arguments;
    const qsizetype input = arguments.indexOf(QStringLiteral("-i"));
    const qsizetype map = arguments.indexOf(QStringLiteral("-map"));
    if (copy.kind != Fast_Part::Middle || input < 0 || map <= input + 1)
        return std::nullopt;
    middle.input = arguments.mid(0, input);
    middle.video = arguments.at(input + 1);
    middle.output = arguments.mid(input + 2, map - input - 2);
    return middle;
}

QStringList With_Packet_Hashes(const QStringList &arguments, const Fast_Part &copy, const QString &codec_name,
                               const QString &hashes)
{
    const std::optional<Copied_Middle> middle = Middle_Of(copy);
    const qsizetype input = arguments.indexOf(QStringLiteral("-i"));
    if (!middle || input < 0 || input + 1 >= arguments.size())
        return arguments;
    // Read as a check that reads the source again would (Middle_Hash_Arguments), with the copy's own output
    // seek, which the copy keeps for its file; first, so that the part's own file stays its run's last
    // argument, as every part's is.
    const QStringList output = middle->output
        + QStringList {QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-frames:v"),
                       QString::number(middle->count)}
        + Hash_Options(codec_name) + QStringList {hashes};
    QStringList hashed = arguments;
    for (qsizetype k = 0; k < output.size(); ++k)
        hashed.insert(input + 2 + k, output.at(k));
    return hashed;
}

QList<Copied_Middle> Copied_Middles(const QList<Fast_Segment> &segments)
{
    QList<Copied_Middle> middles;
    For_Each_Picture_Part(segments, [&](const Fast_Segment &segment, const Fast_Part &part, int from, int) {
        if (std::optional<Copied_Middle> middle = Middle_Of(part)) {
            middle->segment = segment.number;
            middle->first = from;
            middles << *middle;
        }
    });
    return middles;
}

namespace {

// The copy repeats its header before every keyframe, which the source keeps out of band: the parameter sets
// (and for H.265 the header's prefix SEI) are left out of both sides' hashes. So are the access unit
// delimiters, which a transport stream's muxer adds where the encoder wrote none.
QStringList Hash_Options(const QString &codec_name)
{
    const QString unhashed = codec_name == QLatin1String("hevc")
        ? QStringLiteral("filter_units=remove_types=32|33|34|35|39")
        : QStringLiteral("filter_units=remove_types=7|8|9");
    return {QStringLiteral("-c:v"), QStringLiteral("copy"),    QStringLiteral("-bsf:v"), unhashed,
            QStringLiteral("-f"),   QStringLiteral("framemd5")};
}

} // namespace

QStringList Packet_Hash_Arguments(const QString &path, const QString &codec_name, const QString &hashes)
{
    return QStringList {QStringLiteral("-v"),
                        QStringLiteral("error"),
                        QStringLiteral("-nostats"),
                        QStringLiteral("-i"),
                        path,
                        QStringLiteral("-map"),
                        QStringLiteral("0:a?"),
                        QStringLiteral("-f"),
                        QStringLiteral("null"),
                        QStringLiteral("-"),
                        QStringLiteral("-map"),
                        QStringLiteral("0:v:0")}
    + Hash_Options(codec_name) + QStringList {hashes};
}

QStringList Middle_Hash_Arguments(const Copied_Middle &middle, const QString &codec_name,
                                  const QString &hashes)
{
    return QStringList {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostats")}
    + middle.input
        + QStringList {QStringLiteral("-i"), middle.video, QStringLiteral("-map"), QStringLiteral("0:v:0")}
    + middle.output + QStringList {QStringLiteral("-frames:v"), QString::number(middle.count)}
    + Hash_Options(codec_name) + QStringList {hashes};
}

Packet_Check_Run Plan_Packet_Check(const QString &path, const QList<Fast_Segment> &segments,
                                   const QList<Edge_Picture> &edges, const Packet_Report &report,
                                   const QString &codec_name, const QString &path_prefix,
                                   const std::optional<QList<Decoded_Window>> &chosen)
{
    Packet_Check_Run run;
    run.hashes = path_prefix + QStringLiteral("hashes.txt");
    run.arguments = Packet_Hash_Arguments(path, codec_name, run.hashes);
    const QList<Copied_Middle> middles = Copied_Middles(segments);
    for (qsizetype k = 0; k < middles.size(); ++k) {
        run.middle_hashes << QStringLiteral("%1middle_%2.txt").arg(path_prefix).arg(k);
        run.middle_arguments << Middle_Hash_Arguments(middles.at(k), codec_name, run.middle_hashes.last());
    }
    // The windows, each decoded from the keyframe at or before its first picture. In MP4 and QuickTime a
    // seek a quarter of a picture past that keyframe lands on it, and every picture from there on is kept
    // (an exact seek would land on the keyframe before). Other containers seek on coarser clocks: there the
    // seek is exact, from a quarter of a picture before the window. A transport stream lands on a keyframe
    // only after decoding what precedes it, which the decoder reports as missing references: its windows
    // are one, decoded from its start.
    auto extension = [&](const char *pattern) {
        return QRegularExpression(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption)
            .match(path)
            .hasMatch();
    };
    const bool keyframe_seek = extension("\\.(mp4|m4v|mov)$");
    QList<Decoded_Window> decoded = chosen ? *chosen : Decoded_Windows(segments);
    if (extension("\\.(ts|m2ts|mts)$") && !decoded.isEmpty())
        decoded = {Decoded_Window {0, decoded.last().last}};
    const QList<int> indices = Output_Indices(edges);
    int windows = 0;
    for (const Decoded_Window &window : std::as_const(decoded)) {
        if (window.last >= report.pictures.size())
            break;
        Window_Run decode;
        QStringList &a = decode.arguments;
        a << QStringLiteral("-v") << QStringLiteral("error") << QStringLiteral("-nostats");
        const auto key = std::upper_bound(report.keyframes.cbegin(), report.keyframes.cend(), window.first);
        int from = keyframe_seek ? (key == report.keyframes.cbegin() ? 0 : *(key - 1)) : window.first;
        if (from > 0 && keyframe_seek) {
            const double t = report.pictures.at(from);
            const double gap = from + 1 < report.pictures.size() ? report.pictures.at(from + 1) - t : 0.04;
            a << QStringLiteral("-noaccurate_seek") << QStringLiteral("-ss")
              << QString::number(t - report.start_time + gap / 4.0, 'f', 6);
        } else if (from > 0) {
            const double t = report.pictures.at(from);
            const double gap = t - report.pictures.at(from - 1);
            if (const double seek = t - report.start_time - gap / 4.0; seek > 0)
                a << QStringLiteral("-ss") << QString::number(seek, 'f', 6);
            else
                from = 0;
        }
        a << QStringLiteral("-noautorotate") << QStringLiteral("-i") << path;
        QStringList terms;
        for (const int index : indices) {
            if (index >= window.first && index <= window.last)
                terms << QStringLiteral("eq(n\\,%1)").arg(index - from);
        }
        // Decoded to its end: what it holds past its edge pictures is decoded for the seams.
        const QString graph =
            QStringLiteral("[0:v:0]trim=end_frame=%1,select=%2,%3[w]")
                .arg(window.last - from + 1)
                .arg(terms.isEmpty() ? QStringLiteral("0") : terms.join(u'+'), Compared_Picture_Filter());
        if (terms.isEmpty()) {
            a << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-frames:v")
              << QString::number(window.last - from + 1) << QStringLiteral("-f") << QStringLiteral("null")
              << QStringLiteral("-");
        } else {
            decode.pictures = QStringLiteral("%1window_%2.raw").arg(path_prefix).arg(windows);
            a << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[w]")
              << QStringLiteral("-fps_mode") << QStringLiteral("passthrough") << QStringLiteral("-f")
              << QStringLiteral("rawvideo") << decode.pictures;
        }
        run.windows << decode;
        ++windows;
    }
    return run;
}

QStringList Packet_Hashes(const QString &framemd5)
{
    QStringList hashes;
    for (const QString &line : framemd5.split(u'\n', Qt::SkipEmptyParts)) {
        // stream, dts, pts, duration, size, hash, then the side data's (a transport stream's stream id).
        if (!line.startsWith(u'#'))
            hashes << line.section(u',', 5, 5).trimmed();
    }
    return hashes;
}

QString Copied_Packets_Problem(const QList<Copied_Middle> &middles, const QStringList &hashes,
                               const QList<QStringList> &middle_hashes)
{
    QList<Part_Packets> parts;
    for (qsizetype k = 0; k < middles.size(); ++k)
        parts << Part_Packets {middles.at(k).segment, Fast_Part::Middle,   QString(),
                               middles.at(k).first,   middles.at(k).count, middle_hashes.value(k)};
    return Part_Packets_Problem(parts, hashes);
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
