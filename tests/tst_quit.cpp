#include "Test_Support.h"
#include "stills/Window_Export_To_Photos.h"
#include "tools/Window_Progress.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <csignal>

// Ending the program while a command writes the user's files: it asks first where the user
// ends it, and whatever ends it, no half-written file stays behind.
class Tst_Quit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Ending_During_An_Export_data();
    void Ending_During_An_Export();
    void Quit_Key_In_Front_Of_The_Progress_Sheet_data();
    void Quit_Key_In_Front_Of_The_Progress_Sheet();
    void Quit_With_Nothing_Running_Asks_Nothing();

private:
    QTemporaryDir media;
    QString clip;
};

void Tst_Quit::initTestCase()
{
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 6, true);
}

void Tst_Quit::Ending_During_An_Export_data()
{
    QTest::addColumn<bool>("frames"); // the frame series; else split audio
    QTest::addColumn<QString>("ending"); // "close", "quit" or "signal"
    QTest::addColumn<int>("answer"); // to the question: 0 stop and quit, 1 go on
    QTest::newRow("split audio, window closed, stop agreed") << false << "close" << 0;
    QTest::newRow("split audio, window closed, going on") << false << "close" << 1;
    QTest::newRow("split audio, Quit, stop agreed") << false << "quit" << 0;
    QTest::newRow("split audio, Quit, going on") << false << "quit" << 1;
    QTest::newRow("split audio, termination signal") << false << "signal" << -1;
    QTest::newRow("frame series, termination signal") << true << "signal" << -1;
}

void Tst_Quit::Ending_During_An_Export()
{
    QFETCH(bool, frames);
    QFETCH(QString, ending);
    QFETCH(int, answer);
    Test_App t;
    t.Start();
    Use_Video(*t.app, clip, true);
    const QString folder = t.home.filePath(QStringLiteral("chosen"));
    QDir().mkpath(folder);
    t.app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    // The partial file is written, then the run hangs until it is stopped.
    Set_Fake_Mode(frames ? "hang" : "hang-when:-vn");
    t.app->i_Frame_Parallel = 2;
    const QString partial =
        QDir(folder).filePath(frames ? QStringLiteral("frame00000001.png") : QStringLiteral("segment_1.aac"));
    bool partial_at_exit = true;
    int live_at_exit = -1;
    t.app->Exit_Process = [&](int status) {
        t.exits << status;
        partial_at_exit = !QDir(folder).entryList(QDir::Files).isEmpty();
        live_at_exit = Living_Children().size();
        // The real ending stops here; the series would otherwise go on with its next frames.
        if (frames)
            t.app->p_Window_Export_To_Photos->OnActionClose();
    };
    if (answer >= 0)
        t.dialogs->alert_answers << answer;
    bool asked_while_running = false;
    t.dialogs->on_alert = [&](const Scripted_Dialogs::Alert_Record &) {
        asked_while_running = t.app->Command_Running();
    };

    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!QFileInfo::exists(partial))
            return;
        poll.stop();
        if (ending == QLatin1String("close"))
            t.app->mainWindow()->close();
        else if (ending == QLatin1String("quit"))
            t.app->mainWindow()->findChild<QAction *>(QStringLiteral("actionQuit"))->trigger();
        else
            ::raise(SIGTERM);
        if (answer == 1) {
            // Going on: the command still runs, nothing was removed; then it is cancelled.
            QVERIFY(t.exits.isEmpty());
            QVERIFY(t.app->mainWindow()->isVisible());
            QVERIFY(t.app->Command_Running());
            QVERIFY(QFileInfo::exists(partial));
            QTimer::singleShot(100, t.app.get(), [&] {
                if (frames)
                    t.app->p_Window_Export_To_Photos->OnActionClose();
                else
                    t.app->Cancel_Current_Run();
            });
        }
    });
    poll.start();
    if (frames) {
        t.app->OnToolbarExportToPhotos();
        t.app->p_Window_Export_To_Photos->textInterval->setText(QStringLiteral("1"));
        t.dialogs->folder_answers << folder;
        t.app->p_Window_Export_To_Photos->OnStart();
        // The series goes on in the event loop until the ending stops it.
        QVERIFY(Wait_For([&] { return !poll.isActive() && !t.app->Command_Running(); }, 60000));
    } else {
        t.app->f_Timeline_Position = 10.0f;
        t.app->OnToolbarAddStartPoint();
        t.dialogs->folder_answers << folder;
        Await(t.app->OnToolbarSplitAudio());
    }
    QVERIFY(!poll.isActive());

    if (answer < 0) {
        QVERIFY(t.dialogs->alerts.isEmpty()); // a signal asks nothing
    } else {
        QCOMPARE(t.dialogs->alerts.size(), 1);
        QCOMPARE(t.dialogs->alerts.first().message,
                 QStringLiteral("A command is still running. Stop it and quit?"));
        QCOMPARE(t.dialogs->alerts.first().buttons,
                 (QStringList {QStringLiteral("Stop and Quit"), QStringLiteral("Cancel")}));
        QVERIFY(asked_while_running);
    }
    if (answer == 1) {
        QVERIFY(t.exits.isEmpty());
    } else {
        QCOMPARE(t.exits, QList<int> {0});
        // Removed before the process ends, not by the command after it: an ending never returns there.
        QVERIFY(!partial_at_exit);
        QCOMPARE(live_at_exit, 0);
    }
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void Tst_Quit::Quit_Key_In_Front_Of_The_Progress_Sheet_data()
{
    QTest::addColumn<int>("answer"); // 0 stop and quit, 1 go on
    QTest::newRow("trim, Ctrl+Q on the sheet, stop agreed") << 0;
    QTest::newRow("trim, Ctrl+Q on the sheet, going on") << 1;
}

// The sheet blocks the window's keys; Ctrl+Q pressed in front of it still asks, as Quit in the window does.
void Tst_Quit::Quit_Key_In_Front_Of_The_Progress_Sheet()
{
    QFETCH(int, answer);
    Test_App t;
    t.Start();
    Use_Video(*t.app, clip, true);
    t.app->f_Timeline_Position = 20.0f;
    t.app->OnToolbarAddStartPoint();
    t.app->f_Timeline_Position = 60.0f;
    t.app->OnToolbarAddStartPoint();
    t.app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("hang"); // the first cut writes part of its file, then hangs until stopped
    const QDir work(t.app->s_Output_Folder);
    bool partial_at_exit = true;
    int live_at_exit = -1;
    t.app->Exit_Process = [&](int status) {
        t.exits << status;
        partial_at_exit = !work.entryList({QStringLiteral("segment_*")}, QDir::Files).isEmpty();
        live_at_exit = Living_Children().size();
    };
    t.dialogs->alert_answers << answer;
    bool asked_while_running = false;
    bool sheet_up_when_asked = false;
    t.dialogs->on_alert = [&](const Scripted_Dialogs::Alert_Record &) {
        asked_while_running = t.app->Command_Running();
        sheet_up_when_asked = t.app->windowProgress && t.app->windowProgress->isVisible();
    };

    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        Window_Progress *sheet = t.app->windowProgress;
        if (!sheet || !sheet->isVisible()
            || work.entryList({QStringLiteral("segment_*")}, QDir::Files).isEmpty())
            return;
        poll.stop();
        QApplication::setActiveWindow(sheet);
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        if (answer == 1) {
            QVERIFY(t.exits.isEmpty());
            QVERIFY(t.app->Command_Running());
            QCOMPARE(t.app->windowProgress, sheet);
            QVERIFY(sheet->isVisible());
        }
        // Going on, or the key was lost: the sheet's Cancel ends the hanging cut.
        if (t.exits.isEmpty())
            QTimer::singleShot(100, sheet, [sheet] { sheet->reject(); });
    });
    poll.start();
    Await(t.app->OnToolbarTrim());
    QVERIFY(!poll.isActive());

    QCOMPARE(t.dialogs->alerts.size(), 1);
    QCOMPARE(t.dialogs->alerts.first().message,
             QStringLiteral("A command is still running. Stop it and quit?"));
    QCOMPARE(t.dialogs->alerts.first().buttons,
             (QStringList {QStringLiteral("Stop and Quit"), QStringLiteral("Cancel")}));
    QVERIFY(asked_while_running);
    QVERIFY(sheet_up_when_asked);
    if (answer == 1) {
        QVERIFY(t.exits.isEmpty());
    } else {
        QCOMPARE(t.exits, QList<int> {0});
        QVERIFY(!partial_at_exit);
        QCOMPARE(live_at_exit, 0);
    }
    QVERIFY(t.dialogs->save_requests.isEmpty());
    QVERIFY(work.entryList({QStringLiteral("segment_*")}, QDir::Files).isEmpty());
}

void Tst_Quit::Quit_With_Nothing_Running_Asks_Nothing()
{
    Test_App t;
    t.Start();
    t.app->mainWindow()->findChild<QAction *>(QStringLiteral("actionQuit"))->trigger();
    QVERIFY(t.dialogs->alerts.isEmpty());
    QCOMPARE(t.exits, QList<int> {0});
}

QTEST_MAIN(Tst_Quit)
#include "tst_quit.moc"
