/*
 * Checks how the program starts and ends, in two ways. In-process tests prepare the temporary home
 * of a Test_App, call Start(), and then read the recorded alerts and exit statuses as well as the
 * app's own fields. Process tests launch the built executable with its own HOME and judge it by
 * its files, its /proc entry and its exit status. Both ways meet in the root Documents/Kestrana
 * under the home, where a running copy has a folder and, beside it, a file of the same name plus
 * ".lock". Anything that start-up is meant to find has to be in place before Start().
 */
#include "Test_Support.h"
#include "media/Media_Names.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// The process whose command line is exactly this one (the program's confinement keeps a fake from
// writing a note outside its work folder, so a test finds it this way); 0 when none runs.
pid_t Process_With_Command_Line(const QByteArrayList &arguments)
{
    // In /proc a command line has a NUL after each argument, the last one included, while join()
    // puts them only between: {"a", "b"} gives a\0b, and the appended NUL completes it. An extra
    // or missing argument therefore prevents a match.
    const QByteArray wanted = arguments.join('\0') + '\0';
    // /proc also holds folders that are not processes, such as "sys"; for those toLongLong()
    // leaves number false and the entry is passed over.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        QFile command_line(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // A process may end between the listing and this line. Its file then fails to open or
        // reads as empty, and neither equals the wanted bytes, so the search goes on.
        if (number && command_line.open(QIODevice::ReadOnly) && command_line.readAll() == wanted)
            return pid;
    }
    // No process in /proc has the number 0, so callers can test the result with > 0.
    return 0;
}

// Only computes the path and creates nothing, so tests can put a file, a link or a folder there
// before start-up sees it.
QString Root_Of(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("Documents/Kestrana"));
}

// The work folders of the copies that have used this root.
QStringList Copy_Folders(const QString &root)
{
    // Lock files are left out because they are not folders: a root holding 77 and 77.lock yields
    // just "77". Hidden folders are counted, so a leftover cannot escape the comparison by its
    // name.
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Creates or truncates a file and leaves the single byte "x" in it; the parent folder must exist.
// The content is no media, which the tests of files that cannot be opened rely on.
void Write_File(const QString &path)
{
    QFile file(path);
    // On failure the macro marks the test as failed and returns from this helper only; the caller
    // continues with its next line.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

// A copy of the program running in its own process with the given home.
struct Running_Copy
{
    QProcess process;
    // Empty until Start() has a process id to build it from.
    QString folder;

    // Returns true only once both the folder and its lock exist, so a caller may write into the
    // folder at once. After false the process may still be running; the destructor ends it.
    bool Start(const QString &home, const QStringList &arguments = {})
    {
        // Begins with the test's own environment so that PATH and the rest carry over. The changes
        // reach the child alone, and HOME in the test process stays as it was.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        // Lets the child create its windows without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KESTRANA_PATH), arguments);
        if (!process.waitForStarted())
            return false;
        // A copy started this way names its folder after its process id: id 4321 gives
        // Documents/Kestrana/4321 and 4321.lock. The id has to be read after waitForStarted(),
        // since QProcess reports 0 while nothing runs.
        const QString name = QString::number(process.processId());
        folder = home + QStringLiteral("/Documents/Kestrana/") + name;
        const QString lock = folder + QStringLiteral(".lock");
        return Wait_For([&] { return QFileInfo(folder).isDir() && QFileInfo::exists(lock); }, 15000);
    }
    ~Running_Copy()
    {
        // Also covers a test that leaves early through a failed check. In the tests the home is
        // declared before the copy and so destroyed after it, which means the child is gone before
        // its home folder is removed. The wait reaps the child and is limited to 5 s.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending. Each test builds its own
// home, so none needs the files of an earlier one.
class Tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    void Creates_The_Work_Folder_And_Shows_The_Window();
    void Empties_The_Work_Folder_Without_Following_Links();
    void Work_Folder_That_Cannot_Be_Made_Ends_With_Status_0_data();
    void Work_Folder_That_Cannot_Be_Made_Ends_With_Status_0();
    void Unusable_Work_Folder_Is_Reported_And_Ends_data();
    void Unusable_Work_Folder_Is_Reported_And_Ends();
    void Two_Copies_In_One_Process_Keep_Their_Own_Folders();
    void Folder_Of_An_Ended_Copy_Is_Emptied_And_A_Running_Ones_Kept();
    void Menu_Commands_Forward_And_Carry_Key_Equivalents();
    void Help_Pages_Open_Shipped_Files();
    void Arrow_Presses_Restart_One_Timer();
    void Arrow_Keys_Stay_With_A_Text_Input();
    void Closing_The_Window_Ends_With_Status_0();
    void Termination_Request_Ends_The_Program_With_Status_0();
    void File_Named_On_The_Command_Line_Is_Opened();
    void File_Named_On_The_Command_Line_That_Cannot_Be_Opened_Is_Reported_data();
    void File_Named_On_The_Command_Line_That_Cannot_Be_Opened_Is_Reported();
    void Termination_Request_During_A_Hanging_Probe_Ends_Program_And_Child();
};

void Tst_Startup::Creates_The_Work_Folder_And_Shows_The_Window()
{
    Test_App t;
    t.Start();
    // This copy's own folder inside the shared root, locked while it runs.
    QCOMPARE(t.app->Work_Root(), Root_Of(t.home));
    // absolutePath() drops the last part of the path, so this holds only if the copy's folder lies
    // directly below the root: root/77 gives root.
    QCOMPARE(QFileInfo(t.app->s_Output_Folder).absolutePath(), Root_Of(t.home));
    QVERIFY(QFileInfo(t.app->s_Output_Folder).isDir());
    QVERIFY(QFileInfo::exists(t.app->s_Output_Folder + QStringLiteral(".lock")));
    QCOMPARE(t.app->mainWindow()->windowTitle(), QStringLiteral("Kestrana"));
    QVERIFY(t.app->mainWindow()->isVisible());
    QVERIFY(t.app->mainWindow()->minimumSize().width() >= 800);
    QVERIFY(t.app->mainWindow()->minimumSize().height() >= 482);
    QVERIFY(t.dialogs->alerts.isEmpty());
    QVERIFY(t.exits.isEmpty());
    // Only the end of the path is compared, because the folder holding the tools differs between
    // machines.
    QVERIFY(t.app->sffmpegPath.endsWith(QLatin1String("ffmpeg")));
    QVERIFY(t.app->simg2webpPath.endsWith(QLatin1String("img2webp")));
}

void Tst_Startup::Empties_The_Work_Folder_Without_Following_Links()
{
    // The home exists from construction on but nothing has started yet, which leaves room to plant
    // the leftovers before Start().
    Test_App t;
    const QString work = Root_Of(t.home);
    const QString outside = t.home.filePath(QStringLiteral("keep"));
    // Left by copies that have ended: loose files, and a folder whose lock was released.
    QVERIFY(QDir().mkpath(work + QStringLiteral("/nested/deeper")));
    // A name of digits only, the form Running_Copy expects for a copy's folder, with no lock file
    // beside it.
    QVERIFY(QDir().mkpath(work + QStringLiteral("/4000000/inner")));
    QVERIFY(QDir().mkpath(outside));
    for (const QString &file :
         {work + QStringLiteral("/a.mp4"), work + QStringLiteral("/nested/deeper/b.wav"),
          work + QStringLiteral("/4000000/inner/c.mpg"), outside + QStringLiteral("/precious.txt")})
        Write_File(file);
    // Links are tried at both depths, directly in the root and inside a copy's folder, and to a
    // folder as well as to a file. A clean-up that went through any of them would delete
    // precious.txt.
    QVERIFY(QFile::link(outside, work + QStringLiteral("/link-to-outside")));
    QVERIFY(QFile::link(outside + QStringLiteral("/precious.txt"), work + QStringLiteral("/link-to-file")));
    QVERIFY(QFile::link(outside, work + QStringLiteral("/4000000/inner/link")));
    t.Start();
    QVERIFY(QFileInfo(work).isDir());
    const QString own = QFileInfo(t.app->s_Output_Folder).fileName();
    // The System flag makes Qt list broken links too, so a link left behind shows up even if its
    // target is gone. The listing is sorted by name, which puts "77" before "77.lock" as in the
    // expected list.
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             QStringList({own, own + QStringLiteral(".lock")}));
    QVERIFY(QDir(t.app->s_Output_Folder)
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
}

void Tst_Startup::Work_Folder_That_Cannot_Be_Made_Ends_With_Status_0_data()
{
    QTest::addColumn<QString>("kind");
    // Each string is searched for separately, so their order in the details does not matter.
    QTest::addColumn<QStringList>("cause"); // in the details, "<home>" for the home folder
    QTest::newRow("a file where the documents folder should be")
        << "file" << QStringList {"could not make its work folder", "Not a directory"};
    // The temporary path is known only when the test runs, so the row carries "<home>" and the
    // test puts the real path in its place.
    QTest::newRow("a read-only home") << "read-only home"
                                      << QStringList {"could not make its work folder", "Permission denied",
                                                      "Kestrana has no permission to use <home>."};
}

// Here the failure lies above the root: either Documents is a plain file, so no folder can be
// created below it, or the home refuses a new entry.
void Tst_Startup::Work_Folder_That_Cannot_Be_Made_Ends_With_Status_0()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, cause);
    Test_App t;
    const bool drop_rights = kind == QLatin1String("read-only home") && ::geteuid() == 0;
    if (kind == QLatin1String("file")) {
        QFile blocker(t.home.filePath(QStringLiteral("Documents")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the documents folder should be
        blocker.close();
    } else {
        // Readable and searchable by everyone, writable by no one; the super-user writes anyway, so the
        // start-up runs with a plain user's rights.
        QVERIFY(QFile::setPermissions(t.home.path(),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::ExeOther));
        if (drop_rights)
            QCOMPARE(::seteuid(65534), 0);
    }
    // No check may stand between this call and regaining the rights: a failing macro returns at
    // once, and the remaining tests would run with the plain user's rights. Going back works
    // because seteuid() from the super-user leaves the saved id at 0.
    t.Start();
    if (drop_rights)
        QCOMPARE(::seteuid(0), 0);
    // Gives the owner write permission again, so that the temporary home can be emptied and
    // removed at the end. It comes before the checks because a failed one would skip it.
    QFile::setPermissions(t.home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(t.dialogs->alerts.size(), 1);
    QCOMPARE(t.dialogs->alerts.first().message, QStringLiteral("Error"));
    QCOMPARE(t.dialogs->alerts.first().informative, QStringLiteral("Error #0008. Application will exit."));
    // The fixed text stays; the cause is in the details.
    const QString details = t.dialogs->alerts.first().details;
    // Taken by value because the placeholder is replaced in it. With a home of /tmp/h the last
    // string of the read-only row becomes "Kestrana has no permission to use /tmp/h."
    for (QString words : std::as_const(cause)) {
        words.replace(QLatin1String("<home>"), t.home.path());
        QVERIFY2(details.contains(words), qPrintable(details));
    }
    QCOMPARE(t.dialogs->alerts.first().buttons, QStringList {QStringLiteral("Close")});
    // One entry means that the end was requested exactly once, and its status is 0 even though
    // start-up failed.
    QCOMPARE(t.exits, QList<int> {0});
    QVERIFY(!QFileInfo::exists(t.home.filePath(QStringLiteral("Documents/Kestrana"))));
}

void Tst_Startup::Unusable_Work_Folder_Is_Reported_And_Ends_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("a file where the folder should be") << "file" << QStringLiteral("is a file, not a folder");
    QTest::newRow("a link to nothing") << "link" << QStringLiteral("which does not exist");
    QTest::newRow("a folder that cannot be written") << "read-only" << QStringLiteral("cannot write there");
}

// Unlike the test before, Documents itself is fine and only the root is unusable, which leads to a
// different alert that names the path and the reason.
void Tst_Startup::Unusable_Work_Folder_Is_Reported_And_Ends()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    Test_App t;
    const QString root = Root_Of(t.home);
    // Makes Documents only. The root is left out because each kind puts something different in its
    // place.
    QVERIFY(QDir().mkpath(QFileInfo(root).absolutePath()));
    // The super-user writes anywhere: take a plain user's rights while the folder is taken.
    const bool drop_rights = kind == QLatin1String("read-only") && ::geteuid() == 0;
    if (kind == QLatin1String("file")) {
        Write_File(root);
    } else if (kind == QLatin1String("link")) {
        // The target "gone" is never created; a symbolic link can be made without one.
        QVERIFY(QFile::link(t.home.filePath(QStringLiteral("gone")), root));
    } else {
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QFile::setPermissions(root,
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::ExeOther));
        if (drop_rights) {
            // The folders above must stay reachable for that user (its group is still the super-user's).
            const QFile::Permissions reach =
                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
            // Climbs from the root to just below "/": /tmp/h/Documents/Kestrana, /tmp/h/Documents,
            // /tmp/h, /tmp. A temporary home is private to its owner, so without this the plain
            // user could not even reach the root and the failure would be another one. Folders
            // that already grant the access are not touched, and for the others the bits are added
            // to those present.
            for (QString folder = root; folder != QStringLiteral("/");
                 folder = QFileInfo(folder).absolutePath())
                if ((QFileInfo(folder).permissions() & reach) != reach)
                    QVERIFY(QFile::setPermissions(folder, QFileInfo(folder).permissions() | reach));
            // Has to follow the loop, since changing the permissions of those folders needs the
            // rights given up here.
            QCOMPARE(::seteuid(65534), 0);
        }
    }
    t.Start();
    // Restored before the first check, as a failing check would return with the reduced rights
    // still in force.
    if (drop_rights)
        QCOMPARE(::seteuid(0), 0);
    QCOMPARE(t.dialogs->alerts.size(), 1);
    const auto &alert = t.dialogs->alerts.first();
    QCOMPARE(alert.message, QStringLiteral("The work folder cannot be used."));
    QVERIFY2(alert.informative.contains(root), qPrintable(alert.informative));
    QVERIFY2(alert.informative.contains(words), qPrintable(alert.informative));
    QVERIFY2(alert.informative.endsWith(QLatin1String("Application will exit.")),
             qPrintable(alert.informative));
    QCOMPARE(alert.buttons, QStringList {QStringLiteral("Close")});
    QCOMPARE(t.exits, QList<int> {0});
    // The window object exists even after a failed start, but it must not have been shown.
    QVERIFY(!t.app->mainWindow()->isVisible());
}

// Both copies have the same process id, so the id alone cannot keep their folders apart; the test
// requires different folders all the same.
void Tst_Startup::Two_Copies_In_One_Process_Keep_Their_Own_Folders()
{
    Test_App first;
    first.Start();
    // Written before the second start, because that start is when leftovers in the root are
    // cleared.
    Write_File(first.Work(QStringLiteral("clip.wav")));
    Test_App second;
    // HOME belongs to the whole process. It is set after the second object is constructed and
    // before its Start(), so that start-up works in the first copy's home.
    qputenv("HOME", first.home.path().toLocal8Bit()); // the same documents folder
    second.Start();
    QVERIFY(second.dialogs->alerts.isEmpty());
    QCOMPARE(second.app->Work_Root(), first.app->Work_Root());
    QVERIFY(second.app->s_Output_Folder != first.app->s_Output_Folder);
    QVERIFY(QFileInfo(second.app->s_Output_Folder).isDir());
    // The second start-up left the first copy's files alone.
    QVERIFY(QFileInfo::exists(first.Work(QStringLiteral("clip.wav"))));
    QCOMPARE(Copy_Folders(first.app->Work_Root()).size(), 2);
}

// Two real processes are needed here, since only a process that has truly gone can leave a lock
// behind that names nobody.
void Tst_Startup::Folder_Of_An_Ended_Copy_Is_Emptied_And_A_Running_Ones_Kept()
{
    Test_App t;
    const QString root = Root_Of(t.home);
    Running_Copy running, ended;
    QVERIFY(running.Start(t.home.path()));
    QVERIFY(ended.Start(t.home.path()));
    QVERIFY(running.folder != ended.folder);
    // Both files are written after both copies are up, so neither copy's own start-up can have
    // removed them.
    Write_File(running.folder + QStringLiteral("/audio.wav"));
    Write_File(ended.folder + QStringLiteral("/audio.wav"));
    // Ended without a word, as a crash would: its lock stays, naming a process that is gone.
    ended.process.kill();
    // Waiting also reaps the child. Until then an ended process still holds its id and would look
    // alive to a check by number.
    QVERIFY(ended.process.waitForFinished(5000));
    // Confirms the starting point: if the lock is missing later, the start below removed it.
    QVERIFY(QFileInfo::exists(ended.folder + QStringLiteral(".lock")));

    t.Start();
    QVERIFY(t.dialogs->alerts.isEmpty());
    QVERIFY(QFileInfo::exists(running.folder + QStringLiteral("/audio.wav")));
    QVERIFY(QFileInfo::exists(running.folder + QStringLiteral(".lock")));
    QVERIFY(!QFileInfo::exists(ended.folder));
    QVERIFY(!QFileInfo::exists(ended.folder + QStringLiteral(".lock")));
    // Which id is smaller is not known beforehand, so the expected names are sorted to match the
    // listing. Both orders compare text, so "1000" comes before "999".
    QStringList kept = {QFileInfo(running.folder).fileName(), QFileInfo(t.app->s_Output_Folder).fileName()};
    kept.sort();
    QCOMPARE(Copy_Folders(root), kept);
    // If the copy had ended meanwhile, its kept folder would prove nothing about running copies.
    QVERIFY(running.process.state() == QProcess::Running);
}

void Tst_Startup::Menu_Commands_Forward_And_Carry_Key_Equivalents()
{
    Test_App t;
    t.Start();
    QMainWindow *window = t.app->mainWindow();
    // These are object names, which findChild() looks up at any depth below the window. It returns
    // null for a name that is not there, so each result is checked before use.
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
    // For the other commands any key will do; only these two are held to an exact one.
    QCOMPARE(window->findChild<QAction *>(QStringLiteral("actionOpenVideo"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(window->findChild<QAction *>(QStringLiteral("actionQuit"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Q")));

    // The segment commands act once a video is open (they are disabled before).
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("actionAddSegment"))->isEnabled());
    // Stands in for opening a video: the fields are set by hand, and no file exists at this path.
    // The commands take notice only through Update_Command_States(), and trigger() has no effect
    // on a disabled action.
    t.app->s_File_Path = t.home.filePath(QStringLiteral("clip.mp4"));
    t.app->f_Exact_Duration_in_Seconds = 10.0;
    t.app->i_Duration_in_Seconds = 10;
    t.app->Update_Command_States();
    window->findChild<QAction *>(QStringLiteral("actionAddSegment"))->trigger();
    QCOMPARE(t.app->array_Segments.size(), 1);
    window->findChild<QAction *>(QStringLiteral("actionRemoveAllSegments"))->trigger();
    QCOMPARE(t.app->array_Segments.size(), 0);
    window->findChild<QAction *>(QStringLiteral("actionOpenVideo"))->trigger();
    QCOMPARE(t.dialogs->open_requests.size(), 1);
    // The eighteen long-standing extensions first, then today's videos and the sound files.
    QCOMPARE(t.dialogs->open_requests.first().first.mid(0, 18), Video_Extensions());
    QVERIFY(t.dialogs->open_requests.first().first.contains(QStringLiteral("mkv")));
    QVERIFY(t.dialogs->open_requests.first().first.contains(QStringLiteral("m4a")));
    QVERIFY(!t.dialogs->open_requests.first().second);
    // The status is recorded in exits and the test process runs on, which is why it can be checked
    // on the next line.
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
        // toLocalFile() is empty for a web address, so a page that is not a file on this machine
        // fails here.
        QVERIFY2(QFileInfo::exists(url.toLocalFile()), qPrintable(url.toString()));
        distinct.insert(url.toLocalFile());
    }
    // The set drops duplicates; four entries show that no two commands open the same page.
    QCOMPARE(distinct.size(), 4);
}

void Tst_Startup::Arrow_Presses_Restart_One_Timer()
{
    Test_App t;
    t.Start();
    QMainWindow *window = t.app->mainWindow();
    // Key presses reach the window's handling reliably only once it is active.
    QVERIFY(QTest::qWaitForWindowActive(window));
    t.app->f_Timeline_Position = 50.0f;
    // Presses well inside the 0.2 s of each other, with margin for a loaded machine.
    for (int i = 0; i < 5; ++i) {
        // Each press starts the wait anew. The five take about 200 ms together, but only about 40
        // ms have passed since the last one when the loop ends, so nothing has moved yet.
        QTest::keyClick(window, Qt::Key_Right);
        QVERIFY(t.app->timerKeyRight.isActive());
        QTest::qWait(40);
    }
    QCOMPARE(t.app->f_Timeline_Position, 50.0f); // still waiting for the last press
    QTRY_COMPARE_WITH_TIMEOUT(t.app->f_Timeline_Position, 52.0f, 1000);
    // Longer than the 0.2 s interval, so a second step still pending would show up. Five separate
    // steps of 2 would have led to 60 instead of 52.
    QTest::qWait(300);
    QCOMPARE(t.app->f_Timeline_Position, 52.0f); // one step for the burst
    // The pause lets the first wait run out before the second press, so both count: 52 to 50, then
    // 50 to 48.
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
    // The window is its parent and deletes it.
    auto *input = new QLineEdit(window);
    window->statusBar()->addWidget(input);
    input->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Right);
    QVERIFY(!t.app->timerKeyRight.isActive());
    // This time the key goes to the window itself, with Shift held, while the input keeps the
    // focus.
    QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(!t.app->timerKeyRight.isActive());
}

void Tst_Startup::Closing_The_Window_Ends_With_Status_0()
{
    Test_App t;
    t.Start();
    // close() does its work before it returns, so the status can be checked without running the
    // event loop.
    t.app->mainWindow()->close();
    QCOMPARE(t.exits, QList<int> {0});
}

void Tst_Startup::Termination_Request_Ends_The_Program_With_Status_0()
{
    QTemporaryDir home;
    Running_Copy copy;
    QVERIFY(copy.Start(home.path()));
    // Start() returns as soon as the folder and the lock exist, which may be before start-up has
    // finished; this gives the copy time to get further.
    QTest::qWait(300);
    copy.process.terminate();
    QVERIFY(copy.process.waitForFinished(10000));
    // terminate() sends SIGTERM. A program killed by the signal would be reported as CrashExit, so
    // NormalExit shows that it handled the request, and only then does the exit code mean
    // anything.
    QCOMPARE(copy.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.process.exitCode(), 0);
}

void Tst_Startup::File_Named_On_The_Command_Line_Is_Opened()
{
    QTemporaryDir home;
    // The space is deliberate: the work name replaces it, so "Named Clip.mp4" is expected to
    // produce "Named_Clip.wav".
    const QString clip = Make_Clip(home.path(), QStringLiteral("Named Clip.mp4"), 2, true);
    Running_Copy copy;
    QVERIFY(copy.Start(home.path(), {clip}));
    // The preparation extracts its sound into the copy's work folder under its work name.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(copy.folder + QStringLiteral("/Named_Clip.wav")), 30000);
    copy.process.terminate();
    QVERIFY(copy.process.waitForFinished(10000));
    QCOMPARE(copy.process.exitCode(), 0);
}

void Tst_Startup::File_Named_On_The_Command_Line_That_Cannot_Be_Opened_Is_Reported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("make");
    QTest::addColumn<QString>("words");
    // The only row without a file. The others write the same single byte under different names,
    // including one with a video extension, so the refusal must come from the content and not from
    // the name.
    QTest::newRow("missing") << QStringLiteral("gone.mp4") << false << QStringLiteral("does not exist");
    QTest::newRow("text named .txt") << QStringLiteral("notes.txt") << true
                                     << QStringLiteral("cannot be opened because ffmpeg cannot read it");
    QTest::newRow("text without extension")
        << QStringLiteral("clip") << true << QStringLiteral("cannot be opened because ffmpeg cannot read it");
    QTest::newRow("text named .mkv") << QStringLiteral("notes.mkv") << true
                                     << QStringLiteral("cannot be opened because ffmpeg cannot read it");
}

void Tst_Startup::File_Named_On_The_Command_Line_That_Cannot_Be_Opened_Is_Reported()
{
    QFETCH(QString, name);
    QFETCH(bool, make);
    QFETCH(QString, words);
    Test_App t;
    t.Start();
    const QString path = t.home.filePath(name);
    if (make)
        Write_File(path);
    // Called directly after a normal start, in place of passing the path to a separate process, so
    // the alert can be read from the recorded dialogs.
    t.app->Open_Command_Line_File(path);
    // The answer comes only after ffmpeg has been tried on the file, so the alert must not be
    // looked for before the app is idle.
    QVERIFY(Wait_Until_Idle(*t.app));
    QCOMPARE(t.dialogs->alerts.size(), 1);
    QCOMPARE(t.dialogs->alerts.first().message, QStringLiteral("The file could not be opened."));
    QVERIFY(t.dialogs->alerts.first().informative.contains(path));
    QVERIFY2(t.dialogs->alerts.first().informative.contains(words),
             qPrintable(t.dialogs->alerts.first().informative));
    // A path here would mean an open file, so a refused one must leave it empty.
    QVERIFY(t.app->s_File_Path.isEmpty());
}

void Tst_Startup::Termination_Request_During_A_Hanging_Probe_Ends_Program_And_Child()
{
    QTemporaryDir home;
    const QString clip = Make_Clip(home.path(), QStringLiteral("clip.mp4"), 2, true);
    // "ffmpeg" on PATH is the fake, hanging in the length probe of the opened file.
    const QString real_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("bin")));
    // The link carries the name the program looks for but leads to the fake tool. The real path
    // was looked up before, and is handed on in FAKE_TOOL_FFMPEG because a search by name in the
    // child's PATH would find this link first.
    QVERIFY(QFile::link(QStringLiteral(FAKE_TOOL_PATH), home.filePath(QStringLiteral("bin/ffmpeg"))));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PATH"),
                       home.filePath(QStringLiteral("bin")) + u':'
                           + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("FAKE_TOOL_MODE"), QStringLiteral("hang-probe"));
    environment.insert(QStringLiteral("FAKE_TOOL_FFMPEG"), real_ffmpeg);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KESTRANA_PATH), {clip});
    QVERIFY(program.waitForStarted());
    // The length probe of the clip, as the fake on PATH got it.
    const QByteArrayList probe {home.filePath(QStringLiteral("bin/ffmpeg")).toLocal8Bit(), "-protocol_whitelist",
                                "file,pipe", "-i", clip.toLocal8Bit()};
    // Assigned inside the retried condition below, so once the wait succeeds it holds the id of
    // the hanging fake for the checks and the clean-up.
    pid_t child = 0;
    QTRY_VERIFY_WITH_TIMEOUT((child = Process_With_Command_Line(probe)) > 0, 30000);
    // Whatever the outcome, the test leaves no process of its own behind.
    const std::unique_ptr<void, std::function<void(void *)>> cleanup(&program, [&](void *) {
        // The unique_ptr serves only to run this code on leaving the test, and nothing is deleted.
        // It needs a non-null pointer, as the deleter is not called for null, and being declared
        // after program it runs while program still exists.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(2000);
        }
        // Only the fake of this test: its command line names the test's own folder.
        QFile command_line(QStringLiteral("/proc/%1/cmdline").arg(child));
        // Once the fake has been reaped, its number may be gone or belong to another process. In
        // the first case the file does not open, in the second the home path is missing from it,
        // and no signal is sent.
        if (command_line.open(QIODevice::ReadOnly)
            && command_line.readAll().contains(home.path().toLocal8Bit()))
            ::kill(child, SIGKILL);
    });
    // Signal 0 delivers nothing and only asks whether the process exists. An ended process still
    // counts until it is reaped, so the final check fails if the fake was stopped but never waited
    // for.
    QCOMPARE(::kill(child, 0), 0); // the probe hangs
    program.terminate();
    // The fake is still hanging when the request arrives, so the program can end within this time
    // only by not waiting for the probe to finish.
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Stopped and reaped with it, not left behind.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(child, 0) != 0, 3000);
}

// Supplies main() with the application object that the widgets need. The moc output is included
// afterwards because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(Tst_Startup)
#include "tst_startup.moc"
