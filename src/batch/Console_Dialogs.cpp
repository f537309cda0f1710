#include "Console_Dialogs.h"

void Console_Dialogs::Reset(const QString &next_output)
{
    output = next_output;
    success = false;
    problems.clear();
}

int Console_Dialogs::Alert(const QString &message, const QString &informative, const QStringList &buttons)
{
    if (message == QLatin1String("Success")) {
        success = true;
    } else {
        // One line: the message and the first line of what it tells, with ffmpeg's last line when given.
        QStringList lines = informative.split(u'\n', Qt::SkipEmptyParts);
        QString line = message;
        if (!lines.isEmpty())
            line += u' ' + lines.first().trimmed();
        if (lines.size() > 1 && informative.contains(QLatin1String("Last lines of its output:")))
            line += QStringLiteral(" (ffmpeg: %1)").arg(lines.last().trimmed());
        problems << line;
    }
    // The last button is Close or Cancel: nothing is opened, replaced or discarded unasked.
    return int(buttons.size()) - 1;
}

QString Console_Dialogs::Save_Path(const QString &, const QString &)
{
    return output;
}

QString Console_Dialogs::Choose_Folder(const QString &)
{
    return output;
}

QStringList Console_Dialogs::Open_Files(const QStringList &, bool)
{
    return {};
}

bool Console_Dialogs::Open_Url(const QUrl &)
{
    return false;
}

std::optional<QString> Console_Dialogs::Ask_Text(const QString &, const QString &)
{
    return std::nullopt;
}
