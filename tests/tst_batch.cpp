/*
 * Checks batch cutting, where one list of segments is applied to several videos, from the command
 * line and from the window. The parser, the naming of outputs and the reading of the list are
 * called directly with tables of input. Other tests start the built program as a child with a
 * temporary home and judge it by exit status, printed lines and the files it leaves; the last two
 * drive the batch window inside the test process. Sources and list are made once and shared, while
 * homes and output folders belong to a single test. Both routes are also stopped midway, where
 * only the first output may remain.
 */
#include "Test_Support.h"
#include "batch/Batch_Plan.h"
#include "batch/Window_Batch.h"

#include <QAction>
#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

namespace {
// What a finished child left behind. The status is -1 when the child did not exit normally, since
// an exit code means nothing after a crash; the two outputs are split into lines so that tests can
// count them.
struct Cut_Run
{
    int status = -1;
    QStringList out, err;
};

// Empty parts are skipped, so the newline at the end adds no line and empty output gives an empty
// list, which is what the comparisons with QStringList() rely on.
QStringList Lines(const QByteArray &text)
{
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

// With HOME replaced and the XDG variables removed, settings and data fall back to folders under
// the temporary home, and the user's own stay out of the test. Removing the platform and DISPLAY
// variables keeps the child from inheriting the test's display setup: a cut from the command line
// has to work without it.
QProcessEnvironment Environment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

Cut_Run Run_Cut(const QStringList &arguments, const QString &home)
{
    QProcess kestrana;
    kestrana.setProcessEnvironment(Environment(home));
    // A child that reads its input gets the end of file at once instead of waiting at the terminal
    // of whoever runs the tests.
    kestrana.setStandardInputFile(QProcess::nullDevice());
    kestrana.start(QStringLiteral(KESTRANA_PATH), arguments);
    kestrana.waitForFinished(180000);
    return {kestrana.exitStatus() == QProcess::NormalExit ? kestrana.exitCode() : -1,
            Lines(kestrana.readAllStandardOutput()), Lines(kestrana.readAllStandardError())};
}
} // namespace

// The shared members are inputs that initTestCase writes once. Outputs go into a folder made
// inside each test, so the tests can run alone or in another order.
class Tst_Batch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Arguments_data();
    void Arguments();
    void Outputs_data();
    void Outputs();
    void Percent_Lists_data();
    void Percent_Lists();
    void Three_Files_One_Truncated_data();
    void Three_Files_One_Truncated();
    void One_File_Exits_Zero();
    void Codec_From_The_Command_Line();
    void Stopped_Mid_Batch_Leaves_No_Part();
    void Window_Cuts_Each_File_And_Tells();
    void Window_Cancel_Leaves_No_Partial_Output();

private:
    QTemporaryDir media;
    // Paths inside media. first and third are whole clips of 6 s and 5 s, truncated is the first
    // half of whole, and list is the segment list applied to them.
    QString first, truncated, third, whole, list;
};

void Tst_Batch::initTestCase()
{
    first = Make_Clip(media.path(), QStringLiteral("first.mp4"), 6, true);
    third = Make_Clip(media.path(), QStringLiteral("third.mkv"), 5, true);
    // A recording cut off half way: its index (at the end of an mp4) is missing.
    whole = Make_Clip(media.path(), QStringLiteral("whole.mp4"), 6, true);
    truncated = media.filePath(QStringLiteral("truncated.mp4"));
    QFile in(whole), out(truncated);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    out.write(in.read(in.size() / 2));
    out.close();
    list = media.filePath(QStringLiteral("list.csv"));
    QFile csv(list);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The first row is in seconds and the second in percent, so one list gives different times for
    // files of different length. The heading line has to be skipped by the reader.
    csv.write("start,end,label\n1,2.5,first\n60%,80%,second\n");
}

void Tst_Batch::Arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Two more parts follow those five: the extension and, after a space, the codec if one was
    // given, as in "mp4 h265".
    QTest::addColumn<QString>("parsed"); // files|segments|output|fast|slice, or the error
    QTest::newRow("one file, exact by default")
        << QStringList {"--cut", "a.mp4", "--segments", "l.csv", "--output", "o.mp4"}
        << "a.mp4|l.csv|o.mp4|0|0|mp4";
    QTest::newRow("several files, fast slice")
        << QStringList {"--cut", "a.mp4",    "--cut", "b.mkv",  "--segments",
                        "l.csv", "--output", "out",   "--fast", "--slice"}
        << "a.mp4,b.mkv|l.csv|out|1|1|mp4";
    // A complete command, so that a row built on it can fail only through the options it adds.
    const QStringList cut = {"--cut", "a.mp4", "--segments", "l.csv", "--output", "o"};
    // --fast is not given, yet 1 is expected in its place: choosing a codec selects the fast way
    // by itself. That is also why --exact beside --codec is refused below.
    QTest::newRow("a codec: the fast cut encodes everything again, into MP4")
        << cut + QStringList {"--codec", "h265"} << "a.mp4|l.csv|o|1|0|mp4 h265";
    QTest::newRow("codec and container")
        << cut + QStringList {"--fast", "--codec", "av1", "--container", "webm"}
        << "a.mp4|l.csv|o|1|0|webm av1";
    QTest::newRow("a container that cannot hold the codec")
        << cut + QStringList {"--codec", "h264", "--container", "webm"} << "a WebM file cannot hold H.264";
    QTest::newRow("a container alone")
        << cut + QStringList {"--container", "mkv"} << "--container needs --codec";
    QTest::newRow("an unknown codec")
        << cut + QStringList {"--codec", "vp9"} << "--codec is one of h264, h265, av1, not \"vp9\"";
    QTest::newRow("codec with exact") << cut + QStringList {"--exact", "--codec", "h264"}
                                      << "--codec encodes everything again; it excludes --exact";
    QTest::newRow("no output") << QStringList {"--cut", "a.mp4", "--segments", "l.csv"}
                               << "--output OUT is missing";
    // An option that follows directly is not taken as the value: --cut does not swallow
    // "--segments" as a file name.
    QTest::newRow("a value missing") << QStringList {"--cut", "--segments", "l.csv", "--output", "o"}
                                     << "--cut needs a value";
    QTest::newRow("exact and fast") << QStringList {"--cut",    "a", "--segments", "l",
                                                    "--output", "o", "--exact",    "--fast"}
                                    << "--exact and --fast exclude each other";
    QTest::newRow("unknown option") << QStringList {"--cut",    "a", "--segments", "l",
                                                    "--output", "o", "--quick"}
                                    << "\"--quick\" is not an option of --cut";
    // Only --cut may be repeated, once for each file; a second --output is refused rather than
    // replacing the first.
    QTest::newRow("output twice") << QStringList {"--cut",    "a", "--segments", "l",
                                                  "--output", "o", "--output",   "p"}
                                  << "--output is given twice";
}

void Tst_Batch::Arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, parsed);
    const Cut_Command_Parse result = Parse_Cut_Command(arguments);
    // Holds for the faulty rows too. Recognising the command is separate from parsing it, so a
    // mistake in the options still gets its own error.
    QVERIFY(Is_Cut_Command(arguments));
    // A row that should parse but does not ends up here as well, and the comparison then fails
    // with the parser's message in view.
    if (!result.command) {
        QCOMPARE(result.error, parsed);
        return;
    }
    const Cut_Command &c = *result.command;
    // Indexed by the codec's enum value, so the order must follow the enum. The first entry stands
    // for no codec and is empty; the others carry the space that separates them from the
    // extension.
    const char *const codecs[] = {"", " h264", " h265", " av1"};
    QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5|%6%7")
                 .arg(c.files.join(u','), c.segments, c.output)
                 .arg(int(c.fast))
                 .arg(int(c.slice))
                 .arg(c.extension, QLatin1String(codecs[int(c.codec)])),
             parsed);
}

void Tst_Batch::Outputs_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("slice");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<QString>("problem");
    QTest::newRow("one file: the output itself") << QStringList {"/v/a.mp4"} << false << "mp4"
                                                 << "/o/x.mp4"
                                                 << "";
    QTest::newRow("several: named after each") << QStringList {"/v/a.mp4", "/w/b.mkv"} << false << "mp4"
                                               << "/o/a trimmed.mp4,/o/b trimmed.mp4"
                                               << "";
    QTest::newRow("several encoded again into Matroska")
        << QStringList {"/v/a.mp4", "/w/b.mkv"} << false << "mkv"
        << "/o/a trimmed.mkv,/o/b trimmed.mkv"
        << "";
    QTest::newRow("several slices: a folder each") << QStringList {"/v/a.mp4", "/w/b.mkv"} << true << "mp4"
                                                   << "/o/a,/o/b"
                                                   << "";
    // The names are built from the source's base name alone. Folder and suffix are dropped, so
    // /v/a.mp4 and /w/a.mkv both lead to "a trimmed.mp4", and the clash has to be reported before
    // one result could take the other's place.
    QTest::newRow("one name for two files") << QStringList {"/v/a.mp4", "/w/a.mkv"} << false << "mp4"
                                            << "/o/a trimmed.mp4,/o/a trimmed.mp4"
                                            << "/o/a trimmed.mp4: two files would be saved under this name";
}

void Tst_Batch::Outputs()
{
    QFETCH(QStringList, files);
    QFETCH(bool, slice);
    QFETCH(QString, extension);
    QFETCH(QString, outputs);
    QFETCH(QString, problem);
    Cut_Command command;
    command.files = files;
    command.slice = slice;
    command.extension = extension;
    // The meaning of output depends on the number of files: for one it is the result itself, for
    // several it is the folder that holds them.
    command.output = files.size() == 1 ? QStringLiteral("/o/x.mp4") : QStringLiteral("/o");
    QStringList made;
    for (int i = 0; i < files.size(); ++i)
        made << Batch_Output_For(command, i);
    QCOMPARE(made.join(u','), outputs);
    QCOMPARE(Batch_Output_Problem(command), problem);
}

void Tst_Batch::Percent_Lists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("segments"); // percents, or the error
    // The list is read against a video of 10 s, so 1 s is 10 % and 2.5 s is 25 %. Results are
    // compared in percent whichever unit the text used.
    QTest::newRow("seconds") << "1,2.5,a\n"
                             << "10-25";
    QTest::newRow("percent") << "60%,80%,b\n"
                             << "60-80";
    // Units may differ within a line, blanks around a value are ignored, and an empty end means
    // the end of the video: " 90 % ," becomes 90 to 100.
    QTest::newRow("mixed, with a heading") << "start,end\n0,50%\n 90 % ,\n"
                                           << "0-50 90-100";
    // 120 % of 10 s is 12 s. The error gives the time in seconds even though the list said
    // percent.
    QTest::newRow("past the end")
        << "5,120%\n"
        << "Line 1: the segment ends at 12.000 s, past the end of the video (10.000 s).";
}

void Tst_Batch::Percent_Lists()
{
    QFETCH(QString, text);
    QFETCH(QString, segments);
    const Segment_Csv_Import read = Segments_From_Batch_List(text, 10.0);
    if (!read.error.isEmpty()) {
        QCOMPARE(read.error, segments);
        return;
    }
    QStringList parts;
    for (const Object_Segment &s : read.segments)
        parts << QStringLiteral("%1-%2")
                     .arg(qRound(s.f_Start * 1000) / 1000.0)
                     .arg(qRound(s.f_End * 1000) / 1000.0);
    QCOMPARE(parts.join(u' '), segments);
}

void Tst_Batch::Three_Files_One_Truncated_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("exact") << "--exact";
    QTest::newRow("fast") << "--fast";
}

void Tst_Batch::Three_Files_One_Truncated()
{
    QFETCH(QString, mode);
    QTemporaryDir home;
    // The folder is not created here; the program has to make it.
    const QString out = home.filePath(QStringLiteral("out"));
    const Cut_Run run = Run_Cut(
        {"--cut", first, "--cut", truncated, "--cut", third, "--segments", list, "--output", out, mode},
        home.path());
    // One failed file makes the status 1, but the files after it are still cut: two lines on
    // standard output, one on standard error, which names the broken file.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out.size(), 2);
    QVERIFY2(run.err.size() == 1
                 && run.err.first().startsWith(QStringLiteral("kestrana: ") + truncated + u':'),
             qPrintable(run.err.join(u'\n')));
    // first: 1-2.5 s and 60-80 % of 6 s (3.6-4.8 s) = 2.7 s; third: 1.5 s and 1 s of 5 s = 2.5 s.
    // The fast way keeps a Matroska source's container, and names its output after it.
    const QString third_name = mode == QLatin1String("--fast") ? QStringLiteral("third trimmed.mkv")
                                                               : QStringLiteral("third trimmed.mp4");
    // entryList sorts by name, so the order in the expected list is fixed. A leftover from the
    // truncated file would appear as a further entry.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot),
             (QStringList {QStringLiteral("first trimmed.mp4"), third_name}));
    // The tolerance of 0.1 s leaves room for cuts that land on whole pictures and sound packets.
    QVERIFY(std::abs(Probe_Duration(QDir(out).filePath(QStringLiteral("first trimmed.mp4"))) - 2.7) < 0.1);
    QVERIFY(std::abs(Probe_Duration(QDir(out).filePath(third_name)) - 2.5) < 0.1);
    QCOMPARE(Probe_Stream_Kinds(QDir(out).filePath(third_name)),
             (QStringList {QStringLiteral("video"), QStringLiteral("audio")}));
    // Checks the content and not just the suffix: the file must be Matroska in the fast mode and
    // must not be in the exact one.
    QCOMPARE(Probe_Format(QDir(out).filePath(third_name)).contains(QStringLiteral("matroska")),
             mode == QLatin1String("--fast"));
    QVERIFY(run.out.first().startsWith(QStringLiteral("saved ")
                                       + QDir(out).filePath(QStringLiteral("first trimmed.mp4"))));
}

void Tst_Batch::One_File_Exits_Zero()
{
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("cut.mp4"));
    // Neither --exact nor --fast is given, so the default, the exact cut, runs here.
    const Cut_Run run = Run_Cut({"--cut", first, "--segments", list, "--output", out}, home.path());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QStringList());
    QVERIFY(std::abs(Probe_Duration(out) - 2.7) < 0.1);
    // An output already there is not replaced: refused, said, non-zero.
    const Cut_Run again = Run_Cut({"--cut", first, "--segments", list, "--output", out}, home.path());
    QCOMPARE(again.status, 1);
    // The message names both the source and the output in the way, and the refusal counts as a
    // failed file, status 1, not as a wrong command, status 2.
    QCOMPARE(again.err,
             QStringList {QStringLiteral("kestrana: %1: not cut, %2: already exists").arg(first, out)});
    // Arguments that make no command: the reason and the usage, status 2.
    const Cut_Run wrong = Run_Cut({"--cut", first, "--output", out}, home.path());
    QCOMPARE(wrong.status, 2);
    QCOMPARE(wrong.err.first(), QStringLiteral("kestrana: --segments LIST.csv is missing"));
}

void Tst_Batch::Codec_From_The_Command_Line()
{
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("cut.mkv"));
    const Cut_Run run = Run_Cut(
        {"--cut", first, "--segments", list, "--output", out, "--codec", "h265", "--container", "mkv"},
        home.path());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QStringList());
    QVERIFY(std::abs(Probe_Duration(out) - 2.7) < 0.1);
    QProcess probe;
    probe.start(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "format=format_name:stream=codec_name", "-of", "csv=p=0", out});
    QVERIFY(probe.waitForFinished(30000));
    // ffprobe prints one line per stream and then the format, quoted because its name contains a
    // comma. simplified() turns the line breaks into single spaces, which gives this one text.
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).simplified(),
             QStringLiteral("hevc aac \"matroska,webm\""));
}

void Tst_Batch::Stopped_Mid_Batch_Leaves_No_Part()
{
    // ffmpeg found on PATH is the fake, which waits 0.6 s before each real run: the batch takes seconds.
    QTemporaryDir home;
    const QString tools = home.filePath(QStringLiteral("tools"));
    QDir().mkpath(tools);
    // The link must be called ffmpeg and its folder must come first in PATH, so that the child's
    // own search finds the fake before the real tool.
    QVERIFY(QFile::link(QStringLiteral(FAKE_TOOL_PATH), tools + QStringLiteral("/ffmpeg")));
    QProcessEnvironment environment = Environment(home.path());
    environment.insert(QStringLiteral("PATH"), tools + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("FAKE_TOOL_MODE"), QStringLiteral("slow-real"));
    // The lookup uses the test's PATH, which does not hold the link, so the fake is handed the
    // real ffmpeg and not itself.
    environment.insert(QStringLiteral("FAKE_TOOL_FFMPEG"),
                       QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
    const QString out = home.filePath(QStringLiteral("out"));
    QProcess kestrana;
    kestrana.setProcessEnvironment(environment);
    kestrana.setStandardInputFile(QProcess::nullDevice());
    kestrana.start(QStringLiteral(KESTRANA_PATH),
                   {"--cut", first, "--cut", third, "--cut", first + QStringLiteral(".missing"), "--segments",
                    list, "--output", out});
    QVERIFY(kestrana.waitForStarted());
    QByteArray said;
    // QTRY evaluates this again and again, and each read empties the pipe. Adding to said keeps
    // earlier pieces, so "saved " is found even if it arrives in two parts.
    QTRY_VERIFY_WITH_TIMEOUT((said += kestrana.readAllStandardOutput()).contains("saved "), 120000);
    // The second file is being cut now.
    QTest::qWait(800);
    ::kill(pid_t(kestrana.processId()), SIGTERM);
    QVERIFY(kestrana.waitForFinished(30000));
    // An exit code of 1 with a message shows that the program caught SIGTERM and ended by its own
    // decision instead of being killed by it.
    QCOMPARE(kestrana.exitCode(), 1);
    QVERIFY(QString::fromUtf8(kestrana.readAllStandardError())
                .contains(QStringLiteral("stopped before every file was cut; 1 saved")));
    // Hidden entries and folders are listed too, so a temporary part of the second file under any
    // name would show up.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {QStringLiteral("first trimmed.mp4")});
}

void Tst_Batch::Window_Cuts_Each_File_And_Tells()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    const QString out = t.home.filePath(QStringLiteral("batch"));
    QDir().mkpath(out);
    auto *action = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionBatch"));
    QVERIFY(action);
    action->trigger();
    Window_Batch *sheet = app.batchWindow();
    QVERIFY(sheet);
    // The answers are used in the order they were queued: the first belongs to the request for
    // files, the second to the one for the list. Swapping the emits below would hand each the
    // wrong paths.
    t.dialogs->open_answers << QStringList {first, truncated, third} << QStringList {list};
    t.dialogs->folder_answers << out;
    emit sheet->Add_Files_Requested();
    emit sheet->Choose_List_Requested();
    emit sheet->Choose_Folder_Requested();
    QCOMPARE(sheet->Files(), (QStringList {first, truncated, third}));
    sheet->commandBox->setCurrentIndex(1); // Trim
    sheet->startButton->click();
    // The Start button being enabled again is taken as the sign that the batch has ended.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->startButton->isEnabled(), 120000);
    QCOMPARE(sheet->results->rowCount(), 3);
    // Rows follow the order in which the files were added, and column 1 tells the outcome. The
    // failure in the middle neither shifts the rows nor keeps the third file from being cut.
    QVERIFY(sheet->results->item(0, 1)->text().startsWith(QStringLiteral("Saved: ")));
    QVERIFY(sheet->results->item(1, 1)->text().startsWith(QStringLiteral("Failed: ")));
    QVERIFY(sheet->results->item(2, 1)->text().startsWith(QStringLiteral("Saved: ")));
    QCOMPARE(QDir(out).entryList(QDir::Files),
             (QStringList {QStringLiteral("first trimmed.mp4"), QStringLiteral("third trimmed.mp4")}));
    QVERIFY(std::abs(Probe_Duration(QDir(out).filePath(QStringLiteral("third trimmed.mp4"))) - 2.5) < 0.1);
    // The window's own questions are the user's again.
    QVERIFY(t.dialogs->alerts.isEmpty());
    // During the batch the failed file raised no alert and was told in the table alone. This call
    // proves that alerts reach the dialogs again afterwards.
    app.Show_Validation_Alert(QStringLiteral("back"));
    QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("back")});
}

void Tst_Batch::Window_Cancel_Leaves_No_Partial_Output()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    const QString out = t.home.filePath(QStringLiteral("batch"));
    QDir().mkpath(out);
    // The fake waits before it passes a run on to the real ffmpeg, which needs this path. The
    // delay makes the second file's cut long enough to be caught.
    qputenv("FAKE_TOOL_FFMPEG", QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).toLocal8Bit());
    Set_Fake_Mode("slow-real");
    app.setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    app.Show_Batch_Window();
    Window_Batch *sheet = app.batchWindow();
    sheet->Add_Files({first, third, whole});
    sheet->Set_Segment_List(list);
    sheet->Set_Folder(out);
    sheet->commandBox->setCurrentIndex(1);
    // A timer presses Cancel while the second file is being cut.
    QTimer watch;
    QElapsedTimer since_first;
    connect(&watch, &QTimer::timeout, &app, [&] {
        if (sheet->results->rowCount() < 1)
            return;
        // The clock starts when the first result row appears, so the 700 ms are counted from the
        // end of the first file and Cancel falls into the second.
        if (!since_first.isValid())
            since_first.start();
        // A run of the second file's cut, not the gap between two of its steps, takes the Cancel.
        if (since_first.elapsed() > 700 && app.Command_Running() && app.Watched_Run_Waiting()) {
            // Stopped before the call, so a later tick cannot cancel the third file as well.
            watch.stop();
            app.Cancel_Current_Run();
        }
    });
    watch.start(50);
    // Posted, not called: the click runs when QTRY below spins the event loop, with the watch
    // already started.
    QTimer::singleShot(0, sheet->startButton, &QPushButton::click);
    // Both conditions are needed. The button is enabled before the posted click has run, so on its
    // own it would end the wait at once; the three rows show that the batch went through its list.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->results->rowCount() == 3 && sheet->startButton->isEnabled(), 120000);
    // No cleanup slot exists in this class, so the test puts the fake's mode back itself.
    Set_Fake_Mode("");
    QCOMPARE(sheet->results->rowCount(), 3);
    // On failure the outcomes of the three files are printed, which shows whether Cancel came too
    // early or too late.
    QVERIFY2(sheet->results->item(1, 1)->text().contains(QStringLiteral("cancelled")),
             qPrintable(sheet->results->item(0, 1)->text() + u'|' + sheet->results->item(1, 1)->text() + u'|'
                        + sheet->results->item(2, 1)->text()));
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {QStringLiteral("first trimmed.mp4")});
}

QTEST_MAIN(Tst_Batch)
#include "tst_batch.moc"
