// What Kestrana remembers between runs: folders per kind of panel, the window, the volume, the recent
// videos; a settings file that cannot be read or holds nonsense is ignored and the defaults apply.
#include "Test_Support.h"
#include "app/Object_Desktop.h"
#include "app/Qt_Dialogs.h"
#include "app/Recent_Videos.h"
#include "app/Remembered.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// A message handler is a plain function and cannot capture anything, so the warnings are collected
// in this global. It keeps its content between rows until it is cleared.
QStringList g_warnings;
// While this is installed, messages of the other types are dropped and not printed.
void Record_Warning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

// Creates the parent folders first, so callers can name a folder that does not exist yet. A failed
// QVERIFY here marks the test as failed but returns only from this helper; the caller goes on.
void Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The files hold a single byte, enough for code that asks whether a path exists but not for
// opening one as a video. Paths come back in creation order, so the last one is the newest.
QStringList Touch(const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(folder).filePath(QStringLiteral("video %1.mp4").arg(i));
        Write(paths.last(), "x");
    }
    return paths;
}

} // namespace

// The temporary folder is shared by all the tests and lives as long as the test object. Each test
// therefore uses settings files under a name of its own; reusing a name would carry values from
// one test into another.
class Tst_Settings : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Only builds the path; nothing is created on disk.
    QString File(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".conf")); }

private slots:
    void Settings_Live_In_The_Test_Home()
    {
        Test_App t;
        // The added slash keeps a neighbouring folder from passing merely because its name begins
        // with the same characters.
        QVERIFY2(t.app->remembered().File().startsWith(t.home.path() + u'/'),
                 qPrintable(t.app->remembered().File()));
        QVERIFY(!t.app->remembered().File().startsWith(QDir::homePath() + QStringLiteral("/.config")));
    }

    void Folders_Are_Kept_Per_Kind()
    {
        const QString file = File("folders");
        const QString a = m_dir.filePath("a"), b = m_dir.filePath("b"), c = m_dir.filePath("c");
        for (const QString &folder : {a, b, c})
            QVERIFY(QDir().mkpath(folder));
        {
            // This object ends with the block, so the values checked below can only have come from
            // the file.
            Remembered memory(file);
            memory.Set_Last_Folder(Remembered::Folder_Kind::Open_Panel, a);
            memory.Set_Last_Folder(Remembered::Folder_Kind::Save_Panel, b);
            memory.Set_Last_Folder(Remembered::Folder_Kind::Folder_Chooser, c);
            QVERIFY(memory.Save());
        }
        Remembered again(file);
        QCOMPARE(again.Last_Folder(Remembered::Folder_Kind::Open_Panel), a);
        QCOMPARE(again.Last_Folder(Remembered::Folder_Kind::Save_Panel), b);
        QCOMPARE(again.Last_Folder(Remembered::Folder_Kind::Folder_Chooser), c);
        // A folder that is gone is not offered.
        QVERIFY(QDir(c).removeRecursively());
        // The same object returned this folder a moment ago, so its existence is checked when it
        // is asked for, not just when the file is loaded.
        QCOMPARE(again.Last_Folder(Remembered::Folder_Kind::Folder_Chooser), QString());
    }

    // After twelve additions the list holds videos 11 down to 2, as 0 and 1 have dropped off the
    // end. Adding 5 again moves it to the top, which leaves ten entries: 5, 11, 10, 9, 8, 7, 6, 4,
    // 3, 2.
    void Recent_Videos_Newest_First_At_Most_Ten()
    {
        Remembered memory(File("recent"));
        const QStringList videos = Touch(m_dir.filePath("videos"), 12);
        for (const QString &video : videos)
            memory.Add_Recent_Video(video);
        memory.Add_Recent_Video(videos.at(5)); // again: moves to the top, not twice
        QStringList expected = {videos.at(5), videos.at(11), videos.at(10), videos.at(9), videos.at(8),
                                videos.at(7), videos.at(6), videos.at(4), videos.at(3), videos.at(2)};
        QCOMPARE(memory.Recent_Videos(), expected);
        // Removing the file takes its entry out of the list, and no older video moves in: nine
        // remain, and the same nine are read back after saving.
        QVERIFY(QFile::remove(videos.at(9)));
        expected.removeAll(videos.at(9));
        QCOMPARE(memory.Recent_Videos(), expected);
        QVERIFY(memory.Save());
        QCOMPARE(Remembered(File("recent")).Recent_Videos(), expected);
        memory.Clear_Recent_Videos();
        QVERIFY(memory.Recent_Videos().isEmpty());
    }

    void Bad_Files_Are_Ignored_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("as_folder");
        // The length is given because the bytes start with a zero; without it QByteArray would
        // stop there and the row would test an empty file.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[[[\x01=\x02\n\x00volume", 17) << false;
        // The lines are well-formed settings, but the values cannot be used: a word as the volume,
        // a relative folder, and junk for the window's geometry and state.
        QTest::newRow("nonsense values")
            << QByteArray("[player]\nvolume=loud\n[recent]\nvideos=@Variant(\\0\\0\\0\\x7f)\n"
                          "[folders]\nopen=relative/place\n[window]\ngeometry=@ByteArray(junk)\n"
                          "state=@ByteArray(junk)\n")
            << false;
        QTest::newRow("volume out of range") << QByteArray("[player]\nvolume=900\n") << false;
        QTest::newRow("a folder where the file should be") << QByteArray() << true;
    }
    void Bad_Files_Are_Ignored()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, as_folder);
        Test_App t;
        // The row's name becomes the file name, with spaces replaced, so "binary garbage" uses
        // binary_garbage.conf and no row sees the file of another.
        const QString file = File(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        if (as_folder)
            QVERIFY(QDir().mkpath(file));
        else
            Write(file, content);
        // Drops what an earlier row collected, which could otherwise satisfy the warning check at
        // the end.
        g_warnings.clear();
        // Installed before the file is opened so that warnings from reading it are caught too. No
        // check stands between here and the restoring call, because a failing check returns at
        // once and would leave the handler in place.
        const auto previous = qInstallMessageHandler(Record_Warning);
        // The file has to be set before Start, which is where the remembered window size and
        // volume are applied.
        t.app->remembered().Open(file);
        const QSize size = t.app->mainWindow()->size();
        t.Start();
        QApplication::processEvents();
        QMenu *recent = t.app->recentMenu();
        // The menu is filled on this signal, so emitting it by hand fills the menu without showing
        // it.
        emit recent->aboutToShow();
        qInstallMessageHandler(previous);
        QCOMPARE(t.app->sliderVolume->value(), 100);
        // The first start's size applies, as with no settings at all.
        Q_UNUSED(size);
        QCOMPARE(t.app->mainWindow()->size(), t.app->desktop().First_Start_Geometry().size());
        QCOMPARE(t.app->remembered().Last_Folder(Remembered::Folder_Kind::Open_Panel), QString());
        QCOMPARE(recent->actions().size(), 2); // the separator and a disabled Clear
        // Falling back to the defaults is not enough: at least one warning must say that something
        // is ignored. The collected warnings are printed if none does.
        QVERIFY2(!g_warnings.filter(QStringLiteral("is ignored")).isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Quitting keeps the window's size and the volume; the next start restores them.
    void Window_And_Volume_Survive_A_Restart()
    {
        const QString file = File("window");
        {
            // The first run lives in its own block, so it is gone before the second application
            // opens the same file.
            Test_App t;
            t.app->remembered().Open(file);
            t.Start();
            t.app->mainWindow()->resize(913, 611);
            t.app->sliderVolume->setValue(37);
            // Quitting is what saves the values. The exit code is recorded in t.exits, so the test
            // process itself keeps running.
            t.app->OnMenuQuit();
            QCOMPARE(t.exits, QList<int> {0});
        }
        Test_App t;
        t.app->remembered().Open(file);
        // Makes sure the new window does not have this size already; otherwise the check after
        // Start would pass even if nothing were restored.
        QVERIFY(t.app->mainWindow()->size() != QSize(913, 611));
        t.Start();
        QCOMPARE(t.app->mainWindow()->size(), QSize(913, 611));
        QCOMPARE(t.app->sliderVolume->value(), 37);
    }

    // An opened video appears in File > Open Recent; choosing it opens it again; Clear empties the menu.
    void Open_Recent_Lists_And_Reopens()
    {
        Test_App t;
        t.app->remembered().Open(File("menu"));
        t.Start();
        // A playable clip is needed here, because opening it runs the preparation whose signal is
        // awaited below.
        const QString clip = Make_Clip(m_dir.path(), QStringLiteral("recent clip.mp4"), 2, true);
        const QString gone = Touch(m_dir.filePath("gone"), 1).first();
        // The file still exists when it is added and is deleted only afterwards, so the entry has
        // to be dropped later, by the time the menu is filled.
        t.app->remembered().Add_Recent_Video(gone);
        QVERIFY(QFile::remove(gone));
        // The spy is connected before the file is opened, so the signal cannot be missed.
        QSignalSpy finished(t.app.get(), &AppDelegate::Preparation_Finished);
        t.app->OpenFile(clip);
        QVERIFY(finished.wait(60000));
        QMenu *recent = t.app->recentMenu();
        emit recent->aboutToShow();
        QList<QAction *> items = recent->actions();
        // The clip, the separator and Clear; the deleted video has no item.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.first()->text(), QStringLiteral("recent clip.mp4"));
        // The item shows only the file name, while the full path travels in its data and
        // identifies what to open.
        QCOMPARE(items.first()->data().toString(), clip);
        QCOMPARE(t.app->remembered().Recent_Videos(), QStringList {clip}); // the missing one is forgotten

        t.app->array_Segments.clear();
        // With the path emptied, the comparison after the click can only succeed if the item
        // really opened the clip again.
        t.app->s_File_Path.clear();
        const qsizetype prepared = finished.size();
        items.first()->trigger();
        QVERIFY(Wait_Until_Idle(*t.app));
        QCOMPARE(t.app->s_File_Path, clip);
        // The signal may already have arrived while waiting for the application to become idle.
        // Waiting without this test would then look for a further signal and time out.
        QVERIFY(finished.size() > prepared || finished.wait(60000));

        // Removed after the menu was filled: said so, not prepared, and forgotten.
        const QString removed = QDir(m_dir.path()).filePath(QStringLiteral("removed later.mp4"));
        QVERIFY(QFile::copy(clip, removed));
        t.app->remembered().Add_Recent_Video(removed);
        emit recent->aboutToShow();
        // The newest video comes first, so the first item is the copy just added.
        QAction *stale = recent->actions().first();
        QCOMPARE(stale->data().toString(), removed);
        QVERIFY(QFile::remove(removed));
        // The menu is not refilled after the deletion, so this item still points to a file that is
        // gone.
        stale->trigger();
        // The failed choice leaves the open video as it was, shows one message, leaves no command
        // running and removes the entry from the list.
        QCOMPARE(t.app->s_File_Path, clip);
        QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("The file could not be opened.")});
        QCOMPARE(t.dialogs->alerts.first().informative, removed + QStringLiteral(" does not exist."));
        QVERIFY(!t.app->Command_Running());
        QCOMPARE(t.app->remembered().Recent_Videos(), QStringList {clip});

        emit recent->aboutToShow();
        QAction *clear = recent->findChild<QAction *>(QStringLiteral("actionClearRecent"));
        // Testing the pointer first keeps a missing action a plain test failure and not a crash.
        QVERIFY(clear && clear->isEnabled());
        clear->trigger();
        // The menu is filled again before counting, which leaves just the separator and Clear.
        emit recent->aboutToShow();
        QCOMPARE(recent->actions().size(), 2);
        QVERIFY(t.app->remembered().Recent_Videos().isEmpty());
    }

    // The real panels start where the same kind was last used, and each kind keeps its own folder.
    void Real_Panels_Start_Where_Their_Kind_Was_Used()
    {
        Test_App t; // test mode and a temporary home
        // Declared before the dialogs, which are given a pointer to it. Locals are destroyed in
        // reverse order, so the pointer stays valid for as long as the dialogs exist.
        Remembered memory(File("panels"));
        Qt_Dialogs dialogs;
        dialogs.Set_Memory(&memory);
        const QString open_folder = m_dir.filePath("open here"), save_folder = m_dir.filePath("save here");
        QVERIFY(QDir().mkpath(open_folder) && QDir().mkpath(save_folder));
        const QString video = Touch(open_folder, 1).first();
        QString seen_directory;
        // Answers the next panel that appears: note where it starts, then choose `answer`.
        auto answer = [this, &seen_directory](const QString &choice) {
            // A panel call does not return until the panel closes, so the answer has to be set up
            // beforehand. This timer fires inside the panel's own event loop and looks for it
            // there.
            auto *poll = new QTimer(this);
            // The choice is captured by value because this lambda runs after answer() has
            // returned; seen_directory belongs to the test function, which is still waiting in the
            // panel call.
            connect(poll, &QTimer::timeout, this, [poll, &seen_directory, choice] {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    auto *panel = qobject_cast<QFileDialog *>(widget);
                    // Hidden panels are skipped; if no visible one is found, the timer simply
                    // tries again on its next tick.
                    if (!panel || !panel->isVisible())
                        continue;
                    // The timer is inside its own timeout here, so it is deleted later and not at
                    // once. Stopping it keeps it from answering the next panel as well.
                    poll->deleteLater();
                    poll->stop();
                    seen_directory = panel->directory().absolutePath();
                    // Typed into the name box, as a person would.
                    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    QVERIFY(name);
                    name->setText(choice);
                    // Queued, so the panel closes only after this handler has returned.
                    QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
                    return;
                }
            });
            poll->start(50);
        };
        // The first round only gives each kind of panel a folder to remember. The second round
        // below checks where the panels start.
        answer(video);
        QCOMPARE(dialogs.Open_Files({QStringLiteral("mp4")}, false), QStringList {video});
        answer(QDir(save_folder).filePath("out.mp4"));
        QCOMPARE(dialogs.Save_Path(QStringLiteral("Save"), QStringLiteral("out.mp4")),
                 QDir(save_folder).filePath("out.mp4"));

        answer(video);
        dialogs.Open_Files({QStringLiteral("mp4")}, false);
        // The save panel was used in between, so this also shows that it did not change the folder
        // of the open panel.
        QCOMPARE(seen_directory, open_folder);
        answer(QDir(save_folder).filePath("second.mp4"));
        QCOMPARE(dialogs.Save_Path(QStringLiteral("Save"), QStringLiteral("second.mp4")),
                 QDir(save_folder).filePath("second.mp4"));
        QCOMPARE(seen_directory, save_folder);
        // The test never calls Save, yet a fresh object finds both folders in the file, so a
        // choice made in a panel is written without it.
        QCOMPARE(Remembered(File("panels")).Last_Folder(Remembered::Folder_Kind::Open_Panel), open_folder);
        QCOMPARE(Remembered(File("panels")).Last_Folder(Remembered::Folder_Kind::Save_Panel), save_folder);
    }

    // The list's rules without a settings file: `present` names the files that are still there.
    void Recent_Rules_data()
    {
        QTest::addColumn<QStringList>("stored");
        // Takes the place of the disk: a path counts as existing only if it is listed here.
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("opened"); // empty: only read back
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("after");
        const QStringList abc = {"/v/a.mp4", "/v/b.mp4", "/v/c.mp4"};
        QTest::newRow("kept as stored") << abc << abc << "" << 10 << abc;
        QTest::newRow("a file gone is dropped") << abc << QStringList {"/v/a.mp4", "/v/c.mp4"} << "" << 10
                                                << QStringList {"/v/a.mp4", "/v/c.mp4"};
        // The relative path is listed as present, so it is dropped for its form and not for a
        // missing file.
        QTest::newRow("a relative path is dropped")
            << QStringList {"a.mp4", "/v/b.mp4"} << QStringList {"a.mp4", "/v/b.mp4"} << "" << 10
            << QStringList {"/v/b.mp4"};
        // The first of two equal entries stays, which keeps the more recent position.
        QTest::newRow("twice stored, kept once") << QStringList {"/v/a.mp4", "/v/b.mp4", "/v/a.mp4"} << abc
                                                 << "" << 10 << QStringList {"/v/a.mp4", "/v/b.mp4"};
        QTest::newRow("past the limit when read")
            << abc << abc << "" << 2 << QStringList {"/v/a.mp4", "/v/b.mp4"};
        QTest::newRow("a new one goes on top")
            << abc << abc << "/v/d.mp4" << 10 << QStringList {"/v/d.mp4", "/v/a.mp4", "/v/b.mp4", "/v/c.mp4"};
        QTest::newRow("opened again moves up, not twice")
            << abc << abc << "/v/c.mp4" << 10 << QStringList {"/v/c.mp4", "/v/a.mp4", "/v/b.mp4"};
        // With a limit of 3 the new video goes on top and the last entry, c, is cut.
        QTest::newRow("the oldest falls off")
            << abc << abc << "/v/d.mp4" << 3 << QStringList {"/v/d.mp4", "/v/a.mp4", "/v/b.mp4"};
    }

    void Recent_Rules()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, present);
        QFETCH(QString, opened);
        QFETCH(int, limit);
        QFETCH(QStringList, after);
        // Reading and opening are separate steps: the stored list is filtered and cut first, and
        // only then is the opened video put on top. The opened path is not checked against
        // `present`, which is why /v/d.mp4 can be added without being listed.
        QStringList list = Recent_Kept(
            stored, [&](const QString &path) { return present.contains(path); }, limit);
        if (!opened.isEmpty())
            list = Recent_After_Opening(list, opened, limit);
        QCOMPARE(list, after);
    }

    void Kept_As_Recent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("work_folder");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a video of the user's") << "/home/u/a.mp4"
                                               << "/home/u/Documents/Kestrana/7" << true;
        QTest::newRow("a join's result in the work folder") << "/home/u/Documents/Kestrana/7/output.mp4"
                                                            << "/home/u/Documents/Kestrana/7" << false;
        // The slash at the end must make no difference to whether the file counts as lying in the
        // folder.
        QTest::newRow("the work folder written with a trailing slash")
            << "/home/u/Documents/Kestrana/7/output.mp4"
            << "/home/u/Documents/Kestrana/7/" << false;
        // An empty work folder excludes nothing, whereas an empty path in the next row is never
        // kept.
        QTest::newRow("no work folder yet") << "/home/u/a.mp4"
                                            << "" << true;
        QTest::newRow("no video") << ""
                                  << "/home/u/Documents/Kestrana/7" << false;
    }

    void Kept_As_Recent()
    {
        QFETCH(QString, path);
        QFETCH(QString, work_folder);
        QFETCH(bool, kept);
        // The leading :: is required: inside the class the plain name finds this test method,
        // which takes no arguments, and the call would not compile.
        QCOMPARE(::Kept_As_Recent(path, work_folder), kept);
    }

    void Recent_Menu_Text_Shows_An_Ampersand()
    {
        // Qt takes a single & in menu text as the mark of a shortcut letter and hides it; doubled,
        // it is shown as one. The folder part of the path is left out.
        QCOMPARE(Recent_Menu_Text(QStringLiteral("/v/Tom & Jerry.mp4")), QStringLiteral("Tom && Jerry.mp4"));
    }
};

// These tests use a real window, menus and file panels, so they need the full application object
// that this macro creates.
QTEST_MAIN(Tst_Settings)
#include "tst_settings.moc"
