// The thumbnail strip against one bare ffmpeg making the same frames, in one run, on the same clip (medians
// of 3), printed as ratios:
//   - from open: the video opened in a new window, from "Opened" (the preparation's end, when the strip
//     starts) to its last cell, and to its first;
//   - a new set on the opened video once its keyframes are read (a resize, a zoom);
//   - the bare limit: the faster of two single ffmpeg runs making the same pictures, scaled to the cell,
//     into memory: one that seeks to every cell's stamp (an input per stamp, one picture each), and one
//     that decodes the video once through, picking the cells' pictures on the way.
//   QT_QPA_PLATFORM=offscreen build/bench_strip clip.mp4 [timeline width, default 1300]
#include "Test_Support.h"
#include "media/Frame_Time.h"
#include "media/Keyframe_Index.h"
#include "timeline/View_Video_Timeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace {
double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

qsizetype Pictures(const AppDelegate &app)
{
    return std::count_if(app.array_Thumbnails.cbegin(), app.array_Thumbnails.cend(),
                         [](const QImage &p) { return !p.isNull(); });
}

// Turns the loop until `done`, noting when the first cell arrived; in seconds from `clock`'s start.
double Until(const QElapsedTimer &clock, const AppDelegate &app, const bool &done, double *first)
{
    *first = -1;
    while (!done && clock.elapsed() < 600000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (*first < 0 && Pictures(app) > 0)
            *first = clock.elapsed() / 1000.0;
    }
    return clock.elapsed() / 1000.0;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_strip clip [width]\n");
        return 2;
    }
    const QString clip = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int width = argc > 2 ? atoi(argv[2]) : 1300;
    QList<double> opened_last, opened_first, keyed, seeking, through;
    QStringList stamps;
    qsizetype pictures = 0, keyed_pictures = 0;
    double resident = 0;
    // Three rounds, each a new window opening the clip, then the bare run, on a shared machine.
    for (int round = 0; round < 3; ++round) {
        Test_App t;
        t.Start();
        AppDelegate &app = *t.app;
        app.mainWindow()->resize(width + 260, 700);
        app.viewTimeline->setFixedWidth(width);
        app.mainWindow()->show();
        QApplication::processEvents();
        bool complete = false, prepared = false;
        QElapsedTimer clock;
        QObject::connect(&app, &AppDelegate::Thumbnails_Complete, [&] { complete = true; });
        QObject::connect(&app, &AppDelegate::Preparation_Finished, [&] {
            prepared = true;
            clock.start(); // "Opened": the strip starts from here
        });
        app.Open_Command_Line_File(clip);
        if (!Wait_For([&] { return prepared; }, 600000)) {
            std::fprintf(stderr, "the clip did not open\n");
            return 1;
        }
        double first = -1;
        opened_last << Until(clock, app, complete, &first);
        opened_first << first;
        stamps = app.array_Time_Stamps;
        pictures = Pictures(app);

        // A new set once the keyframes are known.
        Wait_For([&] { return app.keyframeIndex()->Is_Ready(); }, 600000);
        complete = false;
        app.b_Dont_Load_Thumbnails = false;
        app.b_Draw_Thumbnails = false;
        clock.start();
        app.viewTimeline->repaint();
        keyed << Until(clock, app, complete, &first);
        keyed_pictures = Pictures(app);
        resident = Resident_Mb();

        // The bare limit: the same stamps, one process (two decoding threads per input, as without them
        // every input starts a thread per core), each picture scaled to the cell and thrown away.
        QStringList arguments {QStringLiteral("-v"), QStringLiteral("error")};
        for (const QString &stamp : std::as_const(stamps))
            arguments << QStringLiteral("-threads") << QStringLiteral("2") << QStringLiteral("-ss") << stamp
                      << QStringLiteral("-i") << clip;
        for (qsizetype k = 0; k < stamps.size(); ++k)
            arguments << QStringLiteral("-map") << QStringLiteral("%1:v:0").arg(k)
                      << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-vf")
                      << QStringLiteral("scale=w=81:h=ceil(81*ih/iw):flags=area") << QStringLiteral("-f")
                      << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt") << QStringLiteral("rgb24")
                      << QStringLiteral("-y") << QStringLiteral("/dev/null");
        const auto bare = [&clock](const QStringList &arguments) {
            QProcess ffmpeg;
            ffmpeg.setStandardInputFile(QProcess::nullDevice());
            ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            clock.restart();
            ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
            ffmpeg.waitForFinished(-1);
            return clock.elapsed() / 1000.0;
        };
        seeking << bare(arguments);
        // Through: the first picture at or after each stamp, as a seek there gives.
        QString pick =
            QStringLiteral("eq(n,0)*gte(t,%1)").arg(Seconds_From_Time_Text(stamps.value(0)).value_or(0));
        for (const QString &stamp : std::as_const(stamps)) {
            const double s = Seconds_From_Time_Text(stamp).value_or(0);
            pick += QStringLiteral("+gte(t,%1)*lt(prev_t,%1)").arg(s, 0, 'f', 6);
        }
        through << bare({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-an"),
                         QStringLiteral("-i"), clip, QStringLiteral("-vf"),
                         QStringLiteral("select='%1',scale=w=81:h=ceil(81*ih/iw):flags=area").arg(pick),
                         QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-f"),
                         QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                         QStringLiteral("-y"), QStringLiteral("/dev/null")});
    }
    const double limit = qMin(Median(seeking), Median(through));
    std::printf(
        "%lld cells; one bare ffmpeg making the same pictures: %.2f s seeking to each, %.2f s decoding "
        "through; the limit %.2f s\n",
        static_cast<long long>(stamps.size()), Median(seeking), Median(through), limit);
    std::printf(
        "from open: %lld pictures, first cell %.2f s, last cell %.2f s after \"Opened\"; ratio %.2fx\n",
        static_cast<long long>(pictures), Median(opened_first), Median(opened_last),
        Median(opened_last) / limit);
    std::printf("a new set, keyframes known: %lld pictures in %.2f s; ratio %.2fx\n",
                static_cast<long long>(keyed_pictures), Median(keyed), Median(keyed) / limit);
    std::printf("this process after the strip: %.0f MB\n", resident);
    return 0;
}
