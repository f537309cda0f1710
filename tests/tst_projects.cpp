/*
 * Checks that the segments marked on a video are saved, come back with that video and no other,
 * and survive damaged files. The first tests use the JSON functions and Project_Store directly;
 * the later ones drive the application through openings, marks and undo, and look at the files it
 * leaves. The clips are made once for the class, while the application is new and the store folder
 * empty for each test.
 */
#include "Test_Support.h"
#include "project/Project_Store.h"
#include "timeline/Object_Segment_Editor.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <utime.h>

namespace {
// A file that cannot be opened reads as empty, so polling for one that is not written yet simply
// goes on.
QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY leaves the function with a plain return, so a helper using it must return void. The file
// is closed, and its text flushed, when the function ends.
void Write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

class Tst_Projects : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the tests, and init and cleanup around each test and each
    // data row.
    void initTestCase();
    void init();
    void cleanup();
    void Project_Texts_Read_data();
    void Project_Texts_Read();
    void Unreadable_File_Is_Set_Aside_Once();
    void Sessions_Of_Ended_Copies_Are_Taken();
    void Segments_Come_Back_With_Their_Video();
    void A_Changed_File_Is_Another_Video();
    void Unreadable_Project_Is_Said_And_Kept();
    void Forget_Removes_The_Saved_List();

private:
    // Opens a video and waits until it is ready for marks; false when it is refused, takes over a
    // minute or has no known duration.
    bool Open(const QString &path);
    QTemporaryDir media;
    QTemporaryDir store_folder;
    QString first, second;
    // Made in init and destroyed in cleanup, so no timeline, undo history or dialog record passes
    // from one test to the next.
    std::unique_ptr<Test_App> t;
};

void Tst_Projects::initTestCase()
{
    first = Make_Clip(media.path(), QStringLiteral("first.mp4"), 6, false);
    second = Make_Clip(media.path(), QStringLiteral("second.mp4"), 4, false);
}

void Tst_Projects::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
    // The folder's path stays the same for the whole class, so its contents are removed by hand
    // before the new application is pointed at it.
    QDir(store_folder.path()).removeRecursively();
    QDir().mkpath(store_folder.path());
    t->app->Use_Project_Folder(store_folder.path());
}

void Tst_Projects::cleanup()
{
    t.reset();
}

bool Tst_Projects::Open(const QString &path)
{
    // Listening starts before OpenFile, so a signal sent during the call is not missed.
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    if (!t->app->OpenFile(path))
        return false;
    return finished.wait(60000) && t->app->f_Exact_Duration_in_Seconds > 0.0;
}

void Tst_Projects::Project_Texts_Read_data()
{
    const Video_Identity video {QStringLiteral("/videos/a b.mp4"), 1234, 1700000000123};
    // 33.3 has no exact binary form, so the round trip shows whether percents are written with
    // enough digits.
    const Segment_List two = Segments({{10.0f, 20.5f}, {33.3f, 100.0f}});
    const QByteArray good = Project_Json(video, two, 60.0);
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("segments");
    using S = Project_Read::Status;
    QTest::newRow("round trip keeps exact percents") << good << int(S::Read) << Segments_Text(two);
    QTest::newRow("empty list") << Project_Json(video, {}, 60.0) << int(S::Read) << QString();
    QTest::newRow("cut short") << good.left(good.size() / 2) << int(S::Unreadable) << QString();
    // The length is given because the text starts with a zero byte, where a C string would end.
    QTest::newRow("not json") << QByteArray("\x00\x01garbage", 9) << int(S::Unreadable) << QString();
    // The text is well formed but the size is 1235 instead of 1234. It counts as having no
    // project, not as a damaged one.
    QTest::newRow("another video's") << Project_Json({video.path, 1235, video.modified_ms}, two, 60.0)
                                     << int(S::Absent) << QString();
    QByteArray past_end = good;
    // The replacement needs the writer's exact spacing. If that changes, nothing is replaced and
    // the row fails, because the text reads well.
    past_end.replace("\"end_percent\": 100", "\"end_percent\": 140");
    QTest::newRow("segment past the end") << past_end << int(S::Unreadable) << QString();
    QByteArray newer = good;
    newer.replace("\"version\": 1", "\"version\": 7");
    QTest::newRow("another version") << newer << int(S::Unreadable) << QString();
}

void Tst_Projects::Project_Texts_Read()
{
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    QFETCH(QString, segments);
    // Has to match the identity in the data function, or the good rows would come back as Absent.
    const Video_Identity video {QStringLiteral("/videos/a b.mp4"), 1234, 1700000000123};
    const Project_Read read = Project_From_Json(text, video);
    QCOMPARE(int(read.status), status);
    QCOMPARE(Segments_Text(read.segments), segments);
    // A problem text comes with Unreadable and with no other status.
    QCOMPARE(read.problem.isEmpty(), status != int(Project_Read::Status::Unreadable));
}

void Tst_Projects::Unreadable_File_Is_Set_Aside_Once()
{
    Project_Store store(store_folder.path());
    const Video_Identity video = Identity_Of(first);
    Write(store.File_For(video), "{\"version\": 1, \"segm");
    const Project_Read read = store.Load(video);
    QCOMPARE(int(read.status), int(Project_Read::Status::Unreadable));
    QCOMPARE(read.set_aside, store.File_For(video) + QStringLiteral(".unreadable-1"));
    QCOMPARE(Read(read.set_aside), QByteArray("{\"version\": 1, \"segm"));
    // The damaged file is moved, not copied; the next load therefore finds nothing and reports
    // Absent.
    QVERIFY(!QFileInfo::exists(store.File_For(video)));
    QCOMPARE(int(store.Load(video).status), int(Project_Read::Status::Absent));
    // A second damaged file is set aside beside the first, which stays.
    Write(store.File_For(video), "x");
    QCOMPARE(store.Load(video).set_aside, store.File_For(video) + QStringLiteral(".unreadable-2"));
    QVERIFY(QFileInfo::exists(read.set_aside));
}

void Tst_Projects::Sessions_Of_Ended_Copies_Are_Taken()
{
    Project_Store store(store_folder.path());
    const Video_Identity a = Identity_Of(first), b = Identity_Of(second);
    QVERIFY(store.Mark_Session(101, a));
    // Lets some milliseconds pass, so that the session of 102 is measurably newer than that of
    // 101.
    QTest::qWait(5);
    QVERIFY(store.Mark_Session(102, b));
    QVERIFY(store.Mark_Session(103, a));
    // 103 still runs: its session is not taken; of the ended ones, the newest.
    const auto running = [](qint64 pid) { return pid == 103; };
    const std::optional<Video_Identity> last = store.Take_Ended_Session(running);
    QVERIFY(last);
    QCOMPARE(last->path, b.path);
    // Session 101 had ended too, but it is not offered now: taking the newest ended session uses
    // up the older ones.
    QVERIFY(!store.Take_Ended_Session(running));
    // Session 103 was left in place while its process counted as running; now that none does, it
    // is taken.
    QCOMPARE(store.Take_Ended_Session([](qint64) { return false; })->path, a.path);
}

void Tst_Projects::Segments_Come_Back_With_Their_Video()
{
    AppDelegate &app = *t->app;
    QVERIFY(Open(first));
    app.f_Timeline_Position = 10.0f;
    app.OnToolbarAddStartPoint();
    app.f_Timeline_Position = 50.0f;
    app.OnToolbarAddStartPoint();
    const QString marked = Segments_Text(app.array_Segments);
    // Positions are percents, and a new start point makes a segment 5 percent long: 10 gives
    // 10-15.
    QCOMPARE(marked, QStringLiteral("10-15 50-55"));
    const QString file = app.Project_File();
    QVERIFY(file.startsWith(store_folder.path()));
    // Written within a second of the change, whole.
    QTRY_VERIFY_WITH_TIMEOUT(
        Segments_Text(Project_From_Json(Read(file), Identity_Of(first)).segments) == marked, 1000);
    // This copy's session names the video, for a start after a crash.
    const QString session =
        store_folder.filePath(QStringLiteral("sessions/%1.json").arg(QCoreApplication::applicationPid()));
    QVERIFY(Read(session).contains("first.mp4"));

    // Another video opens without them; back again, they are there as one undo step.
    QVERIFY(Open(second));
    QVERIFY(app.array_Segments.isEmpty());
    QVERIFY(Read(session).contains("second.mp4"));
    QVERIFY(Open(first));
    QCOMPARE(Segments_Text(app.array_Segments), marked);
    // The restored list is a single step in the history, so one undo clears both segments.
    QCOMPARE(app.segmentEditor()->History().count(), 1);
    QCOMPARE(app.segmentEditor()->History().undoText(), QStringLiteral("Restore Saved Segments"));
    app.precision().Undo_Segments();
    QVERIFY(app.array_Segments.isEmpty());
    // The clean start is kept too, and a clean quit ends the session.
    QTRY_VERIFY_WITH_TIMEOUT(Project_From_Json(Read(file), Identity_Of(first)).segments.isEmpty(), 1000);
    app.End_Session();
    QVERIFY(!QFileInfo::exists(session));
    // None of this, the restoring included, may have raised an alert.
    QVERIFY(t->dialogs->alerts.isEmpty());
}

void Tst_Projects::A_Changed_File_Is_Another_Video()
{
    AppDelegate &app = *t->app;
    const QString copy = media.filePath(QStringLiteral("changed.mp4"));
    // QFile::copy doesn't overwrite, so a file of that name has to go first.
    QFile::remove(copy);
    QVERIFY(QFile::copy(first, copy));
    QVERIFY(Open(copy));
    app.f_Timeline_Position = 20.0f;
    app.OnToolbarAddStartPoint();
    // Writes at once instead of after the usual delay, so the marks are on disk before the video
    // is left.
    app.Save_Project_Now();
    QVERIFY(Open(second));
    // The same path with another modification time: the marks were made on other pictures.
    struct utimbuf times = {1000000000, 1000000000};
    // utime counts in seconds. Path and size stay the same, so the modification time alone makes
    // this another video.
    QCOMPARE(::utime(QFile::encodeName(copy).constData(), &times), 0);
    QVERIFY(Open(copy));
    QVERIFY(app.array_Segments.isEmpty());
}

void Tst_Projects::Unreadable_Project_Is_Said_And_Kept()
{
    AppDelegate &app = *t->app;
    // This store serves only to work out the file name that the application will look for.
    const QString file = Project_Store(store_folder.path()).File_For(Identity_Of(first));
    Write(file, "{\"version\": 1, \"video\": tru");
    QVERIFY(Open(first));
    QVERIFY(app.array_Segments.isEmpty());
    QCOMPARE(t->dialogs->alerts.size(), 1);
    QCOMPARE(t->dialogs->alerts.first().message,
             QStringLiteral("The saved segments of first.mp4 could not be read."));
    QVERIFY(t->dialogs->alerts.first().informative.contains(file + QStringLiteral(".unreadable-1")));
    // The damaged text is kept byte for byte.
    QCOMPARE(Read(file + QStringLiteral(".unreadable-1")), QByteArray("{\"version\": 1, \"video\": tru"));
    // Said once: the next opening finds nothing to read and new marks are kept anew.
    QVERIFY(Open(second));
    QVERIFY(Open(first));
    QCOMPARE(t->dialogs->alerts.size(), 1);
    app.f_Timeline_Position = 30.0f;
    app.OnToolbarAddStartPoint();
    // The new marks go to the original name, which was free since the damaged file was moved.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), 1000);
    QVERIFY(QFileInfo::exists(file + QStringLiteral(".unreadable-1")));
}

void Tst_Projects::Forget_Removes_The_Saved_List()
{
    AppDelegate &app = *t->app;
    QAction *forget = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionForgetSegments"));
    QVERIFY(forget);
    QMenu *file_menu = app.mainWindow()->menuBar()->actions().first()->menu();
    QVERIFY(file_menu->actions().contains(forget));
    QVERIFY(Open(first));
    app.f_Timeline_Position = 40.0f;
    app.OnToolbarAddStartPoint();
    app.Save_Project_Now();
    QVERIFY(QFileInfo::exists(app.Project_File()));
    // Remembered before the action, so the check doesn't depend on what Project_File returns
    // afterwards.
    const QString saved = app.Project_File();
    forget->trigger();
    QVERIFY(!QFileInfo::exists(saved));
    // What is on the timeline stays for now; the video opens again without it.
    QCOMPARE(app.array_Segments.size(), 1);
    // The segment is still on the timeline when the other video opens. Were it saved on leaving,
    // opening the first video again would bring it back.
    QVERIFY(Open(second));
    QVERIFY(Open(first));
    QVERIFY(app.array_Segments.isEmpty());
}

QTEST_MAIN(Tst_Projects)
#include "tst_projects.moc"
