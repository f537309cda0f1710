// The window's size and arrangement: first-start geometry, the toolbar that fits, the info line, the slim
// drop strip once a video is open, the narrow segment list.
#include "AppDelegate.h"

#include "app/Media_Summary.h"
#include "app/Mnemonics.h"
#include "app/Qt_Dialogs.h"
#include "media/ImageView_Drop_Files.h"
#include "timeline/View_Segment_List.h"
#include "timeline/Waveform_Views.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {
// Heights in pixels of the three strips that Show_File_Info resizes: 44 without a video, 24 with
// one.
constexpr int kDrop_Height_Empty = 44;
constexpr int kDrop_Height_Slim = 24;

// Re-fits the toolbar whenever the window changes width.
class Toolbar_Fitter : public QObject
{
public:
    // The window becomes the parent and so owns the fitter. The wide style is kept because Fit
    // overwrites the bar's own style and could not read it back later.
    Toolbar_Fitter(QMainWindow *window, QToolBar *bar, Qt::ToolButtonStyle wide)
        : QObject(window)
        , m_window(window)
        , m_bar(bar)
        , m_wide(wide)
    {
        window->installEventFilter(this);
    }
    // The wide style is set before measuring because the size hint depends on the style in force;
    // measured with icons alone, the bar would not find its way back to words. If the words need
    // 900 pixels, a window of 800 gets icons and one of 900 or more gets words.
    void Fit()
    {
        // With words when every command fits in one row, else icons alone (tooltips name them).
        m_bar->setToolButtonStyle(m_wide);
        if (m_bar->sizeHint().width() > m_window->width())
            m_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == m_window && event->type() == QEvent::Resize)
            Fit();
        // The event goes on to the window, whose own resize handling still has to run.
        return false;
    }

private:
    QMainWindow *m_window;
    QToolBar *m_bar;
    Qt::ToolButtonStyle m_wide;
};

// Moves the actions from the bar into a menu behind one button. The actions themselves live on, so
// other menus that hold them are unaffected. The caller has to place the returned button on the
// bar.
QToolButton *Group_Button(QToolBar *bar, const QString &name, const QString &text, const QIcon &icon,
                          const QList<QAction *> &actions)
{
    auto *menu = new QMenu(text, bar);
    menu->setObjectName(QStringLiteral("menuToolbar") + name);
    for (QAction *action : actions) {
        bar->removeAction(action);
        menu->addAction(action);
    }
    auto *button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("buttonGroup") + name);
    button->setText(text);
    button->setIcon(icon);
    // Icon texts lack the mnemonic marks and trailing dots of the menu texts. For "Audio" with
    // icon texts A and B this gives "Audio: A, B", fixed at this moment.
    button->setToolTip(QStringLiteral("%1: %2").arg(text, [&] {
        QStringList names;
        for (QAction *action : actions)
            names << action->iconText();
        return names.join(QStringLiteral(", "));
    }()));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // Usable while any of its commands is: without a video, an Audio menu of disabled items is no command.
    const auto follow = [button, actions] {
        // An empty list gives false and disables the button. The lambda holds its own copy of the
        // list, since it runs long after this function has returned.
        button->setEnabled(std::any_of(actions.begin(), actions.end(),
                                       [](const QAction *action) { return action->isEnabled(); }));
    };
    // With the button as context, the connections end when it is destroyed.
    for (QAction *action : actions)
        QObject::connect(action, &QAction::changed, button, follow);
    // The signal reports later changes, so the starting state has to be set here.
    follow();
    // A toolbar restyles the buttons it makes for actions, not widgets added to it, so changes
    // made by the fitter are passed on.
    QObject::connect(bar, &QToolBar::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
    return button;
}
} // namespace

void AppDelegate::Build_Layout_Parts()
{
    m_ui->labelFileInfo->hide();
    m_ui->labelFileInfo->setContentsMargins(2, 0, 2, 0);
    if (m_Segment_List_View) {
        m_Segment_List_View->setMinimumWidth(180);
        if (auto *dock = window->findChild<QDockWidget *>(QStringLiteral("dockSegments")))
            window->resizeDocks({dock}, {230}, Qt::Horizontal);
    }
    connect(this, &AppDelegate::Preparation_Finished, this, &AppDelegate::Show_File_Info);
    connect(this, &AppDelegate::Preparation_Finished, this, &AppDelegate::Read_Sound_Peaks);
    Group_Toolbar();
    Add_Help_Actions();
    // Marks the menus as they stand now; an entry added after this call gets no letter from it.
    Give_Mnemonics();
    Update_Command_States();
}

void AppDelegate::Group_Toolbar()
{
    QToolBar *bar = m_ui->toolBar;
    QAction *after_audio = m_ui->actionJoin;
    // insertWidget places the button before the given action, so Audio lands just ahead of Join.
    bar->insertWidget(after_audio,
                      Group_Button(bar, QStringLiteral("Audio"), QStringLiteral("Audio"),
                                   m_ui->actionTrimAudio->icon(),
                                   {m_ui->actionTrimAudio, m_ui->actionSplitAudio}));
    QList<QAction *> pictures = {m_ui->actionCaptureFrame, m_ui->actionExportFrames};
    // Looked up by name because it may be absent; the group then holds two commands.
    if (auto *animation = window->findChild<QAction *>(QStringLiteral("actionExportAnimation")))
        pictures << animation;
    // addWidget returns the action that stands for the button on the bar, and that action gets
    // this name; the button keeps "buttonGroupPictures".
    bar->addWidget(Group_Button(bar, QStringLiteral("Pictures"), QStringLiteral("Pictures"),
                                m_ui->actionCaptureFrame->icon(), pictures))
        ->setObjectName(QStringLiteral("actionGroupPictures"));
    auto *fitter = new Toolbar_Fitter(window, bar, bar->toolButtonStyle());
    fitter->Fit();
}

// Menu titles are marked as one list, then the entries of each menu as a list of their own.
// Submenus are not entered. With_Mnemonics has to return as many texts as it gets, in the same
// order, because results are matched by index.
void AppDelegate::Give_Mnemonics()
{
    QList<QMenu *> menus;
    for (QAction *entry : m_ui->menubar->actions()) {
        if (QMenu *menu = entry->menu())
            menus << menu;
    }
    QStringList titles;
    for (QMenu *menu : menus)
        titles << menu->title();
    const QStringList marked_titles = With_Mnemonics(titles);
    for (qsizetype i = 0; i < menus.size(); ++i)
        menus.at(i)->setTitle(marked_titles.at(i));
    for (QMenu *menu : menus) {
        QList<QAction *> items;
        QStringList texts;
        // Open Recent takes its letter in its place (the File menu has nearly as many items as letters),
        // but its file names are never marked.
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            items << action;
            texts << (action == recentMenu()->menuAction() ? recentMenu()->title() : action->text());
        }
        const QStringList marked = With_Mnemonics(texts);
        for (qsizetype i = 0; i < items.size(); ++i) {
            // A submenu's entry shows the menu's title, so the marked text is set through the
            // menu.
            if (items.at(i) == recentMenu()->menuAction())
                recentMenu()->setTitle(marked.at(i));
            else
                items.at(i)->setText(marked.at(i));
        }
    }
}

void AppDelegate::Show_File_Info()
{
    // Both a known length and a path are needed; otherwise the label is emptied and hidden and the
    // strips return to 44.
    const bool open = f_Exact_Duration_in_Seconds > 0.0 && !s_File_Path.isEmpty();
    QLabel *info = m_ui->labelFileInfo;
    info->setText(open ? Media_Summary(s_File_Path, s_Opened_Probe_Report, f_Exact_Duration_in_Seconds)
                       : QString());
    info->setVisible(open);
    // Once a video is open the drop strip only needs to be seen, not aimed at.
    const int height = open ? kDrop_Height_Slim : kDrop_Height_Empty;
    for (QWidget *widget : {static_cast<QWidget *>(dropView), static_cast<QWidget *>(ViewSpectrumThumbnail),
                            static_cast<QWidget *>(m_ui->viewMiddleTab)}) {
        // Equal minimum and maximum fix the height, so the layout cannot stretch or squeeze the
        // strip.
        widget->setMinimumHeight(height);
        widget->setMaximumHeight(height);
    }
    if (open)
        qCInfo(lcTrace, "info %s", qPrintable(info->text()));
}
