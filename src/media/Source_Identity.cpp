/*
 * Tells whether a file is still the one that was opened by comparing two snapshots of its size,
 * time, inode and device, without reading its contents. Source_Identity::Of takes a snapshot,
 * Compare_Source turns two into a state, and Source_Refusal_Text words the alert for it.
 */
#include "Source_Identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

Source_Identity Source_Identity::Of(const QString &path)
{
    Source_Identity identity;
    identity.path = path;
    struct stat st;
    // On failure the size stays -1, which Compare_Source takes as missing; the path is kept, so
    // Known() still holds.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return identity;
    identity.size = qint64(st.st_size);
    identity.modified = QFileInfo(path).lastModified();
    identity.inode = quint64(st.st_ino);
    identity.device = quint64(st.st_dev);
    return identity;
}

Source_State Compare_Source(const Source_Identity &opened, const Source_Identity &now)
{
    // Must come first: a missing file's other fields differ too and would read as changed.
    if (now.size < 0)
        return Source_State::Missing;
    // A file saved over the old one keeps its inode but not its size or time; one moved into its
    // place keeps neither inode nor, usually, the rest.
    if (now.size != opened.size || now.modified != opened.modified || now.inode != opened.inode
        || now.device != opened.device)
        return Source_State::Changed;
    return Source_State::Same;
}

Source_Refusal Source_Refusal_Text(Source_State state, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (state == Source_State::Missing)
        return {
            QStringLiteral("The video is missing."),
            QStringLiteral("%1 is no longer where it was opened from. Open it again to edit it.").arg(shown)};
    if (state == Source_State::Changed)
        return {QStringLiteral("The video has changed."),
                QStringLiteral("The video %1 changed on disk since it was opened. Open it again to edit it.")
                    .arg(shown)};
    // An unchanged source gives two empty texts.
    return {};
}
