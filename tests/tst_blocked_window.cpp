#include "Test_Support.h"
#include "tools/Window_Progress.h"

#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <xcb/xcb.h>

namespace {
xcb_connection_t *Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char *name)
{
    xcb_connection_t *connection = Connection();
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// What a window manager sends when the window's close button is pressed.
void Press_Close_Button(QWidget *window)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(Connection(), 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(Connection());
}

// The X server's own focus on the main window, behind the sheet, as a click on it gives without a
// window manager; then Ctrl+Q typed as a keyboard types it.
bool Type_Ctrl_Q_Into(QWidget *window)
{
    xcb_set_input_focus(Connection(), XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(window->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(Connection());
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")})
        == 0;
}
} // namespace

// Under X11 the main window can keep the keyboard and its close button while a sheet stands in front of it;
// Qt drops both for a window blocked by a modal one. Quitting must still ask, whatever has the focus.
class Tst_Blocked_Window : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Quit_Asks_While_A_Sheet_Is_Up_data();
    void Quit_Asks_While_A_Sheet_Is_Up();

private:
    QTemporaryDir media;
    QString clip;
};

void Tst_Blocked_Window::initTestCase()
{
    if (!Connection())
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 6, true);
}

void Tst_Blocked_Window::Quit_Asks_While_A_Sheet_Is_Up_data()
{
    QTest::addColumn<bool>("close"); // the close button; else Ctrl+Q into the main window
    QTest::addColumn<int>("answer"); // 0 stop and quit, 1 go on
    QTest::newRow("Ctrl+Q into the main window, stop agreed") << false << 0;
    QTest::newRow("Ctrl+Q into the main window, going on") << false << 1;
    QTest::newRow("close button, stop agreed") << true << 0;
    QTest::newRow("close button, going on") << true << 1;
}

void Tst_Blocked_Window::Quit_Asks_While_A_Sheet_Is_Up()
{
    QFETCH(bool, close);
    QFETCH(int, answer);
    Test_App t;
    t.Start();
    QMainWindow *window = t.app->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    Use_Video(*t.app, clip, true);
    t.app->f_Timeline_Position = 20.0f;
    t.app->OnToolbarAddStartPoint();
    t.app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("hang"); // the cut hangs until it is stopped
    t.dialogs->alert_answers << answer;
    bool asked_while_running = false;
    t.dialogs->on_alert = [&](const Scripted_Dialogs::Alert_Record &) {
        asked_while_running = t.app->Command_Running() && t.app->windowProgress;
        // Going on: the sheet's Cancel ends the hanging cut.
        if (answer == 1)
            QTimer::singleShot(0, t.app->windowProgress, [&t] { t.app->windowProgress->reject(); });
    };
    bool sent = false;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        Window_Progress *sheet = t.app->windowProgress;
        if (!sheet || !sheet->isVisible() || !QTest::qWaitForWindowExposed(sheet, 0))
            return;
        poll.stop();
        sent = close ? (Press_Close_Button(window), true) : Type_Ctrl_Q_Into(window);
        // Nothing asked: the sheet's Cancel ends the cut, and the test fails below.
        QTimer::singleShot(10000, sheet, [sheet] { sheet->reject(); });
    });
    poll.start();
    Await(t.app->OnToolbarTrim());
    QVERIFY(sent);
    QCOMPARE(t.dialogs->Messages(),
             QStringList {QStringLiteral("A command is still running. Stop it and quit?")});
    QVERIFY(asked_while_running);
    QCOMPARE(t.exits, answer == 0 ? QList<int> {0} : QList<int> {});
    QVERIFY(QDir(t.app->s_Output_Folder).entryList({QStringLiteral("segment_*")}, QDir::Files).isEmpty());
}

QTEST_MAIN(Tst_Blocked_Window)
#include "tst_blocked_window.moc"
