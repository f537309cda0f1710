// The real window on an X screen of the size xvfb-run gives (1366x768, 1920x1080), checked by regions of
// screenshots of the screen itself: every toolbar command shown without the overflow, an alert's whole text
// inside its box, the sound lane on the ruler's time axis, zoomed labels at round times, the last cell of
// the strip filled, the Export Settings sheet's heading in lines. The screenshots stay in
// <build>/gui-layout/<width>x<height>-*.png.
#include "Test_Support.h"
#include "app/Qt_Dialogs.h"
#include "timeline/Timeline_View_Range.h"
#include "timeline/View_Video_Timeline.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

namespace {
const QColor kLane(0x1c, 0x99, 0xd5);
const QColor kBackground(0x85, 0xcc, 0xeb);

bool Near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// 2 s of silence, then a tone, under 6 s of moving pictures.
QString Make_Late_Tone(const QString &folder)
{
    const QString video = QDir(folder).filePath(QStringLiteral("late tone.mp4"));
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=320x240:rate=25:duration=6",
                  "-f",
                  "lavfi",
                  "-i",
                  "aevalsrc='if(gte(t,2),0.3*sin(2*PI*440*t),0)':s=44100:d=6",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  video});
    ffmpeg.waitForFinished(60000);
    return video;
}
} // namespace

class Gui_Layout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void Every_Toolbar_Command_Is_Shown();
    void Alert_Shows_Its_Whole_Text();
    void Sound_Lane_Lies_On_The_Ruler_Axis();
    void Last_Cell_Holds_A_Picture();
    void Zoomed_Labels_Fall_On_Round_Times();
    void Export_Settings_Heading_Wraps();

private:
    QImage Shot(const QString &name);
    QImage Timeline_Shot(const QString &name);
    static int Ratio() { return int(QGuiApplication::primaryScreen()->devicePixelRatio()); }
    QTemporaryDir media;
    QString clip, shots, prefix;
    std::unique_ptr<Test_App> t;
};

void Gui_Layout::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on a real X screen (xvfb-run)");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    prefix = QStringLiteral("%1x%2").arg(screen.width() * ratio).arg(screen.height() * ratio);
    if (ratio != 1)
        prefix += QStringLiteral("-scale-%1").arg(ratio);
    shots = QDir(QStringLiteral(KESTRANA_BUILD_DIR)).filePath(QStringLiteral("gui-layout"));
    QDir().mkpath(shots);
    for (const QString &old : QDir(shots).entryList({prefix + QStringLiteral("-*.png")}))
        QFile::remove(QDir(shots).filePath(old));
    clip = Make_Late_Tone(media.path());
    t = std::make_unique<Test_App>();
    t->Start();
    QVERIFY(QTest::qWaitForWindowExposed(t->app->mainWindow()));
    QSignalSpy prepared(t->app.get(), &AppDelegate::Preparation_Finished);
    QSignalSpy strip(t->app.get(), &AppDelegate::Thumbnails_Complete);
    QSignalSpy peaks(t->app.get(), &AppDelegate::Sound_Peaks_Ready);
    t->app->Open_Command_Line_File(clip);
    QVERIFY(prepared.wait(120000));
    QVERIFY(strip.count() > 0 || strip.wait(120000));
    QVERIFY(peaks.count() > 0 || peaks.wait(60000));
    QTest::qWait(300); // the last paints
    Shot(QStringLiteral("1-opened"));
}

void Gui_Layout::cleanupTestCase()
{
    t.reset();
}

QImage Gui_Layout::Shot(const QString &name)
{
    QCoreApplication::processEvents();
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    image.save(QDir(shots).filePath(prefix + u'-' + name + QStringLiteral(".png")));
    return image;
}

QImage Gui_Layout::Timeline_Shot(const QString &name)
{
    View_Video_Timeline *view = t->app->viewTimeline;
    t->app->Redraw_Timeline(true); // a paint that keeps the pictures (one without the flag makes them anew)
    QTest::qWait(100);
    const QImage screen = Shot(name);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect on_screen(view->mapToGlobal(QPoint(0, 0)) * ratio, view->size() * ratio);
    return screen.copy(on_screen);
}

void Gui_Layout::Every_Toolbar_Command_Is_Shown()
{
    // The first start: about 80 % of the screen, centred.
    QMainWindow *window = t->app->mainWindow();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(std::abs(window->width() - room.width() * 0.8) < room.width() * 0.05,
             qPrintable(QString::number(window->width())));
    QVERIFY(std::abs(window->frameGeometry().center().x() - room.center().x()) < 40);
    QToolBar *bar = window->findChild<QToolBar *>(QStringLiteral("toolBar"));
    QVERIFY(bar);
    const auto *overflow = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY2(!overflow || !overflow->isVisible(), "a command is behind the overflow");
    for (QAction *action : bar->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        QWidget *button = bar->widgetForAction(action);
        QVERIFY2(button && button->isVisible(), qPrintable(action->text()));
        QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(action->text()));
    }
}

void Gui_Layout::Alert_Shows_Its_Whole_Text()
{
    // The real alert with a long line: the extension list of an unopenable file.
    Qt_Dialogs real;
    real.Set_Parent(t->app->mainWindow());
    const QString words = QStringLiteral(
        "Kestrana opens 3g2, 3gp, asf, avi, divx, dv, f4v, flv, m2ts, m4a, m4v, mkv, mov, mp3, "
        "mp4, mpeg, mpg, mts, mxf, ogg, ogv, rm, rmvb, ts, vob, webm, wmv, flac, wav, aac and "
        "opus files; this one ends in .xyz and holds nothing Kestrana or ffmpeg can read.");
    bool checked = false;
    QTimer::singleShot(500, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        Shot(QStringLiteral("2-alert"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = box->frameGeometry();
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // The whole text inside the label, and the label inside the box on the screen.
            const QRect text =
                label->fontMetrics().boundingRect(label->contentsRect(), Qt::TextWordWrap, label->text());
            checked = label->wordWrap() && text.height() <= label->contentsRect().height() + 2
                && text.width() <= label->contentsRect().width() + 2
                && box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size()))
                && screen.contains(frame);
            if (!checked)
                break;
        }
        box->done(0);
    });
    real.Alert(QStringLiteral("clip.xyz is not a video file Kestrana opens."), words,
               {QStringLiteral("Close")});
    QVERIFY2(checked, "the alert's text runs past its box");
}

void Gui_Layout::Sound_Lane_Lies_On_The_Ruler_Axis()
{
    const QImage view = Timeline_Shot(QStringLiteral("3-sound-lane"));
    // The lane: 2 to 28 px above the bottom. The tone starts at 2 s of 6. (The shot has device pixels.)
    const int r = Ratio();
    int first = -1;
    for (int x = 0; x < view.width() && first < 0; ++x)
        for (int y = view.height() - 28 * r; y < view.height() - 2 * r && first < 0; ++y)
            if (Near(view.pixelColor(x, y), kLane, 12))
                first = x;
    const double expected = view.width() * 2.0 / t->app->f_Exact_Duration_in_Seconds;
    QVERIFY2(first >= 0 && std::abs(first - expected) <= 2.0 * r,
             qPrintable(
                 QStringLiteral("the lane starts at %1 px, the ruler's 2 s at %2").arg(first).arg(expected)));
}

void Gui_Layout::Last_Cell_Holds_A_Picture()
{
    const QImage view = Timeline_Shot(QStringLiteral("4-strip"));
    // The strip's rows, between its two film edges; the last cell is the part right of the last 81 px step.
    const int r = Ratio();
    const int last_left = (view.width() / r - 1) / 81 * 81 * r;
    QVERIFY(view.width() - last_left >= 4 * r);
    int picture = 0, total = 0;
    for (int x = last_left + r; x < view.width() - r; ++x)
        for (int y = 40 * r; y < 80 * r; ++y, ++total)
            picture += !Near(view.pixelColor(x, y), kBackground);
    QVERIFY2(picture > total * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(picture).arg(total)));
    QVERIFY(!t->app->array_Thumbnails.last().isNull());
    // On a dense screen the pictures have its pixels, not the cell's pixels blown up.
    for (const QImage &cell : std::as_const(t->app->array_Thumbnails))
        QCOMPARE(int(cell.devicePixelRatio()), r);
}

void Gui_Layout::Zoomed_Labels_Fall_On_Round_Times()
{
    QSignalSpy strip(t->app.get(), &AppDelegate::Thumbnails_Complete);
    t->app->viewTimeline->Set_Range(Timeline_View_Range(31.1, 57.3));
    QVERIFY(strip.wait(60000));
    QTest::qWait(200);
    Timeline_Shot(QStringLiteral("5-zoomed"));
    // Every mark of the ruler (Last_Labels) one step apart, the step a round one, each mark a multiple of
    // it; the drawn labels are among them.
    const QStringList marks = t->app->viewTimeline->Last_Labels();
    const QStringList drawn = t->app->viewTimeline->Drawn_Labels();
    QVERIFY2(marks.size() >= 3 && !drawn.isEmpty(), qPrintable(marks.join(u' ')));
    QList<qint64> ms;
    for (const QString &label : marks) {
        const QStringList parts = label.split(u':');
        QCOMPARE(parts.size(), 3);
        ms << std::llround(
            (parts.at(0).toDouble() * 3600 + parts.at(1).toDouble() * 60 + parts.at(2).toDouble()) * 1000);
    }
    const qint64 step = ms.at(1) - ms.at(0);
    QVERIFY2(QList<qint64>({40, 80, 200, 400, 1000, 2000, 5000, 10000}).contains(step),
             qPrintable(marks.join(u' ')));
    for (qsizetype k = 0; k < ms.size(); ++k) {
        QVERIFY2(ms.at(k) % step == 0, qPrintable(marks.join(u' ')));
        if (k > 0)
            QCOMPARE(ms.at(k) - ms.at(k - 1), step);
    }
    for (const QString &label : drawn)
        QVERIFY2(marks.contains(label), qPrintable(label));
    // The last cell of the zoomed strip is filled too.
    QVERIFY(!t->app->array_Thumbnails.last().isNull());
}

void Gui_Layout::Export_Settings_Heading_Wraps()
{
    auto *action = t->app->mainWindow()->findChild<QAction *>(QStringLiteral("actionExportSettings"));
    QVERIFY(action);
    action->trigger();
    QDialog *sheet = nullptr;
    QVERIFY(Wait_For(
        [&] {
            sheet = t->app->mainWindow()->findChild<QDialog *>(QStringLiteral("Window_Export_Settings"));
            return sheet && sheet->isVisible();
        },
        5000));
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QTest::qWait(200);
    Shot(QStringLiteral("6-export-settings"));
    auto *heading = sheet->findChild<QLabel *>(QStringLiteral("labelHeading"));
    QVERIFY(heading);
    // The heading in lines of the fields' width: the whole text inside its label, the sheet on the screen
    // and no wider than its fields need (the heading in one line made it about 930 px wide).
    const QRect text =
        heading->fontMetrics().boundingRect(heading->contentsRect(), Qt::TextWordWrap, heading->text());
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const bool fits = heading->wordWrap() && text.height() <= heading->contentsRect().height() + 2
        && room.contains(sheet->frameGeometry()) && sheet->width() <= qMin(720, room.width());
    const QString size = QStringLiteral("%1×%2").arg(sheet->width()).arg(sheet->height());
    sheet->reject();
    QVERIFY2(fits, qPrintable(size));
}

QTEST_MAIN(Gui_Layout)
#include "gui_layout.moc"
