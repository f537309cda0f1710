/*
 * Puts the Export Animation command in the File menu and, when it is triggered, opens the export's
 * sheet, unless no video is loaded or another command is running.
 */
#include "app/AppDelegate.h"

#include "stills/Object_Animation_Export.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QMenu>

void AppDelegate::Add_Animation_Action()
{
    // Beside Export Frames, which stays as it is: whole seconds of the whole video.
    auto *action = new QAction(QStringLiteral("Export Animation…"), window);
    action->setObjectName(QStringLiteral("actionExportAnimation"));
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    action->setToolTip(QStringLiteral("An animated WebP or GIF of the selected segment or the whole video"));
    action->setIcon(m_ui->actionExportFrames->icon());
    const QList<QAction *> items = m_ui->menuFile->actions();
    const qsizetype at = items.indexOf(m_ui->actionExportFrames);
    // If Export Frames is last, value() yields null and insertAction appends the item; if it is
    // not in the menu, index -1 + 1 puts the item first.
    m_ui->menuFile->insertAction(items.value(at + 1), action);
    connect(action, &QAction::triggered, this, [this] { OnToolbarExportAnimation(this); });
    m_Work_Actions << action;
}

void AppDelegate::OnToolbarExportAnimation(QObject *)
{
    if (f_Exact_Duration_in_Seconds <= 0.0 || Refuse_If_Busy() || Refuse_If_Source_Changed())
        return;
    // Made on first use and kept, so later openings reuse the same object.
    if (!m_Animation_Export)
        m_Animation_Export = std::make_unique<Object_Animation_Export>(*this, destinations(), remembered());
    m_Animation_Export->Open_Sheet();
}
