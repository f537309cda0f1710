/*
 * Puts the question of where to save ahead of the work, then hands over the result and reports it.
 * Ask_File and Ask_Folder share one remembered folder, which feeds the next offer and is updated
 * only by a completed choice. The path they return is what Deliver takes as its destination, and
 * Tell_Saved ends the command.
 */
#include "Object_Ask_First.h"

#include "app/Dialogs.h"
#include "app/Object_Destinations.h"
#include "app/Remembered.h"
#include "app/Save_Names.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

Object_Ask_First::Object_Ask_First(Object_Destinations &destinations, Remembered &memory)
    : m_destinations(destinations)
    , m_memory(memory)
{ }

QString Object_Ask_First::Ask_File(const QString &title, const QString &source, const QString &suffix,
                                   const QString &extension)
{
    const QString offered =
        Ask_First_Path(source, suffix, extension, m_memory.Last_Folder(Remembered::Folder_Kind::Asked_First));
    const QString chosen = m_destinations.Choose_Save_Path(title, offered);
    // A cancelled panel leaves the remembered folder alone. For /home/a/clip.mp4 the folder kept
    // is /home/a, and it is saved at once rather than at exit.
    if (!chosen.isEmpty()) {
        m_memory.Set_Last_Folder(Remembered::Folder_Kind::Asked_First, QFileInfo(chosen).absolutePath());
        m_memory.Save();
    }
    return chosen;
}

QString Object_Ask_First::Ask_Folder(const QString &message, const QString &source, const QStringList &names)
{
    const QString start =
        Ask_First_Folder(source, m_memory.Last_Folder(Remembered::Folder_Kind::Asked_First));
    const QString folder = m_destinations.Choose_Destination_Folder(message, names, start);
    if (!folder.isEmpty()) {
        m_memory.Set_Last_Folder(Remembered::Folder_Kind::Asked_First, folder);
        m_memory.Save();
    }
    return folder;
}

bool Object_Ask_First::Deliver(const QString &work_file, const QString &destination)
{
    return m_destinations.Keep_Work_File(work_file, destination);
}

void Object_Ask_First::Tell_Saved(const QString &done, const QString &path, const QString &more)
{
    QString text = done + QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    if (!more.isEmpty())
        text += QStringLiteral("\n\n") + more;
    // The answer is the position of the pressed button in this list, so "Show in Folder" must stay
    // first.
    if (m_destinations.dialogs().Alert(QStringLiteral("Success"), text,
                                       {QStringLiteral("Show in Folder"), QStringLiteral("Close")})
        == 0) {
        // A saved folder is opened itself; a saved file is shown through the folder that holds it.
        const QFileInfo saved(path);
        m_destinations.dialogs().Open_Url(
            QUrl::fromLocalFile(saved.isDir() ? saved.absoluteFilePath() : saved.absolutePath()));
    }
}
