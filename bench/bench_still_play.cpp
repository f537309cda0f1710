// Play on a file the player cannot show (4:2:2, ProRes), before its copy for playing is there: how many of
// ffmpeg's pictures a second the preview shows, and how far they stand from the sound (the player's
// position when each is drawn), over a few seconds played from a playhead between keyframes. Medians of 3.
//   QT_QPA_PLATFORM=offscreen build/bench_still_play clip.mp4 [seconds played, default 5]
// Pin it (taskset) and give the load beside its figures.
#include "Test_Support.h"
#include "media/Keyframe_Index.h"
#include "media/Object_Still_Preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMediaPlayer>
#include <algorithm>
#include <cstdio>

namespace {
double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1.0 : values.at(values.size() / 2);
}

bool Turn_Until(const std::function<bool()> &done, int limit_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_still_play clip [seconds]\n");
        return 2;
    }
    const QString clip = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const double played = argc > 2 ? atof(argv[2]) : 5.0;
    QList<double> rates, lags, worst, first_waits;
    for (int run = 0; run < 3; ++run) {
        Test_App t;
        t.Start();
        AppDelegate &app = *t.app;
        app.mainWindow()->resize(1200, 800);
        app.mainWindow()->show();
        app.OpenFile(clip);
        if (!Turn_Until([&] { return app.stillPreview().Shown() && app.f_Exact_Duration_in_Seconds > 0; },
                        60000)) {
            std::fprintf(stderr, "%s is not previewed by ffmpeg's pictures\n", qPrintable(clip));
            return 1;
        }
        Turn_Until([&] { return app.keyframeIndex() && app.keyframeIndex()->Is_Ready(); }, 60000);
        // From a third of the way, between keyframes as a playhead mostly is.
        app.Set_Video_Current_Position(33.3f);
        Turn_Until([&] { return app.stillPreview().Picture_Seconds() > 0; }, 20000);
        QList<double> behind;
        QElapsedTimer clock;
        double first_wait = -1;
        const auto drawn = QObject::connect(&app.stillPreview(), &Object_Still_Preview::Picture_Shown, [&] {
            if (first_wait < 0)
                first_wait = clock.elapsed() / 1000.0;
            if (app.player->playbackState() == QMediaPlayer::PlayingState)
                behind << app.currentTime() - app.stillPreview().Picture_Seconds();
        });
        clock.start();
        app.OnVideoPlay();
        Turn_Until([&] { return clock.elapsed() > played * 1000.0; }, int(played * 1000.0) + 60000);
        app.OnVideoPause();
        QObject::disconnect(drawn);
        const double seconds = clock.elapsed() / 1000.0 - first_wait;
        rates << behind.size() / seconds;
        lags << Median(behind);
        worst << (behind.isEmpty() ? -1.0 : *std::max_element(behind.cbegin(), behind.cend()));
        first_waits << first_wait;
        std::printf(
            "run %d: %lld pictures in %.2f s after the first (%.3f s after Play); sound ahead by %.3f s "
            "median, %.3f s at most; %d catch-ups\n",
            run + 1, qint64(behind.size()), seconds, first_wait, lags.last(), worst.last(),
            app.stillPreview().Catch_Ups());
    }
    std::printf("pictures a second while playing: %.1f; first picture %.3f s after Play; sound ahead of the "
                "picture by %.3f s (median), %.3f s at most (medians of 3)\n",
                Median(rates), Median(first_waits), Median(lags), Median(worst));
    return 0;
}
