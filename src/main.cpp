#include "app/AppDelegate.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrana"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRANA_VERSION));
    AppDelegate controller;
    const QStringList arguments = QApplication::arguments();
    // Start-up runs inside the event loop, so that its exit path can end the loop.
    QTimer::singleShot(0, &controller, [&controller, arguments] {
        controller.applicationDidFinishLaunching();
        if (arguments.size() > 1 && QFileInfo::exists(arguments.at(1)))
            controller.OpenFile(QFileInfo(arguments.at(1)).absoluteFilePath());
    });
    return application.exec();
}
