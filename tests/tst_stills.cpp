/*
 * Checks the export of pictures from a video, either one still or a series taken every few seconds
 * and kept as PNG files or joined into an animated WebP. QtTest builds a new application before
 * each test or data row and drops it afterwards, while two short clips are made once and shared. A
 * series test queues its answers to the dialogs, then goes through Run_Series, which fills in the
 * sheet, starts it and turns the event loop until the command ends. The checks then read the
 * recorded messages and the files left on disk. A few tests call the text, PNG and probe parsers
 * directly, and the failure tests put a fake tool in place of ffmpeg.
 */
#include "Test_Support.h"
#include "stills/Stills_Plan.h"
#include "stills/Window_Export_To_Photos.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {
// A small tmpfs for a full disk; unmounted when it goes. Needs the right to mount.
struct Small_Disk
{
    QString path;
    // Remembers whether the mount worked, so that the destructor unmounts only what this object
    // mounted.
    bool mounted = false;
    Small_Disk(const QString &where, const QString &size)
        : path(where)
    {
        // The mount point has to exist before mount is called.
        QDir().mkpath(path);
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path});
        // The wait returns false when the program cannot start or takes longer than 10 s, and the
        // exit code means something only after a normal exit. A failure is kept in the flag rather
        // than reported, so the caller can skip its test.
        mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit
            && mount.exitCode() == 0;
    }
    ~Small_Disk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {path});
    }
};

// Counts the places where the bytes of chunk occur anywhere in data, without reading the file's
// structure.
int Count(const QByteArray &data, const char *chunk)
{
    return int(data.count(chunk));
}
} // namespace

// QtTest runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the test of the same name, which then runs once for each row; initTestCase,
// init and cleanup are hooks and not tests.
class Tst_Stills : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Interval_3_Takes_Seconds_1_4_7();
    void Png_Problem_data();
    void Png_Problem();
    void Request_Texts_data();
    void Request_Texts();
    void Interval_Texts_data();
    void Interval_Texts();
    void Short_Video_Makes_No_Frames_And_Says_So_data();
    void Short_Video_Makes_No_Frames_And_Says_So();
    void Fraction_Past_The_Last_Whole_Second_Counts();
    void Video_End_From_Probe_Output_data();
    void Video_End_From_Probe_Output();
    void Sound_Longer_Than_Picture_Ends_The_Series_At_The_Last_Picture();
    void Animated_Webp_Has_Its_Frames_And_Loops();
    void Failed_Frames_Are_Reported_data();
    void Failed_Frames_Are_Reported();
    void Cancel_Stops_The_Series();
    void Destination_Is_Asked_About_data();
    void Destination_Is_Asked_About();
    void Radio_Buttons();
    void Radio_Buttons_Cannot_Both_Be_Off();
    void Capture_At_25_Percent();
    void Missing_Video_Is_Reported_data();
    void Missing_Video_Is_Reported();

private:
    // Fills in the export sheet, starts it and returns when no command is running. An empty
    // in_folder stands for the usual folder; loops matters only when webp is true.
    void Run_Series(const QString &interval, bool webp, const QString &loops = QStringLiteral("0"),
                    const QString &in_folder = QString());
    // Lives as long as the test object, so clips made in it serve every test; the directory goes
    // with its contents at the end.
    QTemporaryDir media;
    // Paths of the 10 s clip that init opens and of the 0.8 s clip that is too short for a series.
    QString clip, blip;
    // Rebuilt for each test and each data row, so queued answers, recorded messages and changed
    // settings do not pass from one to the next.
    std::unique_ptr<Test_App> t;
    // Lies inside the home of the current application, so it is set anew in init and means nothing
    // after cleanup.
    QString folder;
};

// Runs once before all tests, because encoding clips is slow and the tests only read them.
void Tst_Stills::initTestCase()
{
    // A series starts at second 1 and stays before the end: with 10 s, interval 1 gives seconds 1
    // to 9 and interval 3 gives 1, 4 and 7. The expected counts in the tests below rest on this
    // length.
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 10, false);
    blip = Make_Clip(media.path(), QStringLiteral("blip.mp4"), 0.8, false);
}

// Runs before each test and each data row. The application must be started before it is given a
// video, and the folder can be made only once the new home exists.
void Tst_Stills::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
    Use_Video(*t->app, clip, false);
    folder = t->home.filePath(QStringLiteral("frames"));
    QDir().mkpath(folder);
}

void Tst_Stills::cleanup()
{
    // QtTest calls this after a failed test too, so the next one starts without the old
    // application.
    t.reset();
}

void Tst_Stills::Run_Series(const QString &interval, bool webp, const QString &loops,
                            const QString &in_folder)
{
    t->app->OnToolbarExportToPhotos();
    Window_Export_To_Photos *sheet = t->app->p_Window_Export_To_Photos;
    QVERIFY(sheet);
    sheet->textInterval->setText(interval);
    // PNG needs no setting here, since the sheet opens with radio1 checked.
    if (webp)
        sheet->radio2->setChecked(true);
    sheet->txtLoops->setText(loops);
    // Goes behind any folder the test has queued itself, so a test can have another folder offered
    // first. It must be queued before the start, which may ask for it at once; a refused request
    // leaves it unused.
    t->dialogs->folder_answers << (in_folder.isEmpty() ? folder : in_folder);
    sheet->OnStart();
    // The series goes on in the event loop; the command holds the window until it has ended.
    QVERIFY(Wait_For([&] { return !t->app->Command_Running(); }, 120000));
}

void Tst_Stills::Png_Problem_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("problem");
    QTest::newRow("whole") << ""
                           << "";
    // Each row names one way to spoil a good file and the exact sentence expected for it; the
    // first row keeps the file whole and expects no problem.
    QTest::newRow("one byte changed in its picture data") << "flip"
                                                          << "Its IDAT chunk is damaged.";
    QTest::newRow("cut inside its picture data") << "cut"
                                                 << "Its IDAT chunk is cut short.";
    QTest::newRow("without its end chunk") << "no end"
                                           << "It ends before its last chunk.";
    QTest::newRow("something after its end") << "after"
                                             << "Something follows its end.";
    // An empty file gets the same sentence as the BMP below, as neither begins with the PNG
    // signature.
    QTest::newRow("empty") << "empty"
                           << "It is not a PNG picture.";
    QTest::newRow("another format") << "bmp"
                                    << "It is not a PNG picture.";
}

// A frame is judged by its file's structure, which a write cut short or a changed byte breaks.
void Tst_Stills::Png_Problem()
{
    QFETCH(QString, change);
    QFETCH(QString, problem);
    // Noise hardly compresses, so these 6144 pixels give far more than 100 bytes of picture data,
    // which the offsets below rely on. The fixed seed makes the same picture on every run.
    QImage picture(96, 64, QImage::Format_RGB32);
    QRandomGenerator noise(23);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, noise.generate());
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, change == QLatin1String("bmp") ? "BMP" : "PNG"));
    // Points at the type name of the first picture chunk; the data follows 4 bytes later, so 100
    // bytes on is the 97th data byte. The BMP row makes no use of the position.
    const qsizetype pictures = data.indexOf("IDAT");
    // A PNG chunk ends with a CRC over its type and data, so even one changed bit shows. The "no
    // end" case takes off 12 bytes because an IEND chunk is a 4-byte length, a 4-byte type and a
    // 4-byte CRC with no data between them.
    if (change == QLatin1String("flip"))
        data[pictures + 100] = char(data.at(pictures + 100) ^ 0x01);
    else if (change == QLatin1String("cut"))
        data.truncate(pictures + 100);
    else if (change == QLatin1String("no end"))
        data.chop(12);
    else if (change == QLatin1String("after"))
        data += "x";
    else if (change == QLatin1String("empty"))
        data.clear();
    // The leading colons are needed: inside this class the bare name means the test method, not
    // the function under test.
    QCOMPARE(::Png_Problem(data), problem);
}

void Tst_Stills::Interval_3_Takes_Seconds_1_4_7()
{
    Run_Series(QStringLiteral("3"), false);
    QCOMPARE(t->dialogs->folder_messages, QStringList {QStringLiteral("Select a folder to save the images")});
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList {"frame00000001.png", "frame00000002.png", "frame00000003.png"}));
    // Second 10 would be next after 7, but the clip ends there, so there are three frames.
    const QList<double> times = {1, 4, 7};
    const QString direct_folder = t->home.filePath(QStringLiteral("direct"));
    QDir().mkpath(direct_folder);
    const QString direct_png = QDir(direct_folder).filePath(QStringLiteral("direct.png"));
    // File numbers start at 1 and the list at 0: file 2 is compared with times.at(1), second 4.
    // Both pictures have to be in one pixel format, because QImage counts different formats as
    // unequal.
    for (int k = 0; k < 3; ++k) {
        const QImage taken = QImage(Frame_Path(folder, quint64(k + 1))).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!taken.isNull());
        QCOMPARE(taken, Direct_Frame(clip, times.at(k), direct_png));
    }
    // Shows that the comparison above means something: were the clip a still picture, a frame from
    // a wrong second would match as well.
    QVERIFY(Direct_Frame(clip, 1, direct_png) != Direct_Frame(clip, 4, direct_png)); // frames differ
    QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(folder)}); // PNG mode shows the folder
    // A series that succeeds closes its sheet; after a failure or a cancel it stays open.
    QVERIFY(!t->app->p_Window_Export_To_Photos);
}

// Rows for the reading of the two text fields alone, without a window. A refused row has seconds
// at -1, and its last column holds the text that the message must quote.
void Tst_Stills::Request_Texts_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("loops");
    QTest::addColumn<bool>("webp");
    QTest::addColumn<int>("seconds"); // -1: refused, the message quoting the text below
    QTest::addColumn<QString>("read"); // the loop count read, or the text a refusal quotes
    QTest::newRow("whole seconds") << "3"
                                   << "0" << false << 3 << "0";
    QTest::newRow("a fraction is dropped") << "2.7"
                                           << "0" << false << 2 << "0";
    QTest::newRow("blanks and a plus sign") << " +4 "
                                            << "0" << false << 4 << "0";
    // The largest value of a 32-bit int is still taken; one more is refused in the row "interval
    // past 32 bits".
    QTest::newRow("largest interval") << "2147483647"
                                      << "0" << false << 2147483647 << "0";
    QTest::newRow("empty interval") << ""
                                    << "0" << false << -1 << "";
    QTest::newRow("zero interval") << "0"
                                   << "0" << false << -1 << "0";
    QTest::newRow("negative interval") << "-1"
                                       << "0" << false << -1 << "-1";
    QTest::newRow("letters") << "abc"
                             << "0" << false << -1 << "abc";
    QTest::newRow("exponent is not read as 1") << "1e9"
                                               << "0" << false << -1 << "1e9";
    QTest::newRow("number then letters") << "5s"
                                         << "0" << false << -1 << "5s";
    QTest::newRow("interval past 32 bits") << "2147483648"
                                           << "0" << false << -1 << "2147483648";
    // PNG files have no loop count, so bad text in that field must not stop the series; it is read
    // as 0.
    QTest::newRow("loop count unread in PNG mode") << "1"
                                                   << "abc" << false << 1 << "0";
    QTest::newRow("loop 0 is forever") << "1"
                                       << "0" << true << 1 << "0";
    // WebP stores the loop count in 16 bits, so 65535 is the largest that fits.
    QTest::newRow("largest loop count") << "1"
                                        << "65535" << true << 1 << "65535";
    QTest::newRow("loop count past 65535") << "1"
                                           << "65536" << true << -1 << "65536";
    QTest::newRow("negative loop count") << "1"
                                         << "-1" << true << -1 << "-1";
    QTest::newRow("empty loop count") << "1"
                                      << "" << true << -1 << "";
    QTest::newRow("letters for loops") << "1"
                                       << "abc" << true << -1 << "abc";
    // Twenty nines do not fit even in 64 bits, so this checks that an overflow while reading is
    // refused and not wrapped to some smaller number.
    QTest::newRow("huge loop count") << "1"
                                     << "99999999999999999999" << true << -1 << "99999999999999999999";
}

void Tst_Stills::Request_Texts()
{
    QFETCH(QString, interval);
    QFETCH(QString, loops);
    QFETCH(bool, webp);
    QFETCH(int, seconds);
    QFETCH(QString, read);
    const Frame_Series_Request request = Read_Frame_Series_Request(interval, loops, webp);
    if (seconds < 0) {
        // The quotation marks are part of the search: for an empty field the message must hold two
        // of them side by side, where a search for the empty text alone would match anything.
        QVERIFY2(request.refusal.contains(u'"' + read + u'"'), qPrintable(request.refusal));
        QVERIFY(!request.reason.isEmpty());
        return;
    }
    QVERIFY2(request.refusal.isEmpty(), qPrintable(request.refusal));
    QCOMPARE(request.interval, seconds);
    QCOMPARE(request.loops, read.toInt());
}

// The same kind of texts taken through the whole sheet, to show that a refusal stops the export
// and that an accepted interval gives the right number of files.
void Tst_Stills::Interval_Texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("webp");
    QTest::addColumn<QString>("loops");
    QTest::addColumn<int>("frames"); // -1: refused with a message, before the folder chooser
    QTest::newRow("1 gives seconds 1 to 9") << "1" << false << "0" << 9;
    // With step 2 the seconds are 1, 3, 5, 7 and 9, so 5 frames; a step of 3 would give only 3.
    QTest::newRow("2.7 counts as 2") << "2.7" << false << "0" << 5;
    QTest::newRow("abc") << "abc" << false << "0" << -1;
    QTest::newRow("0") << "0" << false << "0" << -1;
    QTest::newRow("-3") << "-3" << false << "0" << -1;
    QTest::newRow("empty") << "" << false << "0" << -1;
    QTest::newRow("1e9 is not 1") << "1e9" << false << "0" << -1;
    QTest::newRow("loop count past 65535") << "3" << true << "70000" << -1;
    QTest::newRow("negative loop count") << "3" << true << "-2" << -1;
}

void Tst_Stills::Interval_Texts()
{
    QFETCH(QString, text);
    QFETCH(bool, webp);
    QFETCH(QString, loops);
    QFETCH(int, frames);
    // A refused request starts no command, so this returns soon and the queued folder remains
    // unasked for.
    Run_Series(text, webp, loops);
    if (frames < 0) {
        QCOMPARE(t->dialogs->alerts.size(), 1);
        QVERIFY(t->dialogs->alerts.first().message.contains(QStringLiteral("cannot be used")));
        // Proves the order: the texts are checked before the user is asked for a folder.
        QVERIFY(t->dialogs->folder_messages.isEmpty());
        QVERIFY(t->app->p_Window_Export_To_Photos); // the sheet stays for another try
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        return;
    }
    QVERIFY(t->dialogs->alerts.isEmpty());
    QCOMPARE(int(QDir(folder).entryList(QDir::Files).size()), frames);
}

void Tst_Stills::Short_Video_Makes_No_Frames_And_Says_So_data()
{
    QTest::addColumn<bool>("webp");
    QTest::addColumn<QString>("message");
    QTest::newRow("PNG") << false << "No picture was taken.";
    QTest::newRow("WebP") << true << "No animated picture was made.";
}

// The first picture of a series would be at second 1, which a video of 0.8 s does not reach. That
// is no error in the request, so a message of its own is expected for each mode.
void Tst_Stills::Short_Video_Makes_No_Frames_And_Says_So()
{
    QFETCH(bool, webp);
    QFETCH(QString, message);
    // Takes the place of the 10 s clip that init opened.
    Use_Video(*t->app, blip, false);
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(0));
    QVERIFY(t->app->f_Exact_Duration_in_Seconds > 0.0); // opened all the same
    Run_Series(QStringLiteral("1"), webp);
    QCOMPARE(t->dialogs->Messages(), QStringList {message});
    QVERIFY(t->dialogs->folder_messages.isEmpty()); // said before any work
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(t->dialogs->opened.isEmpty());
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void Tst_Stills::Fraction_Past_The_Last_Whole_Second_Counts()
{
    // 1.5 s: the frame at 1 s lies inside the video, though its whole seconds say 1.
    Use_Video(*t->app, Make_Clip(media.path(), QStringLiteral("one and a half.mp4"), 1.5, false), false);
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(1));
    Run_Series(QStringLiteral("1"), false);
    // Second 1 is before 1.5 and second 2 is past it, so exactly one file is due. Measuring
    // against the whole seconds, 1, would give none.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("frame00000001.png")});
    QVERIFY(!QImage(Frame_Path(folder, 1)).isNull());
}

// The end of the picture is counted from the start of the file: stream start plus stream length
// minus file start. The rows give the probe's text directly, so no video is needed.
void Tst_Stills::Video_End_From_Probe_Output_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<double>("end");
    QTest::newRow("stream and file start at 0")
        << "stream|start_time=0.000000|duration=3.000000\nformat|start_time=0.000000\n"
        << 3.0;
    // 1.4 + 2.0 - 1.4 gives 2.0; without taking off the file's start it would be 3.4.
    QTest::newRow("file starts later than 0: its start is taken off")
        << "stream|start_time=1.400000|duration=2.000000\nformat|start_time=1.400000\n"
        << 2.0;
    // 0.5 + 2.0 - 0.0 gives 2.5, later than the stream's own length.
    QTest::newRow("picture starts after the sound")
        << "stream|start_time=0.500000|duration=2.000000\nformat|start_time=0.000000\n"
        << 2.5;
    // 0 stands for an end that is not known, as in the two rows after this one.
    QTest::newRow("no length (a stream without one)")
        << "stream|start_time=0.000000|duration=N/A\nformat|start_time=0.000000\n"
        << 0.0;
    QTest::newRow("no video stream") << "format|start_time=0.000000\n" << 0.0;
    QTest::newRow("nothing") << "" << 0.0;
}

void Tst_Stills::Video_End_From_Probe_Output()
{
    QFETCH(QString, output);
    QFETCH(double, end);
    // QCOMPARE allows doubles a small relative error, so rounding in the sum does no harm, but an
    // expected 0.0 has to be met exactly.
    QCOMPARE(Video_End_From_Probe(output), end);
}

void Tst_Stills::Sound_Longer_Than_Picture_Ends_The_Series_At_The_Last_Picture()
{
    // 3 s of picture, 4 s of sound: the file lasts 4 s, but there is no picture at 3 s.
    const QString longer = QDir(media.path()).filePath(QStringLiteral("longer sound.mp4"));
    QProcess ffmpeg;
    // Keeps ffmpeg from reading the input of the test run, where it listens for keys.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"),
                  QStringLiteral("error"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-t"),
                  QStringLiteral("3"),
                  QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=160x120:rate=25"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-t"),
                  QStringLiteral("4"),
                  QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440"),
                  QStringLiteral("-map"),
                  QStringLiteral("0:v"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("libx264"),
                  QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"),
                  QStringLiteral("-map"),
                  QStringLiteral("1:a"),
                  QStringLiteral("-c:a"),
                  QStringLiteral("aac"),
                  longer});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    Use_Video(*t->app, longer, true);
    // Checks the clip itself: if the sound did not reach past the picture, the rest of this test
    // would prove nothing.
    QVERIFY2(t->app->f_Exact_Duration_in_Seconds > 3.5, "the file's length is the sound's");
    Task<double> end = t->app->Video_End_Of(longer);
    QVERIFY(Wait_For([&] { return end.Is_Done(); }, 30000));
    // The end is that of the picture, about 3 s, so second 3 is left out; the file's length of 4 s
    // would have let it in. The export below must come to the same two frames.
    QCOMPARE(t->app->Frame_Series_Seconds(1, end.Value()), (QList<quint64> {1, 2}));
    Run_Series(QStringLiteral("1"), false);
    QCOMPARE(t->dialogs->Messages(), QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList {QStringLiteral("frame00000001.png"), QStringLiteral("frame00000002.png")}));
    QCOMPARE(t->dialogs->opened.size(), 1); // the folder is shown, as after any series
}

// Each row brings about one kind of failure, with the fake tool or with a folder that cannot take
// the files, and lists what the report has to say about it.
void Tst_Stills::Failed_Frames_Are_Reported_data()
{
    QTest::addColumn<QByteArray>("mode"); // fake tool mode; empty: the real ffmpeg
    QTest::addColumn<QString>("where"); // "" the usual folder, "proc", "small disk"
    QTest::addColumn<bool>("webp");
    QTest::addColumn<QStringList>("said"); // texts the report must hold, in this order
    QTest::newRow("every run fails, PNG")
        << QByteArray("fail") << "" << false << QStringList {"Conversion failed!"};
    QTest::newRow("every run fails, WebP")
        << QByteArray("fail") << "" << true << QStringList {"Conversion failed!"};
    // An exit code of success is not enough: the frame's file has to be there as well.
    QTest::newRow("runs end well and write nothing")
        << QByteArray("silent-success") << "" << false << QStringList {"was not written"};
    // With interval 1 the frame number equals its second, so the failure at 00:00:04 is frame 4.
    // The frames that did succeed must go too.
    QTest::newRow("one frame in the middle fails, PNG")
        << QByteArray("fail-when:00:00:04.000") << "" << false
        << QStringList {"Frame 4 (at 00:00:04.000)", "none was kept"};
    QTest::newRow("one frame in the middle fails, WebP")
        << QByteArray("fail-when:00:00:04.000") << "" << true << QStringList {"Frame 4 (at 00:00:04.000)"};
    // The cause in words first, ffmpeg's own line below it.
    QTest::newRow("the disk fills up")
        << QByteArray("file-size-limit") << "" << false
        << QStringList {"grew larger than one file may be on the disk", "File too large"};
    // The kernel makes up the contents of /proc and lets no ordinary file be created there,
    // whatever the user's rights; a read-only folder would not stop root.
    QTest::newRow("folder nothing can be written in, even by root")
        << QByteArray() << "proc" << false << QStringList {"Could not open file"};
    // The path differs from run to run, so <target> is filled in by the test.
    QTest::newRow("a full disk") << QByteArray() << "small disk" << false
                                 << QStringList {"There is no space left on the disk that holds <target>.",
                                                 "No space left on device"};
}

void Tst_Stills::Failed_Frames_Are_Reported()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, where);
    QFETCH(bool, webp);
    QFETCH(QStringList, said);
    // An empty mode leaves the real ffmpeg in place, for the rows where the folder itself is the
    // trouble.
    if (!mode.isEmpty()) {
        t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
        Set_Fake_Mode(mode);
        // Set in the environment because the tool is a process of its own and inherits it from
        // here.
        qputenv("FAKE_TOOL_FILE_SIZE", "2000");
    }
    QString target = folder;
    // Declared outside the branch so that the disk stays mounted until the last check; it is
    // unmounted on leaving the function, before cleanup drops the application and its home.
    std::unique_ptr<Small_Disk> disk;
    if (where == QLatin1String("proc")) {
        target = QStringLiteral("/proc");
    } else if (where == QLatin1String("small disk")) {
        // The size has to stay below what the frames of the series need, or the disk would not
        // fill up.
        disk = std::make_unique<Small_Disk>(t->home.filePath(QStringLiteral("small")), QStringLiteral("48k"));
        if (!disk->mounted)
            QSKIP("no right to mount a tmpfs here");
        target = disk->path;
    }
    t->app->i_Frame_Parallel = 2;
    Run_Series(QStringLiteral("1"), webp, QStringLiteral("0"), target);
    // One message is expected for the whole series, however many of its frames failed.
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The frames could not be exported.")});
    const QString informative = t->dialogs->alerts.first().informative;
    // Each search begins where the last text found ended, so the texts must come in the listed
    // order. For the full disk, the sentence in words has to stand before ffmpeg's "No space left
    // on device".
    qsizetype from = 0;
    // Taken by value, since the placeholder is replaced in the copy.
    for (QString words : std::as_const(said)) {
        words.replace(QLatin1String("<target>"), target);
        const qsizetype at = informative.indexOf(words, from);
        QVERIFY2(at >= 0,
                 qPrintable(QStringLiteral("%1 not after %2 in: %3").arg(words).arg(from).arg(informative)));
        from = at + words.size();
    }
    QVERIFY(t->dialogs->opened.isEmpty()); // no folder shown as if it had worked
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(target).filePath(QStringLiteral("output.webp"))));
    QVERIFY(t->app->p_Window_Export_To_Photos); // the sheet stays for another folder
    QVERIFY(!t->app->Command_Running());
    // Nothing of a series that failed is left, whole pictures or not.
    QCOMPARE(QDir(target).entryList({QStringLiteral("frame*.png")}, QDir::Files), QStringList());
    // The variable belongs to the whole test process, so it is removed before other tests start
    // their tools.
    qunsetenv("FAKE_TOOL_FILE_SIZE");
}

void Tst_Stills::Animated_Webp_Has_Its_Frames_And_Loops()
{
    const QString destination = t->home.filePath(QStringLiteral("anim.webp"));
    // Must be queued before the series starts, because the question for the destination comes
    // while Run_Series is waiting.
    t->dialogs->save_answers << destination;
    Run_Series(QStringLiteral("3"), true, QStringLiteral("2"));
    QCOMPARE(t->dialogs->save_requests.first(),
             (QPair<QString, QString>(QStringLiteral("Select a folder to save the WebP image"),
                                      QStringLiteral("output.webp"))));
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QFile file(destination);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    QVERIFY(data.startsWith("RIFF"));
    // An animated WebP holds one ANMF chunk for each frame, here for seconds 1, 4 and 7.
    QCOMPARE(Count(data, "ANMF"), 3);
    const int anim = int(data.indexOf("ANIM"));
    QVERIFY(anim > 0);
    // After the name ANIM come 4 bytes of size and 4 of background colour, so the loop count is in
    // bytes 12 and 13, low byte first: 2 and 0 give 2 | (0 << 8) = 2.
    const int loops = uchar(data.at(anim + 12)) | (uchar(data.at(anim + 13)) << 8);
    QCOMPARE(loops, 2);
    // The animation is at the chosen destination only; no copy under the suggested name is left
    // among the frames.
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("output.webp"))));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("frame*.png")}).size(), 3); // the frames stay
}

void Tst_Stills::Cancel_Stops_The_Series()
{
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    // The tool must still be running when the timer fires, so that there is a series to cancel and
    // an open sheet to cancel it from.
    Set_Fake_Mode("hang");
    t->app->i_Frame_Parallel = 2;
    // Fires inside the event loop that Run_Series turns while waiting. Closing the sheet during a
    // series stops the series and leaves the sheet open; with nothing running it closes the sheet,
    // as in Radio_Buttons.
    QTimer::singleShot(400, this, [&] { t->app->p_Window_Export_To_Photos->OnActionClose(); });
    QElapsedTimer clock;
    clock.start();
    Run_Series(QStringLiteral("1"), false);
    // Far below the 120 s that Run_Series would wait, so the end came from the cancel and not from
    // the time limit.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty()); // partial frames are removed
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY(t->dialogs->opened.isEmpty());
    QVERIFY(t->app->p_Window_Export_To_Photos); // the sheet stays
    QVERIFY(!t->app->Command_Running());
}

void Tst_Stills::Destination_Is_Asked_About_data()
{
    QTest::addColumn<bool>("webp");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("in_work_folder"); // the work folder is chosen first
    QTest::addColumn<int>("answer"); // to the replace question: 0 Replace, 1 Cancel
    QTest::addColumn<QString>("question");
    // Interval 3 makes frames 1, 2 and 3. Of the files present only 1 and 3 are in the way, so the
    // question says 2, and frame 4 must survive.
    QTest::newRow("earlier frames, replaced")
        << false << QStringList {"frame00000001.png", "frame00000003.png", "frame00000004.png"} << false << 0
        << QStringLiteral("Replace 2 existing files?");
    QTest::newRow("earlier frames, cancelled") << false << QStringList {"frame00000002.png"} << false << 1
                                               << QStringLiteral("Replace 1 existing file?");
    // In WebP mode a file named output.webp in the chosen folder is asked about too, even before a
    // destination for the animation is chosen.
    QTest::newRow("output.webp there, cancelled")
        << true << QStringList {"output.webp"} << false << 1 << QStringLiteral("Replace 1 existing file?");
    // No replace question comes here, so the -1 is not queued as an answer; it only counts as "not
    // cancelled" further down.
    QTest::newRow("work folder refused, then a free folder")
        << false << QStringList() << true << -1 << QString();
}

void Tst_Stills::Destination_Is_Asked_About()
{
    QFETCH(bool, webp);
    QFETCH(QStringList, present);
    QFETCH(bool, in_work_folder);
    QFETCH(int, answer);
    QFETCH(QString, question);
    // Known contents let the checks below tell a file that was replaced from one left alone.
    for (const QString &name : present) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    QStringList expected_alerts;
    if (in_work_folder) {
        // Queued ahead of the usual folder, which Run_Series adds: the first choice is refused and
        // the second taken. The alert answers follow the same order, first the refusal and then
        // any replace question.
        t->dialogs->folder_answers << t->app->s_Output_Folder;
        t->dialogs->alert_answers << 0; // Choose Again
        expected_alerts << QStringLiteral("Your files cannot be saved in Kestrana's work folder.");
    }
    if (!question.isEmpty()) {
        t->dialogs->alert_answers << answer;
        expected_alerts << question;
    }
    Run_Series(QStringLiteral("3"), webp); // 3 frames
    // Only the first messages are compared, as many as are expected.
    QCOMPARE(t->dialogs->Messages().mid(0, expected_alerts.size()), expected_alerts);
    const bool made = answer != 1;
    for (const QString &name : present) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const bool untouched = file.readAll() == "the user's own";
        // After a cancel every file must be as it was. After a replace, frame00000001.png must
        // have changed, while frame00000004.png, which is not part of the series, must not.
        QCOMPARE(untouched, !made || name == QLatin1String("frame00000004.png"));
    }
    QCOMPARE(bool(t->app->p_Window_Export_To_Photos), !made); // cancelled: the sheet stays for another try
    if (made) {
        QVERIFY(!QImage(Frame_Path(folder, 3)).isNull());
        QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(folder)});
        // Nothing of the series may stay behind in the work folder once it has been delivered.
        QVERIFY(QDir(t->app->s_Output_Folder).entryList({QStringLiteral("frame*")}).isEmpty());
    } else {
        QVERIFY(t->dialogs->opened.isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files), present);
    }
}

// Choosing one format turns the other off, and the loop count can be edited only while WebP is
// chosen.
void Tst_Stills::Radio_Buttons()
{
    t->app->OnToolbarExportToPhotos();
    Window_Export_To_Photos *sheet = t->app->p_Window_Export_To_Photos;
    sheet->radio2->setChecked(true);
    QVERIFY(!sheet->radio1->isChecked());
    QVERIFY(sheet->txtLoops->isEnabled());
    sheet->radio1->setChecked(true);
    QVERIFY(!sheet->radio2->isChecked());
    QVERIFY(!sheet->txtLoops->isEnabled());
    sheet->OnActionClose();
    QVERIFY(!t->app->p_Window_Export_To_Photos);
}

void Tst_Stills::Radio_Buttons_Cannot_Both_Be_Off()
{
    t->app->OnToolbarExportToPhotos();
    Window_Export_To_Photos *sheet = t->app->p_Window_Export_To_Photos;
    QVERIFY(sheet->radio1->isChecked());
    // The checked button of an exclusive group cannot be turned off, by code or by a click; only
    // checking the other one changes it. The export so has exactly one format at any time.
    sheet->radio1->setChecked(false);
    QVERIFY(sheet->radio1->isChecked());
    sheet->radio1->click();
    QVERIFY(sheet->radio1->isChecked());
    QVERIFY(!sheet->radio2->isChecked());
    sheet->radio2->click();
    QVERIFY(sheet->radio2->isChecked());
    QVERIFY(!sheet->radio1->isChecked());
    sheet->radio2->click();
    sheet->radio2->setChecked(false);
    QVERIFY(sheet->radio2->isChecked());
    // The refused attempts to turn WebP off must not have disabled its loop field on the way.
    QVERIFY(sheet->txtLoops->isEnabled());
    sheet->OnActionClose();
}

void Tst_Stills::Capture_At_25_Percent()
{
    // A position in percent: 25 % of the 10 s clip is 2.5 s.
    t->app->f_Current_Position = 25.0f;
    const QString destination = t->home.filePath(QStringLiteral("still.png"));
    t->dialogs->save_answers << destination;
    // Answers the success message with its first button, View Image File, which is why the picture
    // is expected among the opened files.
    t->dialogs->alert_answers << 0;
    Await(t->app->OnToolbarPhoto());
    QCOMPARE(t->dialogs->save_requests.size(), 1);
    QCOMPARE(t->dialogs->save_requests.first().first,
             QStringLiteral("Select a folder to save the captured image"));
    // The suggested name is made of date and time, so only its form can be checked.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.png$"))
                .match(t->dialogs->save_requests.first().second)
                .hasMatch());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(t->dialogs->alerts.first().informative, QStringLiteral("Image file saved successfully."));
    QCOMPARE(t->dialogs->alerts.first().buttons,
             (QStringList {QStringLiteral("View Image File"), QStringLiteral("Close")}));
    QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(destination)});
    // 2.5 s of 25 pictures a second lies inside the picture that began at 2.48 s: that one is on screen.
    QCOMPARE(QImage(destination).convertToFormat(QImage::Format_RGB32),
             Direct_Frame(clip, 2.48, media.filePath(QStringLiteral("direct.png"))));
    // Guards the comparison above, which would prove little if the clip looked the same at another
    // time.
    QVERIFY(Direct_Frame(clip, 2.48, media.filePath(QStringLiteral("direct.png")))
            != Direct_Frame(clip, 3.5, media.filePath(QStringLiteral("direct.png"))));
}

void Tst_Stills::Missing_Video_Is_Reported_data()
{
    QTest::addColumn<bool>("series");
    QTest::newRow("capture") << false;
    QTest::newRow("frame series") << true;
}

// The still and the series must both notice a missing file before anything is asked or written,
// and say so in the same words.
void Tst_Stills::Missing_Video_Is_Reported()
{
    QFETCH(bool, series);
    // The path is changed after init has opened the real clip, so the application is in the state
    // it has when a video disappears while open.
    t->app->s_File_Path = media.filePath(QStringLiteral("gone.mp4"));
    if (series)
        Run_Series(QStringLiteral("1"), false);
    else
        Await(t->app->OnToolbarPhoto());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The video is missing.")});
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

// Makes the main function that runs the class. The moc file is included after it because the class
// with Q_OBJECT is declared in this source and not in a header; without it the class would lack
// its meta-object code and not link.
QTEST_MAIN(Tst_Stills)
#include "tst_stills.moc"
