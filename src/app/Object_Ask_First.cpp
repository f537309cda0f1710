/*
 * Carries a command's destination from the first question to the closing message. The folder kept
 * under Asked_First and a name made from the source become an offer, and the user's answer comes
 * back as a path. The command then does its work, has the result moved there, and reports success
 * only if that move returned true. Both questions share the one remembered folder, and a cancelled
 * question leaves it as it was.
 */
#include "Object_Ask_First.h"

#include "app/AppDelegate.h"
#include "app/Destinations.h"
#include "app/Files.h"
#include "app/Save_Names.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

Object_Ask_First::Object_Ask_First(AppDelegate &app)
    : m_app(app)
{ }

QString Object_Ask_First::Ask_File(const QString &title, const QString &source, const QString &suffix,
                                   const QString &extension)
{
    Remembered &memory = m_app.remembered();
    const QString offered =
        Ask_First_Path(source, suffix, extension, memory.Last_Folder(Remembered::Folder_Kind::Asked_First));
    const QString chosen = m_app.Choose_Save_Path(title, offered);
    if (!chosen.isEmpty()) {
        // Only the folder is kept, since the name is made anew from each source. Saving at once
        // keeps the choice even if the work that follows fails.
        memory.Set_Last_Folder(Remembered::Folder_Kind::Asked_First, QFileInfo(chosen).absolutePath());
        memory.Save();
    }
    return chosen;
}

QString Object_Ask_First::Ask_Folder(const QString &message, const QString &source, const QStringList &names)
{
    Remembered &memory = m_app.remembered();
    const QString start = Ask_First_Folder(source, memory.Last_Folder(Remembered::Folder_Kind::Asked_First));
    const QString folder = m_app.Choose_Destination_Folder(message, names, start);
    if (!folder.isEmpty()) {
        memory.Set_Last_Folder(Remembered::Folder_Kind::Asked_First, folder);
        memory.Save();
    }
    return folder;
}

bool Object_Ask_First::Deliver(const QString &work_file, const QString &destination)
{
    QString error;
    if (Move_File(work_file, destination, &error))
        return true;
    // Both texts go in through one arg call, so a "%2" inside the error or a file name is not
    // taken for a placeholder.
    m_app.dialogs().Alert(QStringLiteral("The file could not be saved."),
                          QStringLiteral("%1\n\nIt is still in the work folder: %2")
                              .arg(error, QDir::toNativeSeparators(work_file)),
                          {QStringLiteral("Close")});
    return false;
}

void Object_Ask_First::Tell_Saved(const QString &done, const QString &path, const QString &more)
{
    QString text = done + QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    if (!more.isEmpty())
        text += QStringLiteral("\n\n") + more;
    if (m_app.dialogs().Alert(QStringLiteral("Success"), text,
                              {QStringLiteral("Show in Folder"), QStringLiteral("Close")})
        == 0) {
        // A saved folder is opened itself, a saved file through its parent: "/v/clip.mp4" opens
        // "/v".
        const QFileInfo saved(path);
        m_app.dialogs().Open_Url(
            QUrl::fromLocalFile(saved.isDir() ? saved.absoluteFilePath() : saved.absolutePath()));
    }
}
