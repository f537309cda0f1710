// Preview Fast Cuts against the Fast Trim it previews, wall time, in one run: a generated 2-minute 1280×720
// H.264 + AAC clip with a keyframe every 2 s and three 20 s segments. The render re-encodes the same edges
// and copies only the groups of pictures beside them, so it should cost a fraction of the export. With "full"
// the same is measured for a full re-encode as H.264 (veryfast) in Matroska.
//   QT_QPA_PLATFORM=offscreen build/bench_preview_fast [clip] [full]   (the clip is made there when missing)
#include "Test_Support.h"
#include "media/Keyframe_Index.h"
#include "preview/Window_Preview_Render.h"
#include "settings/Export_Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <cstdio>

namespace {

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    const QStringList arguments = QApplication::arguments().mid(1);
    const bool full = arguments.contains(QStringLiteral("full"));
    QString clip = QDir::temp().filePath(QStringLiteral("kestrana_bench_preview_fast.mp4"));
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("full"))
            clip = argument;
    }
    Make_Keyed_Clip(clip, QStringLiteral("1280x720"), 120);
    Use_Video(app, clip, true);
    app.Read_Keyframes();
    if (!Wait_For_Keyframes(app.keyframeIndex(), 120000)) {
        std::printf("the keyframes could not be read\n");
        return 1;
    }
    const double duration = app.f_Exact_Duration_in_Seconds;
    app.array_Segments = {Segment_Of(10.3, 30.3, duration), Segment_Of(45.1, 65.1, duration),
                          Segment_Of(80.7, 100.7, duration)};
    if (full) {
        Export_Settings settings;
        settings.codec = Export_Settings::Codec::H264;
        settings.container = Export_Settings::Container::Matroska;
        settings.preset = QStringLiteral("veryfast");
        app.Set_Export_Settings(settings);
    }
    QElapsedTimer clock;
    clock.start();
    Await(app.Preview_Fast_Cuts());
    const double render = clock.elapsed() / 1000.0;
    auto *player = app.mainWindow()->findChild<Window_Preview_Render *>();
    const QString rendered =
        QDir(app.s_Output_Folder)
            .filePath(full ? QStringLiteral("preview_cuts.mkv") : QStringLiteral("preview_cuts.mp4"));
    const double render_length = Probe_Duration(rendered);
    if (player)
        player->reject();
    const QString output =
        t.home.filePath(full ? QStringLiteral("trimmed.mkv") : QStringLiteral("trimmed.mp4"));
    t.dialogs->save_answers << output;
    clock.restart();
    Await(app.OnToolbarFastTrim());
    const double trim = clock.elapsed() / 1000.0;
    std::printf("%s, 3 segments of 20 s in a 2-minute 720p clip:\n",
                full ? "full re-encode (H.264 veryfast)" : "fast cut");
    std::printf("  Preview Fast Cuts: %.2f s for a %.2f s render%s\n", render, render_length,
                player ? "" : " (no player opened)");
    std::printf("  Fast Trim:         %.2f s for %.2f s (%s)\n", trim, Probe_Duration(output),
                qPrintable(t.dialogs->Messages().value(t.dialogs->Messages().size() - 1)));
    return 0;
}
