/*
 * Checks the export of a video span as an animated WebP or GIF, from the arithmetic of its plan to
 * the saved file. The plan, the reading of the sheet's texts and the parser of finished files are
 * called directly with fixed input. The last two tests drive the application through its export
 * sheet, with a fake tool in ffmpeg's place and dialogs answered from queues. Answers, fake mode
 * and signal spy have to be in place before Press_Export. A new application is built for each test
 * row, and cleanup removes it together with the fake's environment variables.
 */
#include "Test_Support.h"
#include "stills/Animation_Plan.h"
#include "stills/Object_Animation_Export.h"
#include "stills/Window_Export_Animation.h"
#include "timeline/Object_Segment_Editor.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
// Frame durations in milliseconds as webpmux reads them.
QList<int> Webpmux_Durations(const QString &file, int *loops)
{
    const QString info = Run_Output(QStringLiteral("webpmux"), {QStringLiteral("-info"), file});
    QList<int> durations;
    // The duration is the seventh column, after number, width, height, alpha and two offsets: the
    // row "1: 160 120 no 0 0 200" yields 200. Without the multiline option ^ would match at the
    // start of the whole text alone, not at the start of a row.
    static const QRegularExpression row(QStringLiteral("^\\s*\\d+:\\s+\\d+\\s+\\d+\\s+\\w+\\s+\\d+\\s+\\d+\\s+(\\d+)"),
                                        QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(info); it.hasNext();)
        durations << it.next().captured(1).toInt();
    static const QRegularExpression loop(QStringLiteral("Loop Count\\s*:\\s*(\\d+)"));
    *loops = loop.match(info).captured(1).toInt();
    return durations;
}

// Packet durations of a GIF in milliseconds, by ffprobe.
QList<int> Ffprobe_Durations(const QString &file)
{
    QList<int> durations;
    const QString out = Run_Output(QStringLiteral("ffprobe"),
                                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "packet=duration_time", "-of", "csv=p=0", file});
    // With csv=p=0 a line holds the bare seconds, so "0.200000" becomes 200. Rounding matters
    // because a product that falls just under a whole number would lose a millisecond in a plain
    // cast to int.
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        durations << int(std::lround(line.toDouble() * 1000));
    return durations;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a slot ending in _data
// fills the table for the one of the same name. init and cleanup surround each row, not just each
// test, so no row inherits an application from the row before.
class Tst_Animation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Plans_data();
    void Plans();
    void Reads_The_Sheet_data();
    void Reads_The_Sheet();
    void Contents_Of_Damaged_Files();
    void Segment_Becomes_Frames_Of_Equal_Length_data();
    void Segment_Becomes_Frames_Of_Equal_Length();
    void Cancel_Leaves_Nothing();

private:
    // Kept out of the slots section, or QtTest would run this helper as a test of its own.
    void Open_Sheet_On_Segment();
    QTemporaryDir media;
    QString clip;
    std::unique_ptr<Test_App> t;
};

void Tst_Animation::initTestCase()
{
    // Made once and shared by the rows. The segments used below reach up to 3 s, so the clip must
    // be longer than that.
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 5, true, QStringLiteral("320x240"));
    QVERIFY(QFileInfo::exists(clip));
}

void Tst_Animation::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Animation::cleanup()
{
    // QtTest calls cleanup after a failed row too, so a mode such as "hang" does not leak into the
    // next one.
    t.reset();
    qunsetenv("FAKE_TOOL_MODE");
    qunsetenv("FAKE_TOOL_COUNT");
}

void Tst_Animation::Plans_data()
{
    QTest::addColumn<int>("format"); // 0 WebP, 1 GIF
    QTest::addColumn<double>("interval");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("plays");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("loop");
    // The span is 2 s in all rows. Frames are 2 / interval, where 2 / 0.3 = 6.67 comes out as 7; a
    // frame lasts interval / speed, and the rate is the inverse of that: 0.04 s at 2x gives 20 ms
    // and 50 pictures a second.
    QTest::newRow("WebP, 0.2 s at 1x, for ever") << 0 << 0.2 << 1.0 << 0 << 10 << 200 << "fps=5/1" << "0";
    QTest::newRow("GIF, 0.04 s at 2x") << 1 << 0.04 << 2.0 << 0 << 50 << 20 << "fps=50/1" << "0";
    QTest::newRow("GIF played once has no loop") << 1 << 0.5 << 1.0 << 1 << 4 << 500 << "fps=2/1" << "-1";
    // For a GIF the loop value counts the repeats after the first showing, so 3 plays become 2 and
    // a single play becomes -1, which means no loop. WebP takes the number of plays as it is. 0
    // means for ever in both.
    QTest::newRow("GIF played 3 times loops twice") << 1 << 0.3 << 1.0 << 3 << 7 << 300 << "fps=10/3" << "2";
    QTest::newRow("WebP played 3 times") << 0 << 0.3 << 0.5 << 3 << 7 << 600 << "fps=5/3" << "3";
}

void Tst_Animation::Plans()
{
    QFETCH(int, format);
    QFETCH(double, interval);
    QFETCH(double, speed);
    QFETCH(int, plays);
    Animation_Settings s;
    s.format = format == 1 ? Animation_Format::Gif : Animation_Format::Webp;
    s.start = 1.0;
    s.end = 3.0;
    s.interval = interval;
    s.speed = speed;
    s.plays = plays;
    s.width = 160;
    const Animation_Plan plan(s);
    QTEST(plan.Frame_Count(), "frames");
    QTEST(plan.Frame_Milliseconds(), "ms");
    // The length follows from the span, not from the frames: at an interval of 0.3 s and 1x, 7
    // frames of 300 ms last 2.1 s, yet 2.0 is expected here.
    QCOMPARE(plan.Output_Seconds(), 2.0 / speed);
    const QStringList a = plan.Arguments(QStringLiteral("/v/in.mp4"), QStringLiteral("/w/out"));
    // Only the span is read: seek and length before the input.
    QCOMPARE(a.mid(0, 6), (QStringList {"-ss", "00:00:01.000", "-t", "2.000000", "-i", "/v/in.mp4"}));
    // If the option were absent, indexOf would give -1 and this would read the first argument,
    // "-ss", which fails the checks below. The look-up of -loop works the same way.
    const QString graph = a.value(a.indexOf(QStringLiteral("-filter_complex")) + 1);
    QFETCH(QString, rate);
    // The rate filter comes before the scaling, so pictures it drops are not scaled. A height of
    // -2 keeps the proportions and rounds to an even number.
    QVERIFY2(graph.contains(QStringLiteral(",%1,scale=160:-2").arg(rate)), qPrintable(graph));
    // A GIF picture is limited to 256 colours, so its graph has to make a palette; the WebP graph
    // must not.
    QCOMPARE(graph.contains(QLatin1String("palettegen")), format == 1);
    QFETCH(QString, loop);
    QCOMPARE(a.value(a.indexOf(QStringLiteral("-loop")) + 1), loop);
    // The output path has no suffix from which ffmpeg could tell the format, so -f has to name it.
    QCOMPARE(a.mid(a.size() - 3), (QStringList {"-f", plan.Extension(), "/w/out"}));
    QVERIFY(a.contains(QLatin1String("-an")));
}

void Tst_Animation::Reads_The_Sheet_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("plays");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("refusal"); // empty: used
    // Apart from the row with a decimal comma, the rows sit on a limit, just outside one or are no
    // number at all: 15 and 3841 are one pixel beyond the range of 16 to 3840. Each refused row
    // has a single bad text, so the message can be traced to it.
    QTest::newRow("the least interval") << "0.04" << "480" << "0" << "1" << "";
    QTest::newRow("a decimal comma") << "0,2" << "480" << "0" << "1" << "";
    QTest::newRow("below 0.04 s") << "0.03" << "480" << "0" << "1" << "The interval must be from 0.04 to 3600 seconds.";
    QTest::newRow("not a number") << "abc" << "480" << "0" << "1" << "The interval must be from 0.04 to 3600 seconds.";
    QTest::newRow("too narrow") << "1" << "15" << "0" << "1" << "The width must be a whole number of pixels from 16 to 3840.";
    QTest::newRow("too wide") << "1" << "3841" << "0" << "1" << "The width must be a whole number of pixels from 16 to 3840.";
    QTest::newRow("negative plays") << "1" << "480" << "-1" << "1" << "The number of plays must be a whole number from 0 to 65535.";
    QTest::newRow("no speed") << "1" << "480" << "0" << "0" << "The speed must be from 0.1 to 10.";
}

void Tst_Animation::Reads_The_Sheet()
{
    QFETCH(QString, interval);
    QFETCH(QString, width);
    QFETCH(QString, plays);
    QFETCH(QString, speed);
    QFETCH(QString, refusal);
    const Animation_Reading r = Read_Animation_Texts(interval, width, plays, speed);
    QCOMPARE(r.refusal, refusal);
    QCOMPARE(r.reason.isEmpty(), refusal.isEmpty());
    // An empty refusal would not prove that the comma was read as a decimal point, since an
    // interval of 2 is accepted too.
    if (interval == QLatin1String("0,2"))
        QCOMPARE(r.settings.interval, 0.2);
}

void Tst_Animation::Contents_Of_Damaged_Files()
{
    // Input that is empty, breaks off inside the header or is of another kind, such as PNG, must
    // be reported through valid.
    QVERIFY(!Read_Animation_Contents(QByteArray()).valid);
    QVERIFY(!Read_Animation_Contents(QByteArray("GIF89a\x10\x00")).valid);
    QVERIFY(!Read_Animation_Contents(QByteArray("RIFF\x20\x00\x00\x00WEBPANMF\xff\xff\x00\x00", 24)).valid);
    QVERIFY(!Read_Animation_Contents(QByteArray("\x89PNG\r\n")).valid);
}

void Tst_Animation::Open_Sheet_On_Segment()
{
    Use_Video(*t->app, clip, true);
    t->app->array_Segments << Segment_Of(0.2, 0.6, 5) << Segment_Of(1.0, 3.0, 5);
    // The second segment is selected so that a sheet which took the first one would show the wrong
    // times and fail the check of its label.
    t->app->segmentEditor()->Select(1);
    t->app->OnToolbarExportAnimation();
    QVERIFY(t->app->animationExport());
    QVERIFY(t->app->animationExport()->Sheet());
}

void Tst_Animation::Segment_Becomes_Frames_Of_Equal_Length_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("animated WebP") << 0;
    QTest::newRow("GIF") << 1;
}

void Tst_Animation::Segment_Becomes_Frames_Of_Equal_Length()
{
    QFETCH(int, format);
    Open_Sheet_On_Segment();
    Window_Export_Animation *sheet = t->app->animationExport()->Sheet();
    QVERIFY(sheet->radioSegment->isChecked());
    QVERIFY2(sheet->radioSegment->text().contains(QLatin1String("00:00:01.000 to 00:00:03.000")),
             qPrintable(sheet->radioSegment->text()));
    // The row's format number doubles as the index in the combo box: 0 is WebP, 1 is GIF.
    sheet->comboFormat->setCurrentIndex(format);
    sheet->textInterval->setText(QStringLiteral("0.2"));
    sheet->textWidth->setText(QStringLiteral("160"));
    // A fake in front of the real ffmpeg writes a line for every run into the work folder; the question
    // writes one too: the order shows that the file's name was asked before any work.
    const QString order = QDir(t->app->s_Output_Folder).filePath(QStringLiteral("order.txt"));
    t->app->setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    Set_Fake_Mode("count-real");
    qputenv("FAKE_TOOL_COUNT", order.toLocal8Bit());
    t->dialogs->on_destination = [&](const QString &title) {
        QFile file(order);
        QVERIFY(file.open(QIODevice::Append));
        file.write("asked " + title.toUtf8() + '\n');
    };
    const QString extension = format == 1 ? QStringLiteral("gif") : QStringLiteral("webp");
    const QString destination = t->home.filePath(QStringLiteral("moving.") + extension);
    t->dialogs->save_answers << destination;
    // The spy has to exist before the press, because Ended may be emitted before Press_Export
    // returns. For the same reason the count is looked at first below: wait() notices only signals
    // that arrive while it waits.
    QSignalSpy ended(t->app->animationExport(), &Object_Animation_Export::Ended);
    sheet->Press_Export();
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    QCOMPARE(ended.first().first().toBool(), true);

    // Offered beside the source under its name, asked once, before the only ffmpeg run.
    QCOMPARE(t->dialogs->save_requests.size(), 1);
    // The offered name differs from the answer, moving.*, so this checks the proposal and the
    // later reads of destination check that the answer was obeyed.
    QCOMPARE(t->dialogs->save_requests.first().second,
             QFileInfo(clip).dir().filePath(QStringLiteral("clip-animation.") + extension));
    QFile log(order);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // One line for the question and one for the run; a second ffmpeg run would make three.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), QStringLiteral("asked Save the animation"));
    QVERIFY2(lines.last().contains(QLatin1String("-ss 00:00:01.000 -t 2.000000")), qPrintable(lines.last()));

    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QVERIFY(t->dialogs->alerts.last().informative.contains(QDir::toNativeSeparators(destination)));
    QCOMPARE(t->dialogs->alerts.last().buttons, (QStringList {"Show in Folder", "Close"}));
    QVERIFY(!t->app->Command_Running());
    // Success closes the sheet, in contrast to a cancelled export, and the work file must be gone
    // from the output folder.
    QVERIFY(!t->app->animationExport()->Sheet());
    QVERIFY(!QFileInfo::exists(QDir(t->app->s_Output_Folder).filePath(QStringLiteral("animation.") + extension)));

    // Ten pictures of 200 ms each: 2 s, as long as the segment.
    QList<int> durations;
    if (format == 0) {
        int loops = -1;
        durations = Webpmux_Durations(destination, &loops);
        QCOMPARE(loops, 0);
    } else {
        durations = Ffprobe_Durations(destination);
    }
    QCOMPARE(durations, QList<int>(10, 200));
    QFile saved(destination);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The application's own parser has to agree with what webpmux or ffprobe found in the same
    // file.
    const Animation_Contents held = Read_Animation_Contents(saved.readAll());
    QVERIFY(held.valid);
    QCOMPARE(held.durations_ms, QList<int>(10, 200));
}

void Tst_Animation::Cancel_Leaves_Nothing()
{
    Open_Sheet_On_Segment();
    Window_Export_Animation *sheet = t->app->animationExport()->Sheet();
    // A child that writes a part of its output and then hangs.
    t->app->setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    Set_Fake_Mode("hang");
    const QString destination = t->home.filePath(QStringLiteral("never.webp"));
    t->dialogs->save_answers << destination;
    QSignalSpy ended(t->app->animationExport(), &Object_Animation_Export::Ended);
    sheet->Press_Export();
    const QString work = QDir(t->app->s_Output_Folder).filePath(QStringLiteral("animation.webp"));
    // Waiting for the work file makes sure that Cancel meets a child which has already written
    // something, so that there is a leftover to remove.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(work), 20000);
    QVERIFY(t->app->animationExport()->Is_Running());
    QVERIFY(t->app->Command_Running());
    QTest::keyClick(sheet, Qt::Key_Escape); // Close reads Cancel while it runs
    QVERIFY(ended.count() > 0 || ended.wait(20000));
    QCOMPARE(ended.first().first().toBool(), false);
    QVERIFY(!QFileInfo::exists(work));
    QVERIFY(!QFileInfo::exists(destination));
    // A cancelled export ends without any message, neither success nor failure.
    QCOMPARE(t->dialogs->Messages(), QStringList());
    QVERIFY(!t->app->Command_Running());
    QVERIFY(t->app->animationExport()->Sheet()); // the sheet stays for another try
    QVERIFY(!t->app->animationExport()->Is_Running());
}

// Supplies main(). The moc output is included below it because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(Tst_Animation)
#include "tst_animation.moc"
