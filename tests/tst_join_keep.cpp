/*
 * Runs a complete application object with scripted dialog answers and checks what becomes of a
 * joined video that has not been saved. The unsaved state comes either from a real join through
 * the join windows or from Take_Joined, which copies a clip made once for the class. The tests
 * then leave the video by quitting, closing, opening, joining again, ending the session or
 * terminating. Afterwards they compare the file's bytes, its marker and s_Unsaved_Join with what
 * the answer calls for. Answers must be queued before the action that raises the question.
 */
#include "Test_Support.h"
#include "app/Files.h"
#include "app/Work_Folder.h"
#include "join/Unsaved_Join.h"
#include "join/Window_Concatenate_Dimension.h"
#include "join/Window_Order_Concatenate.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

// The joined video is the user's work: no ending, other video or other join leaves it without the user's
// word, Save… keeps it exactly, and a copy that could not ask leaves it to the next start.
class Tst_Join_Keep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Save_Names_data();
    void Save_Names();
    void Start_Up_Moves_Marked_Results_And_Removes_The_Rest();
    void Real_Join_Is_Saved_Exactly_And_Quit_Asks();
    void Leaving_Asks_data();
    void Leaving_Asks();
    void Session_End_Without_Asking_Keeps_It();
    void Termination_Signal_Keeps_It_For_The_Next_Start_data();
    void Termination_Signal_Keeps_It_For_The_Next_Start();

private:
    // A joined file taken up for editing, as a join leaves it.
    QString Take_Joined(Test_App &t);
    // A file that cannot be opened reads as empty, so comparing it with known content fails the
    // check instead of needing a separate error path.
    static QByteArray Bytes(const QString &path);
    // Holds the clips for the life of the test object. The tests open or copy them and never write
    // to them.
    QTemporaryDir media;
    QString red, blue, joined_fixture;
};

QByteArray Tst_Join_Keep::Bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Qt Test calls this once before the first test function, so the clips are encoded a single time.
// red and blue are the sources of a join; joined_fixture takes the place of a join's output.
void Tst_Join_Keep::initTestCase()
{
    red = Make_Clip(media.path(), QStringLiteral("red.mp4"), 1, true, QStringLiteral("160x120"),
                    QStringLiteral("red"));
    blue = Make_Clip(media.path(), QStringLiteral("blue.mp4"), 1, true, QStringLiteral("160x120"),
                     QStringLiteral("blue"));
    joined_fixture = Make_Clip(media.path(), QStringLiteral("joined.mpg"), 2, true);
}

// Needs a started application, since the output folder comes from it. The source path handed to
// Join_Result_Taken is never created on disk: what the tests see of it is its name, which gives
// the offered "red-joined.mpg".
QString Tst_Join_Keep::Take_Joined(Test_App &t)
{
    // QFile::copy does not create folders, so join-1 has to exist before the fixture is copied in.
    QDir(t.app->s_Output_Folder).mkpath(QStringLiteral("join-1"));
    const QString result = t.Work(QStringLiteral("join-1/concatenated-1.mpg"));
    QFile::copy(joined_fixture, result);
    Use_Video(*t.app, result, true);
    t.app->Join_Result_Taken(result, t.Work(QStringLiteral("join-1/sources/red.mpg")));
    return result;
}

// The expected name is the source's file name up to its last dot, then "-joined", then the
// extension of the result. So red.mpg with concatenated-1.mpg gives red-joined.mpg.
void Tst_Join_Keep::Save_Names_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("name");
    QTest::newRow("intermediate of a join") << "/w/join-1/sources/red.mpg"
                                            << "/w/join-1/concatenated-1.mpg"
                                            << "red-joined.mpg";
    QTest::newRow("copy join keeps the container") << "/v/Holiday 1.mov"
                                                   << "/w/join-2/joined-2.mov"
                                                   << "Holiday 1-joined.mov";
    // Only the last suffix is cut: a.b.c.mkv leaves a.b.c, and the inner dots stay.
    QTest::newRow("dots in the name") << "/v/a.b.c.mkv"
                                      << "/w/x.mkv"
                                      << "a.b.c-joined.mkv";
    // Shows that the extension is the result's and not the source's: the .mp4 of the source is
    // dropped and nothing replaces it.
    QTest::newRow("result without extension") << "/v/a.mp4"
                                              << "/w/joined"
                                              << "a-joined";
}

void Tst_Join_Keep::Save_Names()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    QFETCH(QString, name);
    QCOMPARE(Joined_Save_Name(source, result), name);
}

// Lays out the folder of an ended copy with one marked result, one unmarked result, an
// intermediate and a loose work file, then lets a new Work_Folder take the same root. Only the
// marked result may come through.
void Tst_Join_Keep::Start_Up_Moves_Marked_Results_And_Removes_The_Rest()
{
    QTemporaryDir root;
    // A copy that ended: its folder has no held lock.
    const QString dead = root.filePath(QStringLiteral("4242"));
    QDir().mkpath(dead + QStringLiteral("/join-1/sources"));
    QDir().mkpath(dead + QStringLiteral("/join-2"));
    // The file closes when the lambda returns, so the bytes are on disk before Work_Folder looks
    // at them.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(dead + QStringLiteral("/join-1/concatenated-1.mpg"), "first result");
    write(dead + QStringLiteral("/join-1/sources/a.mpg"), "intermediate");
    // The marker is what sets join-1 apart from join-2. The name stored in it comes back as
    // save_name after the move.
    QVERIFY(Write_Unsaved_Join_Marker(dead + QStringLiteral("/join-1/concatenated-1.mpg"), "a-joined.mpg"));
    write(dead + QStringLiteral("/join-2/concatenated-2.mpg"), "saved earlier: no marker");
    write(dead + QStringLiteral("/clip.wav"), "work file");

    Work_Folder folder;
    QCOMPARE(folder.Take(root.path()), Work_Folder::State::Ready);
    // The whole folder of the ended copy goes, and with it the intermediate, the unmarked result
    // and clip.wav.
    QVERIFY(!QFileInfo::exists(dead));
    const QList<Kept_Join> kept = folder.Kept_Joins();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().save_name, QStringLiteral("a-joined.mpg"));
    // The result now lies in a folder of its own inside the new copy's work folder, so it no
    // longer depends on the old one.
    QCOMPARE(QFileInfo(kept.first().result).path(), folder.Path() + QStringLiteral("/recovered-1"));
    QCOMPARE(Bytes(kept.first().result), QByteArray("first result"));
    QVERIFY(QFileInfo::exists(Unsaved_Join_Marker_Path(kept.first().result)));
    QCOMPARE(Kept_Joins_In(folder.Path()).size(), 1); // still marked, in case this copy ends too
}

// Goes through the join as a user would, then quits twice: the first quit is cancelled and must
// change nothing, the second saves and must end the program.
void Tst_Join_Keep::Real_Join_Is_Saved_Exactly_And_Quit_Asks()
{
    Test_App t;
    t.Start();
    QVERIFY(!t.app->mainWindow()->findChild<QAction *>(QStringLiteral("actionSaveJoinedVideo"))->isEnabled());
    t.dialogs->open_answers << QStringList {red, blue};
    t.app->OnToolbarConcatenate();
    // The work behind each step goes on after the call returns. The next window's pointer is used
    // only after this wait, when the step that opens it has finished.
    QVERIFY(Wait_Until_Idle(*t.app));
    t.app->window_Concatenate_Dimension->OnOK();
    QVERIFY(Wait_Until_Idle(*t.app));
    QSignalSpy prepared(t.app.get(), &AppDelegate::Preparation_Finished);
    t.app->p_Window_Order_Concatenate->OnConcatenate();
    QVERIFY(Wait_Until_Idle(*t.app));
    const QString result = t.Work(QStringLiteral("join-1/concatenated-1.mpg"));
    QCOMPARE(t.app->s_File_Path, result);
    // The current video and the unsaved join are the same file here; the first can move on to
    // another video only once the second has been settled.
    QCOMPARE(t.app->s_Unsaved_Join, result);
    QVERIFY(prepared.wait(60000));
    auto *save = t.app->mainWindow()->findChild<QAction *>(QStringLiteral("actionSaveJoinedVideo"));
    QVERIFY(save->isEnabled());

    // Quit: Cancel keeps the program and the file.
    t.dialogs->alert_answers << 2;
    t.app->OnMenuQuit();
    QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("The joined video is not saved. Save it first?"));
    // Scripted answers are positions in this list, so 2 is Cancel and 0 is Save…. A change of
    // button order changes what every queued answer means.
    QCOMPARE(t.dialogs->alerts.last().buttons,
             (QStringList {QStringLiteral("Save…"), QStringLiteral("Discard"), QStringLiteral("Cancel")}));
    QVERIFY(t.exits.isEmpty());
    QVERIFY(QFileInfo::exists(result));

    // Quit: Save…, the panel offers the first source's name, the file is the join's to the byte.
    const QByteArray joined = Bytes(result);
    // Bytes gives an empty array on failure, so without this check two unreadable files would
    // compare as equal below.
    QVERIFY(joined.size() > 1000);
    const QString chosen = t.home.filePath(QStringLiteral("mine.mpg"));
    t.dialogs->alert_answers << 0;
    t.dialogs->save_answers << chosen;
    t.app->OnMenuQuit();
    QCOMPARE(t.dialogs->save_requests.last().second, QStringLiteral("red-joined.mpg"));
    QCOMPARE(Bytes(chosen), joined);
    // Exactly one exit, with status 0: the cancelled quit added none.
    QCOMPARE(t.exits, QList<int> {0});
    QVERIFY(!save->isEnabled());
    // Saving also removes the marker, so the next start has nothing to offer.
    QVERIFY(Kept_Joins_In(t.app->s_Output_Folder).isEmpty());
}

void Tst_Join_Keep::Leaving_Asks_data()
{
    QTest::addColumn<QString>("leaving"); // quit, close, open, join, session
    QTest::addColumn<int>("answer"); // 0 Save…, 1 Discard, 2 Cancel; 3: Save… and the panel cancelled
    // Five ways of leaving with three answers each make 15 rows; the two rows after the loop add
    // the cancelled save panel.
    for (const char *leaving : {"quit", "close", "open", "join", "session"}) {
        QTest::addRow("%s, Save…", leaving) << QString::fromLatin1(leaving) << 0;
        QTest::addRow("%s, Discard", leaving) << QString::fromLatin1(leaving) << 1;
        QTest::addRow("%s, Cancel", leaving) << QString::fromLatin1(leaving) << 2;
    }
    QTest::newRow("quit, save panel cancelled") << QStringLiteral("quit") << 3;
    QTest::newRow("open, save panel cancelled") << QStringLiteral("open") << 3;
}

void Tst_Join_Keep::Leaving_Asks()
{
    QFETCH(QString, leaving);
    QFETCH(int, answer);
    Test_App t;
    t.Start();
    const QString result = Take_Joined(t);
    const QByteArray bytes = Bytes(result);
    const QString chosen = t.home.filePath(QStringLiteral("saved.mpg"));
    // Row value 3 presses Save… (button 0) but queues no path for the panel, which then counts as
    // cancelled.
    t.dialogs->alert_answers << (answer == 3 ? 0 : answer);
    if (answer == 0)
        t.dialogs->save_answers << chosen;
    // Whether the action went through is read differently for each way of leaving: a recorded
    // exit, the current path, an opened join window or the returned value.
    bool went_on = false;
    if (leaving == QLatin1String("quit")) {
        t.app->OnMenuQuit();
        went_on = !t.exits.isEmpty();
    } else if (leaving == QLatin1String("close")) {
        t.app->mainWindow()->close();
        went_on = !t.exits.isEmpty();
    } else if (leaving == QLatin1String("open")) {
        t.app->OpenFile(red);
        went_on = t.app->s_File_Path == red;
    } else if (leaving == QLatin1String("join")) {
        t.dialogs->open_answers << QStringList {red, blue};
        t.app->OnToolbarConcatenate();
        QVERIFY(Wait_Until_Idle(*t.app));
        went_on = t.app->window_Concatenate_Dimension != nullptr;
        // The window has been noted by now; closing it keeps a second join from staying open
        // during the checks below. It is called whether or not the window appeared.
        t.app->Cancel_Window_Concatenate();
    } else {
        // The argument true lets the application ask; the session-end test below passes false.
        went_on = t.app->Session_End_Agreed(true);
    }
    QCOMPARE(t.dialogs->alerts.size(), 1);
    QCOMPARE(t.dialogs->alerts.first().message,
             QStringLiteral("The joined video is not saved. Save it first?"));
    QCOMPARE(went_on, answer == 0 || answer == 1);
    // Never removed by the question: Discard leaves it to the work folder's clean-up at the next start.
    QCOMPARE(Bytes(result), bytes);
    if (answer == 0) {
        QCOMPARE(Bytes(chosen), bytes);
        QCOMPARE(t.dialogs->save_requests.last().second, QStringLiteral("red-joined.mpg"));
    }
    // Cancel and a cancelled panel keep both the path and the marker. Discard clears both while
    // the file stays, so the next start finds it unmarked and does not bring it back.
    const bool still_unsaved = answer >= 2;
    QCOMPARE(t.app->s_Unsaved_Join.isEmpty(), !still_unsaved);
    QCOMPARE(QFileInfo::exists(Unsaved_Join_Marker_Path(result)), still_unsaved);
    if (leaving == QLatin1String("open") && went_on) {
        // Opening the same video again asks nothing.
        t.app->OpenFile(red);
        QCOMPARE(t.dialogs->alerts.size(), 1);
    }
}

void Tst_Join_Keep::Session_End_Without_Asking_Keeps_It()
{
    Test_App t;
    t.Start();
    const QString result = Take_Joined(t);
    // With asking ruled out the session end is agreed to at once, and the marker that stays behind
    // is what saves the video.
    QVERIFY(t.app->Session_End_Agreed(false));
    QVERIFY(t.dialogs->alerts.isEmpty());
    QCOMPARE(Kept_Joins_In(t.app->s_Output_Folder).size(), 1);
    QVERIFY(QFileInfo::exists(result));
}

void Tst_Join_Keep::Termination_Signal_Keeps_It_For_The_Next_Start_data()
{
    QTest::addColumn<int>("answer"); // at the next start: 0 Save…, 1 Open, 2 Discard, 3 Later
    QTest::newRow("saved at the next start") << 0;
    QTest::newRow("opened at the next start") << 1;
    QTest::newRow("discarded at the next start") << 2;
    QTest::newRow("later") << 3;
}

// The first copy ends without asking, then up to two further copies start in the same home. The
// first of them must offer the video, and the second shows whether the answer was final.
void Tst_Join_Keep::Termination_Signal_Keeps_It_For_The_Next_Start()
{
    QFETCH(int, answer);
    // Held by pointer so that the copy can be destroyed halfway through the test, before the next
    // one starts.
    auto t = std::make_unique<Test_App>();
    t->Start();
    const QString result = Take_Joined(*t);
    const QByteArray bytes = Bytes(result);
    const QString home = t->home.path();
    // Otherwise destroying the first copy would delete its home and the kept video with it. The
    // test removes the folder itself at the end.
    t->home.setAutoRemove(false);
    // What the signal's handler calls: it cannot ask.
    t->app->applicationWillTerminate();
    QCOMPARE(t->exits, QList<int> {0});
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY(QFileInfo::exists(result));
    t.reset(); // the copy has ended; its work folder is no one's

    const QString chosen = home + QStringLiteral("/recovered.mpg");
    for (int start = 0; start < 2; ++start) {
        // This copy's own temporary folder is made beside the old home. HOME is then pointed at
        // the old home before the AppDelegate is built again, so the new one works where the first
        // left its files.
        Test_App next(home + QStringLiteral("/../kestrana-next-XXXXXX"));
        qputenv("HOME", home.toLocal8Bit());
        // The AppDelegate owns the dialogs; next.dialogs only points at them and is valid as long
        // as that application lives.
        next.app =
            std::make_unique<AppDelegate>(std::unique_ptr<Dialogs>(next.dialogs = new Scripted_Dialogs));
        // The hook belongs to the AppDelegate just replaced, so it is set again; exits are
        // recorded instead of ending the test process.
        next.app->Exit_Process = [&next](int status) { next.exits.append(status); };
        // The question comes up inside Start, so the answers must be waiting before it.
        next.dialogs->alert_answers << answer;
        if (answer == 0)
            next.dialogs->save_answers << chosen;
        next.Start();
        if (start == 1) {
            // Only what the user kept for later is offered again.
            QCOMPARE(next.dialogs->alerts.size(), answer == 3 ? 1 : 0);
            break;
        }
        QCOMPARE(next.dialogs->alerts.size(), 1);
        QCOMPARE(next.dialogs->alerts.first().message,
                 QStringLiteral("A joined video was not saved when Kestrana last ended."));
        QVERIFY(next.dialogs->alerts.first().informative.contains(QStringLiteral("red-joined.mpg")));
        const QList<Kept_Join> kept =
            Kept_Joins_In(next.app->s_Output_Folder + QStringLiteral("/recovered-1"));
        if (answer == 0) {
            QCOMPARE(Bytes(chosen), bytes);
            QVERIFY(kept.isEmpty());
        } else if (answer == 1) {
            // Opening is not saving: the video becomes the current one but stays marked and
            // unsaved.
            QCOMPARE(kept.size(), 1);
            QCOMPARE(next.app->s_File_Path, kept.first().result);
            QCOMPARE(next.app->s_Unsaved_Join, kept.first().result);
            QCOMPARE(Bytes(kept.first().result), bytes);
        } else if (answer == 2) {
            QVERIFY(kept.isEmpty());
            QVERIFY(QDir(next.app->s_Output_Folder + QStringLiteral("/recovered-1")).isEmpty());
        } else {
            QCOMPARE(kept.size(), 1);
            QCOMPARE(Bytes(kept.first().result), bytes);
        }
        // An opened video is still marked, so the second start's expectation of no question does
        // not fit this answer.
        if (answer == 1)
            break;
    }
    QDir(home).removeRecursively();
}

// Supplies main with an application object. The moc include below is needed because a class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(Tst_Join_Keep)
#include "tst_join_keep.moc"
