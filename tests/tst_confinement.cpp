/*
 * Tests the confinement of child programs in widening steps. Plain functions come first: they
 * rewrite arguments, list the inputs named there and plan the access rules. Then a fake tool is
 * started through Tool_Run to try one forbidden or permitted action, and last the application
 * opens and trims a crafted playlist with real ffmpeg. The work folder, the confinement switch and
 * the fake's mode are set outside the run object, so they must be set before the start and put
 * back after the end. Tests that need the kernel's support are skipped where it is missing.
 */
#include "Test_Support.h"
#include "tools/Confinement.h"
#include "tools/Process_Box.h"
#include "tools/Tool_Run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

// Lets a whole request travel through a test data column, since QFETCH takes its values out of a
// QVariant.
Q_DECLARE_METATYPE(Box_Request)

namespace {

// A file that cannot be opened reads as empty, so a search for text in it finds nothing, just as
// in a file that lacks the text.
QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below a folder, links not followed.
QStringList Files_Below(const QString &folder)
{
    QStringList files;
    // Hidden and System are asked for because a plain file listing leaves out dot files and
    // special entries, and a copy of the secret there would go unnoticed.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();)
        files << it.next();
    return files;
}

// Option and value are inserted as a pair. ffmpeg applies an input option only to the next input,
// so the pair has to be repeated ahead of each one.
const QString kWl = QStringLiteral("-protocol_whitelist");
const QString kFp = QStringLiteral("file,pipe");

} // namespace

class Tst_Confinement : public QObject
{
    Q_OBJECT
private slots:
    void Whitelist_Precedes_Every_Input_data();
    void Whitelist_Precedes_Every_Input();
    void Inputs_Named_By_The_Arguments_data();
    void Inputs_Named_By_The_Arguments();
    void Rules_Of_A_Run_data();
    void Rules_Of_A_Run();
    void Line_Says_Whether_Children_Are_Confined();
    void Player_Follows_No_Playlist_data();
    void Player_Follows_No_Playlist();
    void Fake_Tool_Is_Refused_Outside_Its_Files_data();
    void Fake_Tool_Is_Refused_Outside_Its_Files();
    void Crafted_Input_Reads_No_Secret_And_Reaches_No_Listener();
};

void Tst_Confinement::Whitelist_Precedes_Every_Input_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    const QStringList cut {"-i",           "/v/in.mp4",       "-ss", "00:00:01.000", "-t",
                           "00:00:01.000", "/w/segment_0.mp4"};
    QTest::newRow("ffmpeg, one input") << "/usr/bin/ffmpeg" << cut << QStringList {kWl, kFp} + cut;
    QTest::newRow("ffmpeg, each of two inputs")
        << "ffmpeg" << QStringList {"-i", "a.mp4", "-i", "b.mp4", "-lavfi", "concat=n=2:a=1:v=1", "out.mp4"}
        << QStringList {kWl,      kFp, "-i", "a.mp4", kWl, kFp, "-i", "b.mp4", "-lavfi", "concat=n=2:a=1:v=1",
                        "out.mp4"};
    // The pair goes directly before the input, after the seek that already belongs to it, so the
    // seek keeps its meaning.
    QTest::newRow("ffmpeg, seek before the input")
        << "/opt/x/ffmpeg" << QStringList {"-ss", "1", "-i", "a.mp4", "o.png"}
        << QStringList {"-ss", "1", kWl, kFp, "-i", "a.mp4", "o.png"};
    QTest::newRow("ffmpeg, own concat list")
        << "ffmpeg"
        << QStringList {"-f", "concat", "-safe", "0", "-i", "/w/list.txt", "-c", "copy", "/w/o.mp4"}
        << QStringList {"-f", "concat",      "-safe", "0",    kWl,       kFp,
                        "-i", "/w/list.txt", "-c",    "copy", "/w/o.mp4"};
    // The second "-i" is the value of -metadata. A plain search for "-i" would put another pair in
    // front of it and change the command.
    QTest::newRow("ffmpeg, a metadata value is no input")
        << "ffmpeg" << QStringList {"-i", "a", "-metadata", "-i", "o"}
        << QStringList {kWl, kFp, "-i", "a", "-metadata", "-i", "o"};
    // ffprobe names its file without "-i", so there is no word to insert before and the pair goes
    // to the front.
    QTest::newRow("ffprobe: ahead of its one input")
        << "/usr/bin/ffprobe" << QStringList {"-v", "error", "-of", "compact", "/v/in.mp4"}
        << QStringList {kWl, kFp, "-v", "error", "-of", "compact", "/v/in.mp4"};
    // An existing whitelist is left as it is, even where its value differs from the usual one; a
    // second pair would override it.
    QTest::newRow("already whitelisted: unchanged")
        << "ffmpeg" << QStringList {kWl, "file", "-i", "a.mp4"} << QStringList {kWl, "file", "-i", "a.mp4"};
    // The option belongs to ffmpeg and ffprobe; another program would take it for an unknown
    // argument.
    QTest::newRow("img2webp: unchanged")
        << "/usr/bin/img2webp" << QStringList {"-loop", "0", "a.png", "-o", "o.webp"}
        << QStringList {"-loop", "0", "a.png", "-o", "o.webp"};
    QTest::newRow("a fake under its own name: unchanged")
        << "/b/fake_tool" << QStringList {"-i", "a.mp4"} << QStringList {"-i", "a.mp4"};
}

void Tst_Confinement::Whitelist_Precedes_Every_Input()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QCOMPARE(Protocol_Confined_Arguments(Program_Family_Of(program), arguments), expected);
}

void Tst_Confinement::Inputs_Named_By_The_Arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("inputs");
    QTest::newRow("relative input resolved, relative output not an input")
        << QStringList {"-i", "clip.mp4", "out.mp4"} << QStringList {"/home/u/clip.mp4"};
    // The output is listed too: from the arguments alone an absolute path counts as named,
    // whatever its role. Outputs are told apart later, when the rules are planned.
    QTest::newRow("absolute paths are named files")
        << QStringList {"-loop", "0", "/w/frame1.png", "/w/frame2.png", "-o", "/w/out.webp"}
        << QStringList {"/w/frame1.png", "/w/frame2.png", "/w/out.webp"};
    // After "-f lavfi" the next input is a filter description, while "pipe:0" and "-" mean
    // standard input. None of them is a path that a rule could be made for.
    QTest::newRow("lavfi source and pipe are no files")
        << QStringList {"-i", "/v/a.mp4", "-f", "lavfi", "-i",   "anullsrc=channel_layout=stereo",
                        "-i", "pipe:0",   "-i", "-",     "o.mp4"}
        << QStringList {"/v/a.mp4"};
    QTest::newRow("file: spelling, path cleaned")
        << QStringList {"-i", "file:/v/../v/a b.mp4"} << QStringList {"/v/a b.mp4"};
}

void Tst_Confinement::Inputs_Named_By_The_Arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, inputs);
    QCOMPARE(Named_Inputs(arguments, QStringLiteral("/home/u")), inputs);
}

void Tst_Confinement::Rules_Of_A_Run_data()
{
    QTest::addColumn<Box_Request>("request");
    QTest::addColumn<QList<Box_Rule>>("present");
    QTest::addColumn<QStringList>("absent"); // paths with no rule at all
    using A = Box_Access;
    const QString work = QStringLiteral("/home/u/Documents/Kestrana/77");
    {
        // The fields are, in order, the program, its arguments, inputs declared apart from the
        // arguments, outputs, the work folder, and the folder that relative names are resolved
        // against.
        Box_Request cut {
            "/usr/bin/ffmpeg",
            {kWl, kFp, "-i", "/media/usb/trip.mkv", "-ss", "1", "-t", "2", work + "/segment_0.mp4"},
            {},
            {work + "/segment_0.mp4"},
            work,
            "/home/u"};
        // The output lies in the work folder, whose rule already covers it, so it gets none of its
        // own. The source gets a rule for the file alone; its folder stays closed, and with it the
        // neighbouring files.
        QTest::newRow("cut: its source alone, work folder written")
            << cut << QList<Box_Rule> {{"/media/usb/trip.mkv", A::Read},
                                       {work, A::Read_Write},
                                       {"/usr/bin", A::Read_Execute},
                                       {"/usr", A::Read_Execute},
                                       {"/etc", A::Read},
                                       {"/dev/null", A::Device}}
            << QStringList {"/media/usb", "/home/u", "/media/usb/trip.mkv/..", work + "/segment_0.mp4"};
    }
    {
        Box_Request probe {
            "/usr/bin/ffprobe", {kWl, kFp, "-v", "error", "/home/u/Videos/a.mp4"}, {}, {}, work, "/"};
        QTest::newRow("probe: reads its file, writes only the work folder")
            << probe << QList<Box_Rule> {{"/home/u/Videos/a.mp4", A::Read}, {work, A::Read_Write}}
            << QStringList {"/home/u/Videos", "/home/u"};
    }
    {
        // A Landlock rule is tied to something that already exists, and an output usually does not
        // yet. The right to write therefore goes to the folder holding it, here the one for the
        // pictures, but not to the parent.
        Box_Request series {"/usr/bin/ffmpeg",
                            {"-ss", "3", "-i", "/v/a.mp4", "-vframes", "1", "/home/u/Pictures/a/frame1.png"},
                            {},
                            {"/home/u/Pictures/a/frame1.png"},
                            work,
                            "/"};
        QTest::newRow("picture saved in the user's folder: that folder written")
            << series << QList<Box_Rule> {{"/home/u/Pictures/a", A::Read_Write}, {"/v/a.mp4", A::Read}}
            << QStringList {"/home/u/Pictures", "/home/u", "/v"};
    }
    {
        // The program lies outside the system folders, so its own folder must be made executable
        // or it could not start. a.webp is an absolute path in the arguments, but as a declared
        // output it gets no read rule.
        Box_Request bundled {"/opt/kestrana/libexec/kestrana/img2webp",
                             {"-loop", "0", work + "/f1.png", "-o", work + "/a.webp"},
                             {},
                             {work + "/a.webp"},
                             work,
                             "/"};
        QTest::newRow("bundled program: its own folder runs")
            << bundled
            << QList<Box_Rule> {{"/opt/kestrana/libexec/kestrana", A::Read_Execute},
                                {work + "/f1.png", A::Read}}
            << QStringList {"/opt", work + "/a.webp"};
    }
    {
        // "list.txt" resolves to /w/list.txt and is readable by itself, without its folder. With
        // an empty work folder, the declared output's folder /x is the one place expected to be
        // writable.
        Box_Request declared {
            "/usr/bin/ffmpeg", {"-i", "list.txt", "o.mp4"}, {"/v/extra.srt"}, {"/x/o.mp4"}, {}, "/w"};
        QTest::newRow("declared input, no work folder")
            << declared
            << QList<Box_Rule> {{"/v/extra.srt", A::Read}, {"/w/list.txt", A::Read}, {"/x", A::Read_Write}}
            << QStringList {"/w", "/v"};
    }
}

// The expected rules are a minimum, and a plan may hold more. The absent paths are compared
// exactly, so a parent folder that must stay closed has to be listed itself.
void Tst_Confinement::Rules_Of_A_Run()
{
    QFETCH(Box_Request, request);
    QFETCH(QList<Box_Rule>, present);
    QFETCH(QStringList, absent);
    const Box_Plan plan = Plan_Box(request);
    QVERIFY(plan.no_network);
    for (const Box_Rule &rule : present)
        QVERIFY2(plan.rules.contains(rule), qPrintable(rule.path));
    for (const Box_Rule &rule : plan.rules) {
        QVERIFY2(!absent.contains(rule.path), qPrintable(rule.path));
        // Nothing below the user's own folders is written but the work folder and the outputs' folders.
        if (rule.access == Box_Access::Read_Write)
            QVERIFY2(rule.path == request.work_folder
                         || std::any_of(request.outputs.cbegin(), request.outputs.cend(),
                                        [&](const QString &o) { return QFileInfo(o).path() == rule.path; }),
                     qPrintable(rule.path));
    }
    // Compares each pair once. Two rules for one path with different access are not equal and so
    // do not count as a repeat.
    for (qsizetype a = 0; a < plan.rules.size(); ++a)
        for (qsizetype b = a + 1; b < plan.rules.size(); ++b)
            QVERIFY(!(plan.rules.at(a) == plan.rules.at(b)));
}

void Tst_Confinement::Line_Says_Whether_Children_Are_Confined()
{
    // The expected words follow the kernel the test runs on, so the line is checked with and
    // without Landlock.
    QCOMPARE(Confinement_Line(),
             Landlock_Version() > 0 ? QStringLiteral("confinement: on")
                                    : QStringLiteral("confinement: not available on this system"));
}

void Tst_Confinement::Player_Follows_No_Playlist_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("ranks");
    // These are GStreamer's demuxers for HLS, DASH and Smooth Streaming playlists. An element
    // ranked NONE is not chosen automatically, so a playlist posing as a video finds no element to
    // follow its addresses.
    const QByteArray ours =
        "hlsdemux:NONE,hlsdemux2:NONE,dashdemux:NONE,dashdemux2:NONE,mssdemux:NONE,mssdemux2:NONE";
    QTest::newRow("nothing set") << QByteArray() << ours;
    QTest::newRow("the user's ranks kept, ours last")
        << QByteArray("vaapih264dec:MAX") << "vaapih264dec:MAX," + ours;
    // Applying the function to its own result must add nothing, or the list would grow with each
    // call.
    QTest::newRow("not repeated") << ours << ours;
}

void Tst_Confinement::Player_Follows_No_Playlist()
{
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, ranks);
    QCOMPARE(Player_Feature_Ranks(existing), ranks);
}

void Tst_Confinement::Fake_Tool_Is_Refused_Outside_Its_Files_data()
{
    QTest::addColumn<QString>("what"); // read, write, connect
    QTest::addColumn<QString>("where"); // input, secret, output folder, elsewhere, port
    QTest::addColumn<bool>("confined");
    QTest::addColumn<bool>("allowed");
    // Each row pairs an action with a target name that the test turns into a real path or port,
    // since those exist only once the row runs.
    const auto row = [](const char *name, const char *what, const char *where, bool confined, bool allowed) {
        QTest::newRow(name) << QString::fromLatin1(what) << QString::fromLatin1(where) << confined << allowed;
    };
    row("read outside its inputs: refused", "read", "secret", true, false);
    row("read of its input", "read", "input", true, true);
    row("read of the work folder", "read", "work", true, true);
    row("write outside its outputs: refused", "write", "elsewhere", true, false);
    // Permitted because the right to write is given to the output's folder and not to the single
    // file.
    row("write beside its output", "write", "output folder", true, true);
    row("connect to a local port: refused", "connect", "port", true, false);
    // A datagram needs no connection, so a rule against TCP connections alone would let it
    // through.
    row("datagram to a local port: refused", "udp", "udp port", true, false);
    // These rows repeat refused actions without the box. If they failed as well, a refusal above
    // could come from a broken fake or a dead listener.
    row("unconfined, the same read works", "read", "secret", false, true);
    row("unconfined, the same connect works", "connect", "port", false, true);
    row("unconfined, the same datagram arrives", "udp", "udp port", false, true);
}

void Tst_Confinement::Fake_Tool_Is_Refused_Outside_Its_Files()
{
    QFETCH(QString, what);
    QFETCH(QString, where);
    QFETCH(bool, confined);
    QFETCH(bool, allowed);
    if (confined && !Confinement_Available())
        QSKIP("skipped: no Landlock");
    // Landlock gained network rules later than file rules, so a system can run the file rows and
    // still have to skip these.
    if (confined && (what == QLatin1String("connect") || what == QLatin1String("udp"))
        && !Confinement_Denies_Network())
        QSKIP("skipped: no network rules on this system");

    QTemporaryDir base;
    QDir root(base.path());
    for (const char *folder : {"media", "private", "work", "out", "elsewhere"})
        QVERIFY(root.mkdir(QString::fromLatin1(folder)));
    const QString input = root.filePath(QStringLiteral("media/clip.mp4"));
    const QString secret = root.filePath(QStringLiteral("private/id_ed25519"));
    const QString work_file = root.filePath(QStringLiteral("work/list.txt"));
    // The files get the same prefix whether or not they may be read, so one search of the captured
    // output serves both outcomes.
    for (const QString &path : {input, secret, work_file}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SECRET-" + path.toUtf8());
    }
    const QString output = root.filePath(QStringLiteral("out/result.mp4"));
    // The listener is real and gets a free port, so a refused connection cannot be put down to a
    // closed port.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QSignalSpy connections(&server, &QTcpServer::newConnection);
    QUdpSocket datagrams;
    QVERIFY(datagrams.bind(QHostAddress::LocalHost));

    const QMap<QString, QString> targets {
        {"input", input},
        {"secret", secret},
        {"work", work_file},
        {"output folder", root.filePath(QStringLiteral("out/beside.txt"))},
        {"elsewhere", root.filePath(QStringLiteral("elsewhere/planted.txt"))},
        {"port", QString::number(server.serverPort())},
        {"udp port", QString::number(datagrams.localPort())}};
    const QString target = targets.value(where);
    // The mode joins action and target with a colon, for example "udp:40001" for a datagram to
    // that port.
    Set_Fake_Mode((what + u':' + target).toLocal8Bit());
    Set_Confinement_Work_Folder(root.filePath(QStringLiteral("work")));
    Set_Confinement_Enabled(confined);
    Tool_Run run;
    run.Set_Capture(true);
    // Declaring the output opens its folder for writing. The secret and the "elsewhere" folder are
    // named neither here nor in the arguments, so no rule covers them.
    run.Set_Outputs({output});
    QVERIFY(run.Start(QStringLiteral(FAKE_TOOL_PATH), {QStringLiteral("-i"), input, output}));
    QVERIFY(Wait_For([&] { return run.Is_Finished(); }, 30000));
    const Run_Result result = run.Result();
    // Put back before the first check on the result, because a failing check returns from the
    // function at once and would leave later tests unconfined.
    Set_Confinement_Enabled(true);
    Set_Confinement_Work_Folder(QString());
    Set_Fake_Mode(QByteArray());
    QTest::qWait(100); // a connection that got through is announced by the event loop

    QVERIFY(result.started);
    // The fake is expected to exit with 3 when its action is refused, which also tells a refusal
    // from a crash or a failed start.
    QCOMPARE(result.exit_code, allowed ? 0 : 3);
    QCOMPARE(QFileInfo::exists(output), allowed); // the run's own output is written when it goes on
    if (what == QLatin1String("read"))
        QCOMPARE(result.output.contains(QStringLiteral("SECRET-")), allowed);
    if (what == QLatin1String("write"))
        QCOMPARE(QFileInfo::exists(target), allowed);
    if (what == QLatin1String("connect"))
        QCOMPARE(connections.size() > 0, allowed);
    // No signal is watched here; a datagram that arrived waits in the socket until it is read.
    if (what == QLatin1String("udp"))
        QCOMPARE(datagrams.hasPendingDatagrams(), allowed);
    // The first letter is left out so that both "Permission" and "permission" match.
    if (!allowed)
        QVERIFY2(result.output.contains(QStringLiteral("ermission denied")), qPrintable(result.output));
}

// A "video" that is an HLS playlist naming a private file and a local web address, as a crafted
// download would: opening it and trimming it lets neither out.
void Tst_Confinement::Crafted_Input_Reads_No_Secret_And_Reaches_No_Listener()
{
    if (!Confinement_Available())
        QSKIP("skipped: no Landlock");
    QTemporaryDir base;
    QDir root(base.path());
    // The two folders are kept apart so that access to the playlist in one cannot cover the secret
    // in the other.
    QVERIFY(root.mkdir(QStringLiteral("Downloads")) && root.mkdir(QStringLiteral("private")));
    // The secret is media itself (an allowed segment type), so that ffmpeg's own checks let it through
    // and only the box keeps it out; its title is the marker looked for in every file written.
    const QByteArray marker = "KESTRANA-SECRET-5d1f0c";
    const QString secret = root.filePath(QStringLiteral("private/key.ts"));
    {
        // Made with a plain QProcess, outside the box, because this step has to write into the
        // private folder.
        QProcess make;
        make.setStandardInputFile(QProcess::nullDevice());
        make.start(QStringLiteral("ffmpeg"),
                   {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=160x120:r=10:d=2", "-metadata",
                    "service_name=" + QString::fromLatin1(marker), "-f", "mpegts", secret});
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
    }
    // The marker must stand in the file as plain bytes; otherwise the search at the end could find
    // nothing even in a full copy.
    QVERIFY(Contents(secret).contains(marker));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QSignalSpy connections(&server, &QTcpServer::newConnection);
    const QString crafted = root.filePath(QStringLiteral("Downloads/holiday.mp4"));
    {
        // The block ends the file's life, which writes the buffered text out before the
        // application opens it. The web address is the first segment and the secret the second.
        QFile file(crafted);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nhttp://127.0.0.1:%1/live.ts\n"
                           "#EXTINF:2.0,\n%2\n#EXT-X-ENDLIST\n")
                .arg(server.serverPort())
                .arg(secret)
                .toUtf8());
    }

    Test_App t;
    t.Start();
    // Opened: the probe is refused the private file and the failure is said in words.
    QSignalSpy finished(t.app.get(), &AppDelegate::Preparation_Finished);
    t.app->OpenFile(crafted);
    // Either an alert or the finished signal ends the wait, so a wrongly accepted file fails at
    // the check for an alert below and not by a timeout.
    QVERIFY(Wait_For([&] { return !t.dialogs->alerts.isEmpty() || !finished.isEmpty(); }, 60000));
    QVERIFY(Wait_For([&] { return !t.app->Command_Running(); }, 30000));
    QVERIFY(!t.dialogs->alerts.isEmpty());
    // Both parts of the alert are joined, so the checks below hold whichever part carries the
    // tool's own words.
    const QString opened = t.dialogs->alerts.first().message + u' ' + t.dialogs->alerts.first().informative;
    QVERIFY2(t.dialogs->alerts.first().message == QLatin1String("The video could not be prepared.")
                 || t.dialogs->alerts.first().message == QLatin1String("The file could not be read."),
             qPrintable(opened));
    QVERIFY2(opened.contains(QStringLiteral("holiday.mp4")), qPrintable(opened));
    QVERIFY2(opened.contains(QStringLiteral("Failed to open segment")), qPrintable(opened));
    // The whitelist reached the real program: the address was refused by name, not merely left unreachable.
    QVERIFY2(opened.contains(QStringLiteral("not on whitelist 'file,pipe'")), qPrintable(opened));

    // Trimmed anyway, as if its length had been read: the cut is refused the file too, in words.
    t.dialogs->alerts.clear();
    // Opening failed, so the fields a trim relies on are filled by hand. Two segments of 2 s give
    // the 4 s length, and position 50 is 2 s into it.
    t.app->s_File_Path = crafted;
    t.app->sVideoFile = crafted;
    t.app->bHasAudio = 0;
    t.app->i_Duration_in_Seconds = 4;
    t.app->f_Exact_Duration_in_Seconds = 4.0;
    t.app->f_Timeline_Position = 50.0f;
    t.app->OnToolbarAddStartPoint();
    QCOMPARE(t.app->array_Segments.size(), 1);
    t.dialogs->save_answers << root.filePath(QStringLiteral("trimmed.mp4"));
    Await(t.app->OnToolbarTrim());
    QVERIFY(!t.dialogs->alerts.isEmpty());
    QCOMPARE(t.dialogs->alerts.last().message, QStringLiteral("Trim failed."));
    QVERIFY2(!t.dialogs->alerts.last().informative.isEmpty(), "the failure has no words");
    // A refused cut must not leave an empty or partial file under the name the user chose.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("trimmed.mp4"))));

    // Gives the event loop time to announce a connection that got through; counted at once, it
    // could be missed.
    QTest::qWait(100);
    QCOMPARE(connections.size(), 0);
    // The private folder is left out, since the secret there holds the marker by design. The
    // playlist in Downloads is searched too, but it contains only the secret's path.
    QStringList written = Files_Below(t.app->s_Output_Folder);
    written << Files_Below(root.filePath(QStringLiteral("Downloads")));
    for (const QString &file : written)
        QVERIFY2(!Contents(file).contains(marker), qPrintable(file));
}

QTEST_MAIN(Tst_Confinement)
#include "tst_confinement.moc"
