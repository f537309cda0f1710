#include "Test_Support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QStatusBar>
#include <QTest>

class Tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    void Creates_The_Work_Folder_And_Shows_The_Window();
    void Empties_The_Work_Folder_Without_Following_Links();
    void Work_Folder_That_Cannot_Be_Made_Ends_With_Status_0();
    void Menu_Commands_Forward_And_Carry_Key_Equivalents();
    void Help_Pages_Open_Shipped_Files();
    void Arrow_Presses_Restart_One_Timer();
    void Arrow_Keys_Stay_With_A_Text_Input();
    void Closing_The_Window_Ends_With_Status_0();
    void Termination_Request_Ends_The_Program_With_Status_0();
    void File_Named_On_The_Command_Line_Is_Opened();
};

void Tst_Startup::Creates_The_Work_Folder_And_Shows_The_Window()
{
    Test_App t;
    t.Start();
    QCOMPARE(t.app->s_Output_Folder, t.home.filePath(QStringLiteral("Documents/Kestrana")));
    QVERIFY(QFileInfo(t.app->s_Output_Folder).isDir());
    QCOMPARE(t.app->mainWindow()->windowTitle(), QStringLiteral("Kestrana"));
    QVERIFY(t.app->mainWindow()->isVisible());
    QVERIFY(t.app->mainWindow()->minimumSize().width() >= 800);
    QVERIFY(t.app->mainWindow()->minimumSize().height() >= 482);
    QVERIFY(t.dialogs->alerts.isEmpty());
    QVERIFY(t.exits.isEmpty());
    QVERIFY(t.app->sffmpegPath.endsWith(QLatin1String("ffmpeg")));
    QVERIFY(t.app->simg2webpPath.endsWith(QLatin1String("img2webp")));
}

void Tst_Startup::Empties_The_Work_Folder_Without_Following_Links()
{
    Test_App t;
    const QString work = t.home.filePath(QStringLiteral("Documents/Kestrana"));
    const QString outside = t.home.filePath(QStringLiteral("keep"));
    QVERIFY(QDir().mkpath(work + QStringLiteral("/nested/deeper")));
    QVERIFY(QDir().mkpath(outside));
    for (const QString &file :
         {work + QStringLiteral("/a.mp4"), work + QStringLiteral("/nested/deeper/b.wav"),
          outside + QStringLiteral("/precious.txt")}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QVERIFY(QFile::link(outside, work + QStringLiteral("/link-to-outside")));
    QVERIFY(QFile::link(outside + QStringLiteral("/precious.txt"), work + QStringLiteral("/link-to-file")));
    t.Start();
    QVERIFY(QFileInfo(work).isDir());
    QCOMPARE(
        QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden).size(),
        0);
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
}

void Tst_Startup::Work_Folder_That_Cannot_Be_Made_Ends_With_Status_0()
{
    Test_App t;
    QFile blocker(t.home.filePath(QStringLiteral("Documents")));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the documents folder should be
    blocker.close();
    t.Start();
    QCOMPARE(t.dialogs->alerts.size(), 1);
    QCOMPARE(t.dialogs->alerts.first().message, QStringLiteral("Error"));
    QCOMPARE(t.dialogs->alerts.first().informative, QStringLiteral("Error #0008. Application will exit."));
    QCOMPARE(t.dialogs->alerts.first().buttons, QStringList {QStringLiteral("Close")});
    QCOMPARE(t.exits, QList<int> {0});
}

void Tst_Startup::Menu_Commands_Forward_And_Carry_Key_Equivalents()
{
    Test_App t;
    t.Start();
    QMainWindow *window = t.app->mainWindow();
    const QStringList needed = {QStringLiteral("actionOpenVideo"),
                                QStringLiteral("actionAddSegment"),
                                QStringLiteral("actionRemoveAllSegments"),
                                QStringLiteral("actionTrim"),
                                QStringLiteral("actionSlice"),
                                QStringLiteral("actionTrimAudio"),
                                QStringLiteral("actionSplitAudio"),
                                QStringLiteral("actionJoin"),
                                QStringLiteral("actionCaptureFrame"),
                                QStringLiteral("actionExportFrames"),
                                QStringLiteral("actionQuit")};
    for (const QString &name : needed) {
        auto *action = window->findChild<QAction *>(name);
        QVERIFY2(action, qPrintable(name));
        QVERIFY2(!action->shortcut().isEmpty(), qPrintable(name));
    }
    QCOMPARE(window->findChild<QAction *>(QStringLiteral("actionOpenVideo"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(window->findChild<QAction *>(QStringLiteral("actionQuit"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Q")));

    window->findChild<QAction *>(QStringLiteral("actionAddSegment"))->trigger();
    QCOMPARE(t.app->array_Segments.size(), 1);
    window->findChild<QAction *>(QStringLiteral("actionRemoveAllSegments"))->trigger();
    QCOMPARE(t.app->array_Segments.size(), 0);
    window->findChild<QAction *>(QStringLiteral("actionOpenVideo"))->trigger();
    QCOMPARE(t.dialogs->open_requests.size(), 1);
    QCOMPARE(t.dialogs->open_requests.first().first.size(), 18);
    QVERIFY(!t.dialogs->open_requests.first().second);
    window->findChild<QAction *>(QStringLiteral("actionQuit"))->trigger();
    QCOMPARE(t.exits, QList<int> {0});
}

void Tst_Startup::Help_Pages_Open_Shipped_Files()
{
    Test_App t;
    t.Start();
    t.app->OnMenuHelpAppHomePage();
    t.app->OnMenuHelpCompanyHomePage();
    t.app->OnMenuHelpPrivacyPolicy();
    t.app->OnMenuHelpSubmitTicket();
    QCOMPARE(t.dialogs->opened.size(), 4);
    QSet<QString> distinct;
    for (const QUrl &url : t.dialogs->opened) {
        QVERIFY2(QFileInfo::exists(url.toLocalFile()), qPrintable(url.toString()));
        distinct.insert(url.toLocalFile());
    }
    QCOMPARE(distinct.size(), 4);
}

void Tst_Startup::Arrow_Presses_Restart_One_Timer()
{
    Test_App t;
    t.Start();
    QMainWindow *window = t.app->mainWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    t.app->f_Timeline_Position = 50.0f;
    // Presses well inside the 0.2 s of each other, with margin for a loaded machine.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(window, Qt::Key_Right);
        QVERIFY(t.app->timerKeyRight.isActive());
        QTest::qWait(40);
    }
    QCOMPARE(t.app->f_Timeline_Position, 50.0f); // still waiting for the last press
    QTRY_COMPARE_WITH_TIMEOUT(t.app->f_Timeline_Position, 52.0f, 1000);
    QTest::qWait(300);
    QCOMPARE(t.app->f_Timeline_Position, 52.0f); // one step for the burst
    QTest::keyClick(window, Qt::Key_Left);
    QTest::qWait(300);
    QTest::keyClick(window, Qt::Key_Left);
    QTRY_COMPARE_WITH_TIMEOUT(t.app->f_Timeline_Position, 48.0f, 1000); // two steps 0.3 s apart
}

void Tst_Startup::Arrow_Keys_Stay_With_A_Text_Input()
{
    Test_App t;
    t.Start();
    QMainWindow *window = t.app->mainWindow();
    auto *input = new QLineEdit(window);
    window->statusBar()->addWidget(input);
    input->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Right);
    QVERIFY(!t.app->timerKeyRight.isActive());
    QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(!t.app->timerKeyRight.isActive());
}

void Tst_Startup::Closing_The_Window_Ends_With_Status_0()
{
    Test_App t;
    t.Start();
    t.app->mainWindow()->close();
    QCOMPARE(t.exits, QList<int> {0});
}

void Tst_Startup::Termination_Request_Ends_The_Program_With_Status_0()
{
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KESTRANA_PATH), {});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.filePath(QStringLiteral("Documents/Kestrana"))).isDir(), 10000);
    QTest::qWait(300);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void Tst_Startup::File_Named_On_The_Command_Line_Is_Opened()
{
    QTemporaryDir home;
    const QString clip = Make_Clip(home.path(), QStringLiteral("Named Clip.mp4"), 2, true);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KESTRANA_PATH), {clip});
    QVERIFY(program.waitForStarted());
    // The preparation extracts its sound into the work folder under its work name.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(home.filePath(QStringLiteral("Documents/Kestrana/Named_Clip.wav"))), 30000);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(Tst_Startup)
#include "tst_startup.moc"
