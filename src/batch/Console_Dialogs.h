#pragma once

#include "app/Dialogs.h"

#include <QStringList>

// The dialog seam of a run without a window: every save panel and folder chooser is answered with the
// output of the file being cut; the success alert is noted; any other alert is a failure, kept in one line.
class Console_Dialogs : public Dialogs
{
public:
    QString output; // what the next save panel or folder chooser answers
    bool success = false; // the command said "Success"
    QStringList problems; // every other alert, one line each

    void Reset(const QString &next_output);
    int Alert(const QString &message, const QString &informative, const QStringList &buttons) override;
    QString Save_Path(const QString &title, const QString &initial_path) override;
    QString Choose_Folder(const QString &message) override;
    QStringList Open_Files(const QStringList &extensions, bool multiple) override;
    bool Open_Url(const QUrl &url) override;
    void Show_Text(const QString &, const QString &) override { }
    std::optional<QString> Ask_Text(const QString &title, const QString &label) override;
};
