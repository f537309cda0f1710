// The thumbnail strip and the frame series on a generated 1080p clip: time to finish and the
// longest time the event loop went without turning (a 5 ms repeating timer records its gaps).
//   QT_QPA_PLATFORM=offscreen build/bench_event_loop [thumbnails|frames] [parallel] [seconds]
// parallel 0 with "thumbnails" runs the sequential chain that blocks in each tick, for comparison.
#include "Test_Support.h"
#include "stills/Window_Export_To_Photos.h"
#include "timeline/Timeline_Geometry.h"
#include "timeline/View_Video_Timeline.h"
#include "tools/Clock_Strings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {
// Measures how far a heavy picture job starves Qt's event loop. The meter's timer can fire only
// when control is back in the loop, so blocking work shows up as one long interval between two
// timeouts. main prepares a clip and a window of known width, then starts the meter and a
// stopwatch just before the work, so that the preparation stays out of both figures. The outcome
// is counted afterwards: pictures against the expected time stamps for the strip, files in the
// folder for the series.
struct Gap_Meter
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    Gap_Meter()
    {
        timer.setInterval(5);
        // The first gap runs from construction, as last begins at 0. Ticks missed during a block
        // are not made up one by one: with timeouts at 100 ms and then 480 ms, one gap of 380 ms
        // is recorded.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Any word other than thumbnails selects the frame series.
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("thumbnails");
    const int parallel = argc > 2 ? atoi(argv[2]) : 2;
    const int seconds = argc > 3 ? atoi(argv[3]) : 60;
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    std::printf("making the %d s 1920x1080 clip...\n", seconds);
    std::fflush(stdout);
    const QString clip =
        Make_Clip(t.home.path(), QStringLiteral("bench.mp4"), seconds, true, QStringLiteral("1920x1080"));
    Use_Video(app, clip, true);

    if (what == QLatin1String("thumbnails")) {
        app.mainWindow()->resize(1300 + 260, 700);
        // Pinned to the same 1300 that Cell_Times gets below, so that the stamps are worked out
        // for the width of this view.
        app.viewTimeline->setFixedWidth(1300);
        QApplication::processEvents();
        const QStringList stamps = [&] {
            QStringList list;
            for (float t : Timeline::Cell_Times(float(app.i_Duration_in_Seconds), 1300))
                list << Timeline::Time_Stamp_Text(Timeline::Parts_Of(t));
            return list;
        }();
        Gap_Meter meter;
        QElapsedTimer clock;
        clock.start();
        if (parallel == 0) {
            // The chain as first described: one blocking ffmpeg per 0.1 s tick.
            const QString file = app.s_Output_Folder + QStringLiteral("/bench.mp4.bmp");
            for (const QString &stamp : stamps) {
                QTest::qWait(100);
                // The cells share one file name, so the previous picture has to go first: without
                // -y and with no console to ask, ffmpeg refuses to overwrite, and the stale
                // picture would pass for the new one.
                QFile::remove(file);
                QProcess blocking;
                blocking.setStandardInputFile(QProcess::nullDevice());
                blocking.start(app.sffmpegPath,
                               {QStringLiteral("-ss"), stamp, QStringLiteral("-i"), clip,
                                QStringLiteral("-vframes"), QStringLiteral("1"), file});
                // Waits without running the event loop, so the whole ffmpeg run counts towards one
                // gap.
                blocking.waitForFinished(-1);
                app.array_Thumbnails.append(app.Thumbnail_From_File(file));
                // Lets the overdue meter timer fire. After the last cell no qWait follows, and
                // that cell's gap would otherwise go unrecorded.
                QApplication::processEvents();
            }
        } else {
            app.i_Thumbnail_Parallel = parallel;
            bool complete = false;
            // Connected before the repaint is requested, so that the signal cannot be missed.
            QObject::connect(&app, &AppDelegate::Thumbnails_Complete, [&] { complete = true; });
            app.b_Dont_Load_Thumbnails = false;
            app.b_Draw_Thumbnails = false;
            app.viewTimeline->update();
            Wait_For([&] { return complete; }, 600000);
        }
        const auto pictures = std::count_if(app.array_Thumbnails.begin(), app.array_Thumbnails.end(),
                                            [](const QImage &p) { return !p.isNull(); });
        QStringList missing;
        // Stamps and pictures are matched by index. Indexes past the end of a short list count as
        // missing, so a wait that ran out still names the cells it lacks.
        for (qsizetype k = 0; k < stamps.size(); ++k)
            if (k >= app.array_Thumbnails.size() || app.array_Thumbnails.at(k).isNull())
                missing << stamps.at(k);
        std::printf("missing: %s\n", qPrintable(missing.join(u' ')));
        std::printf(
            "thumbnails parallel=%d: %lld cells, %lld pictures in %.2f s, longest event-loop gap %lld ms\n",
            parallel, static_cast<long long>(stamps.size()), static_cast<long long>(pictures),
            clock.elapsed() / 1000.0, meter.worst);
    } else {
        app.i_Frame_Parallel = parallel;
        const QString folder = t.home.filePath(QStringLiteral("frames"));
        QDir().mkpath(folder);
        app.OnToolbarExportToPhotos();
        t.dialogs->folder_answers << folder;
        app.p_Window_Export_To_Photos->textInterval->setText(QStringLiteral("1"));
        // Started before OnStart, so that a block inside that call is measured too, at the next
        // timeout.
        Gap_Meter meter;
        QElapsedTimer clock;
        clock.start();
        app.p_Window_Export_To_Photos->OnStart();
        // The series goes on in the event loop; the command holds the window until it has ended.
        Wait_For([&] { return !app.Command_Running(); }, 600000);
        std::printf("frames parallel=%d: %lld files in %.2f s, longest event-loop gap %lld ms\n", parallel,
                    static_cast<long long>(QDir(folder).entryList({QStringLiteral("frame*.png")}).size()),
                    clock.elapsed() / 1000.0, meter.worst);
    }
    return 0;
}
