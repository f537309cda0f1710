#pragma once

#include <QString>
#include <QStringList>

class Object_Destinations;
class Remembered;

// The destination of a command is asked before any work starts, so that the user is not kept waiting for
// a question at the end: the file (or folder) is offered under a name made from the source, in the folder
// such a command last saved to or, the first time, beside the source. The end is one alert that names
// what was saved and offers "Show in Folder".
class Object_Ask_First
{
public:
    Object_Ask_First(Object_Destinations &destinations, Remembered &memory);

    // The file to save to; empty when the user cancelled. A destination inside the work folder is refused
    // with its reason and asked again. The save panel asks before replacing a file.
    QString Ask_File(const QString &title, const QString &source, const QString &suffix,
                     const QString &extension);
    // The folder that is to receive files of these names (refusals and replacing asked as for any folder
    // export); empty when cancelled.
    QString Ask_Folder(const QString &message, const QString &source, const QStringList &names);
    // Moves the finished work file to the destination asked for; false when that failed (said).
    bool Deliver(const QString &work_file, const QString &destination);
    // "Success", what was done, the saved file's path and `more`; "Show in Folder" opens its folder.
    void Tell_Saved(const QString &done, const QString &path, const QString &more = QString());

private:
    Object_Destinations &m_destinations;
    Remembered &m_memory;
};
