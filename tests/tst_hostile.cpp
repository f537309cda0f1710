/*
 * Puts the app into situations in which an import, export or opening has to fail, and checks the
 * alert and the user's folder afterwards. The tag of a table row is the link between the parts:
 * Prepare finds the case by it, builds files, segments and scripted dialog answers, and returns
 * the action to run with its own checks. The test then takes a snapshot of the folder, runs the
 * action and compares. The fixtures are made once and copied, while each row gets a new app and
 * user folder. A new row therefore needs a branch in Prepare that matches its tag.
 */
#include "Test_Support.h"
#include "media/Keyframe_Index.h"
#include "timeline/View_Video_Timeline.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMainWindow>
#include <QMap>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// Replaces what the file held; its folder must exist. A failed QVERIFY leaves only this function,
// so the caller goes on and has to look for the failure itself.
void Write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every file below the folder with its bytes, by relative path.
QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    // The map is sorted by path, so two snapshots can be compared key by key. Folders are not
    // listed: an empty one that appears or goes is not noticed here.
    QMap<QString, QByteArray> files;
    // Hidden files count too, so a leftover under a dot name is found.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // An unreadable file gets a text of its own, so that it does not pass for an empty one.
        files.insert(QDir(folder).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

} // namespace

// Hostile and unlucky cases through the controller: each must end in a sentence that names the cause,
// write nothing for the user, replace nothing, and leave the user's files byte for byte as they were.
class Tst_Hostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Said_In_Words_And_Nothing_Lost_data();
    void Said_In_Words_And_Nothing_Lost();

private:
    // What Prepare hands to the test. Both functions run after Prepare has returned, so they must
    // hold copies of its local values; references are good only for what belongs to the app or its
    // dialogs.
    struct Case
    {
        // Called without being tested, so a case has to set it; check may stay empty.
        std::function<void()> act;
        std::function<void()> check; // after the generic checks
        // Paths relative to the user folder. Each file must still hold "mine" at the end.
        QStringList made_by_the_test; // files the case itself puts into the user folder meanwhile
    };
    Case Prepare(const QString &name);
    QString User(const QString &name) const { return QDir(user).filePath(name); }
    QString Copy(const QString &fixture, const QString &name);
    void Open(const QString &path, bool audio);
    void Open_Prepared(const QString &path); // a file the user opened, to the end of its preparation

    QTemporaryDir media;
    QString clip; // 8 s, 25 fps, sound
    QString other; // 6 s, another picture
    QString long_sound; // pictures for 4 s, sound for 10 s
    QString half; // the first half of clip's bytes: its index, at the end, is missing
    QString half_indexed; // the first half of a copy with its index in front: it opens, its end is gone
    // Made in init and destroyed in cleanup, so no segments, alerts or scripted answers pass from
    // one row to the next.
    std::unique_ptr<Test_App> t;
    QString user; // the user's own folder: sources, lists and chosen destinations
};

void Tst_Hostile::initTestCase()
{
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 8, true);
    other = Make_Clip(media.path(), QStringLiteral("other.mp4"), 6, true, QStringLiteral("160x120"),
                      QStringLiteral("green"));
    // Without -shortest ffmpeg writes each stream to its own end, so the sound goes on for 6 s
    // after the last picture.
    long_sound = media.filePath(QStringLiteral("long_sound.mp4"));
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-f",
                  "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10", "-pix_fmt", "yuv420p",
                  "-c:v", "libx264", "-preset", "ultrafast", long_sound});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile whole(clip);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    half = media.filePath(QStringLiteral("half.mp4"));
    // The file is cut by bytes, not by time, so it may end in the middle of a picture.
    Write(half, bytes.left(bytes.size() / 2));
    const QString indexed = media.filePath(QStringLiteral("indexed.mp4"));
    // Copies the streams without encoding them again and moves the index to the front. A cut at
    // half the bytes then takes pictures and sound but leaves an index that promises the full
    // length. The process object can be used again because its first run has finished.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-i", clip, "-c", "copy", "-movflags", "+faststart", indexed});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile front(indexed);
    QVERIFY(front.open(QIODevice::ReadOnly));
    const QByteArray front_bytes = front.readAll();
    half_indexed = media.filePath(QStringLiteral("half_indexed.mp4"));
    Write(half_indexed, front_bytes.left(front_bytes.size() / 2));
}

void Tst_Hostile::Open_Prepared(const QString &path)
{
    // The preparation as the player hands it over (the player itself is slow to give up under load).
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    // The routine takes no arguments, so the path and the choice of the original file are set
    // before it is called.
    t->app->s_File_Path = path;
    t->app->b_Use_Original_File = true;
    t->app->TimerShowWindowProgressRoutine();
    // The signal may already have come during the call above, and wait() counts only new ones, so
    // the spy's size is looked at first.
    QVERIFY(finished.size() == 1 || finished.wait(60000));
}

// QtTest calls this before every row of the table, not once per test function.
void Tst_Hostile::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
    user = t->home.filePath(QStringLiteral("user"));
    QDir().mkpath(user);
}

void Tst_Hostile::cleanup()
{
    // Assigning a new Test_App in init would build it before the old one is destroyed; the reset
    // here keeps two apps from existing at once.
    t.reset();
}

// Cases work on a copy, so they can replace or remove it without touching the fixture that later
// rows need.
QString Tst_Hostile::Copy(const QString &fixture, const QString &name)
{
    QFile::copy(fixture, User(name));
    return User(name);
}

// Waits for the keyframes as well, so that no case starts while they are still being read.
void Tst_Hostile::Open(const QString &path, bool audio)
{
    Use_Video(*t->app, path, audio);
    t->app->Read_Keyframes();
    Wait_For_Keyframes(t->app->keyframeIndex(), 30000);
}

// Finds the case by its whole tag, or by the tag's beginning with the ending choosing the command.
// What is written to the user folder here comes before the snapshot and counts as the user's own;
// what act writes counts as a change.
Tst_Hostile::Case Tst_Hostile::Prepare(const QString &name)
{
    AppDelegate &app = *t->app;
    Scripted_Dialogs &dialogs = *t->dialogs;
    if (name == QLatin1String("segment list into the work folder")) {
        Open(Copy(clip, QStringLiteral("clip.mp4")), true);
        // Start, end and length of the video in seconds.
        app.array_Segments = {Segment_Of(1, 2, 8)};
        const QString inside = QDir(app.Work_Root()).filePath(QStringLiteral("segments.csv"));
        // The dialog opens inside act, so its answer has to be ready beforehand.
        dialogs.save_answers = {inside};
        // The path is captured by value because the local variable is gone when check runs. The
        // work folder is outside the snapshot, so the case looks for the file itself.
        return {[&app] { app.precision().Export_Segment_List(); },
                [inside] { QVERIFY(!QFileInfo::exists(inside)); },
                {}};
    }
    if (name == QLatin1String("empty segment list") || name == QLatin1String("segment list of a heading")) {
        Open(Copy(clip, QStringLiteral("clip.mp4")), true);
        // Segments that are already there must survive the failed import.
        app.array_Segments = {Segment_Of(1, 2, 8), Segment_Of(4, 6, 8)};
        const QString list = User(QStringLiteral("list.csv"));
        // One list has no bytes at all, the other a heading and a blank line; both hold no segment
        // and must end in the same alert.
        Write(list,
              name.startsWith(QLatin1String("empty")) ? QByteArray() : QByteArray("start,end,label\n\n"));
        dialogs.open_answers = {{list}};
        const QString before = Segments_Text(app.array_Segments);
        return {[&app] { app.precision().Import_Segment_List(); },
                [&app, before] { QCOMPARE(Segments_Text(app.array_Segments), before); },
                {}};
    }
    if (name.startsWith(QLatin1String("file appears during"))) {
        const bool fast = name.endsWith(QLatin1String("Fast Slice"));
        const bool audio = name.endsWith(QLatin1String("Split Audio"));
        // Has to be the name the export gives its first result, or the two would not collide.
        const QString appearing = audio ? QStringLiteral("segment_1.aac") : QStringLiteral("segment_1.mp4");
        Open(Copy(clip, QStringLiteral("clip.mp4")), true);
        app.array_Segments = {Segment_Of(4.2, 6.5, 8), Segment_Of(1.3, 3.1, 8)};
        const QString out = User(QStringLiteral("out"));
        QDir().mkpath(out);
        dialogs.folder_answers = {out};
        // Saved there by someone else once the export has started.
        dialogs.on_folder = [out, appearing] {
            // A timer of 0 ms fires when the event loop runs again, so the file is not written
            // inside the dialog call but after it.
            QTimer::singleShot(0, [out, appearing] { Write(QDir(out).filePath(appearing), "mine"); });
        };
        // Each lambda has a type of its own; std::function lets the branches share one variable.
        std::function<void()> act;
        if (audio)
            act = [&app] { Await(app.OnToolbarSplitAudio()); };
        else
            act = [&app, fast] { Await(fast ? app.OnToolbarFastSlice() : app.OnToolbarSlice()); };
        return {act,
                [&dialogs, out, appearing] {
                    // indexOf gives -1 when the question was not asked, so this is checked before
                    // it is used as an index.
                    const qsizetype asked =
                        dialogs.Messages().indexOf(QStringLiteral("Replace 1 existing file?"));
                    QVERIFY(asked >= 0);
                    QVERIFY(dialogs.alerts.at(asked).informative.contains(appearing));
                    // Neither the result of the second segment nor a partial file may be left
                    // beside the one that appeared.
                    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList {appearing});
                },
                {QStringLiteral("out/") + appearing}};
    }
    // A segment with no picture in it: after the last one, where only the sound goes on.
    if (name.startsWith(QLatin1String("segment past the pictures"))) {
        Open(Copy(long_sound, QStringLiteral("long.mp4")), true);
        std::function<void()> act;
        if (name.endsWith(QLatin1String("drag"))) {
            // Its start handle drawn from 2 s, on a picture, to 6.4 s, where only the sound goes on.
            app.array_Segments = {Segment_Of(2, 9, 10)};
            app.b_Dont_Load_Thumbnails = true;
            // A fixed width makes positions predictable: 64 percent of 810 is 518.4 pixels.
            app.viewTimeline->setFixedSize(810, 130);
            app.mainWindow()->resize(1210, 700);
            // qFail is called directly because QVERIFY would return without a value, which a
            // function returning a Case does not allow.
            if (!QTest::qWaitForWindowExposed(app.mainWindow()))
                QTest::qFail("the window was not shown", __FILE__, __LINE__);
            // repaint() draws at once, where update() would wait for the event loop, so act can
            // use the hit areas straight away.
            app.viewTimeline->repaint();
            act = [&app] {
                View_Video_Timeline *view = app.viewTimeline;
                // Hit areas have y growing upward.
                const QPointF up = app.array_Segments.first().rectStart.center();
                // Widget coordinates grow downward, so y is turned over: in a view 130 high, an
                // area centred at 100 is pressed at 30.
                const QPoint handle(int(up.x()), view->height() - int(up.y()));
                QTest::mousePress(view, Qt::LeftButton, {}, handle);
                // Shows that the press caught the start handle; otherwise the move below would
                // drag nothing.
                QVERIFY(app.array_Segments.first().b_Mouse_Down_Start);
                const QPointF to(810 * 0.64, handle.y());
                // No button changes during a move, but the left one is held, and that makes it a
                // drag. QPointF keeps the fraction of 518.4.
                QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QCoreApplication::sendEvent(view, &move);
                // While the button is down the handle does follow to 64 percent. Only so does the
                // unchanged list in check show that the start went back to 2 s. The tolerance of
                // 0.2 percent is about 1.6 pixels.
                QVERIFY2(qAbs(app.array_Segments.first().f_Start - 64.0f) < 0.2f,
                         qPrintable(QString::number(app.array_Segments.first().f_Start)));
                QTest::mouseRelease(view, Qt::LeftButton, {}, to.toPoint());
            };
        }
        // Taken before act. For the drag it holds the segment from 2 s to 9 s, for the other two
        // it is empty.
        const QString before = Segments_Text(app.array_Segments);
        app.f_Timeline_Position = 64.0f; // 6.4 s of 10
        if (name.endsWith(QLatin1String("Add Segment"))) {
            act = [&app] { app.OnToolbarAddStartPoint(); };
        } else if (name.endsWith(QLatin1String("import"))) {
            // The first line lies within the 4 s of pictures and would be valid alone. The list
            // must stay empty all the same: one bad line stops the whole import.
            Write(User(QStringLiteral("list.csv")), "1,2,\n6.4,6.9,\n");
            dialogs.open_answers = {{User(QStringLiteral("list.csv"))}};
            act = [&app] { app.precision().Import_Segment_List(); };
        }
        return {act, [&app, before] { QCOMPARE(Segments_Text(app.array_Segments), before); }, {}};
    }
    if (name == QLatin1String("Trim of a segment past the pictures")) {
        Open(Copy(long_sound, QStringLiteral("long.mp4")), true);
        app.array_Segments = {Segment_Of(6.4, 6.9, 10)}; // kept from before the guard
        dialogs.save_answers = {User(QStringLiteral("out.mp4"))};
        // Needs no check of its own: out.mp4 lies in the user folder and would show in the
        // comparison of the snapshots.
        return {[&app] { Await(app.OnToolbarTrim()); }, {}, {}};
    }
    // Its index says 8 s; the pictures and the sound stop about half way.
    if (name.startsWith(QLatin1String("segment in the missing half"))) {
        Open(Copy(half_indexed, QStringLiteral("half.mp4")), true);
        // 6 s to 7 s lies well behind the point where the data ends.
        app.array_Segments = {Segment_Of(6, 7, 8)};
        // Trim asks for a file and Split Audio for a folder. Both answers are set, and the command
        // takes the one it needs.
        dialogs.save_answers = {User(QStringLiteral("out.mp4"))};
        dialogs.folder_answers = {User(QStringLiteral("out"))};
        QDir().mkpath(User(QStringLiteral("out")));
        std::function<void()> act;
        if (name.endsWith(QLatin1String("Fast Trim")))
            act = [&app] { Await(app.OnToolbarFastTrim()); };
        else if (name.endsWith(QLatin1String("Split Audio")))
            act = [&app] { Await(app.OnToolbarSplitAudio()); };
        else
            act = [&app] { Await(app.OnToolbarTrim()); };
        // The folder was made before the snapshot, which does not list folders, so it is looked at
        // here.
        return {act, [this] { QVERIFY(QDir(User(QStringLiteral("out"))).isEmpty()); }, {}};
    }
    // The opened file changed or went away before the export.
    if (name.startsWith(QLatin1String("source "))) {
        const QString source = Copy(clip, QStringLiteral("clip.mp4"));
        Open(source, true);
        app.array_Segments = {Segment_Of(1, 3, 8)};
        dialogs.save_answers = {User(QStringLiteral("out.mp4"))};
        dialogs.folder_answers = {User(QStringLiteral("out"))};
        QDir().mkpath(User(QStringLiteral("out")));
        if (name.contains(QLatin1String("replaced"))) {
            QFile::copy(other, User(QStringLiteral("new.mp4")));
            // rename() puts the new file in place of the old one in a single step, where
            // QFile::rename refuses an existing target. The path stays the same but leads to
            // another file, and new.mp4 is gone before the snapshot.
            if (::rename(qPrintable(User(QStringLiteral("new.mp4"))), qPrintable(source)) != 0)
                QTest::qFail("the source could not be replaced", __FILE__, __LINE__);
        } else {
            if (!QFile::remove(source))
                QTest::qFail("the source could not be removed", __FILE__, __LINE__);
        }
        std::function<void()> act;
        if (name.endsWith(QLatin1String("Fast Trim")))
            act = [&app] { Await(app.OnToolbarFastTrim()); };
        else if (name.endsWith(QLatin1String("Split Audio")))
            act = [&app] { Await(app.OnToolbarSplitAudio()); };
        else if (name.endsWith(QLatin1String("Capture")))
            act = [&app] { Await(app.OnToolbarPhoto()); };
        else
            act = [&app] { Await(app.OnToolbarTrim()); };
        return {act, {}, {}};
    }
    // Files that are no video, opened as the window opens them.
    if (name.startsWith(QLatin1String("open "))) {
        QString path;
        if (name.endsWith(QLatin1String("zero-byte file"))) {
            path = User(QStringLiteral("empty.mp4"));
            Write(path, QByteArray());
        } else if (name.endsWith(QLatin1String("text named .mp4"))) {
            path = User(QStringLiteral("notes.mp4"));
            Write(path, "shopping: milk, eggs, bread\n");
        } else {
            // This half lacks its index, unlike the one used for the missing half above, so it
            // already fails on opening.
            path = Copy(half, QStringLiteral("half.mp4"));
        }
        return {[this, path] { Open_Prepared(path); },
                [this] { QVERIFY(QDir(t->app->s_Output_Folder).isEmpty()); },
                {}};
    }
    // A full disk where Trim saves: it is said before anything is copied there.
    if (name == QLatin1String("full disk at the save")) {
        Open(Copy(clip, QStringLiteral("clip.mp4")), true);
        app.array_Segments = {Segment_Of(1, 3, 8)};
        // Made with new because it has to live until check, which deletes it and with it the
        // folder. /dev/shm is normally a file system in memory, apart from the one that holds the
        // work folder, so the result cannot simply be renamed into place.
        QTemporaryDir *other_disk = new QTemporaryDir(QStringLiteral("/dev/shm/kestrana-hostile-XXXXXX"));
        other_disk->setAutoRemove(true);
        const QString target = other_disk->filePath(QStringLiteral("out.mp4"));
        dialogs.save_answers = {target};
        // Only the destination reports 1000 bytes, which the alert gives as 1 kB. The export
        // itself can finish, and its result must then still be in the work folder.
        app.Free_Bytes_Of = [](const QString &folder) {
            return folder.startsWith(QLatin1String("/dev/shm")) ? qint64(1000) : qint64(-1);
        };
        return {[&app] { Await(app.OnToolbarTrim()); },
                [other_disk, target] {
                    QVERIFY(!QFileInfo::exists(target));
                    delete other_disk;
                },
                {}};
    }
    if (name == QLatin1String("full disk before the export")) {
        Open(Copy(clip, QStringLiteral("clip.mp4")), true);
        app.array_Segments = {Segment_Of(1, 3, 8)};
        dialogs.save_answers = {User(QStringLiteral("out.mp4"))};
        // Here every folder reports 1000 bytes, so the export has to stop before it starts and the
        // output folder stays empty.
        app.Free_Bytes_Of = [](const QString &) { return qint64(1000); };
        return {[&app] { Await(app.OnToolbarTrim()); },
                [&app] { QVERIFY(QDir(app.s_Output_Folder).isEmpty()); },
                {}};
    }
    // A tag without a branch fails here. The empty Case has no act, and the test leaves before it
    // would call it.
    QTest::qFail(qPrintable(QStringLiteral("no such case: %1").arg(name)), __FILE__, __LINE__);
    return {};
}

// The tags must match the names in Prepare letter by letter. The message has to equal the alert's
// text, while the words of the cause may stand anywhere in the text or the details.
void Tst_Hostile::Said_In_Words_And_Nothing_Lost_data()
{
    QTest::addColumn<QString>("message"); // the alert's text
    QTest::addColumn<QStringList>("cause"); // words of the cause in its text or details
    QTest::newRow("segment list into the work folder")
        << "Your files cannot be saved in Kestrana's work folder."
        << QStringList {"emptied when Kestrana starts"};
    QTest::newRow("empty segment list")
        << "The segment list was not imported." << QStringList {"holds no segments", "list.csv"};
    QTest::newRow("segment list of a heading")
        << "The segment list was not imported." << QStringList {"holds no segments", "list.csv"};
    QTest::newRow("file appears during Slice") << "Slice failed." << QStringList {"Nothing was saved", "out"};
    QTest::newRow("file appears during Fast Slice")
        << "Slice failed." << QStringList {"Nothing was saved", "out"};
    // The count tells the user that neither of the two segments was saved.
    QTest::newRow("file appears during Split Audio")
        << "Split audio failed."
        << QStringList {"segment_1.aac appeared while the segments were cut", "0 of 2 audio segments"};
    // The first time is where the segment would start, the second where the pictures end.
    const QStringList no_picture {"would hold no picture", "00:00:06.400", "00:00:04.000"};
    QTest::newRow("segment past the pictures, Add Segment")
        << "The segment would hold no picture." << no_picture;
    QTest::newRow("segment past the pictures, drag") << "The segment would hold no picture." << no_picture;
    QTest::newRow("segment past the pictures, import")
        << "The segment list was not imported." << QStringList {"Line 2", "holds no picture", "list.csv"};
    QTest::newRow("Trim of a segment past the pictures")
        << "Trim failed." << QStringList {"holds only sound"};
    // The alert has to blame the source file by name, whichever command met the damage.
    const QStringList incomplete {"half.mp4 is damaged or incomplete", "cannot be read from"};
    QTest::newRow("segment in the missing half, Trim") << "Trim failed." << incomplete;
    QTest::newRow("segment in the missing half, Fast Trim") << "Trim failed." << incomplete;
    QTest::newRow("segment in the missing half, Split Audio") << "Split audio failed." << incomplete;
    const QStringList changed {"changed on disk since it was opened", "Open it again"};
    QTest::newRow("source replaced, Trim") << "The video has changed." << changed;
    QTest::newRow("source replaced, Fast Trim") << "The video has changed." << changed;
    QTest::newRow("source replaced, Split Audio") << "The video has changed." << changed;
    QTest::newRow("source replaced, Capture") << "The video has changed." << changed;
    const QStringList missing {"is no longer where it was opened from", "clip.mp4"};
    QTest::newRow("source removed, Trim") << "The video is missing." << missing;
    QTest::newRow("source removed, Fast Trim") << "The video is missing." << missing;
    QTest::newRow("source removed, Split Audio") << "The video is missing." << missing;
    QTest::newRow("source removed, Capture") << "The video is missing." << missing;
    QTest::newRow("open zero-byte file")
        << "The file could not be read." << QStringList {"empty.mp4 is empty"};
    QTest::newRow("open text named .mp4")
        << "The file could not be read." << QStringList {"notes.mp4 is not a video or sound file"};
    QTest::newRow("open mp4 cut in half")
        << "The file could not be read." << QStringList {"half.mp4 is damaged or incomplete"};
    // Here the export is done and only saving failed, so the alert says where the result is. In
    // the next row nothing was made yet, and the alert says that instead.
    QTest::newRow("full disk at the save")
        << "The file could not be saved."
        << QStringList {"not enough space", "1 kB free", "still in the work folder"};
    QTest::newRow("full disk before the export")
        << "There is not enough space."
        << QStringList {"not enough space", "1 kB free", "Nothing was written"};
}

void Tst_Hostile::Said_In_Words_And_Nothing_Lost()
{
    QFETCH(QString, message);
    QFETCH(QStringList, cause);
    const Case c = Prepare(QString::fromLatin1(QTest::currentDataTag()));
    // A failed check inside Prepare or its helpers does not end this function, so it is asked for
    // here, before act runs on a half-built case.
    if (QTest::currentTestFailed())
        return;
    // Taken after Prepare, so a source that was replaced or removed there is already part of the
    // starting state.
    const QMap<QString, QByteArray> before = Snapshot(user);
    c.act();
    const QStringList messages = t->dialogs->Messages();
    // A success message may not appear even beside the right alert.
    QVERIFY2(!messages.contains(QStringLiteral("Success")), qPrintable(messages.join(u'|')));
    // The alert need not be the first, since a question may come before it. Its place in the
    // messages is also its place in alerts.
    const qsizetype shown = messages.indexOf(message);
    QVERIFY2(shown >= 0, qPrintable(messages.join(u'|')));
    const auto &alert = t->dialogs->alerts.at(shown);
    for (const QString &word : cause)
        QVERIFY2(
            alert.message.contains(word) || alert.informative.contains(word),
            qPrintable(QStringLiteral("%1 not in: %2 / %3").arg(word, alert.message, alert.informative)));
    // Not const, because take() below removes the files the case made itself.
    QMap<QString, QByteArray> after = Snapshot(user);
    // take() gives empty bytes for a missing file, so this fails both when the file was deleted
    // and when it was overwritten. What is left must match the first snapshot.
    for (const QString &made : c.made_by_the_test)
        QCOMPARE(after.take(made), QByteArray("mine"));
    // Names come first: a file too many or too few fails here, and the loop then only has to
    // compare contents.
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    if (c.check)
        c.check();
    // After the failure no command may still be running.
    QVERIFY(!t->app->Command_Running());
}

QTEST_MAIN(Tst_Hostile)
#include "tst_hostile.moc"
