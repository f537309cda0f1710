#pragma once

#include "Dialogs.h"

#include <QPointer>
#include <QWidget>

class Qt_Dialogs : public Dialogs
{
public:
    void Set_Parent(QWidget *parent) { m_parent = parent; }

    int Alert(const QString &message, const QString &informative, const QStringList &buttons) override;
    QString Save_Path(const QString &title, const QString &initial_path) override;
    QString Choose_Folder(const QString &message) override;
    QStringList Open_Files(const QStringList &extensions, bool multiple) override;
    void Open_Url(const QUrl &url) override;
    std::optional<QString> Ask_Text(const QString &title, const QString &label) override;

private:
    QPointer<QWidget> m_parent;
};
