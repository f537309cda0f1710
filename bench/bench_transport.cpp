// Fast Slice and Fast Trim of a camcorder's transport stream: how many pictures are copied and how many
// encoded again, and what the outputs hold. A generated camcorder-like M2TS (1920×1080 H.264 High at 25
// pictures a second, a keyframe every 12 pictures, two B-frames, AC-3 stereo, its clock starting at 10 s),
// four segments: one in the first 5 s across several groups, one starting on a keyframe, one inside one
// group, one to the end. For each output: the pictures whose decoded hash is the source picture's
// (framemd5), the lowest PSNR of the others against theirs, the length against the kept pictures', and
// where the sound starts and ends against the pictures.
//   QT_QPA_PLATFORM=offscreen build/bench_transport [clip]       (the clip is made there when missing)
//   QT_QPA_PLATFORM=offscreen build/bench_transport clip late    (the first segment past the first 5 s)
#include "Test_Support.h"
#include "media/Keyframe_Index.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace {

QString Output_Of(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool Make_Camcorder_Clip(const QString &path)
{
    if (QFileInfo(path).size() > 0)
        return true;
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=1920x1080:rate=25:duration=60",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:sample_rate=48000:duration=60",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "veryfast",
                  "-profile:v",
                  "high",
                  "-g",
                  "12",
                  "-bf",
                  "2",
                  "-c:a",
                  "ac3",
                  "-b:a",
                  "256k",
                  "-output_ts_offset",
                  "10",
                  "-mpegts_m2ts_mode",
                  "1",
                  "-f",
                  "mpegts",
                  path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0 && QFileInfo(path).size() > 0;
}

// The first time and the end of a stream's packets.
QPair<double, double> Extent(const QString &path, const char *stream)
{
    double first = 1e300, end = -1e300;
    const QString packets =
        Output_Of(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", QLatin1String(stream), "-show_entries",
                   "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    for (const QString &line : packets.split(u'\n', Qt::SkipEmptyParts)) {
        const double pts = line.section(u',', 0, 0).toDouble();
        first = std::min(first, pts);
        end = std::max(end, pts + line.section(u',', 1, 1).toDouble());
    }
    return {first, end};
}

QString Format_And_Sound(const QString &path)
{
    const QString format =
        Output_Of(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", path})
            .trimmed();
    const QString sound = Output_Of(QStringLiteral("ffprobe"),
                                    {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                     "stream=codec_name", "-of", "csv=p=0", path})
                              .section(u'\n', 0, 0)
                              .trimmed();
    return QStringLiteral("%1, sound %2").arg(format, sound);
}

struct Span
{
    int first = 0, count = 0; // source pictures
};

// Per output picture, in order: its PSNR against the source picture it stands for (1000: identical).
QList<double> Psnr_Per_Picture(const QString &output, int from, const QString &source, const Span &span)
{
    QTemporaryDir dir;
    const QString stats = dir.filePath(QStringLiteral("psnr.txt"));
    Output_Of(QStringLiteral("ffmpeg"),
              {"-v", "error", "-i", output, "-i", source, "-lavfi",
               QStringLiteral("[0:v]select='between(n,%1,%2)',setpts=N[a];[1:v]select='between(n,%3,%4)',"
                              "setpts=N[b];[a][b]psnr=stats_file=%5")
                   .arg(from)
                   .arg(from + span.count - 1)
                   .arg(span.first)
                   .arg(span.first + span.count - 1)
                   .arg(stats),
               "-f", "null", "-"});
    QFile file(stats);
    QList<double> values;
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int at = line.indexOf("psnr_avg:");
        if (at < 0)
            continue;
        const QByteArray value = line.mid(at + 9).split(' ').first();
        values << (value == "inf" ? 1000.0 : value.toDouble());
    }
    return values;
}

void Report(const QString &label, const QString &output, const QString &source, const QList<Span> &spans,
            const QStringList &source_hashes)
{
    const QStringList hashes = Frame_Hashes(output);
    int expected = 0, identical = 0, at = 0;
    double lowest = 1000;
    for (const Span &span : spans) {
        for (int k = 0; k < span.count; ++k) {
            if (hashes.value(at + k) == source_hashes.value(span.first + k))
                ++identical;
        }
        for (const double psnr : Psnr_Per_Picture(output, at, source, span))
            lowest = std::min(lowest, psnr);
        at += span.count;
        expected += span.count;
    }
    const auto [video_start, video_end] = Extent(output, "v:0");
    const auto [sound_start, sound_end] = Extent(output, "a:0");
    std::printf(
        "  %s: %s; %lld pictures (%d kept), %d identical to the source's, the others >= %.1f dB\n"
        "    pictures %.3f s (kept %.3f s); sound starts %+.3f s from the pictures, lasts %+.3f s more\n",
        qPrintable(label), qPrintable(Format_And_Sound(output)), qlonglong(hashes.size()), expected,
        identical, lowest, video_end - video_start, expected * 0.04, sound_start - video_start,
        (sound_end - sound_start) - (video_end - video_start));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    const QString clip = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir::temp().filePath(QStringLiteral("kestrana_bench_camcorder.m2ts"));
    if (!Make_Camcorder_Clip(clip))
        return 1;
    Use_Video(app, clip, true);
    app.Read_Keyframes();
    Wait_For_Keyframes(app.keyframeIndex(), 600000);
    const Keyframe_List &list = app.keyframeIndex()->List();
    const QStringList source_hashes = Frame_Hashes(clip);
    std::printf("clip: %lld pictures, %lld keyframes, %s\n", qlonglong(list.frames.size()),
                qlonglong(list.keyframes.size()), qPrintable(Format_And_Sound(clip)));
    const double d = app.f_Exact_Duration_in_Seconds;
    // On the source's picture times: [first, first + count).
    // "late" as a second argument: the first segment past the first 5 s.
    const bool late = argc > 2 && QByteArray(argv[2]) == "late";
    const QList<Span> spans = {{late ? 158 : 58, 310}, {504, 287}, {1003, 5}, {1255, 245}};
    for (const Span &span : spans) {
        const double end = span.first + span.count < list.frames.size()
            ? list.frames.at(span.first + span.count)
            : list.frames.last() + 0.04;
        app.array_Segments << Segment_Of(list.frames.at(span.first), end, d);
    }
    const QString folder = t.home.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    int failures = 0;

    t.dialogs->folder_answers << folder;
    QElapsedTimer clock;
    clock.start();
    Await(app.OnToolbarFastSlice(), 1800000);
    std::printf("Fast Slice: %.2f s; %s\n  alert: %s\n", clock.elapsed() / 1000.0,
                qPrintable(t.dialogs->Messages().join(u' ')),
                qPrintable(t.dialogs->alerts.value(0).informative.replace(u'\n', u' ')));
    if (t.dialogs->Messages() != QStringList {QStringLiteral("Success")})
        ++failures;
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("segment_%1.*").arg(k + 1)}, QDir::Files);
        if (!names.isEmpty())
            Report(names.first(), QDir(folder).filePath(names.first()), clip, {spans.at(k)}, source_hashes);
    }
    std::fflush(stdout);

    t.dialogs->alerts.clear();
    const QString trimmed = QDir(folder).filePath(QStringLiteral("trimmed.") + QFileInfo(clip).suffix());
    t.dialogs->save_answers << trimmed;
    clock.restart();
    Await(app.OnToolbarFastTrim(), 1800000);
    std::printf("Fast Trim: %.2f s; %s\n  alert: %s\n", clock.elapsed() / 1000.0,
                qPrintable(t.dialogs->Messages().join(u' ')),
                qPrintable(t.dialogs->alerts.value(0).informative.replace(u'\n', u' ')));
    if (t.dialogs->Messages() != QStringList {QStringLiteral("Success")})
        ++failures;
    if (QFileInfo::exists(trimmed))
        Report(QFileInfo(trimmed).fileName(), trimmed, clip, spans, source_hashes);
    return failures == 0 ? 0 : 1;
}
