/*
 * Connects the main window with the settings that outlive a run. The constructor hangs Open Recent
 * into the File menu and listens for finished preparations, which add videos to the list the menu
 * is later filled from. Restore_Window reads geometry, state and volume back through Remembered,
 * and Keep_Window stores the same three. Changes to the settings made here are followed by a Save,
 * so that they reach the disk without waiting for the end of the run. Dress_Actions stands apart
 * and touches only icons, tooltips and the tool bar style.
 */
#include "app/Object_Desktop.h"

#include "app/AppDelegate.h"
#include "app/Qt_Dialogs.h"
#include "app/Recent_Videos.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolBar>

namespace {

// Standard icon names first; the bundled picture of the same name when the theme has none.
QIcon Themed_Icon(const QString &name)
{
    return QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/actions/%1.png").arg(name)));
}

// Removes each & and one closing ellipsis character, so "&Open…" becomes "Open". Three separate
// dots would stay.
QString Without_Ellipsis(QString text)
{
    text.remove(u'&');
    if (text.endsWith(u'…'))
        text.chop(1);
    return text;
}

} // namespace

Object_Desktop::Object_Desktop(AppDelegate &app, Remembered &memory, Ui::MainWindow &ui)
    : QObject(&app)
    , m_app(app)
    , m_memory(memory)
    , m_ui(ui)
{
    m_Recent_Menu = new QMenu(QStringLiteral("Open Recent"), app.window);
    m_Recent_Menu->setObjectName(QStringLiteral("menuOpenRecent"));
    m_Recent_Menu->menuAction()->setObjectName(QStringLiteral("actionOpenRecent"));
    // The menu goes before the action that follows Open. With Open at position 0, value(1) is the
    // next action; with Open last, value() finds nothing and gives null, which makes insertMenu
    // append. If Open were not in the menu, indexOf would give -1 and the menu would come first.
    const QList<QAction *> file_actions = ui.menuFile->actions();
    const qsizetype open_at = file_actions.indexOf(ui.actionOpenVideo);
    ui.menuFile->insertMenu(file_actions.value(open_at + 1), m_Recent_Menu);
    connect(m_Recent_Menu, &QMenu::aboutToShow, this, &Object_Desktop::Fill_Recent_Menu);
    connect(&app, &AppDelegate::Preparation_Finished, this, &Object_Desktop::Video_Prepared);
}

// A video that opened (its length is known) joins the recent ones.
void Object_Desktop::Video_Prepared()
{
    // Open_Recent_Video needs a path it can open again, so a preparation that ended without a
    // length adds nothing.
    if (m_app.f_Exact_Duration_in_Seconds <= 0.0 || !Kept_As_Recent(m_app.s_File_Path, m_app.s_Output_Folder))
        return;
    m_memory.Add_Recent_Video(m_app.s_File_Path);
    m_memory.Save();
}

// May run repeatedly: an icon is set only where there is none, and a tooltip that already ends
// with the key is left as it is.
void Object_Desktop::Dress_Actions()
{
    QMainWindow *window = m_app.window;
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
    // Names the window does not hold are skipped. "actionOpenRecent" is found only because the
    // constructor gave the submenu's own action that name, so the two strings must agree.
    for (const auto &[object, icon] : icons) {
        if (auto *action = window->findChild<QAction *>(QLatin1String(object));
            action && action->icon().isNull())
            action->setIcon(Themed_Icon(QLatin1String(icon)));
    }
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->isSeparator() || action->text().isEmpty() || action->shortcut().isEmpty())
            continue;
        // The key is written as the desktop shows it, for example "(Ctrl+O)".
        const QString key = QStringLiteral("(%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
        // Qt derives a tooltip from the action's text when none was set, which is why it is
        // compared with the text before it is taken for a tooltip of its own.
        const QString tip = action->toolTip();
        // A tooltip of its own keeps its words and gets the key after them.
        if (tip == action->text() || tip == Without_Ellipsis(action->text()))
            action->setToolTip(Without_Ellipsis(action->text()) + u' ' + key);
        else if (!tip.endsWith(key))
            action->setToolTip(tip + u' ' + key);
    }
    const QList<QPair<QPushButton *, const char *>> buttons = {
        {m_app.buttonVideoPlay, "media-playback-start"},
        {m_app.buttonVideoPause, "media-playback-pause"},
        {m_app.buttonVideoStop, "media-playback-stop"}};
    for (const auto &[button, icon] : buttons) {
        if (button->icon().isNull())
            button->setIcon(Themed_Icon(QLatin1String(icon)));
    }
    // Text beside or under the icon as the desktop's style says; a style that would show icons alone keeps
    // the words under them, since several commands share similar pictures.
    m_ui.toolBar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    const auto styled = Qt::ToolButtonStyle(window->style()->styleHint(QStyle::SH_ToolButtonStyle));
    if (styled == Qt::ToolButtonIconOnly)
        m_ui.toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

QRect Object_Desktop::First_Start_Geometry() const
{
    const QMainWindow *window = m_app.window;
    // A window without a screen takes the primary one; with no screen at all a fixed area of 1280
    // by 800 stands in.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize least = window->minimumSize();
    // Four fifths of the free area, raised to the window's minimum and then capped by the area, so
    // the screen wins over a larger minimum. A free area of 1920 by 1080 gives 1536 by 864; one of
    // 800 by 600 with a minimum width of 700 gives a width of 700, since 640 is too small.
    const QSize size(qMin(room.width(), qMax(least.width(), room.width() * 4 / 5)),
                     qMin(room.height(), qMax(least.height(), room.height() * 4 / 5)));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(room.center());
    return placed;
}

void Object_Desktop::Restore_Window()
{
    QMainWindow *window = m_app.window;
    const QByteArray geometry = m_memory.Window_Geometry();
    // Nothing stored is an ordinary first start and passes without a warning. Stored bytes that Qt
    // rejects are reported, and both cases end in the first-start geometry.
    const bool restored = !geometry.isEmpty() && window->restoreGeometry(geometry);
    if (!geometry.isEmpty() && !restored)
        qWarning("Settings %s: the window geometry is ignored; the default applies.",
                 qPrintable(m_memory.File()));
    if (!restored)
        window->setGeometry(First_Start_Geometry());
    qCInfo(lcTrace, "geometry %d %d %d %d %s", window->x(), window->y(), window->width(), window->height(),
           restored ? "restored" : "first start");
    // The state is judged apart from the geometry, so damage to one does not cost the user the
    // other.
    const QByteArray state = m_memory.Window_State();
    if (!state.isEmpty() && !window->restoreState(state))
        qWarning("Settings %s: the window state is ignored; the default applies.",
                 qPrintable(m_memory.File()));
    // The slider's present value is the fallback, so a missing or unusable volume leaves the
    // slider where it stands.
    m_app.sliderVolume->setValue(m_memory.Volume(m_app.sliderVolume->value()));
}

void Object_Desktop::Keep_Window()
{
    // Without a window there is nothing to read, and the values stored earlier remain.
    if (!m_app.window)
        return;
    m_memory.Set_Window(m_app.window->saveGeometry(), m_app.window->saveState());
    m_memory.Set_Volume(m_app.sliderVolume->value());
    m_memory.Save();
}

void Object_Desktop::Fill_Recent_Menu()
{
    m_Recent_Menu->clear();
    // Reading the list also removes vanished videos from the settings, which is why a Save follows
    // what looks like a plain read.
    const QStringList videos = m_memory.Recent_Videos();
    m_memory.Save();
    for (const QString &path : videos) {
        QAction *item = m_Recent_Menu->addAction(Recent_Menu_Text(path));
        item->setToolTip(path);
        item->setData(path);
        // The path is captured by value because the list it comes from ends with this method,
        // while the entry can be chosen later.
        connect(item, &QAction::triggered, this, [this, path] { Open_Recent_Video(path); });
    }
    m_Recent_Menu->addSeparator();
    QAction *clear =
        m_Recent_Menu->addAction(Themed_Icon(QStringLiteral("edit-clear")), QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("actionClearRecent"));
    // With no videos the menu still shows Clear, but greyed out.
    clear->setEnabled(!videos.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        m_memory.Clear_Recent_Videos();
        m_memory.Save();
    });
}

// The busy test comes first, so that a refused click neither changes the list nor raises the
// second alert.
void Object_Desktop::Open_Recent_Video(const QString &path)
{
    if (m_app.Refuse_If_Busy())
        return;
    // The file may have gone since the menu was filled.
    if (!QFileInfo::exists(path)) {
        m_memory.Recent_Videos(); // drops it
        m_memory.Save();
        m_app.dialogs().Alert(QStringLiteral("The file could not be opened."),
                              QStringLiteral("%1 does not exist.").arg(path), {QStringLiteral("Close")});
        return;
    }
    m_app.Open_User_File(path);
}
