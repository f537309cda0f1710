#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Every question to the user and every hand-off to the desktop passes here, so a test can answer it.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // Returns the index of the pressed button, 0 for the first.
    virtual int Alert(const QString &message, const QString &informative, const QStringList &buttons) = 0;
    // The same with more text behind the box's details button: the cause, where the alert's own texts are
    // fixed.
    virtual int Alert_With_Details(const QString &message, const QString &informative, const QString &details,
                                   const QStringList &buttons)
    {
        return Alert(message,
                     details.isEmpty() ? informative : informative + QStringLiteral("\n\n") + details,
                     buttons);
    }
    virtual QString Save_Path(const QString &title, const QString &initial_path) = 0; // empty: cancelled
    virtual QString Choose_Folder(const QString &message) = 0; // empty: cancelled
    virtual QStringList Open_Files(const QStringList &extensions, bool multiple) = 0; // empty: cancelled
    // Opens a file, a folder or a web address with the system; false when nothing took it (no browser).
    virtual bool Open_Url(const QUrl &url) = 0;
    // A page of text inside the program (rich text: a table of keys, a help page).
    virtual void Show_Text(const QString &title, const QString &html) = 0;
    // One line of text typed by the user; none when cancelled.
    virtual std::optional<QString> Ask_Text(const QString &title, const QString &label) = 0;
    // The same with a text already filled in and selected, so that typing replaces it.
    virtual std::optional<QString> Ask_Text_Filled(const QString &title, const QString &label, const QString &)
    {
        return Ask_Text(title, label);
    }
    // A folder chooser that starts in `start`.
    virtual QString Choose_Folder_From(const QString &message, const QString &) { return Choose_Folder(message); }
};
