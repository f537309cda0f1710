// Trim, slice and split audio of three segments of a generated 60 s 1920×1080 clip: the application's
// own commands against the same ffmpeg command lines run bare, several times each.
//   QT_QPA_PLATFORM=offscreen build/bench_exports [runs] [trim|slice|split]
#include "Test_Support.h"
#include "export/Export_Plan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace {
// Times what the application adds on top of ffmpeg itself. Each case pairs two closures: one
// queues the dialog answer and runs the toolbar command to its end, the other runs prepared ffmpeg
// argument lists one after another, each blocking until its process has ended. main makes the
// segments once and derives the bare cuts from the same segment list the commands use, so both
// sides cut the same spans. The two closures then take turns, and the medians of their times are
// compared.
void Run_Bare(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    ffmpeg.waitForFinished(-1);
}

// Takes its own copy, so the caller's list keeps the order of the runs. For an even count it gives
// the upper of the two middle values: with 4 runs, index 2, the third smallest. The list must not
// be empty, which holds because runs is at least 1.
double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Without an argument there are 3 runs; zero, a negative number or a word that is no number
    // gives 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    std::printf("making the 60 s 1920x1080 clip...\n");
    std::fflush(stdout);
    const QString clip =
        Make_Clip(t.home.path(), QStringLiteral("bench.mp4"), 60, true, QStringLiteral("1920x1080"));
    Use_Video(app, clip, true);
    // Positions are percentages of the length, so 70 on the 60 s clip is 42 s.
    for (float at : {70.0f, 10.0f, 40.0f}) {
        app.f_Timeline_Position = at;
        app.OnToolbarAddStartPoint();
    }
    const QString folder = t.home.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    const QString work = app.s_Output_Folder;

    struct Case
    {
        const char *name;
        std::function<void()> with_app;
        std::function<void()> bare;
    };
    // Worked out before the clock starts, so planning the cuts is not part of the bare time. The
    // lists are reused by every run.
    const QList<Cut> trim_cuts = Segment_Cuts(app.array_Segments, app.i_Duration_in_Seconds, clip, work, 0);
    const QList<Cut> slice_cuts = Segment_Cuts(app.array_Segments, app.i_Duration_in_Seconds, clip, work, 1);
    const QList<Case> cases = {
        {"trim",
         [&] {
             t.dialogs->save_answers << QDir(folder).filePath(QStringLiteral("trim.mp4"));
             Await(app.OnToolbarTrim());
         },
         [&] {
             for (const Cut &cut : trim_cuts) {
                 // The paths are the same in each run, so the output of the run before is removed
                 // first.
                 QFile::remove(cut.path);
                 Run_Bare(cut.arguments);
             }
             QFile::remove(Trim_Output_Path(work));
             QStringList paths;
             for (const Cut &cut : trim_cuts)
                 paths << cut.path;
             // The join reads the parts just cut, so it can only come after the loop above; the
             // paths keep the order of the cuts.
             Run_Bare(Trim_Join_Arguments(paths, true, Trim_Output_Path(work)));
         }},
        {"slice",
         [&] {
             t.dialogs->folder_answers << folder;
             Await(app.OnToolbarSlice());
         },
         [&] {
             for (const Cut &cut : slice_cuts) {
                 QFile::remove(cut.path);
                 Run_Bare(cut.arguments);
             }
         }},
        {"split audio",
         [&] {
             t.dialogs->folder_answers << folder;
             Await(app.OnToolbarSplitAudio());
         },
         [&] {
             for (qsizetype k = 0; k < slice_cuts.size(); ++k) {
                 QFile::remove(slice_cuts.at(k).path);
                 Run_Bare(slice_cuts.at(k).arguments);
                 // Segment files are numbered from 1, hence k + 1. The audio is copied out of the
                 // slice cut just before, not out of the source clip.
                 const QString aac = Segment_Path(folder, int(k + 1), QStringLiteral("aac"));
                 QFile::remove(aac);
                 Run_Bare(Audio_Copy_Arguments(slice_cuts.at(k).path, aac));
             }
         }},
    };
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const Case &c : cases) {
        // A prefix is enough and case matters: "split" selects "split audio", while "s" selects
        // both slice and split audio.
        if (!only.isEmpty() && !QString::fromLatin1(c.name).startsWith(only))
            continue;
        QList<double> with_app, bare;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            // Bare and application runs alternate, so a change in the machine's load during the
            // bench falls on both rather than on one side.
            c.bare();
            bare << clock.elapsed() / 1000.0;
            clock.restart();
            c.with_app();
            with_app << clock.elapsed() / 1000.0;
            std::printf("  %s run %d: application %.2f s, bare %.2f s\n", c.name, i + 1, with_app.last(),
                        bare.last());
        }
        const QStringList failures = t.dialogs->Messages().filter(QStringLiteral("failed"));
        // The ratio is that of the two medians, not the median of the ratios per run: 4.2 s
        // against 4.0 s prints 1.050.
        std::printf("%-12s application %.2f s, bare %.2f s (median of %d), ratio %.3f%s\n", c.name,
                    Median(with_app), Median(bare), runs, Median(with_app) / Median(bare),
                    failures.isEmpty() ? "" : "  (a run reported failure)");
        std::fflush(stdout);
    }
    return 0;
}
