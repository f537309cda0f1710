// The thumbnail strip against one bare ffmpeg making the same frames, in one run, on the same clip (medians
// of 3): the strip's time from the start of its chain to its last cell, then one ffmpeg that seeks to every
// cell's stamp (one input per stamp) and decodes one small picture each into memory.
//   QT_QPA_PLATFORM=offscreen build/bench_strip clip.mp4 [timeline width, default 1300]
#include "Test_Support.h"
#include "timeline/View_Video_Timeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_strip clip [width]\n");
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const int width = argc > 2 ? atoi(argv[2]) : 1300;
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, clip, true);
    app.mainWindow()->resize(width + 260, 700);
    app.viewTimeline->setFixedWidth(width);
    QApplication::processEvents();

    bool complete = false;
    QObject::connect(&app, &AppDelegate::Thumbnails_Complete, [&] { complete = true; });
    QList<double> strips, limits;
    QStringList stamps;
    qsizetype pictures = 0;
    // Three rounds, each the strip then the bare run, on a shared machine: the medians are printed.
    for (int round = 0; round < 3; ++round) {
        complete = false;
        app.array_Thumbnails.clear();
        QElapsedTimer clock;
        clock.start();
        app.b_Dont_Load_Thumbnails = false;
        app.b_Draw_Thumbnails = false;
        app.viewTimeline->repaint();
        Wait_For([&] { return complete; }, 600000);
        strips << clock.elapsed() / 1000.0;
        stamps = app.array_Time_Stamps;
        pictures = std::count_if(app.array_Thumbnails.begin(), app.array_Thumbnails.end(),
                                 [](const QImage &p) { return !p.isNull(); });

        // The bare limit: the same stamps, one process (two decoding threads per input, as without them
        // every input starts a thread per core), small raw pictures thrown away.
        QStringList arguments {QStringLiteral("-v"), QStringLiteral("error")};
        for (const QString &stamp : stamps)
            arguments << QStringLiteral("-threads") << QStringLiteral("2") << QStringLiteral("-ss") << stamp
                      << QStringLiteral("-i") << clip;
        for (qsizetype k = 0; k < stamps.size(); ++k)
            arguments << QStringLiteral("-map") << QStringLiteral("%1:v:0").arg(k)
                      << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-s")
                      << QStringLiteral("81x61") << QStringLiteral("-f") << QStringLiteral("rawvideo")
                      << QStringLiteral("-y") << QStringLiteral("/dev/null");
        QProcess bare;
        bare.setStandardInputFile(QProcess::nullDevice());
        clock.restart();
        bare.start(QStringLiteral("ffmpeg"), arguments);
        bare.waitForFinished(-1);
        limits << clock.elapsed() / 1000.0;
        if (bare.exitCode() != 0)
            std::fprintf(stderr, "bare ffmpeg: %s\n", bare.readAllStandardError().constData());
    }
    std::sort(strips.begin(), strips.end());
    std::sort(limits.begin(), limits.end());
    const double strip = strips.at(1), limit = limits.at(1);
    std::printf("strip: %lld cells, %lld pictures in %.2f s; one bare ffmpeg, the same frames: %.2f s; "
                "ratio %.1fx; this process after the strip: %.0f MB\n",
                static_cast<long long>(stamps.size()), static_cast<long long>(pictures), strip, limit,
                strip / limit, Resident_Mb());
    return 0;
}
