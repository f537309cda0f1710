// Resident memory of the real controller with its player: one video opened with the strip full, or many
// small videos opened one after another (what each leaves behind).
//   build/bench_memory size WxH [seconds]      one clip of that size: RSS before, open, strip full
//   build/bench_memory grow N [WxH]            N clips of 10 s one after another: RSS after each
// Run it under xvfb-run for the window's own drawing (the offscreen platform draws no video).
// Clips are made once in $BENCH_MEDIA (default /tmp/kestrana-bench).
#include "Test_Support.h"
#include "media/Player_Library.h"
#include "timeline/View_Video_Timeline.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMap>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <malloc.h>

namespace {
QString Clip(const QString &size, int seconds, int n)
{
    const QString media = qEnvironmentVariable("BENCH_MEDIA", QStringLiteral("/tmp/kestrana-bench"));
    QDir().mkpath(media);
    const QString name = QStringLiteral("memory-%1-%2s-%3.mp4").arg(size).arg(seconds).arg(n);
    const QString path = media + u'/' + name;
    if (QFile::exists(path))
        return path;
    return Make_Clip(media, name, seconds, true, size);
}

// What the resident memory is made of: anonymous or file pages, and the largest mappings.
void Print_Breakdown()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly))
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Rss:") || line.startsWith("Anonymous:") || line.startsWith("Private_Clean:")
                || line.startsWith("Shared_Clean:"))
                std::printf("  %s\n", line.simplified().constData());
    if (qEnvironmentVariableIsEmpty("BENCH_MAPPINGS"))
        return;
    QMap<QByteArray, int> threads;
    for (const QString &task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            ++threads[comm.readAll().trimmed()];
    }
    for (auto it = threads.begin(); it != threads.end(); ++it)
        std::printf("  thread %s x%d\n", it.key().constData(), it.value());
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QMap<QByteArray, double> by_name;
    QByteArray name;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-'))
            name = fields.size() >= 6 ? fields.at(5) : QByteArray("[anon]");
        else if (line.startsWith("Rss:"))
            by_name[name] += fields.value(1).toDouble() / 1024.0;
    }
    QList<QPair<double, QByteArray>> sorted;
    for (auto it = by_name.begin(); it != by_name.end(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    for (qsizetype k = 0; k < qMin<qsizetype>(15, sorted.size()); ++k)
        std::printf("  %7.1f MB %s\n", sorted.at(k).first, sorted.at(k).second.constData());
}

// Opens through the real command, waits for the preparation, the loaded player and the full strip.
bool Open_And_Settle(AppDelegate &app, const QString &path)
{
    QSignalSpy prepared(&app, &AppDelegate::Preparation_Finished);
    QSignalSpy strip(&app, &AppDelegate::Thumbnails_Complete);
    app.OpenFile(path);
    if (!prepared.wait(120000))
        return false;
    Wait_For([&] { return app.player && app.player->mediaStatus() == QMediaPlayer::LoadedMedia; }, 20000);
    app.viewTimeline->update();
    if (strip.isEmpty() && !strip.wait(120000))
        return false;
    // What is freed late (deleteLater, the player's threads) has gone by then.
    QTest::qWait(1500);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    // As the program does (main.cpp).
    Draw_Without_Emulated_Gl();
    QApplication application(argc, argv);
    Forget_Drawing_Choice();
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("size");
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    app.mainWindow()->resize(1300, 800);
    app.mainWindow()->show();
    QApplication::processEvents();
    std::printf("started: %.0f MB\n", Resident_Mb());
    if (what == QLatin1String("size")) {
        const QString size = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1920x1080");
        const int seconds = argc > 3 ? atoi(argv[3]) : 60;
        const QString clip = Clip(size, seconds, 0);
        QElapsedTimer clock;
        clock.start();
        if (!Open_And_Settle(app, clip)) {
            std::printf("the clip did not open\n");
            return 1;
        }
        std::printf("%s %d s open, strip full: %.0f MB (%.1f s)\n", qPrintable(size), seconds, Resident_Mb(),
                    clock.elapsed() / 1000.0);
        Print_Breakdown();
        return 0;
    }
    const int count = argc > 2 ? atoi(argv[2]) : 20;
    const QString size = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("640x360");
    QStringList clips;
    for (int k = 0; k < count; ++k)
        clips << Clip(size, 10, k);
    double first = 0;
    for (int k = 0; k < count; ++k) {
        if (!Open_And_Settle(app, clips.at(k))) {
            std::printf("clip %d did not open\n", k + 1);
            return 1;
        }
        const double rss = Resident_Mb();
        if (k == 0)
            first = rss;
        std::printf("video %2d: %.0f MB (%+.1f MB since the first)\n", k + 1, rss, rss - first);
        std::fflush(stdout);
    }
    std::printf("grow %d x %s: %.1f MB per video after the first\n", count, qPrintable(size),
                count > 1 ? (Resident_Mb() - first) / (count - 1) : 0.0);
    Print_Breakdown();
    malloc_trim(0);
    std::printf("after malloc_trim: %.0f MB\n", Resident_Mb());
    return 0;
}
