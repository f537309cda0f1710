/*
 * Tests the Help menu through its actions: the shortcut list, the help page and the About box.
 * init starts a new program for each row and cleanup ends it, so nothing recorded carries over.
 * Trigger sets off an action by its object name, and the scripted dialogs record what would have
 * been shown or opened, which the tests then read.
 */
#include "Test_Support.h"
#include "app/Help_Text.h"
#include "tools/Process_Box.h"

#include <QAction>
#include <QMainWindow>
#include <QTest>

class Tst_Help : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void Ffmpeg_Version_data();
    void Ffmpeg_Version();
    void Keyboard_Shortcuts_Show_The_Help_Pages_Keys();
    void F1_Without_A_Browser_Shows_The_Page_Inside_data();
    void F1_Without_A_Browser_Shows_The_Page_Inside();
    void About_Names_Version_Ffmpeg_And_Confinement_data();
    void About_Names_Version_Ffmpeg_And_Confinement();

private:
    void Trigger(const char *action);
    // Held by pointer so that cleanup can end the program after each row, before the next one
    // starts.
    std::unique_ptr<Test_App> t;
};

void Tst_Help::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Help::cleanup()
{
    t.reset();
}

// A failed check returns from this helper alone; the caller goes on and fails on the missing
// dialog. The enabled state is checked because triggering a disabled action does nothing.
void Tst_Help::Trigger(const char *action)
{
    auto *found = t->app->mainWindow()->findChild<QAction *>(QLatin1String(action));
    QVERIFY2(found, action);
    QVERIFY(found->isEnabled());
    found->trigger();
}

void Tst_Help::Ffmpeg_Version_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("version");
    // The version is the word after "ffmpeg version ", with the packager's suffix kept whole.
    QTest::newRow("Debian's") << "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers\n"
                                 "built with gcc 12\n"
                              << "5.1.6-0+deb12u1";
    QTest::newRow("a git build") << "ffmpeg version N-112233-gabcdef Copyright\n" << "N-112233-gabcdef";
    // Other output gives an empty version, not an error.
    QTest::newRow("not ffmpeg's words") << "usage: something else\n" << "";
    QTest::newRow("nothing") << "" << "";
}

void Tst_Help::Ffmpeg_Version()
{
    QFETCH(QString, output);
    QFETCH(QString, version);
    // The leading :: is needed because the slot of the same name hides the function under test.
    QCOMPARE(::Ffmpeg_Version(output), version);
}

void Tst_Help::Keyboard_Shortcuts_Show_The_Help_Pages_Keys()
{
    Trigger("actionKeyboardShortcuts");
    QCOMPARE(t->dialogs->texts_shown.size(), 1);
    const auto &[title, html] = t->dialogs->texts_shown.first();
    QCOMPARE(title, QStringLiteral("Keyboard Shortcuts"));
    // The first 80 characters are enough to judge a failure without printing the whole table.
    QVERIFY2(html.startsWith(QLatin1String("<table>")), qPrintable(html.left(80)));
    for (const char *key : {"Ctrl+G", "Set Start at Playhead", "Ctrl+Z", "Fast Trim", "Export Animation"})
        QVERIFY2(html.contains(QLatin1String(key)), key);
    QVERIFY(html.endsWith(QLatin1String("no menu, dialog or text field has them.</p>")));
    QVERIFY(!html.contains(QLatin1String("<h2>"))); // the table alone, not the page
    // The shortcuts are shown inside the program; no page is handed to a browser.
    QVERIFY(t->dialogs->opened.isEmpty());
}

void Tst_Help::F1_Without_A_Browser_Shows_The_Page_Inside_data()
{
    QTest::addColumn<bool>("browser");
    QTest::newRow("a browser takes the page") << true;
    QTest::newRow("no browser: inside the program") << false;
}

void Tst_Help::F1_Without_A_Browser_Shows_The_Page_Inside()
{
    QFETCH(bool, browser);
    // Set before the action, as it decides whether opening an address succeeds.
    t->dialogs->urls_open = browser;
    auto *home = t->app->mainWindow()->findChild<QAction *>(QStringLiteral("actionHelpHome"));
    QCOMPARE(home->shortcut(), QKeySequence(Qt::Key_F1));
    Trigger("actionHelpHome");
    // The browser is tried once in both rows, and the page inside the program is the fallback when
    // that fails.
    QCOMPARE(t->dialogs->opened.size(), 1);
    QVERIFY(t->dialogs->opened.first().toLocalFile().endsWith(QLatin1String("help/index.html")));
    if (browser) {
        QVERIFY(t->dialogs->texts_shown.isEmpty());
        return;
    }
    QCOMPARE(t->dialogs->texts_shown.size(), 1);
    QCOMPARE(t->dialogs->texts_shown.first().first, QStringLiteral("Kestrana Help"));
    // The fallback shows the page with its headings, unlike the shortcut list, which is the table
    // without them.
    QVERIFY(t->dialogs->texts_shown.first().second.contains(QLatin1String("<h2>Keys</h2>")));
}

void Tst_Help::About_Names_Version_Ffmpeg_And_Confinement_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("the ffmpeg in use") << true;
    QTest::newRow("no ffmpeg") << false;
}

void Tst_Help::About_Names_Version_Ffmpeg_And_Confinement()
{
    QFETCH(bool, present);
    if (!present)
        t->app->setSffmpegPath(t->home.filePath(QStringLiteral("no-ffmpeg")));
    // Read after the change above, so it holds the path the About box has to name.
    const QString ffmpeg = t->app->sffmpegPath;
    Trigger("actionAbout");
    // The box may appear after the action has returned, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(t->dialogs->alerts.size(), 1, 20000);
    const Scripted_Dialogs::Alert_Record &about = t->dialogs->alerts.first();
    QCOMPARE(about.message, QStringLiteral("Kestrana"));
    // value() gives an empty string for a line that is not there, so a shorter text fails the
    // comparison instead of reading past the end.
    const QStringList lines = about.informative.split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("Version " KESTRANA_VERSION));
    if (present) {
        // The test expects ffmpeg with major version 5, followed at the end of the line by the
        // path in use.
        QVERIFY2(lines.value(2).startsWith(QLatin1String("ffmpeg 5.")), qPrintable(lines.value(2)));
        QVERIFY2(lines.value(2).endsWith(QLatin1String(": ") + ffmpeg), qPrintable(lines.value(2)));
    } else {
        QCOMPARE(lines.value(2), QStringLiteral("ffmpeg: not found (Debian: apt install ffmpeg webp)"));
    }
    // Compared with the function's own answer, because the text depends on the system the test
    // runs on.
    QCOMPARE(lines.value(3), Confinement_Line());
}

QTEST_MAIN(Tst_Help)
#include "tst_help.moc"
