#pragma once

#include <QDateTime>
#include <QString>

// The opened file as it was when it was opened, so that a command can tell whether the file it is about to
// read is still that one: gone, or replaced by another under the same name.
struct Source_Identity
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    quint64 inode = 0;
    quint64 device = 0;

    static Source_Identity Of(const QString &path);
    bool Known() const { return !path.isEmpty(); }
};

enum class Source_State { Same, Missing, Changed };

Source_State Compare_Source(const Source_Identity &opened, const Source_Identity &now);

// The alert for a source that is not the one opened: its message and informative text.
struct Source_Refusal
{
    QString message, informative;
};
Source_Refusal Source_Refusal_Text(Source_State state, const QString &path);
