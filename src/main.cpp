#include "app/AppDelegate.h"
#include "app/Help_Pages.h"
#include "batch/Batch_Plan.h"
#include "batch/Command_Line_Cut.h"
#include "media/Open_Trace.h"
#include "media/Player_Library.h"
#include "tools/Process_Box.h"
#include "tools/Programs.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

// `kestrana --locations`: where this copy finds its help pages and programs, the way the window would.
int Print_Locations(int argc, char *argv[])
{
    // applicationDirPath() needs an application object, and this kind does so without a display.
    QCoreApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    std::printf("help: %s\n", qPrintable(Help_Pages::Page_Url(Help_Pages::Home, folder).toLocalFile()));
    for (const char *name : {"ffmpeg", "img2webp"})
        std::printf("%s: %s\n", name, qPrintable(Find_Program(QString::fromLatin1(name), folder)));
    std::printf("%s\n", qPrintable(Confinement_Line()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--locations") == 0)
        return Print_Locations(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (Is_Cut_Command(arguments))
        return Run_Command_Line_Cut(argc, argv);
    Trace_Open("main");
    // Ready by the time the window is up and a file is opened.
    Start_Player_Library_Early();
    Draw_Without_Emulated_Gl();
    QApplication application(argc, argv);
    Forget_Drawing_Choice();
    Trace_Open("application made");
    QApplication::setApplicationName(QStringLiteral("Kestrana"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRANA_VERSION));
    AppDelegate controller;
    Trace_Open("controller made");
    arguments = QApplication::arguments();
    // Start-up runs inside the event loop, so that its exit path can end the loop.
    QTimer::singleShot(0, &controller, [&controller, arguments] {
        Trace_Open("event loop turns");
        controller.applicationDidFinishLaunching();
        Trace_Open("window shown");
        if (arguments.size() > 1)
            controller.Open_Command_Line_File(arguments.at(1));
        else
            controller.Restore_Last_Session();
    });
    return application.exec();
}
