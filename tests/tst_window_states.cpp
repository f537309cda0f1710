// A window a newcomer understands: commands enabled only when they can act, the status bar saying what
// runs, alerts shown whole, names offered from the source, Alt letters on every menu, the file's facts.
#include "Test_Support.h"
#include "app/Command_States.h"
#include "app/Media_Summary.h"
#include "app/Mnemonics.h"
#include "app/Qt_Dialogs.h"
#include "app/Save_Names.h"
#include "timeline/Object_Segment_Editor.h"
#include "tools/Tool_Run.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {
// Situations, in the order of the expectation strings below.
const char *const kSituations[] = {"no video", "video, no segments", "segments", "silent video", "running"};
} // namespace

// Tests of the real window each build their own Test_App as a local, so states and segments do not
// carry over; the naming, letter and summary functions are tested on plain values without one. The
// two clips are the only things shared, made once and then just read.
class Tst_Window_States : public QObject
{
    Q_OBJECT
    QTemporaryDir m_media;
    // Paths of a clip with sound and one without. The space in the first name matters: the name
    // Fast Trim offers must keep it.
    QString m_loud, m_quiet;

private slots:
    // Runs once before all tests, so both paths are set whichever test is run alone.
    void initTestCase()
    {
        m_loud = Make_Clip(m_media.path(), "loud clip.mp4", 2, true);
        m_quiet = Make_Clip(m_media.path(), "quiet.mp4", 2, false);
    }

    // Each command in each situation, on the real window's actions: 1 enabled, 0 disabled.
    void Commands_Follow_The_Window_data()
    {
        // One digit for each entry of kSituations, in the same order. "01100" means enabled with a
        // video and with segments, but disabled with no video, with a silent one and during a run.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        const QList<QPair<const char *, const char *>> table = {
            {"actionOpenVideo", "11110"},
            {"actionOpenRecent", "11110"},
            {"actionTrim", "01110"},
            {"actionSlice", "01110"},
            {"actionFastTrim", "01110"},
            {"actionFastSlice", "01110"},
            {"actionTrimAudio", "01100"},
            {"actionSplitAudio", "01100"},
            {"actionJoin", "11110"},
            {"actionJoinWithoutReencoding", "11110"},
            {"actionBatch", "11110"},
            {"actionCaptureFrame", "01110"},
            {"actionExportFrames", "01110"},
            {"actionExportSegmentList", "00111"},
            {"actionImportSegmentList", "01111"},
            {"actionAddSegment", "01111"},
            {"actionRemoveAllSegments", "00111"},
            {"actionSetStart", "01111"},
            {"actionSetEnd", "01111"},
            {"actionRemoveSegment", "00111"},
            {"actionInvertSegments", "00111"},
            {"actionSegmentsFromChapters", "01111"},
            {"actionForgetSegments", "01111"},
            {"actionDetectScenes", "01110"},
            {"actionDetectBlack", "01110"},
            {"actionDetectSilence", "01100"},
            {"actionPreviewCuts", "00111"},
            {"actionPreviewFastCuts", "00110"},
            {"actionGoToTime", "01111"},
            {"actionZoomIn", "01111"},
            {"actionZoomOut", "01111"},
            {"actionQuit", "11111"},
            {"actionHelpHome", "11111"},
            // The toolbar's menu buttons follow the commands in them.
            {"buttonGroupAudio", "01100"},
            {"buttonGroupPictures", "01110"},
        };
        // The command's object name doubles as the row name, so a failing row names its command.
        for (const auto &[action, expected] : table)
            QTest::newRow(action) << QString::fromLatin1(action) << QString::fromLatin1(expected);
    }
    void Commands_Follow_The_Window()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        // The bound must equal the number of entries in kSituations and of digits in each expected
        // string. Each round builds a new application, so the situations do not build on one
        // another.
        for (int situation = 0; situation < 5; ++situation) {
            Test_App t;
            t.Start();
            AppDelegate &app = *t.app;
            // Situation 3 alone takes the quiet clip; 1, 2 and 4 take the loud one, and 0 opens
            // nothing.
            if (situation > 0)
                Use_Video(app, situation == 3 ? m_quiet : m_loud, situation != 3);
            // The silent and running situations get the segment too. That is why
            // actionRemoveSegment expects "00111" and not a 1 in the third place only.
            if (situation >= 2) {
                Object_Segment segment;
                segment.f_Start = 10;
                segment.f_End = 30;
                app.segmentEditor()->Apply(QStringLiteral("Add Segment"), Segment_List {segment});
            }
            // An optional lets the scope begin inside the if and last until the end of the round.
            // It is declared after t, so it ends before the application is destroyed.
            std::optional<AppDelegate::Command_Scope> busy;
            if (situation == 4)
                busy.emplace(app, QStringLiteral("Trim: cutting…"));
            // Brings the states up to date at once, so the reading below does not depend on events
            // having run.
            app.Update_Command_States();
            // The table names both actions and toolbar buttons, so the name is looked up as each
            // kind and at least one must be found.
            const auto *command = app.mainWindow()->findChild<QAction *>(action);
            const auto *button = app.mainWindow()->findChild<QWidget *>(action);
            QVERIFY2(command || button, qPrintable(action));
            const bool enabled = command ? command->isEnabled() : button->isEnabled();
            // For "01100" in situation 3 the digit is 0, so the command has to be disabled with
            // the silent video.
            QVERIFY2(enabled == (expected.at(situation) == u'1'),
                     qPrintable(QStringLiteral("%1 with %2: enabled %3")
                                    .arg(action, kSituations[situation])
                                    .arg(enabled)));
        }
    }

    void Status_Bar_Says_What_Runs_And_That_It_Asks()
    {
        Test_App t;
        t.Start();
        AppDelegate &app = *t.app;
        auto *cancel = app.mainWindow()->findChild<QPushButton *>(QStringLiteral("buttonBusyCancel"));
        auto *label = app.mainWindow()->findChild<QLabel *>(QStringLiteral("labelBusy"));
        QVERIFY(cancel && label);
        // isVisible is false for a child of a hidden window, so without this the checks for a
        // visible Cancel would fail.
        app.mainWindow()->show();
        QCOMPARE(app.Status_Text(), QString());
        {
            // The text and the Cancel button last as long as this scope; the checks after its
            // closing brace rely on that.
            AppDelegate::Command_Scope busy(app, QStringLiteral("Trim: cutting…"));
            QCOMPARE(label->text(), QStringLiteral("Trim: cutting…"));
            QVERIFY(cancel->isVisible());
            {
                AppDelegate::Command_Scope inner(app); // a probe inside keeps the command's words
                QCOMPARE(label->text(), QStringLiteral("Trim: cutting…"));
            }
            {
                // Asking keeps the command's name before the colon and replaces what follows:
                // "Trim: cutting…" becomes "Trim: choose where to save the file". Cancel goes away
                // for as long as the question stands.
                AppDelegate::Asking_Scope asking(app, QStringLiteral("choose where to save the file"));
                QCOMPARE(label->text(), QStringLiteral("Trim: choose where to save the file"));
                QVERIFY(!cancel->isVisible());
                QVERIFY(!label->text().contains(QStringLiteral("Working")));
            }
            // Ending the question must bring back the earlier words and the button, not an empty
            // bar.
            QCOMPARE(label->text(), QStringLiteral("Trim: cutting…"));
            QVERIFY(cancel->isVisible());
        }
        // With the outermost scope gone the text is empty again, as it was before the command.
        QCOMPARE(app.Status_Text(), QString());
    }

    // Trim asks where to save at its end (as it always has); the status bar then says so, with no Cancel.
    void Trim_Save_Panel_Is_Not_Called_Working()
    {
        Test_App t;
        t.Start();
        AppDelegate &app = *t.app;
        app.mainWindow()->show();
        Use_Video(app, m_loud, true);
        Object_Segment segment;
        segment.f_Start = 10;
        segment.f_End = 40;
        app.array_Segments << segment;
        // Both values start out wrong for the checks below, so the test fails if the question is
        // never asked.
        QString said;
        bool cancel_shown = true;
        // Called at the moment the trim asks for a destination. The state has to be copied here,
        // since the words no longer stand once the command has ended.
        t.dialogs->on_destination = [&](const QString &) {
            said = app.Status_Text();
            cancel_shown =
                app.mainWindow()->findChild<QPushButton *>(QStringLiteral("buttonBusyCancel"))->isVisible();
        };
        Await(app.OnToolbarTrim());
        QCOMPARE(said, QStringLiteral("Trim: choose where to save the file"));
        QVERIFY(!cancel_shown);
    }

    void Names_Offered_From_The_Source_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("expected"); // relative to the media folder or the remembered one
        // The extension is dropped, a hyphen and the suffix are added, then the new extension:
        // clip.mov with trim and mp4 gives clip-trim.mp4, in the source's own folder.
        QTest::newRow("first time: beside the source") << "clip.mov"
                                                       << "trim"
                                                       << "mp4" << false << "src/clip-trim.mp4";
        // Only the part after the last dot counts as the extension, so my.holiday.mkv keeps
        // "my.holiday".
        QTest::newRow("dots kept in the name") << "my.holiday.mkv"
                                               << "trim"
                                               << "mp4" << false << "src/my.holiday-trim.mp4";
        // A remembered folder replaces the source's folder; the name is still made from the
        // source.
        QTest::newRow("later: the folder last saved to") << "clip.mov"
                                                         << "anim"
                                                         << "webp" << true << "kept/clip-anim.webp";
        // An empty suffix takes its hyphen with it: the result is clip.gif, not clip-.gif.
        QTest::newRow("no suffix") << "clip.mov"
                                   << ""
                                   << "gif" << false << "src/clip.gif";
    }
    void Names_Offered_From_The_Source()
    {
        QFETCH(QString, source);
        QFETCH(QString, suffix);
        QFETCH(QString, extension);
        QFETCH(bool, remembered);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("src"));
        // The remembered folder has to exist, since a missing one is passed over. The source file
        // itself is never created; its path is enough.
        QDir(root.path()).mkpath(QStringLiteral("kept"));
        const QString path = QDir(root.path()).filePath(QStringLiteral("src/") + source);
        // An empty string means that no folder has been remembered yet.
        const QString last = remembered ? QDir(root.path()).filePath(QStringLiteral("kept")) : QString();
        QCOMPARE(Ask_First_Path(path, suffix, extension, last), QDir(root.path()).filePath(expected));
        // A remembered folder that has gone is passed over.
        QCOMPARE(Ask_First_Folder(path, QDir(root.path()).filePath(QStringLiteral("gone"))),
                 QDir(root.path()).filePath(QStringLiteral("src")));
    }

    void Every_Menu_Item_Has_An_Alt_Letter_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first letters") << QStringList {"Open Video…", "Trim…", "Slice…"}
                                       << QStringList {"&Open Video…", "&Trim…", "&Slice…"};
        // Trim has taken T, so "Trim Audio…" moves on to the first letter of its next word, A.
        // "Fast Trim…" still finds F free.
        QTest::newRow("taken letter: next word") << QStringList {"Trim…", "Fast Trim…", "Trim Audio…"}
                                                 << QStringList {"&Trim…", "&Fast Trim…", "Trim &Audio…"};
        // A letter already marked stays and is taken for the others. Export cannot have E and has
        // no second word, so it goes on to its next letter, x.
        QTest::newRow("kept and avoided")
            << QStringList {"&Edit", "Export"} << QStringList {"&Edit", "E&xport"};
        // The part after the tab is the shortcut text and stays untouched. Ungroup finds U taken
        // and uses n.
        QTest::newRow("key after a tab not marked")
            << QStringList {"Undo\tCtrl+Z", "Ungroup"} << QStringList {"&Undo\tCtrl+Z", "U&ngroup"};
        // A doubled ampersand is how Qt writes a visible one. It must not be read as an existing
        // mark, so A still gets its own.
        QTest::newRow("literal ampersand") << QStringList {"A && B"} << QStringList {"&A && B"};
    }
    void Every_Menu_Item_Has_An_Alt_Letter()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, expected);
        // The texts go in as one list because the letters depend on each other; an earlier entry
        // has first choice.
        QCOMPARE(With_Mnemonics(texts), expected);
    }

    // The real menus: every menu and item has a letter, none twice within a menu, the words unchanged.
    void Real_Menus_Have_Distinct_Alt_Letters()
    {
        Test_App t;
        t.Start();
        for (QAction *entry : t.app->mainWindow()->menuBar()->actions()) {
            // mnemonic gives an Alt+letter sequence for a marked text and an empty one otherwise,
            // so a count of 1 means that a letter is there.
            QVERIFY2(QKeySequence::mnemonic(entry->text()).count() == 1, qPrintable(entry->text()));
            // A new set for each menu: two menus may use the same letter, two items of one menu
            // may not.
            QSet<int> letters;
            for (QAction *item : entry->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                const QKeySequence letter = QKeySequence::mnemonic(item->text());
                QVERIFY2(letter.count() == 1, qPrintable(item->text()));
                // toCombined turns key and modifier into one int, which the set can store and
                // compare.
                QVERIFY2(!letters.contains(letter[0].toCombined()), qPrintable(item->text()));
                letters.insert(letter[0].toCombined());
            }
        }
        // Unless set separately, iconText is the action's text with the mark taken out, so this
        // shows that adding letters left the words alone.
        QCOMPARE(t.app->mainWindow()->findChild<QAction *>(QStringLiteral("actionTrim"))->iconText(),
                 QStringLiteral("Trim…"));
    }

    void File_Facts_In_One_Line()
    {
        // A report in the form ffmpeg prints for an input, with one video and one audio stream.
        // The test needs no file, as name, report and length are all passed in.
        const QString report =
            QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':\n"
                           "  Duration: 00:01:00.04, start: 0.000000, bitrate: 1200 kb/s\n"
                           "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), "
                           "yuv420p(progressive), 1920x1080 "
                           "[SAR 1:1 DAR 16:9], 1100 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)\n"
                           "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, "
                           "fltp, 128 kb/s\n");
        // The folder is dropped from the name, 1920x1080 gets a real multiplication sign, and
        // 60.04 s is written with three decimals. Bit rates and pixel format are left out.
        QCOMPARE(Media_Summary(QStringLiteral("/v/clip.mp4"), report, 60.04),
                 QStringLiteral("clip.mp4 · H.264 · 1920×1080 · 29.97 fps · 00:01:00.040 · AAC sound"));
        QString silent = report;
        // Cutting at the audio line leaves the video line whole, so only the last part of the
        // summary should change.
        silent.truncate(silent.indexOf(QStringLiteral("  Stream #0:1")));
        QVERIFY(Media_Summary(QStringLiteral("/v/clip.mp4"), silent, 60.04)
                    .endsWith(QStringLiteral("· no sound")));
    }

    // A long line (the extension list, a fast cut's reasons) wraps inside the alert and is shown whole.
    void Alerts_Show_Long_Lines_Whole()
    {
        QWidget parent;
        parent.resize(1000, 600);
        parent.show();
        Qt_Dialogs dialogs;
        // Gives the alert a shown window of known size as its parent before it opens.
        dialogs.Set_Parent(&parent);
        QString line = QStringLiteral(
            "/home/user/clip.xyz is not a video file Kestrana opens. It opens files ending in");
        for (int i = 0; i < 18; ++i)
            line += QStringLiteral(" .ext%1,").arg(i);
        // The long line is doubled and followed by a separate paragraph, so both wrapping and the
        // paragraph break add to the height the label needs.
        const QString informative = line + line + QStringLiteral("\n\nA second paragraph.");
        // Cleared only once a box has been found, so a timer that never ran fails the test instead
        // of passing it.
        QString problem = QStringLiteral("no alert");
        // Set before Alert, which waits for an answer. The 300 ms leave time for the box to be
        // shown and laid out before its labels are measured.
        QTimer::singleShot(300, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                problem = QStringLiteral("no box");
                return;
            }
            problem.clear();
            const QRect inside = box->rect();
            for (QLabel *label : box->findChildren<QLabel *>()) {
                // Hidden and empty labels have nothing to cut off.
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                // The label is mapped into the box's coordinates, because it may sit in a nested
                // widget and its own position would then mean something else.
                const QRect at(label->mapTo(box, QPoint(0, 0)), label->size());
                if (!inside.contains(at))
                    problem += QStringLiteral("label outside the box: %1 in %2; ")
                                   .arg(QDebug::toString(at), QDebug::toString(inside));
                // Wrapped text runs out of height, not width. A label that needs 120 at its
                // present width but is 100 high has lost its last line.
                if (label->wordWrap() && label->heightForWidth(label->width()) > label->height())
                    problem += QStringLiteral("label cut: needs %1 has %2; ")
                                   .arg(label->heightForWidth(label->width()))
                                   .arg(label->height());
                // Text that does not wrap is cut at the side instead, so here the wanted width is
                // compared.
                if (!label->wordWrap() && label->sizeHint().width() > label->width())
                    problem += QStringLiteral("label cut on the right; ");
            }
            // Closes the box so that Alert returns; problems are gathered as text and checked
            // after that.
            box->done(0);
        });
        dialogs.Alert(QStringLiteral("The file could not be opened."), informative,
                      {QStringLiteral("Close")});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Fast Trim asks where the file goes before any ffmpeg run, offers a name made from the source and ends
    // with an alert naming the file, whose Show in Folder opens its folder.
    void Fast_Trim_Asks_First()
    {
        Test_App t;
        t.Start();
        AppDelegate &app = *t.app;
        Use_Video(app, m_loud, true);
        Object_Segment segment;
        segment.f_Start = 10;
        segment.f_End = 60;
        app.array_Segments << segment;
        // When the question comes, nothing runs yet and the work folder holds no part of the work.
        int live = -1;
        bool running = true;
        QStringList work_files;
        // Takes all three readings while the question is open. After the command has finished they
        // would say nothing about the order of the steps.
        t.dialogs->on_destination = [&](const QString &) {
            live = Living_Children().size();
            // Either a running command or an existing progress sheet counts as running.
            running = app.Command_Running() || app.windowProgress;
            work_files = QDir(app.s_Output_Folder).entryList(QDir::Files);
        };
        const QString destination = t.home.filePath(QStringLiteral("chosen.mp4"));
        t.dialogs->save_answers << destination;
        t.dialogs->alert_answers << 0; // Show in Folder
        // Both answers are queued before this call, since the command asks for the destination and
        // shows its alert while Await is waiting.
        Await(app.OnToolbarFastTrim());
        QCOMPARE(live, 0);
        QVERIFY(!running);
        QVERIFY2(work_files.isEmpty(), qPrintable(work_files.join(u' ')));
        QCOMPARE(t.dialogs->save_requests.size(), 1);
        // A new application has no folder remembered, so the offer lies beside the source: "loud
        // clip.mp4" becomes "loud clip-trim.mp4" in the media folder.
        QCOMPARE(t.dialogs->save_requests.first().second,
                 QDir(m_media.path()).filePath(QStringLiteral("loud clip-trim.mp4")));
        // The size of a missing file is 0, so this covers both existence and content.
        QVERIFY(QFileInfo(destination).size() > 0);
        QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("Success"));
        QVERIFY(t.dialogs->alerts.last().informative.contains(destination));
        QCOMPARE(t.dialogs->alerts.last().buttons, (QStringList {"Show in Folder", "Close"}));
        // Exactly one location was opened, and it is the folder that holds the chosen file, not
        // the file itself.
        QCOMPARE(t.dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(t.home.path())});
    }
};

// Provides main with a QApplication, which the widgets need; the moc output is included below
// because the class is declared in this .cpp file.
QTEST_MAIN(Tst_Window_States)
#include "tst_window_states.moc"
