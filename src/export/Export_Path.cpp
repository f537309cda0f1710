#include "export/Export_Path.h"

#include "app/AppDelegate.h"
#include "app/Files.h"
#include "app/Object_Ask_First.h"
#include "app/Object_Destinations.h"
#include "export/Track_Plan.h"
#include "tools/Waiting_Runs.h"

#include <optional>

Task<> Run_Export(AppDelegate *app, Export_Command command)
{
    using Destination = Export_Command::Destination;
    if (command.checks && !command.checks())
        co_return;
    // Its steps before the work (the probes of `before`) count as running each on its own: a Cancel pressed
    // in one of them is the whole command's.
    const Request_Hold held(app->waitingRuns());
    if (command.before) {
        const bool ready = co_await command.before(command);
        if (!ready || app->Cancel_Requested())
            co_return;
    }
    Object_Destinations &destinations = app->destinations();
    Object_Ask_First ask(destinations, app->remembered());
    QString destination;
    switch (command.destination) {
    case Destination::File_After:
        break;
    case Destination::Folder_Before:
        destination = destinations.Choose_Destination_Folder(command.title, command.names);
        break;
    case Destination::File_First:
        destination = ask.Ask_File(command.title, app->s_File_Path, command.suffix, command.extension);
        break;
    case Destination::Folder_First:
        destination = ask.Ask_Folder(command.title, app->s_File_Path, command.names);
        break;
    }
    if (app->Cancel_Requested() || (command.destination != Destination::File_After && destination.isEmpty()))
        co_return;
    if (command.destination_refusal) {
        if (const QString refusal = command.destination_refusal(destination); !refusal.isEmpty()) {
            app->Show_Validation_Alert(refusal);
            co_return;
        }
    }
    std::optional<AppDelegate::Command_Scope> busy;
    if (command.holds_window)
        busy.emplace(*app, command.busy_text);
    // A step that failed, however it ended (a status, a damaged file, a Cancel), takes back every file the
    // work's runs wrote, those of the steps before it too; what the user had is never among them.
    app->waitingRuns().Open_Ledger();
    const Export_Work work = co_await command.work(destination);
    const QStringList declared = app->waitingRuns().Close_Ledger();
    if (!work.ok) {
        if (!work.keep_written)
            Remove_Declared(declared);
        co_return;
    }
    QString saved = destination;
    switch (command.destination) {
    case Destination::File_After:
        if (!destinations.Save_Work_File(work.files.value(0), command.title, &saved))
            co_return;
        break;
    case Destination::File_First:
        if (!ask.Deliver(work.files.value(0), destination))
            co_return;
        break;
    case Destination::Folder_Before:
    case Destination::Folder_First:
        if (!work.delivered && !destinations.Move_Into_Folder(work.files, destination, command.failure))
            co_return;
        break;
    }
    busy.reset(); // the work is done: the window is free again while the user reads the result
    const bool to_file =
        command.destination == Destination::File_After || command.destination == Destination::File_First;
    if (command.destination == Destination::File_First || command.destination == Destination::Folder_First) {
        ask.Tell_Saved(command.done, saved, work.more);
    } else if (app->dialogs().Alert(QStringLiteral("Success"), With_Left_Out(command.done, work.left_out),
                                    {command.open_button, QStringLiteral("Close")})
               == 0) {
        app->dialogs().Open_Url(QUrl::fromLocalFile(saved));
    }
    if (to_file)
        app->Reopen_If_Edited_Video_Replaced(saved);
}

void AppDelegate::Reopen_If_Edited_Video_Replaced(const QString &saved)
{
    if (saved.isEmpty() || (!Same_File(saved, s_File_Path) && !Same_File(saved, sVideoFile)))
        return;
    // The timeline, segments and prepared files describe what was there before.
    OpenFile(s_File_Path);
}
