/*
 * Fits the main window into the desktop and ties it to the settings kept between runs.
 * Build_Desktop_Parts makes the Open Recent menu and connects the slots that follow
 * Preparation_Finished, then hands over to Dress_Actions and Build_Layout_Parts, in that order.
 * Restore_Remembered reads back through m_Remembered the geometry, window state and volume that
 * Keep_Remembered stores at the end of a run. The recent videos take a shorter path: they are
 * saved as soon as a video opens, and the menu is filled from them whenever it is about to show.
 */
#include "AppDelegate.h"

#include "app/Qt_Dialogs.h"

#include "timeline/Object_Segment_Editor.h"
#include "timeline/Waveform_Views.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolBar>

namespace {

// Standard icon names first; the bundled picture of the same name when the theme has none.
QIcon Themed_Icon(const QString &name)
{
    return QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/actions/%1.png").arg(name)));
}

// Turns "Trim…" or "&Trim…" into "Trim", the form a tooltip shows. Every ampersand goes, a doubled
// one too, so the result suits display and comparison but not a menu text.
QString Without_Ellipsis(QString text)
{
    text.remove(u'&');
    if (text.endsWith(u'…'))
        text.chop(1);
    return text;
}

} // namespace

void AppDelegate::Build_Desktop_Parts()
{
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("org.kestrana.Kestrana"), QIcon(QStringLiteral(":/icons/org.kestrana.Kestrana.png"))));

    m_Recent_Menu = new QMenu(QStringLiteral("Open Recent"), window);
    m_Recent_Menu->setObjectName(QStringLiteral("menuOpenRecent"));
    // Dress_Actions finds this action by its object name, so the name must be set before that call
    // for the entry to get its icon.
    m_Recent_Menu->menuAction()->setObjectName(QStringLiteral("actionOpenRecent"));
    const QList<QAction *> file_actions = m_ui->menuFile->actions();
    // The new menu goes right after Open Video. If that is the last entry, value() yields null and
    // insertMenu appends; if it is not in the menu, indexOf gives -1 and the new menu comes first.
    const qsizetype open_at = file_actions.indexOf(m_ui->actionOpenVideo);
    m_ui->menuFile->insertMenu(file_actions.value(open_at + 1), m_Recent_Menu);
    m_Work_Actions << m_Recent_Menu->menuAction();
    connect(m_Recent_Menu, &QMenu::aboutToShow, this, &AppDelegate::Fill_Recent_Menu);

    // The status bar's Cancel is as wide as its word, not stretched over the bar's spare room.
    if (auto *cancel = window->findChild<QPushButton *>(QStringLiteral("buttonBusyCancel")))
        cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Nothing to play, pause or stop until a video is loaded.
    for (QPushButton *button : {buttonVideoPlay, buttonVideoPause, buttonVideoStop})
        button->setEnabled(false);

    // A video that opened (its length is known) joins the recent ones; a join's result lives in the work
    // folder, which is emptied at every start, so it is not kept.
    connect(this, &AppDelegate::Preparation_Finished, this, [this] {
        // The signal alone does not mean that a video opened, so the length and the path are both
        // tested.
        if (f_Exact_Duration_in_Seconds <= 0.0 || s_File_Path.isEmpty())
            return;
        // Only files directly in the work folder are left out, not those in folders below it. The
        // test for an empty name matters because QDir takes an empty path as the current
        // directory, and videos there would then be skipped.
        if (!s_Output_Folder.isEmpty()
            && QFileInfo(s_File_Path).absolutePath() == QDir(s_Output_Folder).absolutePath())
            return;
        m_Remembered->Add_Recent_Video(s_File_Path);
        m_Remembered->Save();
    });
    connect(this, &AppDelegate::Preparation_Finished, this, &AppDelegate::Update_Command_States);
    connect(this, &AppDelegate::Preparation_Finished, this, [this] {
        ViewSpectrumThumbnail->update(); // a video without sound says so there
        if (f_Exact_Duration_in_Seconds > 0.0)
            qInfo("Opened %s (%.3f s)", qPrintable(s_File_Path), f_Exact_Duration_in_Seconds);
    });
    // The slider counts hundredths of a second: a value of 1234 is logged as 12.34.
    connect(timeSlider, &QSlider::valueChanged, this,
            [](int value) { qCInfo(lcTrace, "position %.2f", double(value) / 100.0); });
    if (m_Segment_Editor)
        connect(m_Segment_Editor, &Object_Segment_Editor::Changed, this,
                [this] { qCInfo(lcTrace, "segments %d", int(array_Segments.size())); });
    for (QAction *entry : m_ui->menubar->actions()) {
        if (QMenu *menu = entry->menu()) {
            // The menu pointer is captured by value because the loop variable is gone when the
            // menu opens. title() returns a copy, so removing the ampersand leaves the menu's own
            // mnemonic alone.
            connect(menu, &QMenu::aboutToShow, this,
                    [menu] { qCInfo(lcTrace, "menu %s shown", qPrintable(menu->title().remove(u'&'))); });
        }
    }
    // The order matters: Group_Toolbar, called from Build_Layout_Parts, copies the icons of two
    // actions to its group buttons and takes the toolbar's current style as the one with words.
    // Both are set in Dress_Actions.
    Dress_Actions();
    Build_Layout_Parts();
}

// Called while the window is built and again at launch, so a repeat must change nothing already
// done: icons are set only where none exists, and a tooltip that already ends with its key is left
// as it is.
void AppDelegate::Dress_Actions()
{
    // Object name of the action, then icon name. A name that matches no action in the window is
    // passed over.
    static const QList<QPair<const char *, const char *>> icons = {
        {"actionOpenVideo", "document-open"},
        {"actionOpenRecent", "document-open-recent"},
        {"actionAddSegment", "list-add"},
        {"actionRemoveAllSegments", "edit-clear-all"},
        {"actionTrim", "edit-cut"},
        {"actionSlice", "view-split-left-right"},
        {"actionFastTrim", "kestrana-fast-trim"},
        {"actionFastSlice", "kestrana-fast-slice"},
        {"actionTrimAudio", "audio-x-generic"},
        {"actionSplitAudio", "kestrana-split-audio"},
        {"actionJoin", "media-playlist-append"},
        {"actionCaptureFrame", "camera-photo"},
        {"actionExportFrames", "insert-image"},
        {"actionQuit", "application-exit"},
        {"actionHelpHome", "help-contents"},
    };
    for (const auto &[object, icon] : icons) {
        if (auto *action = window->findChild<QAction *>(QLatin1String(object)); action && action->icon().isNull())
            action->setIcon(Themed_Icon(QLatin1String(icon)));
    }
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->isSeparator() || action->text().isEmpty() || action->shortcut().isEmpty())
            continue;
        const QString key = QStringLiteral("(%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
        // Without a tooltip of its own, an action returns one that Qt derives from its text, hence
        // the comparison with the text below. With Ctrl+O, "Open Video…" becomes "Open Video
        // (Ctrl+O)"; on the next call that tip ends with the key and stays.
        const QString tip = action->toolTip();
        // A tooltip of its own keeps its words and gets the key after them.
        if (tip == action->text() || tip == Without_Ellipsis(action->text()))
            action->setToolTip(Without_Ellipsis(action->text()) + u' ' + key);
        else if (!tip.endsWith(key))
            action->setToolTip(tip + u' ' + key);
    }
    const QList<QPair<QPushButton *, const char *>> buttons = {{buttonVideoPlay, "media-playback-start"},
                                                               {buttonVideoPause, "media-playback-pause"},
                                                               {buttonVideoStop, "media-playback-stop"}};
    for (const auto &[button, icon] : buttons) {
        if (button->icon().isNull())
            button->setIcon(Themed_Icon(QLatin1String(icon)));
    }
    // Text beside or under the icon as the desktop's style says; a style that would show icons alone keeps
    // the words under them, since several commands share similar pictures.
    m_ui->toolBar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    // Following the style hides which form will be drawn, so the style is asked directly. Setting
    // the toolbar's style here also undoes an icons-only choice by Toolbar_Fitter, which fits the
    // bar again at the next resize.
    const auto styled = Qt::ToolButtonStyle(window->style()->styleHint(QStyle::SH_ToolButtonStyle));
    if (styled == Qt::ToolButtonIconOnly)
        m_ui->toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

// Call this before Restore_Remembered, which takes its values from the settings opened here.
void AppDelegate::Use_Settings_File(const QString &file)
{
    m_Remembered->Open(file);
}

// Each value falls back on its own: the geometry to First_Start_Geometry, the window state to the
// present arrangement, the volume to what the slider already shows. One unusable value does not
// cost the others.
void AppDelegate::Restore_Remembered()
{
    const QByteArray geometry = m_Remembered->Window_Geometry();
    // Empty bytes mean that nothing was remembered, which is normal and passes silently; bytes
    // that Qt refuses are worth a warning.
    const bool restored = !geometry.isEmpty() && window->restoreGeometry(geometry);
    if (!geometry.isEmpty() && !restored)
        qWarning("Settings %s: the window geometry is ignored; the default applies.",
                 qPrintable(m_Remembered->File()));
    if (!restored)
        window->setGeometry(First_Start_Geometry());
    qCInfo(lcTrace, "geometry %d %d %d %d %s", window->x(), window->y(), window->width(), window->height(),
           restored ? "restored" : "first start");
    // Qt matches toolbars and docks by object name, so they must exist and be named by now. The
    // geometry comes first so that the docks are laid out in a window of the final size.
    const QByteArray state = m_Remembered->Window_State();
    if (!state.isEmpty() && !window->restoreState(state))
        qWarning("Settings %s: the window state is ignored; the default applies.",
                 qPrintable(m_Remembered->File()));
    sliderVolume->setValue(m_Remembered->Volume(sliderVolume->value()));
}

// Terminate_App calls this once, before the session is ended and the process exits, while the
// window can still be asked for its geometry.
void AppDelegate::Keep_Remembered()
{
    if (!window)
        return;
    m_Remembered->Set_Window(window->saveGeometry(), window->saveState());
    m_Remembered->Set_Volume(sliderVolume->value());
    m_Remembered->Save();
}

// Runs each time the menu is about to show. Clearing deletes the old entries together with their
// connections, so nothing piles up.
void AppDelegate::Fill_Recent_Menu()
{
    m_Recent_Menu->clear();
    const QStringList videos = m_Remembered->Recent_Videos();
    // Reading the list drops files that no longer exist, so the shortened list is written back.
    m_Remembered->Save();
    for (const QString &path : videos) {
        QString name = QFileInfo(path).fileName();
        // A single ampersand would be taken as a mnemonic: "Cut & Mix.mp4" is stored as "Cut &&
        // Mix.mp4" and shown with one.
        QAction *item = m_Recent_Menu->addAction(name.replace(u'&', QStringLiteral("&&")));
        item->setToolTip(path);
        item->setData(path);
        // The path is copied into the lambda, as the list it comes from ends with this method.
        connect(item, &QAction::triggered, this, [this, path] { Open_Recent_Video(path); });
    }
    m_Recent_Menu->addSeparator();
    QAction *clear = m_Recent_Menu->addAction(Themed_Icon(QStringLiteral("edit-clear")), QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("actionClearRecent"));
    // With no videos the menu still opens, showing a disabled Clear.
    clear->setEnabled(!videos.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        m_Remembered->Clear_Recent_Videos();
        m_Remembered->Save();
    });
}

void AppDelegate::Open_Recent_Video(const QString &path)
{
    // Asked first, so that a refused click neither changes the list nor raises the alert below.
    if (Refuse_If_Busy())
        return;
    // The file may have gone since the menu was filled.
    if (!QFileInfo::exists(path)) {
        m_Remembered->Recent_Videos(); // drops it
        m_Remembered->Save();
        dialogs().Alert(QStringLiteral("The file could not be opened."),
                        QStringLiteral("%1 does not exist.").arg(path), {QStringLiteral("Close")});
        return;
    }
    // If the video opens, Preparation_Finished hands its path to Add_Recent_Video again.
    Open_User_File(path);
}
