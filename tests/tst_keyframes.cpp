// Keyframe index: the packet parser, the background reader and the controller's one index.
#include "Test_Support.h"
#include "media/Keyframe_Index.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

// Times are in seconds throughout. The parser and range tests start no process; the others run
// ffmpeg and its probe, a path that does not exist, or the fake tool, whose behaviour is picked by
// the FAKE_TOOL_MODE environment variable.
class Tst_Keyframes : public QObject
{
    Q_OBJECT
private slots:
    void Parses_data();
    void Parses();
    void Frames_In_data();
    void Frames_In();
    void Reads_A_File_In_The_Background_data();
    void Reads_A_File_In_The_Background();
    void Missing_Probe_Ends_With_No_List();
    void Same_File_Read_Once_Changed_File_Again();
    void Stalled_Probe_Ends_With_No_List();
    void Stopping_A_Read_Never_Waits_For_Its_Child();
    void Controller_Reads_The_Edited_Video();
};

using Times = QList<double>;

// Each text is probe output with one packet per line, in decoding order. keyframes holds the
// packets flagged K, clean those of them that no later packet precedes in time, and frames every
// kept packet sorted by time.
void Tst_Keyframes::Parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Times>("keyframes");
    QTest::addColumn<Times>("clean");
    QTest::addColumn<Times>("frames");

    QTest::newRow("no B-frames") << QStringLiteral("packet|pts_time=0.000000|dts_time=0.000000|flags=K_\n"
                                                   "packet|pts_time=0.040000|dts_time=0.040000|flags=__\n"
                                                   "packet|pts_time=0.080000|dts_time=0.080000|flags=K_\n"
                                                   "format|start_time=0.000000\n")
                                 << Times {0, 0.08} << Times {0, 0.08} << Times {0, 0.04, 0.08};
    // 0.12 is read before 0.04 and 0.08 and has to be sorted behind them. Nothing read after the
    // keyframe at 0.16 is shown earlier, so it counts as clean.
    QTest::newRow("B-frames in decoding order sorted by time")
        << QStringLiteral("packet|pts_time=0.000000|dts_time=-0.080000|flags=K_\n"
                          "packet|pts_time=0.120000|dts_time=-0.040000|flags=__\n"
                          "packet|pts_time=0.040000|dts_time=0.000000|flags=__\n"
                          "packet|pts_time=0.080000|dts_time=0.040000|flags=__\n"
                          "packet|pts_time=0.160000|dts_time=0.080000|flags=K_\n")
        << Times {0, 0.16} << Times {0, 0.16} << Times {0, 0.04, 0.08, 0.12, 0.16};
    // After the keyframe at 0.16 come packets shown at 0.08 and 0.12. A cut starting at that
    // keyframe would meet pictures from before it, so only the keyframe at 0 is clean.
    QTest::newRow("open GOP: leading pictures make a keyframe unclean")
        << QStringLiteral("packet|pts_time=0.000000|dts_time=0.000000|flags=K_\n"
                          "packet|pts_time=0.040000|dts_time=0.040000|flags=__\n"
                          "packet|pts_time=0.160000|dts_time=0.080000|flags=K_\n"
                          "packet|pts_time=0.080000|dts_time=0.120000|flags=__\n"
                          "packet|pts_time=0.120000|dts_time=0.160000|flags=__\n"
                          "packet|pts_time=0.200000|dts_time=0.200000|flags=__\n")
        << Times {0, 0.16} << Times {0} << Times {0, 0.04, 0.08, 0.12, 0.16, 0.2};
    // The start time arrives on the last line, after the packets it applies to: 0.50 becomes 0 and
    // 0.54 becomes 0.04.
    QTest::newRow("start time subtracted")
        << QStringLiteral("packet|pts_time=0.500000|dts_time=0.500000|flags=K_\n"
                          "packet|pts_time=0.540000|dts_time=0.540000|flags=__\n"
                          "format|start_time=0.500000\n")
        << Times {0} << Times {0} << Times {0, 0.04};
    // The D flag drops the first packet although it is also a keyframe. The second is placed by
    // its dts of 0, and the third has neither time and is left out.
    QTest::newRow("discarded packet skipped, missing pts takes dts")
        << QStringLiteral("packet|pts_time=-0.040000|dts_time=-0.040000|flags=K_D\n"
                          "packet|pts_time=N/A|dts_time=0.000000|flags=K_\n"
                          "packet|pts_time=N/A|dts_time=N/A|flags=__\n"
                          "packet|pts_time=0.040000|dts_time=0.040000|flags=__\n")
        << Times {0} << Times {0} << Times {0, 0.04};
    QTest::newRow("no packets") << QStringLiteral("format|start_time=N/A\n") << Times {} << Times {}
                                << Times {};
    // Covers plain text, a line of empty fields and a packet line with no fields; none may yield a
    // frame.
    QTest::newRow("garbage") << QStringLiteral("Invalid data found when processing input\n|||\npacket\n")
                             << Times {} << Times {} << Times {};
}

void Tst_Keyframes::Parses()
{
    QFETCH(QString, text);
    QFETCH(Times, keyframes);
    QFETCH(Times, clean);
    QFETCH(Times, frames);
    const Keyframe_List list = Parse_Keyframe_Packets(text);
    // Subtracting a start time leaves rounding errors (0.54 - 0.5 is not exactly 0.04), so times
    // are compared within 1e-9. Sizes are compared first, which keeps the index within both lists.
    auto near = [](const Times &a, const Times &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype k = 0; k < a.size(); ++k)
            if (qAbs(a[k] - b[k]) > 1e-9)
                return false;
        return true;
    };
    QVERIFY2(near(list.keyframes, keyframes), qPrintable(QDebug::toString(list.keyframes)));
    QVERIFY2(near(list.clean_keyframes, clean), qPrintable(QDebug::toString(list.clean_keyframes)));
    QVERIFY2(near(list.frames, frames), qPrintable(QDebug::toString(list.frames)));
    // A list is valid exactly when it holds at least one frame, so empty and garbage output both
    // count as no list.
    QCOMPARE(list.valid, !frames.isEmpty());
}

// The rows use 25 frames at 0, 0.04 up to 0.96, with clean keyframes at 0, 0.4 and 0.8. The start
// of a range belongs to it, the end does not.
void Tst_Keyframes::Frames_In_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("first_clean");
    QTest::newRow("whole") << 0.0 << 1.0 << 25 << 0.0;
    QTest::newRow("end excluded") << 0.0 << 0.04 << 1 << 0.0;
    // Neither end falls on a frame: 0.12, 0.16 and 0.20 lie inside, and the next clean keyframe is
    // at 0.4.
    QTest::newRow("millisecond cut times") << 0.119 << 0.201 << 3 << 0.4;
    // Frames 10 to 19 count; frame 20, at 0.8, is the excluded end.
    QTest::newRow("on a keyframe") << 0.4 << 0.8 << 10 << 0.4;
    // 0.84, 0.88, 0.92 and 0.96 remain. No clean keyframe follows, which is reported as -1.
    QTest::newRow("after the last keyframe") << 0.81 << 1.0 << 4 << -1.0;
}

void Tst_Keyframes::Frames_In()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, count);
    QFETCH(double, first_clean);
    Keyframe_List list;
    for (int k = 0; k < 25; ++k)
        list.frames << k * 0.04;
    list.keyframes = list.clean_keyframes = {0.0, 0.4, 0.8};
    QCOMPARE(list.Frames_In(start, end), count);
    QCOMPARE(list.First_Clean_At_Or_After(start), first_clean);
}

// Encodes a generated picture of 4 seconds at 25 frames a second, so 100 frames, and returns an
// empty path if ffmpeg reports an error. An existing file is overwritten, which the changed-file
// test relies on.
static QString Make_Encoded(const QString &folder, const QString &name, const QStringList &codec)
{
    const QString path = QDir(folder).filePath(name);
    QProcess ffmpeg;
    // ffmpeg reads key presses from its standard input; the null device keeps it from taking them
    // from the terminal.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList {"-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=160x120:rate=25:duration=4", "-pix_fmt", "yuv420p"}
                     + codec + QStringList {path});
    ffmpeg.waitForFinished(60000);
    return ffmpeg.exitCode() == 0 ? path : QString();
}

// The -g value fixes the expected times: 25 frames at 25 a second put a keyframe at 0, 1, 2 and 3,
// while 50 leaves 0 and 2. A scene-cut threshold of 0 prevents extra keyframes between them.
void Tst_Keyframes::Reads_A_File_In_The_Background_data()
{
    QTest::addColumn<QStringList>("codec");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Times>("keyframes");
    QTest::addColumn<int>("clean_count");
    const QStringList x264 = {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25"};
    QTest::newRow("H.264 every second") << x264 << "a.mp4" << Times {0, 1, 2, 3} << 4;
    QTest::newRow("H.264 with B-frames")
        << QStringList {"-c:v", "libx264", "-g", "25", "-bf", "2", "-sc_threshold", "0"} << "b.mp4"
        << Times {0, 1, 2, 3} << 4;
    // The keyframes at 1, 2 and 3 have leading pictures shown before them, so all four are listed
    // but only the first is clean.
    QTest::newRow("H.264 open GOP: only the first is clean")
        << QStringList {"-c:v", "libx264",       "-g", "25",           "-bf",
                        "3",    "-sc_threshold", "0",  "-x264-params", "open-gop=1"}
        << "open.mkv" << Times {0, 1, 2, 3} << 1;
    QTest::newRow("MPEG-4 Part 2") << QStringList {"-c:v", "mpeg4", "-g", "50"} << "m.avi" << Times {0, 2}
                                   << 2;
}

void Tst_Keyframes::Reads_A_File_In_The_Background()
{
    QFETCH(QStringList, codec);
    QFETCH(QString, name);
    QFETCH(Times, keyframes);
    QFETCH(int, clean_count);
    QTemporaryDir dir;
    const QString video = Make_Encoded(dir.path(), name, codec);
    QVERIFY(!video.isEmpty());
    Keyframe_Index index;
    // The spy is set up before Read so that the signal cannot be missed.
    QSignalSpy ready(&index, &Keyframe_Index::Ready);
    index.Read(Probe_Program_Path(QStringLiteral("ffmpeg"), QString()), video);
    QVERIFY(index.Is_Reading()); // it returned before the reading ended
    QVERIFY(!index.Is_Ready());
    QVERIFY(ready.wait(20000));
    QVERIFY(index.Is_Ready());
    QVERIFY(index.List().valid);
    const Times got = index.List().keyframes;
    QCOMPARE(got.size(), keyframes.size());
    // Containers round times to their own time base, hence a tolerance of a millisecond rather
    // than an exact match.
    for (qsizetype k = 0; k < got.size(); ++k)
        QVERIFY2(qAbs(got[k] - keyframes[k]) < 0.001, qPrintable(QDebug::toString(got)));
    QCOMPARE(index.List().clean_keyframes.size(), clean_count);
    QCOMPARE(index.List().frames.size(), 100);
}

void Tst_Keyframes::Missing_Probe_Ends_With_No_List()
{
    QTemporaryDir dir;
    Keyframe_Index index;
    QSignalSpy ready(&index, &Keyframe_Index::Ready);
    index.Read(dir.filePath(QStringLiteral("no-ffprobe")), dir.filePath(QStringLiteral("x.mp4")));
    QVERIFY(Wait_For_Keyframes(&index, 5000));
    // A probe that cannot start still ends in one Ready signal, with an invalid list and an error
    // text, so whoever waits for the list is released.
    QCOMPARE(ready.count(), 1);
    QVERIFY(!index.List().valid);
    QVERIFY(!index.Error().isEmpty());
}

// A probe that hangs writing nothing is stopped, so a fast cut waiting on the list is not held forever.
void Tst_Keyframes::Stalled_Probe_Ends_With_No_List()
{
    QTemporaryDir dir;
    // The child inherits the environment when it starts, so the mode must be set before Read.
    qputenv("FAKE_TOOL_MODE", "hang");
    Keyframe_Index index;
    // A short limit keeps the test quick; the fake tool would otherwise hang until the normal one.
    index.Set_Stall_Limit_Ms(500);
    QSignalSpy ready(&index, &Keyframe_Index::Ready);
    QElapsedTimer clock;
    clock.start();
    index.Read(QStringLiteral(FAKE_TOOL_PATH), dir.filePath(QStringLiteral("x.mp4")));
    QVERIFY(Wait_For_Keyframes(&index, 10000));
    qunsetenv("FAKE_TOOL_MODE");
    // Tighter than the 10 seconds allowed for the wait, so the read must have been ended well
    // within that time.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(ready.count(), 1);
    QVERIFY(!index.List().valid);
    QVERIFY(!index.Is_Reading());
    QVERIFY2(index.Error().contains(QStringLiteral("wrote nothing")), qPrintable(index.Error()));
}

// Another video, Clear or a stall stops the read under way: its child is told to end and the window goes on,
// never waiting for it; the child is gone soon after, and the stopped read says nothing.
void Tst_Keyframes::Stopping_A_Read_Never_Waits_For_Its_Child()
{
    QTemporaryDir dir;
    qputenv("FAKE_TOOL_MODE", "slow-to-stop");
    // The children already alive are noted first; the one that appears after Read is then known to
    // be the probe.
    const QList<qint64> before = Living_Children();
    Keyframe_Index index;
    QSignalSpy ready(&index, &Keyframe_Index::Ready);
    index.Read(QStringLiteral(FAKE_TOOL_PATH), dir.filePath(QStringLiteral("x.mp4")));
    qunsetenv("FAKE_TOOL_MODE");
    QVERIFY(index.Is_Reading());
    QList<qint64> reading = Living_Children();
    reading.removeIf([&](qint64 pid) { return before.contains(pid); });
    QCOMPARE(reading.size(), 1);
    // Once the child has its handler for the terminate signal (SigCgt bit 15), that is.
    const auto catches_term = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(reading.first()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
        }
        return false;
    };
    // Without its handler the child would die at the first terminate signal, and the check that it
    // is still alive after Clear would fail.
    QVERIFY(Wait_For(catches_term, 5000));
    index.Clear();
    QVERIFY(!index.Is_Reading());
    QVERIFY(Living_Children().contains(reading.first())); // still ending: Clear did not wait for it
    QVERIFY(Wait_For([&] { return !Living_Children().contains(reading.first()); }, 10000));
    // A stopped read must not announce itself, or its Ready could be taken for that of the next
    // video.
    QCOMPARE(ready.count(), 0);
    QVERIFY(!index.Is_Ready());
}

void Tst_Keyframes::Same_File_Read_Once_Changed_File_Again()
{
    QTemporaryDir dir;
    const QString video = Make_Encoded(dir.path(), QStringLiteral("a.mp4"),
                                       {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25"});
    Keyframe_Index index;
    QSignalSpy ready(&index, &Keyframe_Index::Ready);
    const QString probe = Probe_Program_Path(QStringLiteral("ffmpeg"), QString());
    index.Read(probe, video);
    QVERIFY(Wait_For_Keyframes(&index, 20000));
    // The file is unchanged, so the list is ready at once and no second signal is sent.
    index.Read(probe, video);
    QVERIFY(index.Is_Ready());
    QCOMPARE(ready.count(), 1);
    QCOMPARE(index.List().keyframes.size(), 4);

    // More than a whole second, so the times differ even where they are kept in full seconds.
    QTest::qWait(1100); // a later modification time
    Make_Encoded(dir.path(), QStringLiteral("a.mp4"),
                 {"-c:v", "libx264", "-preset", "ultrafast", "-g", "50"});
    // The path is the same but the content is not: the old list must give way to a new read, which
    // finds keyframes at 0 and 2 instead of four.
    index.Read(probe, video);
    QVERIFY(index.Is_Reading());
    QVERIFY(Wait_For_Keyframes(&index, 20000));
    QCOMPARE(index.List().keyframes.size(), 2);
}

void Tst_Keyframes::Controller_Reads_The_Edited_Video()
{
    Test_App t;
    t.Start();
    const QString video = Make_Encoded(t.home.path(), QStringLiteral("e.mp4"),
                                       {"-c:v", "libx264", "-preset", "ultrafast", "-g", "50"});
    Use_Video(*t.app, video, false);
    Keyframe_Index *index = t.app->keyframeIndex();
    QVERIFY(index);
    QSignalSpy ready(index, &Keyframe_Index::Ready);
    // The signal is sent by hand in place of a real preparation; it is what makes the controller
    // start reading the current video.
    emit t.app->Preparation_Finished();
    QVERIFY(ready.wait(20000));
    QCOMPARE(index->Video(), video);
    QCOMPARE(index->List().keyframes.size(), 2);
}

// An application object for windows is needed here because the controller test opens the main
// window.
QTEST_MAIN(Tst_Keyframes)
#include "tst_keyframes.moc"
