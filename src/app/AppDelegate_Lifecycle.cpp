#include "AppDelegate.h"

#include "app/Blocked_Window_Filter.h"
#include "app/Help_Pages.h"
#include "app/Object_Desktop.h"
#include "app/Work_Folder.h"
#include "media/Media_Names.h"
#include "timeline/Object_Precision_Editing.h"
#include "tools/Process_Box.h"
#include "tools/Programs.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextEdit>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool Is_Text_Input(QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
        || qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget))
        return true;
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->isEditable();
    return false;
}

// The keys the progress sheet itself uses: Cancel, its buttons and the focus between them. Space is not
// one: it plays and pauses in the window, and pressed for that it must not press Cancel.
bool Is_Sheet_Key(int key)
{
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The command a key starts, when it is one of the window's commands that wait while another one runs.
QString Waiting_Command_Of(QMainWindow *window, const QKeySequence &pressed)
{
    for (const QAction *action : window->findChildren<QAction *>()) {
        if (!action->isEnabled() && action->shortcuts().contains(pressed))
            return action->text().remove(u'&').section(u'\t', 0, 0).remove(QStringLiteral("…"));
    }
    return QString();
}

// A key that cannot act while a command runs says so, rather than doing nothing.
void Say_Key_Waits(QMainWindow *window, int key, Qt::KeyboardModifiers modifiers)
{
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key)));
    const QString command = Waiting_Command_Of(window, pressed);
    const QString what = command.isEmpty()
        ? QStringLiteral("The key %1").arg(pressed.toString(QKeySequence::NativeText))
        : QStringLiteral("%1 (%2)").arg(command, pressed.toString(QKeySequence::NativeText));
    window->statusBar()->showMessage(
        QStringLiteral("%1 waits until the work in progress ends; Cancel stops that work.").arg(what), 6000);
}

// Keys reach the playhead and the segments only while the main window is in front, no menu, popup or
// modal window is open and no text input wants them; other programs and windows keep their keys.
class Arrow_Key_Filter : public QObject
{
public:
    explicit Arrow_Key_Filter(AppDelegate &app)
        : QObject(&app)
        , m_app(app)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        QMainWindow *window = m_app.mainWindow();
        // The progress sheet stands in front of the video and has no use for the arrows: they stay the
        // playhead's, so that presses made while a video is being prepared count.
        const bool over_sheet = m_app.Progress_Sheet_In_Front();
        if (!window || QApplication::activePopupWidget()
            || (!over_sheet && (!window->isActiveWindow() || QApplication::activeModalWidget())))
            return false;
        if (Is_Text_Input(QApplication::focusWidget()))
            return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            if (key->key() == Qt::Key_Left)
                m_app.Key_Left_Pressed();
            else
                m_app.Key_Right_Pressed();
            return true;
        }
        if (over_sheet) {
            if (Is_Sheet_Key(key->key()))
                return false;
            Say_Key_Waits(window, key->key(), modifiers);
            return true;
        }
        if (m_app.precision().Key_Pressed(key->key(), modifiers))
            return true;
        // A command's key while another runs: its action is disabled, so nothing else would answer.
        if (m_app.Command_Running()
            && !Waiting_Command_Of(window, QKeyCombination(modifiers, Qt::Key(key->key()))).isEmpty()) {
            Say_Key_Waits(window, key->key(), modifiers);
            return true;
        }
        return false;
    }

private:
    AppDelegate &m_app;
};

// Closing the main window tears the player down and ends the program, once the user agrees to
// stop a command that is still running.
class Window_Close_Filter : public QObject
{
public:
    explicit Window_Close_Filter(AppDelegate &app)
        : QObject(&app)
        , m_app(app)
    { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        if (!m_app.Quit_Agreed()) {
            event->ignore();
            return true;
        }
        m_app.windowWillClose();
        return false;
    }

private:
    AppDelegate &m_app;
};

int g_termination_pipe[2] = {-1, -1};

void On_Termination_Signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_termination_pipe[1], &byte, 1);
}

} // namespace

void AppDelegate::awakeFromNib()
{
    window->installEventFilter(new Window_Close_Filter(*this));
}

void AppDelegate::applicationDidFinishLaunching()
{
    setPlayer(nullptr);
    videoPlayerLayer = nullptr;
    QPalette black = playerView->palette();
    black.setColor(QPalette::Window, Qt::black);
    playerView->setPalette(black);
    playerView->setAutoFillBackground(true);
    loadingSpinner->hide();
    windowProgress = nullptr;
    i_Duration_in_Seconds = 0;
    f_Exact_Duration_in_Seconds = 0.0;
    spinnerLoadingThumbnails->hide();
    iCurrentSpectrumIndex = 0;
    f_Timeline_Position = 0.0f;
    b_Draw_Thumbnails = false;
    array_Time_Stamps.clear();
    array_Thumbnails.clear();
    array_Concatenate.clear();
    array_Segments.clear();
    s_Concatenate_Resolution = QString();

    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    // Emptying keeps to what no running copy holds; this copy's own folder starts new and empty.
    const QString root = Work_Folder_Path(documents.isEmpty() ? QDir::homePath() : documents.first());
    switch (m_Work_Folder.Take(root)) {
    case Work_Folder::State::Ready:
        break;
    case Work_Folder::State::Cannot_Create:
        dialogs().Alert_With_Details(QStringLiteral("Error"),
                                     QStringLiteral("Error #0008. Application will exit."),
                                     m_Work_Folder.Problem(), {QStringLiteral("Close")});
        Exit_Process(0);
        return;
    case Work_Folder::State::Unusable:
        // Going on would drop the sound silently and fail every export with ffmpeg's words.
        dialogs().Alert(QStringLiteral("The work folder cannot be used."),
                        m_Work_Folder.Problem() + QStringLiteral(" Application will exit."),
                        {QStringLiteral("Close")});
        Exit_Process(0);
        return;
    }
    s_Output_Folder = m_Work_Folder.Path();
    // Every child may read and write its work files there, besides the files its run names.
    Set_Confinement_Work_Folder(s_Output_Folder);
    for (const QString &failure : m_Work_Folder.Failures())
        qWarning("%s", qPrintable(failure));
    sffmpegPath = Find_Program(QStringLiteral("ffmpeg"), s_Application_Dir);
    simg2webpPath = Find_Program(QStringLiteral("img2webp"), s_Application_Dir);

    Install_Key_Filter();
    p_Window_Export_To_Photos = nullptr;
    window->setWindowTitle(QStringLiteral("Kestrana"));
    m_Desktop->Dress_Actions();
    m_Desktop->Restore_Window();
    window->show();
    window->raise();
    window->activateWindow();
    Install_Termination_Handler();
    // Scripts that drive the program wait for this line before they signal or type.
    qInfo("Kestrana is ready; work folder %s", qPrintable(s_Output_Folder));
    Offer_Kept_Joins();
}

void AppDelegate::RemoveAllContentInFolder(const QString &folder)
{
    for (const QString &failure : ::RemoveAllContentInFolder(folder))
        qWarning("%s", qPrintable(failure));
}

void AppDelegate::Open_Command_Line_File(const QString &argument)
{
    Open_User_File(QFileInfo(argument).absoluteFilePath());
}

void AppDelegate::Install_Key_Filter()
{
    if (constantShortcutManager)
        return;
    auto *filter = new Arrow_Key_Filter(*this);
    qApp->installEventFilter(filter);
    new Blocked_Window_Filter(
        window, [this] { OnMenuQuit(); }, this);
    // One filter serves both arrows.
    constantShortcutManager = filter;
    constantInsertTextPopupMenu = filter;
}

void AppDelegate::Key_Left_Pressed()
{
    timerKeyLeft.start();
}

void AppDelegate::Key_Right_Pressed()
{
    timerKeyRight.start();
}

void AppDelegate::Install_Termination_Handler()
{
    // The signal handler and its pipe are the process's; the notifier belongs to this controller.
    if (g_termination_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_termination_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_termination_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const auto got = ::read(g_termination_pipe[0], &byte, 1);
        applicationWillTerminate();
    });
    struct sigaction action = {};
    action.sa_handler = On_Termination_Signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager &manager) {
            if (!s_Unsaved_Join.isEmpty()) {
                const bool agreed = Session_End_Agreed(manager.allowsInteraction());
                manager.release();
                if (!agreed) {
                    manager.cancel();
                    return;
                }
            }
            applicationWillTerminate();
        },
        Qt::DirectConnection);
}

void AppDelegate::applicationWillTerminate()
{
    Terminate_App();
}

void AppDelegate::windowWillClose()
{
    if (player) {
        player->pause();
        QObject::disconnect(timeObserverToken);
        timeObserverToken = QMetaObject::Connection();
        player->disconnect(this);
        player->deleteLater();
        setPlayer(nullptr);
    }
    Terminate_App();
}

bool AppDelegate::Quit_Agreed()
{
    if (b_Terminating)
        return true;
    if (Command_Running()
        && dialogs().Alert(QStringLiteral("A command is still running. Stop it and quit?"),
                           QStringLiteral("What it has not finished writing is removed."),
                           {QStringLiteral("Stop and Quit"), QStringLiteral("Cancel")})
            != 0)
        return false;
    return Unsaved_Join_Settled();
}

void AppDelegate::Terminate_App()
{
    if (b_Terminating)
        return;
    b_Terminating = true;
    m_Desktop->Keep_Window();
    End_Session();
    // Children still running are stopped, not left orphaned, and what they half wrote is removed.
    for (Tool_Run *run : std::as_const(m_Thumbnail_Runs))
        run->Cancel();
    if (m_Current_Run)
        m_Current_Run->Cancel();
    Tool_Run::Stop_All();
    // The export at work never finishes: what its finished steps wrote goes too.
    if (m_Waiting_Runs.Ledger_Open())
        Remove_Declared(m_Waiting_Runs.Close_Ledger());
    Exit_Process(0);
}

void AppDelegate::OnMenuFileOpenVideo(QObject *)
{
    OnToolbarOpenVideo(this);
}

Task<> AppDelegate::OnMenuFileTrim(QObject *)
{
    return OnToolbarTrim(this);
}

Task<> AppDelegate::OnMenuFileSlice(QObject *)
{
    return OnToolbarSlice(this);
}

void AppDelegate::OnMenuSegmentAdd(QObject *)
{
    OnToolbarAddStartPoint(this);
}

void AppDelegate::OnMenuSegmentRemoveAll(QObject *)
{
    OnToolbarRemoveAllSegments(this);
}

void AppDelegate::OnMenuQuit(QObject *)
{
    if (Quit_Agreed())
        Terminate_App();
}

void AppDelegate::Open_Help_Page(const QString &page)
{
    const QUrl url = Help_Pages::Page_Url(page, s_Application_Dir);
    if (dialogs().Open_Url(url))
        return;
    // No browser took it: the page is shown inside the program.
    QFile file(url.toLocalFile());
    const QString html = file.open(QIODevice::ReadOnly)
        ? QString::fromUtf8(file.readAll())
        : QStringLiteral("<p>The help page %1 could not be read.</p>").arg(url.toLocalFile().toHtmlEscaped());
    dialogs().Show_Text(QStringLiteral("Kestrana Help"), html);
}

void AppDelegate::OnMenuHelpAppHomePage(QObject *)
{
    Open_Help_Page(Help_Pages::Home);
}

void AppDelegate::OnMenuHelpCompanyHomePage(QObject *)
{
    Open_Help_Page(Help_Pages::Maker);
}

void AppDelegate::OnMenuHelpPrivacyPolicy(QObject *)
{
    Open_Help_Page(Help_Pages::Privacy);
}

void AppDelegate::OnMenuHelpSubmitTicket(QObject *)
{
    Open_Help_Page(Help_Pages::Support);
}

bool AppDelegate::Require_Program(const QString &path, const QString &name)
{
    if (Program_Is_Present(path))
        return true;
    dialogs().Alert(Missing_Program_Message(name), Missing_Program_Informative(name),
                    {QStringLiteral("Close")});
    return false;
}
