/*
 * Keeps track of a joined video that exists only in the work folder until the user saves or
 * discards it. s_Unsaved_Join and s_Unsaved_Join_Name describe it during the session, and a marker
 * on disk lets Offer_Kept_Joins find it at a later start. Join_Result_Taken sets this state,
 * Save_Joined_Video and Unsaved_Join_Settled clear it, and Update_Join_Actions must follow a
 * change so that the menu entry agrees.
 */
#include "app/AppDelegate.h"

#include "app/Files.h"
#include "app/Object_Destinations.h"
#include "join/Unsaved_Join.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLocale>
#include <QMainWindow>
#include <QToolBar>

namespace {

const QString Save_Title = QStringLiteral("Save the joined video");

} // namespace

void AppDelegate::Add_Join_Actions()
{
    // Beside Join Videos…, which converts every file to one frame size.
    auto *copy = new QAction(QStringLiteral("Join Without Re-encoding…"), window);
    copy->setObjectName(QStringLiteral("actionJoinWithoutReencoding"));
    copy->setIcon(QIcon::fromTheme(QStringLiteral("kestrana-join-copy"),
                                   QIcon(QStringLiteral(":/icons/actions/kestrana-join-copy.png"))));
    copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+J")));
    copy->setToolTip(
        QStringLiteral("Join videos of the same kind by copying them; only a file that differs is "
                       "encoded again, to match the first"));
    const QList<QAction *> toolbar = m_ui->toolBar->actions();
    // Inserts before the action that follows Join. If Join is last, value() gives null and Qt
    // appends the new action instead.
    m_ui->toolBar->insertAction(toolbar.value(toolbar.indexOf(m_ui->actionJoin) + 1), copy);
    connect(copy, &QAction::triggered, this, [this] { OnToolbarConcatenateWithoutReencoding(this); });
    m_Work_Actions << copy;

    m_Save_Joined_Action = new QAction(QStringLiteral("Save Joined Video…"), window);
    m_Save_Joined_Action->setObjectName(QStringLiteral("actionSaveJoinedVideo"));
    m_Save_Joined_Action->setToolTip(
        QStringLiteral("Save the joined video being edited, exactly as it was joined"));
    const QList<QAction *> actions = m_ui->menuFile->actions();
    const qsizetype join = actions.indexOf(m_ui->actionJoin);
    // Both inserts go before the same following action, so the later one lands second: Join, then
    // the copying join, then Save Joined Video.
    m_ui->menuFile->insertAction(actions.value(join + 1), copy);
    m_ui->menuFile->insertAction(actions.value(join + 1), m_Save_Joined_Action);
    connect(m_Save_Joined_Action, &QAction::triggered, this, [this] { OnMenuFileSaveJoinedVideo(this); });
    // Sets the first enabled state, so it has to come after m_Save_Joined_Action is created.
    Update_Join_Actions();
}

void AppDelegate::Update_Join_Actions()
{
    // The action may not have been created yet when this is called.
    if (m_Save_Joined_Action)
        m_Save_Joined_Action->setEnabled(!s_Unsaved_Join.isEmpty());
}

// The old marker must go before s_Unsaved_Join is overwritten, as its path is known from there
// alone. If the new marker cannot be written, the result still counts as unsaved for this session.
void AppDelegate::Join_Result_Taken(const QString &result, const QString &first_source)
{
    // The result it replaces was settled (saved or discarded) before this join started.
    Remove_Unsaved_Join_Marker(s_Unsaved_Join);
    s_Unsaved_Join = result;
    s_Unsaved_Join_Name = Joined_Save_Name(first_source, result);
    if (!Write_Unsaved_Join_Marker(result, s_Unsaved_Join_Name))
        qWarning("The joined video could not be marked as unsaved: %s", qPrintable(result));
    Update_Join_Actions();
}

// True means nothing is left to save: there was no unsaved join, or it has just been copied. A
// cancelled file choice or a failed copy gives false and leaves the join marked as unsaved.
bool AppDelegate::Save_Joined_Video()
{
    if (s_Unsaved_Join.isEmpty())
        return true;
    const QString chosen = m_Destinations->Choose_Save_Path(Save_Title, s_Unsaved_Join_Name);
    if (chosen.isEmpty())
        return false;
    QString error;
    // The copy being edited stays where it is: the player, the keyframes and the segments go on with it.
    if (!Copy_File_Exactly(s_Unsaved_Join, chosen, &error)) {
        m_Destinations->Say_Not_Saved(error, s_Unsaved_Join);
        return false;
    }
    // Removed only after the copy succeeded, so that until then the join can still be offered at
    // the next start.
    Remove_Unsaved_Join_Marker(s_Unsaved_Join);
    s_Unsaved_Join.clear();
    s_Unsaved_Join_Name.clear();
    Update_Join_Actions();
    return true;
}

void AppDelegate::OnMenuFileSaveJoinedVideo(QObject *)
{
    Save_Joined_Video();
}

// Tells the caller whether it may go on to replace or leave the joined video. False comes from
// Cancel, and also from Save when the save itself was cancelled or failed.
bool AppDelegate::Unsaved_Join_Settled()
{
    if (s_Unsaved_Join.isEmpty())
        return true;
    // The file is gone, so there is nothing to ask about.
    if (!QFileInfo::exists(s_Unsaved_Join)) {
        s_Unsaved_Join.clear();
        Update_Join_Actions();
        return true;
    }
    switch (
        dialogs().Alert(QStringLiteral("The joined video is not saved. Save it first?"),
                        QStringLiteral("It is kept only in Kestrana's work folder, which is emptied at the "
                                       "next start: %1")
                            .arg(QDir::toNativeSeparators(s_Unsaved_Join)),
                        {QStringLiteral("Save…"), QStringLiteral("Discard"), QStringLiteral("Cancel")})) {
    case 0:
        return Save_Joined_Video();
    case 1:
        // The user's word: the work folder's clean-up may take it.
        Remove_Unsaved_Join_Marker(s_Unsaved_Join);
        s_Unsaved_Join.clear();
        s_Unsaved_Join_Name.clear();
        Update_Join_Actions();
        return true;
    default:
        return false;
    }
}

bool AppDelegate::Session_End_Agreed(bool may_ask)
{
    // Without a question the marked result stays in the work folder for the next start.
    return !may_ask || Unsaved_Join_Settled();
}

void AppDelegate::Offer_Kept_Joins()
{
    // Set once a kept join has been opened; the later questions then come without the Open button.
    bool opened = false;
    for (const Kept_Join &kept : m_Work_Folder.Kept_Joins()) {
        if (!QFileInfo::exists(kept.result))
            continue;
        QStringList buttons = {QStringLiteral("Save…"), QStringLiteral("Open"), QStringLiteral("Discard"),
                               QStringLiteral("Later")};
        if (opened)
            buttons.removeAt(1); // one video is edited at a time
        // The answer is compared by its text because removing Open shifts the numbers: index 2 is
        // Discard with four buttons and Later with three. An index outside the list gives an empty
        // text, which matches no branch and keeps the file, as Later does.
        const QString answer = buttons.value(dialogs().Alert(
            QStringLiteral("A joined video was not saved when Kestrana last ended."),
            QStringLiteral("%1 (%2) was kept. Save it now, open it for editing, discard it, or decide at the "
                           "next start.")
                .arg(kept.save_name, QLocale().formattedDataSize(kept.bytes)),
            buttons));
        if (answer == QStringLiteral("Save…")) {
            const QString chosen = m_Destinations->Choose_Save_Path(Save_Title, kept.save_name);
            QString error;
            if (chosen.isEmpty())
                continue; // kept for the next start
            // Moved, not copied as in Save_Joined_Video, since this file is not the one being
            // edited.
            if (!Move_File(kept.result, chosen, &error)) {
                dialogs().Alert(QStringLiteral("The file could not be saved."),
                                QStringLiteral("%1\n\nIt is kept for the next start: %2")
                                    .arg(error, QDir::toNativeSeparators(kept.result)),
                                {QStringLiteral("Close")});
                continue;
            }
            Remove_Unsaved_Join_Marker(kept.result);
        } else if (answer == QStringLiteral("Open")) {
            // The state is taken over only if the video opened. The marker stays on disk, so the
            // join is offered again at a later start unless it is saved or discarded first.
            if (OpenFile(kept.result)) {
                opened = true;
                s_Unsaved_Join = kept.result;
                s_Unsaved_Join_Name = kept.save_name;
                Update_Join_Actions();
            }
        } else if (answer == QStringLiteral("Discard")) {
            Remove_Unsaved_Join_Marker(kept.result);
            Remove_File(kept.result);
        }
    }
}
