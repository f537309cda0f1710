// Fast Trim against Trim, wall time, in one run: a generated 10-minute 1920×1080 H.264 + AAC clip with a
// keyframe every 2 s, three segments in its second half (one spanning several groups of pictures, one inside
// one group, one starting exactly on a keyframe).
//   QT_QPA_PLATFORM=offscreen build/bench_fast_cut [clip]       (the clip is made there when missing)
//   QT_QPA_PLATFORM=offscreen taskset -c 0,1 build/bench_fast_cut [clip]
//   QT_QPA_PLATFORM=offscreen build/bench_fast_cut clip fast      (Fast Trim only)
#include "Test_Support.h"
#include "media/Keyframe_Index.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>

namespace {

QString Probe(const QStringList &arguments)
{
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"), arguments);
    probe.waitForFinished(-1);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

QString Pictures_And_Length(const QString &path)
{
    const QString frames = Probe({"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                  "stream=nb_read_packets", "-of", "csv=p=0", path});
    const QString length = Probe({"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    return QStringLiteral("%1 pictures, %2 s").arg(frames, length);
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

    const QString fast = QDir(folder).filePath(QStringLiteral("fast trim.mp4"));
    t.dialogs->save_answers << fast;
    clock.restart();
    Await(app.OnToolbarFastTrim());
    const double fast_seconds = clock.elapsed() / 1000.0;
    const QString fast_alert = t.dialogs->alerts.isEmpty() ? QString() : t.dialogs->alerts.last().informative;
    std::printf("Fast Trim: %.2f s  -> %s\n  alert: %s\n", fast_seconds,
                qPrintable(Pictures_And_Length(fast)), qPrintable(QString(fast_alert).replace(u'\n', u' ')));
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
