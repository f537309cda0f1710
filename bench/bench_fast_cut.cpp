// Fast Trim against the stream copy of the same spans and against Trim, wall time, in one run: a generated
// 10-minute 1920×1080 H.264 + AAC clip with a keyframe every 2 s, three segments in its second half (one
// spanning several groups of pictures, one inside one group, one starting exactly on a keyframe).
// Fast Trim, its own cut and join without the check, and `ffmpeg -ss -to -c copy` of the spans joined by the
// concat demuxer take turns, KESTRANA_BENCH_RUNS times (3), so that a shared machine loads them alike;
// medians are printed. With QT_LOGGING_RULES=kestrana.trace.info=true each step's time is traced.
//   QT_QPA_PLATFORM=offscreen build/bench_fast_cut [clip]       (the clip is made there when missing)
//   QT_QPA_PLATFORM=offscreen taskset -c 0-3 build/bench_fast_cut [clip]
//   QT_QPA_PLATFORM=offscreen build/bench_fast_cut clip fast      (not Trim)
#include "Test_Support.h"
#include "export/Fast_Cut_Runner.h"
#include "media/Keyframe_Index.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Returns what ffprobe wrote to standard output, without the final newline. If ffprobe cannot
// start or reports just an error, the result is an empty string.
QString Probe(const QStringList &arguments)
{
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"), arguments);
    probe.waitForFinished(-1);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// Packets are counted without decoding, which keeps the check short on a 10-minute file. The
// csv=p=0 format drops the section name, so each probe returns a bare number.
QString Pictures_And_Length(const QString &path)
{
    const QString frames = Probe({"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                  "stream=nb_read_packets", "-of", "csv=p=0", path});
    const QString length = Probe({"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    return QStringLiteral("%1 pictures, %2 s").arg(frames, length);
}

// The processor time of every child ended so far, in seconds: what the runs cost, whatever else loads the
// machine.
double Children_Cpu_Seconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

// The spans cut by hand, as one would without Kestrana: each copied from the keyframe before it, then joined.
double Copy_Seconds(const QString &clip, const QList<QPair<double, double>> &spans, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    QString list = QStringLiteral("ffconcat version 1.0\n");
    auto run = [](const QStringList &arguments) {
        QProcess ffmpeg;
        ffmpeg.setStandardInputFile(QProcess::nullDevice());
        ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
        ffmpeg.waitForFinished(-1);
        return ffmpeg.exitCode() == 0;
    };
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const QString part = QDir(folder).filePath(QStringLiteral("copy_%1.mp4").arg(k));
        if (!run({"-v", "error", "-y", "-ss", QString::number(spans.at(k).first, 'f', 3), "-to",
                  QString::number(spans.at(k).second, 'f', 3), "-i", clip, "-c", "copy", part}))
            return -1;
        list += QStringLiteral("file '%1'\n").arg(part);
    }
    const QString list_path = QDir(folder).filePath(QStringLiteral("copy_list.txt"));
    QFile file(list_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(list.toUtf8()) < 0)
        return -1;
    file.close();
    if (!run({"-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", list_path, "-c", "copy",
              QDir(folder).filePath(QStringLiteral("copy_joined.mp4"))}))
        return -1;
    return clock.elapsed() / 1000.0;
}

// The runner's own parts and joins, its check left out (as Preview Fast Cuts makes them).
double Unchecked_Seconds(AppDelegate &app)
{
    Fast_Cut_Setup setup = app.Fast_Cut_Setup_Of(QStringLiteral("Trim failed."));
    setup.check = false;
    setup.container = QStringLiteral("mp4");
    QElapsedTimer clock;
    clock.start();
    Fast_Cut_Runner runner(app, setup);
    if (!Await(runner.Prepare(app.keyframeIndex())))
        return -1;
    const QList<QPair<double, double>> times = Fast_Cut_Times(app.array_Segments, app.Edit_Time());
    if (!Await(runner.Cut(times, false, 0), 600000))
        return -1;
    if (!Await(runner.Join(Fast_Trim_Output_Path(runner.Source(), app.s_Output_Folder)), 600000))
        return -1;
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    const QString clip = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir::temp().filePath(QStringLiteral("kestrana_bench_fast_cut.mp4"));
    if (!Make_Keyed_Clip(clip, QStringLiteral("1920x1080"), 600))
        return 1;
    Use_Video(app, clip, true);
    const double d = app.f_Exact_Duration_in_Seconds;
    std::printf("clip: %s; %d cores usable\n", qPrintable(Pictures_And_Length(clip)),
                QThread::idealThreadCount());

    QElapsedTimer clock;
    clock.start();
    app.Read_Keyframes();
    Wait_For_Keyframes(app.keyframeIndex(), 600000);
    const double index_seconds = clock.elapsed() / 1000.0;
    std::printf("keyframe index: %lld keyframes in %.2f s (read once per opened video, in the background)\n",
                qlonglong(app.keyframeIndex()->List().keyframes.size()), index_seconds);

    // Several groups; inside one group; starting exactly on a keyframe.
    app.array_Segments = {Segment_Of(330.52, 345.36, d), Segment_Of(400.28, 401.52, d),
                          Segment_Of(500.0, 510.72, d)};
    const QString folder = t.home.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);

    const QList<QPair<double, double>> spans = {{330.52, 345.36}, {400.28, 401.52}, {500.0, 510.72}};
    const QString fast = QDir(folder).filePath(QStringLiteral("fast trim.mp4"));
    const int runs = std::max(1,
                              qEnvironmentVariableIntValue("KESTRANA_BENCH_RUNS") > 0
                                  ? qEnvironmentVariableIntValue("KESTRANA_BENCH_RUNS")
                                  : 3);
    QList<double> fast_runs, bare_runs, copy_runs, fast_cpu, bare_cpu;
    QString fast_alert;
    for (int run = 0; run < runs; ++run) {
        t.dialogs->save_answers << fast;
        double cpu = Children_Cpu_Seconds();
        clock.restart();
        Await(app.OnToolbarFastTrim(), 600000);
        fast_runs << clock.elapsed() / 1000.0;
        fast_cpu << Children_Cpu_Seconds() - cpu;
        fast_alert = t.dialogs->alerts.isEmpty() ? QString() : t.dialogs->alerts.last().informative;
        cpu = Children_Cpu_Seconds();
        bare_runs << Unchecked_Seconds(app);
        bare_cpu << Children_Cpu_Seconds() - cpu;
        copy_runs << Copy_Seconds(clip, spans, folder);
        std::printf("run %d: Fast Trim %.2f s (its runs' processor time %.2f s), its cut and join unchecked "
                    "%.2f s (%.2f s), the copy %.2f s\n",
                    run + 1, fast_runs.last(), fast_cpu.last(), bare_runs.last(), bare_cpu.last(),
                    copy_runs.last());
        std::fflush(stdout);
    }
    const double fast_seconds = Median(fast_runs);
    const double bare_seconds = Median(bare_runs);
    const double copy_seconds = Median(copy_runs);
    std::printf("Fast Trim: %.2f s  -> %s\n  alert: %s\n", fast_seconds,
                qPrintable(Pictures_And_Length(fast)), qPrintable(QString(fast_alert).replace(u'\n', u' ')));
    std::printf("copy of the same spans and their join: %.2f s; Fast Trim is %.1fx the copy\n", copy_seconds,
                fast_seconds / copy_seconds);
    std::printf("its cut and join without the check: %.2f s; the check adds %.0f %%\n", bare_seconds,
                100.0 * (fast_seconds - bare_seconds) / bare_seconds);
    std::printf(
        "processor time of the runs: Fast Trim %.2f s, without the check %.2f s; the check's %.2f s\n",
        Median(fast_cpu), Median(bare_cpu), Median(fast_cpu) - Median(bare_cpu));
    std::fflush(stdout);
    // KESTRANA_BENCH_KEEP=path keeps the output there, to time its check's commands by hand.
    if (const QString keep = qEnvironmentVariable("KESTRANA_BENCH_KEEP"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(fast, keep);
    }

    if (argc > 2 && QByteArray(argv[2]) == "fast")
        return 0;
    const QString slow = QDir(folder).filePath(QStringLiteral("trim.mp4"));
    t.dialogs->save_answers << slow;
    clock.restart();
    Await(app.OnToolbarTrim());
    const double slow_seconds = clock.elapsed() / 1000.0;
    std::printf("Trim:      %.2f s  -> %s\n", slow_seconds, qPrintable(Pictures_And_Length(slow)));
    std::printf("Fast Trim is %.1fx faster than Trim (%.1fx counting the keyframe index as well)\n",
                slow_seconds / fast_seconds, slow_seconds / (fast_seconds + index_seconds));
    const QStringList failures = t.dialogs->Messages().filter(QStringLiteral("failed"));
    if (!failures.isEmpty())
        std::printf("a command reported failure: %s\n", qPrintable(failures.join(u' ')));
    return failures.isEmpty() ? 0 : 1;
}
