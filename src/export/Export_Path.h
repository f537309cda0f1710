#pragma once

#include "tools/Task.h"

#include <QString>
#include <QStringList>
#include <functional>

class AppDelegate;

// What the work of an export left: its files in the work folder, or nothing when a step failed (said).
struct Export_Work
{
    bool ok = false;
    QStringList files;
    bool delivered = false; // the work wrote its files into the chosen folder itself
    bool keep_written = false; // stopped on the user's word, not by a failure: what it saved stays (said)
    QStringList left_out; // tracks the cuts could not keep, named under the success
    QString more; // the ask-first alert's further paragraphs
};

// An export command's plan: what it checks, where its files go and when that is asked, its work and its
// words. Run_Export carries every command through the same steps.
struct Export_Command
{
    enum class Destination {
        File_After, // a save panel once the work is done; the file is moved there
        Folder_Before, // a folder asked before the work; the files are moved into it
        File_First, // the file asked first, under a name made from the source
        Folder_First, // the folder asked first, where such a command last saved
    };
    Destination destination = Destination::File_After;
    QString failure; // the alert's message when a step fails ("Trim failed.")
    QString busy_text; // what the status bar says while the work runs
    bool holds_window = true; // others are refused while it runs
    QString title; // the panel's
    QStringList names; // the files a folder is to receive
    QString suffix, extension; // the name offered first
    std::function<bool()> checks; // refusals said; false: nothing is done
    // Work before the destination is asked (its names may depend on it); false: stop, already said.
    std::function<Task<bool>(Export_Command &)> before;
    // Why the chosen destination cannot be used (said as a validation alert); empty when it can.
    std::function<QString(const QString &destination)> destination_refusal;
    std::function<Task<Export_Work>(QString destination)> work;
    QString done; // "Video file saved successfully."
    QString open_button; // for the first two destinations: "Play Video File", "Open Output Folder"
};

// Checks → before → destination (refusing the work folder and the edited video, asking before replacing)
// → the work with its output checks → the move → "Success"; a saved file over the edited video opens it
// again.
Task<> Run_Export(AppDelegate *app, Export_Command command);
