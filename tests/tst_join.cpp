/*
 * Takes videos through a join as a user would: choose files, give a size, put the converted files
 * in order, join them. Convert covers the way up to the order window, and tests that go further
 * act on that window, then check the result by its length, its colours and the files left on disk.
 * Dialogs are answered from lists that must be filled before the command that asks. Commands go on
 * in the event loop, so the tests wait for the application to be idle before they look at its
 * state. Other tests set that state directly or call the naming and argument functions without a
 * conversion.
 */
#include "Test_Support.h"
#include "app/Files.h"
#include "join/Join_Plan.h"
#include "join/Window_Concatenate_Dimension.h"
#include "join/Window_Order_Concatenate.h"
#include "media/Media_Names.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <optional>

class Tst_Join : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the tests, and init and cleanup around each test and
    // each data row. A slot ending in _data supplies the rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();
    // Different shapes too: 4:3 and 16:9.
    void Two_Sizes_With_And_Without_Sound_Join_In_The_Chosen_Order();
    void Sources_Named_Alike_Both_Reach_The_Join();
    void Intermediates_Never_Replace_The_Edited_Videos_Files();
    void Failed_Second_Join_Keeps_The_Edited_Video_And_The_Order_Window();
    void Refused_Join_Keeps_The_Order_Window_data();
    void Refused_Join_Keeps_The_Order_Window();
    void Order_Moves_data();
    void Order_Moves();
    void One_File_Or_Cancel_Does_Nothing();
    void Failing_Conversion_Names_The_Source_data();
    void Failing_Conversion_Names_The_Source();
    void Intermediate_Names_And_Arguments();

private:
    void Convert(const QStringList &sources, const QString &size);
    // The source clips are made once and shared by the tests, so a test that adds a clip here has
    // to pick a name that doesn't overwrite another's.
    QTemporaryDir media;
    QString red_sound, blue_silent;
    std::unique_ptr<Test_App> t;
};

void Tst_Join::initTestCase()
{
    // The lengths differ on purpose: 2 s and 3 s give a join of 5 s, while one clip used twice
    // would give 4 or 6.
    red_sound = Make_Clip(media.path(), QStringLiteral("red.mp4"), 2, true, QStringLiteral("160x120"),
                          QStringLiteral("red"));
    blue_silent = Make_Clip(media.path(), QStringLiteral("blue.mov"), 3, false, QStringLiteral("320x180"),
                            QStringLiteral("blue"));
}

void Tst_Join::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Join::cleanup()
{
    // Drops the application before init builds the next one, so no window, list or setting carries
    // over. It runs after a failed test too.
    t.reset();
}

// Runs the first half of a join: file panel, size sheet, conversion. It checks that the sheet has
// closed but says nothing about the order window, because the test of failing conversions comes
// through here as well and expects none.
void Tst_Join::Convert(const QStringList &sources, const QString &size)
{
    t->dialogs->open_answers << sources;
    t->app->OnToolbarConcatenate();
    QVERIFY(Wait_Until_Idle(*t->app));
    QVERIFY(t->dialogs->open_requests.last().second); // several files
    QCOMPARE(t->dialogs->open_requests.last().first, Open_Panel_Video_Extensions());
    Window_Concatenate_Dimension *sheet = t->app->window_Concatenate_Dimension;
    QVERIFY(sheet);
    // The list offers 20 sizes and starts on 128x96. The wanted size is typed into the edit field,
    // so it need not be one of them.
    QCOMPARE(sheet->comboVideoResolution->count(), 20);
    QCOMPARE(sheet->comboVideoResolution->currentText(), QStringLiteral("128x96"));
    sheet->comboVideoResolution->setEditText(size);
    sheet->OnOK();
    QVERIFY(Wait_Until_Idle(*t->app));
    QCOMPARE(t->app->s_Concatenate_Resolution, size);
    QVERIFY(!t->app->window_Concatenate_Dimension);
}

void Tst_Join::Two_Sizes_With_And_Without_Sound_Join_In_The_Chosen_Order()
{
    Convert({red_sound, blue_silent}, QStringLiteral("320x240"));
    QCOMPARE(t->dialogs->alerts.size(), 0);
    // The join's own folder, with the intermediates in a folder of their own.
    QCOMPARE(t->app->arrayMPGs,
             (QStringList {t->Work(QStringLiteral("join-1/sources/red.mpg")),
                           t->Work(QStringLiteral("join-1/sources/blue.mpg"))}));
    for (const QString &mpg : t->app->arrayMPGs)
        QVERIFY(
            Probe_Stream_Kinds(mpg).contains(QStringLiteral("audio"))); // a silent track for the silent one
    // The sum of the sources' lengths, 2 + 3, known before anything is joined.
    QCOMPARE(t->app->i_Orig_Duration_in_Seconds, quint64(5));
    Window_Order_Concatenate *order = t->app->p_Window_Order_Concatenate;
    QVERIFY(order);
    QVERIFY(order->isVisible());
    QCOMPARE(order->windowModality(), Qt::ApplicationModal); // modal from the moment it shows
    QCOMPARE(order->Row_Text(0), QStringLiteral("red"));
    QCOMPARE(order->Row_Text(1), QStringLiteral("blue"));

    // Moves red below blue, so the join must follow the order in the window and not the order in
    // which the files were chosen.
    order->tableFiles->selectRow(0);
    order->OnDown();
    QCOMPARE(order->Row_Text(0), QStringLiteral("blue"));

    // A leftover segment of the video edited before; the join has to clear it, which is checked
    // further down.
    t->app->array_Segments.append(Object_Segment {});
    // Set up before the join starts, because the preparation may end during the wait for idle.
    // wait() notices just the signals that come after it is called, so the spy is first asked
    // whether it already holds one.
    QSignalSpy prepared(t->app.get(), &AppDelegate::Preparation_Finished);
    order->OnConcatenate();
    QVERIFY(order->bOK);
    QVERIFY(Wait_Until_Idle(*t->app));
    const QString joined = t->Work(QStringLiteral("join-1/concatenated-1.mpg"));
    QCOMPARE(t->dialogs->alerts.size(), 0);
    QVERIFY(!order->isVisible());
    // Encoded lengths fall on whole frames and vary a little, so 0.3 s either way is allowed.
    QVERIFY2(qAbs(Probe_Duration(joined) - 5.0) < 0.3, qPrintable(QString::number(Probe_Duration(joined))));
    // Blue fills 0 to 3 s and red 3 to 5 s, so both samples lie well inside their clip. The
    // colours are held to wide limits because lossy encoding shifts them.
    const QColor first = Frame_Colour(joined, 0.5), last = Frame_Colour(joined, 4.5);
    QVERIFY2(first.blue() > 150 && first.red() < 100, qPrintable(first.name()));
    QVERIFY2(last.red() > 150 && last.blue() < 100, qPrintable(last.name()));
    QCOMPARE(t->app->s_File_Path, joined);
    QVERIFY(t->app->array_Segments.isEmpty());
    // The joined file goes through the same preparation as an opened one (it may have ended already).
    QVERIFY(!prepared.isEmpty() || prepared.wait(60000));
    QCOMPARE(t->app->sVideoFile.isEmpty(), false);
    // One below the sum of 5, so that a joined file slightly short of 5 s still passes when
    // counted in whole seconds.
    QVERIFY(t->app->i_Duration_in_Seconds >= 4);
}

void Tst_Join::Sources_Named_Alike_Both_Reach_The_Join()
{
    // Two folders, one file name: both sources would turn into clip.mpg, and the second conversion
    // would overwrite the first if the names weren't kept apart.
    QDir(media.path()).mkpath(QStringLiteral("one"));
    QDir(media.path()).mkpath(QStringLiteral("two"));
    const QString a = Make_Clip(media.filePath(QStringLiteral("one")), QStringLiteral("clip.mp4"), 2, true);
    const QString b = Make_Clip(media.filePath(QStringLiteral("two")), QStringLiteral("clip.mp4"), 3, true);
    Convert({a, b}, QStringLiteral("160x120"));
    QCOMPARE(t->app->arrayMPGs.size(), 2);
    QVERIFY(t->app->arrayMPGs.at(0) != t->app->arrayMPGs.at(1));
    for (const QString &mpg : t->app->arrayMPGs)
        QVERIFY(QFileInfo::exists(mpg));
    t->app->p_Window_Order_Concatenate->OnConcatenate();
    QVERIFY(Wait_Until_Idle(*t->app));
    // 2 + 3 = 5 shows that each clip went in once; the same clip twice would give 4 or 6.
    QVERIFY(qAbs(Probe_Duration(t->app->s_File_Path) - 5.0) < 0.3);
}

void Tst_Join::Intermediates_Never_Replace_The_Edited_Videos_Files()
{
    // The edited video is clip.avi: its prepared copy is clip.mpg in the work folder, and a join
    // source clip.mov would once have been converted onto it.
    const QString edited_copy = t->Work(QStringLiteral("clip.mpg"));
    // The content doesn't matter here, just that the bytes are known and not empty, so a finished
    // clip is copied under the name.
    QFile::copy(red_sound, edited_copy);
    // Gives an empty array when the file can't be opened, which the next check catches; otherwise
    // the later comparison could rest on nothing.
    const QByteArray before = [&] {
        QFile file(edited_copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());
    // Sets the state of an opened video by hand, so no real clip.avi is needed.
    t->app->s_File_Path = media.filePath(QStringLiteral("clip.avi"));
    t->app->sVideoFile = edited_copy;
    const QString mov = Make_Clip(media.path(), QStringLiteral("clip.mov"), 2, true);
    Convert({mov, blue_silent}, QStringLiteral("160x120"));
    QCOMPARE(t->dialogs->alerts.size(), 0);
    QFile file(edited_copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Equal bytes alone would not show that the join's list leaves the edited copy out, so each
    // path is compared with it too.
    for (const QString &mpg : t->app->arrayMPGs)
        QVERIFY(!Same_File(mpg, edited_copy));
}

void Tst_Join::Failed_Second_Join_Keeps_The_Edited_Video_And_The_Order_Window()
{
    Convert({red_sound, blue_silent}, QStringLiteral("160x120"));
    QSignalSpy prepared(t->app.get(), &AppDelegate::Preparation_Finished);
    t->app->p_Window_Order_Concatenate->OnConcatenate();
    QVERIFY(Wait_Until_Idle(*t->app));
    const QString first = t->app->s_File_Path;
    QVERIFY(qAbs(Probe_Duration(first) - 5.0) < 0.3);
    // Its preparation may have ended while the join's end was waited for.
    QVERIFY(!prepared.isEmpty() || prepared.wait(60000));
    // Read after the preparation has ended, so that it names the copy prepared from the joined
    // file.
    const QString edited_video = t->app->sVideoFile;

    // A source named like a joined file, which once got the join's output path as its own.
    const QString named_like_output = Make_Clip(media.path(), QStringLiteral("concatenated.mov"), 2, true,
                                                QStringLiteral("160x120"), QStringLiteral("green"));
    // Another join asks first about the unsaved result; discarding it lets the join go on.
    t->dialogs->alert_answers << 1;
    Convert({named_like_output, red_sound}, QStringLiteral("160x120"));
    QCOMPARE(t->dialogs->Messages(),
             QStringList {QStringLiteral("The joined video is not saved. Save it first?")});
    // Removes the question just answered, so that the list below holds what the join itself
    // reports.
    t->dialogs->alerts.clear();
    // Fetched again, as this is the order window of the second join. Moving the first row down
    // puts red on top and the green clip below it.
    Window_Order_Concatenate *order = t->app->p_Window_Order_Concatenate;
    order->tableFiles->selectRow(0);
    order->OnDown();
    const QStringList chosen = t->app->arrayMPGs;

    // The join fails: one intermediate has gone.
    const QString gone = chosen.first();
    // Renamed and not deleted, so that the same file can be put back for the second try.
    QVERIFY(QFile::rename(gone, gone + QStringLiteral(".away")));
    order->OnConcatenate();
    QVERIFY(Wait_Until_Idle(*t->app));
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Join failed.")});
    // A failed join must leave the application on the first joined video, with its file whole and
    // its prepared copy in place.
    QCOMPARE(t->app->s_File_Path, first);
    QVERIFY(qAbs(Probe_Duration(first) - 5.0) < 0.3); // the video being edited is still there
    QVERIFY(QFileInfo::exists(edited_video));
    QVERIFY(order->isVisible()); // with its order, so that nothing has to be converted again
    QCOMPARE(t->app->arrayMPGs, chosen);
    QCOMPARE(order->Row_Text(0), QStringLiteral("red"));

    QVERIFY(QFile::rename(gone + QStringLiteral(".away"), gone));
    order->OnConcatenate();
    QVERIFY(Wait_Until_Idle(*t->app));
    // Still the one alert from the failure: the second try adds none.
    QCOMPARE(t->dialogs->alerts.size(), 1);
    QVERIFY(!order->isVisible());
    const QString second = t->app->s_File_Path;
    QVERIFY(second != first);
    // Red and green are 2 s each, so 4 s in all.
    QVERIFY2(qAbs(Probe_Duration(second) - 4.0) < 0.3, qPrintable(QString::number(Probe_Duration(second))));
    // Red fills 0 to 2 s and green 2 to 4 s. Had the window gone back to the order of the file
    // panel, red would show at 3.5 s.
    QVERIFY(Frame_Colour(second, 3.5).green() > 100); // the order chosen before the failure
    QVERIFY(Frame_Colour(second, 3.5).red() < 100);
    QVERIFY(qAbs(Probe_Duration(first) - 5.0) < 0.3);
}

void Tst_Join::Refused_Join_Keeps_The_Order_Window_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("message");
    QTest::newRow("another command runs") << true << QStringLiteral("Another task is still running.");
    QTest::newRow("ffmpeg missing") << false << QStringLiteral("ffmpeg");
}

void Tst_Join::Refused_Join_Keeps_The_Order_Window()
{
    QFETCH(bool, busy);
    QFETCH(QString, message);
    // No files are made under these names: the join has to be refused before it would read them.
    const QStringList converted = {t->Work(QStringLiteral("join-1/sources/a.mpg")),
                                   t->Work(QStringLiteral("join-1/sources/b.mpg"))};
    t->app->arrayMPGs = converted;
    // The list is set before the window that shows it is built. The main window is the parent and
    // so deletes it, which is why it is made with new and not on the stack.
    auto *order = new Window_Order_Concatenate(t->app.get(), t->app->mainWindow());
    t->app->p_Window_Order_Concatenate = order;
    order->show();
    // Holds the application busy for as long as it lives, here to the end of the test. It is left
    // empty in the other row, where the path of ffmpeg leads nowhere instead.
    std::optional<AppDelegate::Command_Scope> running;
    if (busy)
        running.emplace(*t->app);
    else
        t->app->sffmpegPath = t->home.filePath(QStringLiteral("no/ffmpeg"));
    order->OnConcatenate();
    // Checked without waiting for idle: the refusal must come before OnConcatenate returns.
    QCOMPARE(t->dialogs->alerts.size(), 1);
    QVERIFY2(t->dialogs->alerts.first().message.contains(message),
             qPrintable(t->dialogs->alerts.first().message));
    QVERIFY(order->isVisible());
    QCOMPARE(t->app->arrayMPGs, converted);
    QCOMPARE(order->numberOfRowsInTableView(), 2);
}

void Tst_Join::Order_Moves_data()
{
    // Serves twice: as the row to select and as the row expected to be selected after the move.
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<bool>("down");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("first row up") << 0 << false << QStringList {"a", "b", "c"};
    QTest::newRow("last row down") << 2 << true << QStringList {"a", "b", "c"};
    QTest::newRow("no selection, up") << -1 << false << QStringList {"a", "b", "c"};
    QTest::newRow("no selection, down") << -1 << true << QStringList {"a", "b", "c"};
    // b at row 1 changes places with c at row 2, giving a, c, b. The rows above are the edges,
    // where a move must change nothing.
    QTest::newRow("middle row down") << 1 << true << QStringList {"a", "c", "b"};
    QTest::newRow("last row up") << 2 << false << QStringList {"a", "c", "b"};
}

void Tst_Join::Order_Moves()
{
    QFETCH(int, selected);
    QFETCH(bool, down);
    QFETCH(QStringList, order);
    // The paths are never opened; the window shows just their base names, "a" for /w/a.mpg.
    t->app->arrayMPGs = {QStringLiteral("/w/a.mpg"), QStringLiteral("/w/b.mpg"), QStringLiteral("/w/c.mpg")};
    Window_Order_Concatenate window(t->app.get(), t->app->mainWindow());
    if (selected >= 0)
        window.tableFiles->selectRow(selected);
    down ? window.OnDown() : window.OnUp();
    QStringList rows;
    for (int row = 0; row < window.numberOfRowsInTableView(); ++row)
        rows << window.Row_Text(row);
    QCOMPARE(rows, order);
    // The highlight doesn't follow the file: after "middle row down" row 1 is still selected but
    // now shows c. An empty selection is turned into -1 to match the column.
    const QModelIndexList now = window.tableFiles->selectionModel()->selectedRows();
    QCOMPARE(now.isEmpty() ? -1 : now.first().row(), selected); // the highlight stays on its row
}

void Tst_Join::One_File_Or_Cancel_Does_Nothing()
{
    // Two earlier entries make a lost list visible: taking over the single chosen file would leave
    // a size of 1.
    t->app->array_Concatenate = {QStringLiteral("/earlier/a.mp4"), QStringLiteral("/earlier/b.mp4")};
    t->dialogs->open_answers << QStringList {red_sound};
    t->app->OnToolbarConcatenate();
    QVERIFY(!t->app->window_Concatenate_Dimension);
    QCOMPARE(t->app->array_Concatenate.size(), 2);

    t->dialogs->open_answers << QStringList {red_sound, blue_silent};
    t->app->OnToolbarConcatenate();
    QVERIFY(Wait_Until_Idle(*t->app));
    QVERIFY(t->app->window_Concatenate_Dimension);
    t->app->window_Concatenate_Dimension->OnCancel();
    QVERIFY(!t->app->window_Concatenate_Dimension);
    QVERIFY(t->app->arrayMPGs.isEmpty());
    // Cancelling the size sheet keeps the new choice of files, though nothing was converted from
    // it.
    QCOMPARE(t->app->array_Concatenate, (QStringList {red_sound, blue_silent}));
}

void Tst_Join::Failing_Conversion_Names_The_Source_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("named");
    QTest::newRow("the first") << QByteArray("fail") << "red.mp4";
    // The first one's conversion goes with the join that failed.
    QTest::newRow("the second, after the first was converted")
        << QByteArray("fail-when:blue.mov") << "blue.mov";
}

void Tst_Join::Failing_Conversion_Names_The_Source()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, named);
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode(mode);
    Convert({red_sound, blue_silent}, QStringLiteral("320x240"));
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Join failed.")});
    QVERIFY(t->dialogs->alerts.first().informative.contains(named));
    QVERIFY(!t->app->p_Window_Order_Concatenate);
    QVERIFY(!t->app->windowProgress);
    // Looks through subfolders as well, since the intermediates lie in join-1/sources below the
    // output folder. A file left from the first conversion would be found there.
    QDirIterator left(t->app->s_Output_Folder, {QStringLiteral("*.mpg")}, QDir::Files,
                      QDirIterator::Subdirectories);
    QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
}

void Tst_Join::Intermediate_Names_And_Arguments()
{
    // Just the last extension is cut, so clip.final stays whole. The two sources differ in
    // extension alone and would both become clip.final.mpg, so the second gets -2.
    QCOMPARE(Join_Intermediate_Paths({QStringLiteral("/a/clip.final.mov"),
                                      QStringLiteral("/b/clip.final.mp4"), QStringLiteral("/c/other.avi")},
                                     QStringLiteral("/w")),
             (QStringList {QStringLiteral("/w/clip.final.mpg"), QStringLiteral("/w/clip.final-2.mpg"),
                           QStringLiteral("/w/other.mpg")}));
    // Names and folders may hold %1 or %2 themselves. Filling a pattern with one arg() after
    // another would replace those too, so they must come through untouched.
    QCOMPARE(Join_Intermediate_Paths({QStringLiteral("/a/x%2y.mov"), QStringLiteral("/b/x%2y.mp4")},
                                     QStringLiteral("/w%1")),
             (QStringList {QStringLiteral("/w%1/x%2y.mpg"), QStringLiteral("/w%1/x%2y-2.mpg")}));
    {
        // A '%2' in the work folder's own path stays as it is.
        QTemporaryDir odd(QDir::tempPath() + QStringLiteral("/work %2 %1-XXXXXX"));
        Join_Folder folder;
        QVERIFY(folder.Make(odd.path()));
        QCOMPARE(folder.New_Output_Path(), odd.filePath(QStringLiteral("join-1/concatenated-1.mpg")));
        // Opening for writing creates an empty file, and that takes the name. Asking for a path
        // doesn't reserve it: the call in this line still gets the name compared above, and the
        // next one gets -2.
        QFile(folder.New_Output_Path()).open(QIODevice::WriteOnly);
        QCOMPARE(folder.New_Output_Path(), odd.filePath(QStringLiteral("join-1/concatenated-1-2.mpg")));
    }
    // Each join has a folder of its own and a joined file whose name nothing has yet.
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("join-1"))); // an earlier join's
    Join_Folder folder;
    QVERIFY(folder.Make(work.path()));
    // join-1 is taken, so the folder becomes join-2 and its number goes into the joined file's
    // name. The -2 added further down is a separate count, for a name already in use.
    QCOMPARE(folder.Path(), work.filePath(QStringLiteral("join-2")));
    QVERIFY(QFileInfo(folder.Sources_Folder()).isDir());
    QCOMPARE(folder.New_Output_Path(), work.filePath(QStringLiteral("join-2/concatenated-2.mpg")));
    QFile(folder.New_Output_Path()).open(QIODevice::WriteOnly);
    QCOMPARE(folder.New_Output_Path(), work.filePath(QStringLiteral("join-2/concatenated-2-2.mpg")));
    // n=2 is the number of inputs. With v=1 and a=1 the filter needs a picture and a sound stream
    // from each of them, which is why a silent source is given a silent track when it is
    // converted.
    QCOMPARE(Join_Arguments({QStringLiteral("/w/1.mpg"), QStringLiteral("/w/2.mpg")},
                            QStringLiteral("/w/concatenated.mpg")),
             (QStringList {"-i", "/w/1.mpg", "-i", "/w/2.mpg", "-qscale", "0", "-lavfi", "concat=n=2:a=1:v=1",
                           "/w/concatenated.mpg"}));
    // The last flag says whether the source has sound. With false, anullsrc comes in as a second
    // input that never ends by itself, and -shortest stops the output with the video. The shape is
    // the typed size with a colon, 999x111 to 999:111, not reduced.
    QCOMPARE(Join_Conversion_Arguments(QStringLiteral("/s.mp4"), QStringLiteral("999x111"),
                                       QStringLiteral("/w/s.mpg"), true),
             (QStringList {"-i", "/s.mp4", "-s", "999x111", "-target", "ntsc-dvd", "-acodec", "ac3", "-ar",
                           "44100", "-ac", "2", "-qscale", "0", "-aspect", "999:111", "/w/s.mpg"}));
    // Text that is no frame size is handed on as it is, with no shape.
    QCOMPARE(Join_Conversion_Arguments(QStringLiteral("/s.mp4"), QStringLiteral("big"),
                                       QStringLiteral("/w/s.mpg"), false),
             (QStringList {"-i",        "/s.mp4",   "-f",
                           "lavfi",     "-i",       "anullsrc=channel_layout=stereo:sample_rate=44100",
                           "-shortest", "-s",       "big",
                           "-target",   "ntsc-dvd", "-acodec",
                           "ac3",       "-ar",      "44100",
                           "-ac",       "2",        "-qscale",
                           "0",         "/w/s.mpg"}));
    QCOMPARE(Join_Display_Name(QStringLiteral("/v/holiday.part1.mov")), QStringLiteral("holiday.part1"));
}

// The windows and tables need a QApplication, which this macro sets up. The .moc file is included
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(Tst_Join)
#include "tst_join.moc"
