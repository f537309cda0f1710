// How soon after launch the first arrow press moves the playhead, on a long source: the real controller
// and player open the file as from the command line, and Right is pressed every 0.25 s from the start.
//   build/bench_first_arrow [minutes] [WxH]      default 20 minutes of 320x240 with sound
// Prints the times from launch (the controller made) of: the first press answered, the editing's start
// (Preparation_Finished), and the end of the sound extraction. The clip is made once in $BENCH_MEDIA
// (default /tmp/kestrana-bench). Run under xvfb-run, or with QT_QPA_PLATFORM=offscreen.
#include "Test_Support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int minutes = arguments.value(1, QStringLiteral("20")).toInt();
    const QString size = arguments.value(2, QStringLiteral("320x240"));
    const QString media = qEnvironmentVariable("BENCH_MEDIA", QStringLiteral("/tmp/kestrana-bench"));
    QDir().mkpath(media);
    const QString name = QStringLiteral("arrow-%1-%2min.mp4").arg(size).arg(minutes);
    const QString clip = QFile::exists(media + u'/' + name)
        ? media + u'/' + name
        : Make_Clip(media, name, minutes * 60, true, size);

    QElapsedTimer launch;
    launch.start();
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    qint64 answered = -1, editing = -1, sound = -1;
    QObject::connect(&app, &AppDelegate::Preparation_Finished, &app, [&] {
        if (editing < 0)
            editing = launch.elapsed();
    });
    // Once extracted, or when a version without the signal ends its preparation with the sound.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (sound < 0 && !app.s_Audio_File.isEmpty())
            sound = launch.elapsed();
    });
    watch.start(5);
    // A press is answered when the preview goes to the playhead and its clock says where (with no length
    // known yet the playhead moves, but nothing is shown). A press restarts the 2 % step's 0.2 s timer, so
    // they come 0.25 s apart, each from the middle.
    const QString clock_before = app.labelCurrentTime->text();
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, &app, [&] {
        if (answered < 0 && app.labelCurrentTime->text() != clock_before) {
            answered = launch.elapsed();
            presser.stop();
            return;
        }
        app.f_Timeline_Position = 50.0f;
        QWidget *target =
            QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target ? target : app.mainWindow(), Qt::Key_Right);
    });
    presser.start(250);
    app.OpenFile(clip);
    const bool done = Wait_For([&] { return answered >= 0 && sound >= 0; }, 600000);
    std::printf("%d min %s: first arrow answered %lld ms, editing from %lld ms, sound extracted %lld ms "
                "(from launch)%s\n",
                minutes, qPrintable(size), answered, editing, sound, done ? "" : " [timed out]");
    return done ? 0 : 1;
}
