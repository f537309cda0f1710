/*
 * Implements the Dialogs interface with real Qt windows, around two pointers that the owner sets
 * and may leave unset. Without a parent the windows stand alone; without a memory the panels start
 * in default folders and nothing is kept.
 */
#pragma once

#include "Dialogs.h"
#include "Remembered.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

// What a script driving the real window waits for (alerts shown, menus opened, playhead moved):
// QT_LOGGING_RULES="kestrana.trace=true".
Q_DECLARE_LOGGING_CATEGORY(lcTrace)

class Qt_Dialogs : public Dialogs
{
public:
    void Set_Parent(QWidget *parent) { m_parent = parent; }
    // Where each kind of panel was last used; none: the usual starting folders.
    void Set_Memory(Remembered *memory) { m_memory = memory; }

    int Alert(const QString &message, const QString &informative, const QStringList &buttons) override;
    int Alert_With_Details(const QString &message, const QString &informative, const QString &details,
                           const QStringList &buttons) override;
    QString Save_Path(const QString &title, const QString &initial_path) override;
    QString Choose_Folder(const QString &message) override;
    QStringList Open_Files(const QStringList &extensions, bool multiple) override;
    bool Open_Url(const QUrl &url) override;
    void Show_Text(const QString &title, const QString &html) override;
    // No value means cancelled; an empty string means the user confirmed an empty field.
    std::optional<QString> Ask_Text(const QString &title, const QString &label) override;
    std::optional<QString> Ask_Text_Filled(const QString &title, const QString &label,
                                           const QString &text) override;
    QString Choose_Folder_From(const QString &message, const QString &start) override;

private:
    QString Start_Folder(Remembered::Folder_Kind kind) const;
    void Remember(Remembered::Folder_Kind kind, const QString &folder);

    // Becomes null by itself when the window is destroyed, so a later dialog opens without a
    // parent instead of using a dead one.
    QPointer<QWidget> m_parent;
    // Not owned and not cleared by itself: it must outlive its use here or be set back to null.
    Remembered *m_memory = nullptr;
};
