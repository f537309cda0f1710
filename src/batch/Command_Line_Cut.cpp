#include "Command_Line_Cut.h"

#include "app/AppDelegate.h"
#include "batch/Batch_Plan.h"
#include "batch/Console_Dialogs.h"
#include "batch/Object_Batch_Cut.h"
#include "tools/Tool_Run.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
void Say(std::FILE *stream, const QString &line)
{
    QString one = line;
    one.replace(u'\n', u' ');
    std::fprintf(stream, "%s\n", qPrintable(one));
    std::fflush(stream);
}

// Qt's and the controller's log lines would mix with the one-line reports.
void Quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        Say(stderr, QStringLiteral("kestrana: ") + message);
}
} // namespace

int Run_Command_Line_Cut(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Cut_Command_Parse parsed = Parse_Cut_Command(arguments);
    if (!parsed.command) {
        Say(stderr, QStringLiteral("kestrana: %1").arg(parsed.error));
        Say(stderr, Cut_Command_Usage());
        return 2;
    }
    if (!qEnvironmentVariableIsSet("KESTRANA_CUT_LOG"))
        qInstallMessageHandler(Quiet);
    // The controller's window is made but shown on a platform that needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrana"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRANA_VERSION));
    auto owned = std::make_unique<Console_Dialogs>();
    Console_Dialogs *console = owned.get();
    AppDelegate controller(std::move(owned));
    Object_Batch_Cut *batch = nullptr;
    // A signal (Ctrl+C, kill) or a start-up that cannot go on ends here: the running child is stopped and
    // what it half wrote is removed by the controller before this; nothing unfinished reaches an output.
    controller.Exit_Process = [&controller, &batch, console](int) {
        for (const QString &problem : std::as_const(console->problems))
            Say(stderr, QStringLiteral("kestrana: ") + problem);
        if (batch && !batch->Finished())
            Say(stderr,
                QStringLiteral("kestrana: stopped before every file was cut; %1 saved").arg(batch->Saved()));
        Tool_Run::Stop_All();
        controller.RemoveAllContentInFolder(controller.s_Output_Folder);
        std::fflush(nullptr);
        ::_exit(batch && batch->Finished() && batch->Failed() == 0 ? 0 : 1);
    };
    // The window's remembered size and place are the desktop's, not this run's.
    controller.remembered().Open(
        QDir::temp().filePath(QStringLiteral("kestrana-cut-%1.conf").arg(::getpid())));
    if (parsed.command->codec != Export_Settings::Codec::Source) {
        Export_Settings settings;
        settings.codec = parsed.command->codec;
        settings.container = parsed.command->container;
        controller.Set_Export_Settings(settings);
    }
    int status = 1;
    QTimer::singleShot(0, &controller, [&] {
        controller.applicationDidFinishLaunching();
        batch = new Object_Batch_Cut(controller, *console, *parsed.command, &controller);
        QObject::connect(batch, &Object_Batch_Cut::Item_Ended, &controller,
                         [](int, bool ok, const QString &text) {
                             ok ? Say(stdout, text) : Say(stderr, QStringLiteral("kestrana: ") + text);
                         });
        QObject::connect(batch, &Object_Batch_Cut::All_Ended, &controller, [&] {
            status = batch->Failed() == 0 && batch->Saved() == parsed.command->files.size() ? 0 : 1;
            QApplication::exit(status);
        });
        batch->Start();
    });
    application.exec();
    controller.RemoveAllContentInFolder(controller.s_Output_Folder);
    QFile::remove(QDir::temp().filePath(QStringLiteral("kestrana-cut-%1.conf").arg(::getpid())));
    return status;
}
