// How the window looks and behaves as a desktop application: controls enabled only when they can act, icons
// and key tooltips, the width used as the window grows, a word for a video without sound, sheets without
// gaps, alerts with an icon and room for file names, and a progress sheet with its clock.
#include "Test_Support.h"
#include "app/Qt_Dialogs.h"
#include "media/ImageView_Drop_Files.h"
#include "stills/Window_Export_To_Photos.h"
#include "timeline/View_Video_Timeline.h"
#include "timeline/Waveform_Views.h"
#include "tools/Progress.h"
#include "tools/Window_Progress.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

// Drives the real application window and measures what it shows: geometry, enabled states, texts
// and drawn pixels. A method ending in _data supplies rows for the test of the same name, and a
// new application is started before each test and each row. Clips go into one temporary folder
// shared by the whole class. Size tests resize the window, let pending events run and only then
// read widths, because layouts settle through events. The later tests check the clock, estimate
// and reading-plan functions on plain values, then a progress sheet fed by a real file position,
// and last a whole trim.
class Tst_Window_Look : public QObject
{
    Q_OBJECT
    std::unique_ptr<Test_App> t;
    // Declared after t, so it is destroyed before it; cleanup has reset t by then, and no
    // application is left using a clip when the folder is removed.
    QTemporaryDir m_media;

private slots:
    // Qt Test calls this before each test and each data row, so segments, sizes or an open video
    // left by one row cannot reach the next.
    void init()
    {
        t = std::make_unique<Test_App>();
        t->Start();
    }
    // Destroys the application at the end of the row. Without this the assignment in init would
    // build the new application while the old one still existed.
    void cleanup() { t.reset(); }

    // No video is given to the application here, so this reads the buttons exactly as Start leaves
    // them.
    void Player_Buttons_Wait_For_A_Video()
    {
        QVERIFY(!t->app->buttonVideoPlay->isEnabled());
        QVERIFY(!t->app->buttonVideoPause->isEnabled());
        QVERIFY(!t->app->buttonVideoStop->isEnabled());
    }

    void Actions_Have_Icons_And_Name_Their_Keys_data()
    {
        // QFETCH looks columns up by this name and type, so both must match the fetching test.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("open") << "actionOpenVideo"
                              << "Open Video (Ctrl+O)";
        QTest::newRow("trim") << "actionTrim"
                              << "Trim (Ctrl+T)";
        QTest::newRow("add segment") << "actionAddSegment"
                                     << "Add Segment (Ctrl+K)";
        QTest::newRow("export frames") << "actionExportFrames"
                                       << "Export Frames (Ctrl+E)";
        QTest::newRow("quit") << "actionQuit"
                              << "Quit (Ctrl+Q)";
        // This action has a sentence of its own as tooltip: the words stay and only the key is
        // added at the end.
        QTest::newRow("own words kept") << "actionFastTrim"
                                        << "Fast Trim copying the video between keyframes; only the pictures "
                                           "around each cut are encoded again (Ctrl+R)";
    }
    void Actions_Have_Icons_And_Name_Their_Keys()
    {
        QFETCH(QString, action);
        QFETCH(QString, tooltip);
        // Searches the whole window tree by object name. A renamed action gives null, and the next
        // check ends the test before the pointer is used.
        auto *found = t->app->mainWindow()->findChild<QAction *>(action);
        QVERIFY(found);
        QVERIFY(!found->icon().isNull());
        // An icon built from a file name can be non-null and still have nothing to draw, so a
        // picture is requested as well.
        QVERIFY(!found->icon().pixmap(24, 24).isNull());
        QCOMPARE(found->toolTip(), tooltip);
    }

    void Every_Toolbar_Action_Has_An_Icon_And_Its_Key()
    {
        auto *bar = t->app->mainWindow()->findChild<QToolBar *>(QStringLiteral("toolBar"));
        QVERIFY(bar);
        // Words under the icons where they fit (80 % of a 1366 px screen); icons alone below that.
        t->app->mainWindow()->resize(1093, 614);
        QVERIFY(bar->toolButtonStyle() != Qt::ToolButtonIconOnly
                && bar->toolButtonStyle() != Qt::ToolButtonTextOnly);
        // Separators and actions without a shortcut have no key to name and are passed over.
        for (QAction *action : bar->actions()) {
            if (action->isSeparator() || action->shortcut().isEmpty())
                continue;
            // NativeText gives the key as the platform writes it, so Ctrl+T must appear as
            // "(Ctrl+T)" at the end of the tooltip on Linux or Windows.
            QVERIFY2(action->toolTip().endsWith(
                         QStringLiteral("(%1)").arg(action->shortcut().toString(QKeySequence::NativeText))),
                     qPrintable(action->toolTip()));
        }
        for (QPushButton *button :
             {t->app->buttonVideoPlay, t->app->buttonVideoPause, t->app->buttonVideoStop})
            QVERIFY(!button->icon().isNull());
    }

    // No command hides behind the toolbar's overflow button, from the smallest window up.
    void No_Command_Behind_The_Overflow_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest window") << 800;
        QTest::newRow("80 % of 1366") << 1093;
        QTest::newRow("80 % of 1920") << 1536;
    }
    void No_Command_Behind_The_Overflow()
    {
        QFETCH(int, width);
        QMainWindow *window = t->app->mainWindow();
        // Children of a hidden window report themselves as not visible, so the button checks below
        // need the window shown.
        window->show();
        window->resize(width, 600);
        QApplication::processEvents();
        auto *bar = window->findChild<QToolBar *>(QStringLiteral("toolBar"));
        // The size hint is the width the bar wants for all its buttons. At 800 a hint of 800
        // passes and 801 fails.
        QVERIFY2(bar->sizeHint().width() <= window->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(bar->sizeHint().width()).arg(window->width())));
        // Qt's internal object name for the overflow button. A bar without one passes just as a
        // bar with a hidden one does.
        auto *overflow = bar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(!overflow || !overflow->isVisible());
        for (QAction *action : bar->actions()) {
            // An action may have no widget in the bar, hence the null test. right() is x + width -
            // 1, so a button at x 700 and 100 wide ends at 799 and fits a bar of 800.
            if (QWidget *button = bar->widgetForAction(action); button && !action->isSeparator())
                QVERIFY2(button->isVisible() && button->geometry().right() <= bar->width(),
                         qPrintable(action->iconText()));
        }
        // Icons alone are acceptable at 800; from 1093 upwards the words must be there too.
        if (width >= 1093)
            QVERIFY(bar->toolButtonStyle() != Qt::ToolButtonIconOnly);
    }

    // Timeline, waveform and drop strip all take part of the room a wider window gives.
    void Wider_Window_Widens_The_Timeline_Waveform_And_Drop_Strip()
    {
        QMainWindow *window = t->app->mainWindow();
        window->resize(1100, 700);
        QApplication::processEvents();
        QWidget *views[] = {t->app->viewTimeline, t->app->ViewSpectrumThumbnail, t->app->dropView};
        // Widths at 1100 are stored by position, so this list and views must keep the same order.
        QList<int> before;
        for (QWidget *view : views)
            before << view->width();
        window->resize(1700, 700);
        QApplication::processEvents();
        // Of the 600 pixels gained, each view must take more than 40: going from 300 to 341
        // passes, 340 does not.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(views[i]->width() > before.at(i) + 40,
                     qPrintable(QStringLiteral("%1: %2 -> %3")
                                    .arg(views[i]->objectName())
                                    .arg(before.at(i))
                                    .arg(views[i]->width())));
        // A lower bound in absolute terms, since growing from 100 to 150 would satisfy the loop
        // above.
        QVERIFY(t->app->ViewSpectrumThumbnail->width() > 240);
    }

    void Waveform_Says_When_There_Is_No_Sound_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::newRow("no sound: a word") << false;
        QTest::newRow("sound: no word") << true;
    }
    void Waveform_Says_When_There_Is_No_Sound()
    {
        QFETCH(bool, audio);
        // The two rows share the media folder, so each uses its own file name.
        const QString clip = Make_Clip(m_media.path(), audio ? "loud.mp4" : "quiet.mp4", 2, audio);
        Use_Video(*t->app, clip, audio);
        QWidget *view = t->app->ViewSpectrumThumbnail;
        view->resize(220, 130);
        QImage picture(view->size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Filling it first makes areas the view does not
        // paint uniform, so they cannot count as drawing.
        picture.fill(Qt::white);
        view->render(&picture);
        // Looks for one pixel that differs from the top left corner, whatever the background
        // colour is. Both loops test drawn, so the scan ends at the first difference; a panel of
        // one colour leaves it false.
        bool drawn = false;
        for (int y = 0; y < picture.height() && !drawn; ++y)
            for (int x = 0; x < picture.width() && !drawn; ++x)
                drawn = picture.pixel(x, y) != picture.pixel(0, 0);
        QCOMPARE(drawn, !audio); // with sound and no waveform picture yet, the panel stays as it was
    }

    void Status_Bar_Cancel_Is_As_Wide_As_Its_Word()
    {
        QMainWindow *window = t->app->mainWindow();
        window->resize(1100, 700);
        {
            // The window counts as busy only while this scope lives, so the Cancel button has to
            // be measured inside the braces.
            AppDelegate::Command_Scope busy(*t->app);
            QApplication::processEvents();
            auto *cancel = window->findChild<QPushButton *>(QStringLiteral("buttonBusyCancel"));
            QVERIFY(cancel && cancel->isVisible());
            // Two pixels of slack over what the button asks for. A button stretched by its layout
            // fails here.
            QVERIFY2(cancel->width() <= cancel->sizeHint().width() + 2,
                     qPrintable(QString::number(cancel->width())));
            // Catches the other case, where the size hint itself is too wide and the comparison
            // above would still hold.
            QVERIFY(cancel->width() < 140);
        }
    }

    void Frame_Export_Sheet_Has_No_Gap()
    {
        const QString clip = Make_Clip(m_media.path(), "frames.mp4", 2, false);
        Use_Video(*t->app, clip, false);
        t->app->Show_Window_Export_Photos();
        Window_Export_To_Photos *sheet = t->app->p_Window_Export_To_Photos;
        QVERIFY(sheet);
        // Polls while events run, so the sheet may appear a little after the call that shows it.
        QTRY_VERIFY(sheet->isVisible());
        // Any height beyond the hint would be spare room inside the sheet.
        QCOMPARE(sheet->height(), sheet->sizeHint().height());
        auto *bar = sheet->findChild<QProgressBar *>(QStringLiteral("pbar"));
        auto *interval = sheet->findChild<QWidget *>(QStringLiteral("txtLoops"));
        QVERIFY(bar && interval);
        // The bar sits right under the form, not below a band of empty room.
        const int gap = bar->mapTo(sheet, QPoint(0, 0)).y()
            - (interval->mapTo(sheet, QPoint(0, 0)).y() + interval->height());
        QVERIFY2(gap < 24, qPrintable(QString::number(gap)));
        t->app->Close_Window_Export_Photos();
    }

    // The real alert: an icon, and a file name on one line.
    void Alert_Has_An_Icon_And_Room_For_A_File_Name()
    {
        Qt_Dialogs dialogs;
        const QString name =
            QStringLiteral("/home/someone/Videos/a_rather_long_file_name_without_spaces_2026.mp4");
        // These starting values cannot pass by themselves: if the timer below never ran, the icon
        // would still be NoIcon and the comparison would fail.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int room = 0, needed = 0;
        // Queued before the alert opens, because Alert does not return until a button is pressed.
        // The lambda then runs in the alert's own event loop and copies its findings into the
        // locals outside.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            icon = box->icon();
            // Qt's internal name for the label that holds the smaller, informative text.
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            room = label->width();
            // Measured in the label's own font. The name follows a line break in the message, so
            // it needs this width to stay on one line.
            needed = label->fontMetrics().horizontalAdvance(name);
            // Answers the alert; without the click, the call to Alert would keep waiting.
            box->buttons().first()->click();
        });
        dialogs.Alert(QStringLiteral("Trim failed."), QStringLiteral("Could not write\n") + name,
                      {QStringLiteral("Close")});
        // Compared out here, where a failure ends the test itself and not just the lambda.
        QCOMPARE(icon, QMessageBox::Warning);
        QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 < %2").arg(room).arg(needed)));
    }

    void Clock_Texts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // The cast matters: a plain int would not match the qint64 type of the column.
        QTest::newRow("seconds") << qint64(7) << "0:07";
        // 750 = 12 × 60 + 30, so minutes and seconds suffice.
        QTest::newRow("minutes") << qint64(750) << "12:30";
        // 3723 = 3600 + 2 × 60 + 3. Once there are hours, the minutes are padded to two digits as
        // well.
        QTest::newRow("hours") << qint64(3723) << "1:02:03";
        QTest::newRow("negative reads 0") << qint64(-5) << "0:00";
    }
    void Clock_Texts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(Elapsed_Text(seconds), text);
    }

    void Time_Left_data()
    {
        QTest::addColumn<qint64>("elapsed_ms");
        QTest::addColumn<float>("percent");
        QTest::addColumn<qint64>("left");
        // -1 stands for "no estimate": the test turns an empty result into it.
        QTest::newRow("not moved yet: none") << qint64(5000) << 0.0f << qint64(-1);
        // Half a percent in 5 s would work out at 995 s left; below one percent no such figure is
        // given.
        QTest::newRow("below one percent: none") << qint64(5000) << 0.5f << qint64(-1);
        // A quarter took 10 s, so the whole takes 40 s and 30 s remain.
        QTest::newRow("a quarter in 10 s") << qint64(10000) << 25.0f << qint64(30);
        QTest::newRow("half in 3 s") << qint64(3000) << 50.0f << qint64(3);
        QTest::newRow("done") << qint64(3000) << 100.0f << qint64(0);
    }
    void Time_Left()
    {
        QFETCH(qint64, elapsed_ms);
        QFETCH(float, percent);
        QFETCH(qint64, left);
        // value_or maps the empty optional to -1, a value that no row uses for a real estimate.
        QCOMPARE(Seconds_Left(elapsed_ms, percent).value_or(-1), left);
    }

    void Reading_Plans_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<double>("span");
        // With -ss after -i, ffmpeg decodes from the beginning and drops what precedes the cut.
        // The reading ends at 40 + 5 = 45 s, and 45 of the 60 s passed by the test is 0.75.
        QTest::newRow("cut near the end reads nearly all")
            << QStringList {"-i", "in.mp4", "-ss", "00:00:40.000", "-t", "00:00:05.000", "out.mp4"}
            << "in.mp4" << 0.75;
        QTest::newRow("conversion reads all")
            << QStringList {"-i", "in.mov", "-target", "ntsc-dvd", "out.mpg"} << "in.mov" << 1.0;
        // With two inputs there is no single file to follow. The empty input name marks the row as
        // expecting no plan, and its span is never compared.
        QTest::newRow("join of several: none")
            << QStringList {"-i", "a.mp4", "-i", "b.mp4", "out.mp4"} << "" << 0.0;
    }
    void Reading_Plans()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(double, span);
        const std::optional<Reading_Plan> plan = Reading_Plan_Of(arguments, 60.0);
        QCOMPARE(plan.has_value(), !input.isEmpty());
        if (plan) {
            QCOMPARE(plan->input, input);
            // QCOMPARE allows for rounding between doubles, so a computed 0.75 need not match to
            // the last bit.
            QCOMPARE(plan->span, span);
        }
    }

    // The bar follows how far the run has read its input, while ffmpeg's own clock still says 0; the
    // sheet shows its clock and, once moved, the time left.
    void Bar_Follows_The_Input_Read()
    {
        const QString path = m_media.filePath("input.bin");
        {
            // The inner braces close the file, which writes out all 1,048,576 bytes before it is
            // opened for reading.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1 << 20, 'x'));
        }
        QFile input(path);
        // Unbuffered keeps the system's file position equal to what was asked for. A buffered file
        // would read ahead and the fraction would come out wrong.
        QVERIFY(input.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        input.read(1 << 18); // a quarter
        // The test process plays the part of ffmpeg: its open file stands at 262,144 of 1,048,576
        // bytes, which is 0.25. The file must therefore stay open while it is followed.
        QCOMPARE(Read_Fraction(QCoreApplication::applicationPid(), path).value_or(-1.0), 0.25);
        // A file this process does not have open gives no fraction at all, which is different from
        // a fraction of 0.
        QVERIFY(!Read_Fraction(QCoreApplication::applicationPid(), m_media.filePath("other.bin")));

        Window_Progress sheet;
        sheet.Set_Percent(0.0f);
        QVERIFY(sheet.Time_Text().startsWith(QStringLiteral("Elapsed 0:0")));
        QVERIFY(!sheet.Time_Text().contains(QStringLiteral("left")));
        // The span scales the position: 0.25 of the file read, out of the 0.5 that will be read,
        // puts the bar at 50.
        sheet.Follow_Input(QCoreApplication::applicationPid(), path, 0.5); // the run reads half of it
        QCOMPARE(sheet.progressBar->value(), 50);
        // The sheet's own clock brings the estimate in.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.labelTime->text().contains(QStringLiteral("left")), 10000);
        QVERIFY(sheet.labelTime->text().startsWith(QStringLiteral("Elapsed 0:")));
        // ffmpeg's clock, once it moves past what was read, takes over; and never pulls the bar back.
        sheet.Set_Percent(60.0f);
        QCOMPARE(sheet.progressBar->value(), 60);
        sheet.Stop_Following();
    }

    // A cut near the end of a video: ffmpeg decodes up to the cut's start with its clock at 0, and the
    // trim's bar still moves during that time.
    void Trim_Bar_Moves_Before_The_Cut_Starts()
    {
        const QString clip = Make_Clip(m_media.path(), "long.mp4", 60, false, QStringLiteral("640x480"));
        Use_Video(*t->app, clip, false);
        t->app->f_Timeline_Position = 92.0f;
        // Only a start point is set, and that alone makes the one segment checked next.
        t->app->OnToolbarAddStartPoint();
        QCOMPARE(t->app->array_Segments.size(), 1);
        // The answer to the save question has to be waiting before the trim starts, as the test
        // cannot step in later.
        t->dialogs->save_answers << t->home.filePath(QStringLiteral("late.mp4"));
        int moved_before_clock = 0;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            // Fetched again at each tick, because the sheet is absent for part of the run.
            Window_Progress *sheet = t->app->windowProgress;
            // Skips ticks without a sheet, with another type of progress, or before a percent was
            // reported. The last test also guards the dereference below.
            if (!sheet || t->app->u_Type_Progress != 2 || !sheet->Last_Percent())
                return;
            const int shown = sheet->progressBar->value();
            // Counts a tick only when the reported percent is exactly 0 and the bar is strictly
            // between its ends. A bar at 35 with 0 reported counts; the same bar with 12 reported
            // does not.
            if (*sheet->Last_Percent() == 0.0f && shown > 0 && shown < 100)
                ++moved_before_clock;
        });
        // The timer fires only while events are processed, so the sampling depends on Await
        // running them during the trim.
        sampler.start(10);
        Await(t->app->OnToolbarTrim());
        sampler.stop();
        // Shows that the movement counted belongs to a trim that wrote its file.
        QVERIFY(QFileInfo::exists(t->home.filePath(QStringLiteral("late.mp4"))));
        QVERIFY2(moved_before_clock > 0, "the bar stood at 0 while the cut decoded up to its start");
    }
};

// Supplies main with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(Tst_Window_Look)
#include "tst_window_look.moc"
