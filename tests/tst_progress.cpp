/*
 * Checks how a tool's output text becomes a position on a progress bar. The latest clock after
 * "time=" is read as seconds, by one function for a piece of output that may break off anywhere
 * and by another for the text of a run. A kind number then picks one length from the scales, and
 * the seconds divided by that length give the percentage.
 */
#include "tools/Progress.h"
#include "tools/Tool_Run.h"

#include <QTest>

class Tst_Progress : public QObject
{
    Q_OBJECT
private slots:
    void Last_Complete_Time_data();
    void Last_Complete_Time();
    void Percent_By_Kind_data();
    void Percent_By_Kind();
    void Kinds();
    void Last_Clock_Of_A_Run_data();
    void Last_Clock_Of_A_Run();
};

void Tst_Progress::Last_Clock_Of_A_Run_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    QTest::newRow("final stats line")
        << "time=00:00:01.00 x\rframe= 50 Lsize= 9kB time=00:00:02.04 y\nvideo:9kB" << 2.04;
    QTest::newRow("seek past the end wrote nothing") << "frame=0 Lsize=0kB time=00:00:00.00 bitrate=N/A\n"
                                                     << 0.0;
    // Negative clocks are raised to 0.0, which keeps them apart from -1.0, the answer for text
    // with no clock at all.
    QTest::newRow("negative clock") << "time=-00:00:00.03 bitrate=N/A" << 0.0;
    QTest::newRow("no progress at all") << "Output #0, mp4" << -1.0;
}

void Tst_Progress::Last_Clock_Of_A_Run()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(Last_Progress_Time(text), seconds);
}

void Tst_Progress::Last_Complete_Time_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<int>("seconds"); // -1: bar unchanged
    QTest::newRow("one line") << "frame=  100 fps=25 time=00:00:04.00 bitrate=1\r" << 4;
    QTest::newRow("two lines use the later") << "time=00:00:02.00 x\rtime=00:00:03.00 y\r" << 3;
    // The second clock has only four characters so far, so the complete one before it counts and
    // the bar stays at 2.
    QTest::newRow("time= split at chunk end") << "time=00:00:02.00 x\rtime=00:0" << 2;
    QTest::newRow("first already incomplete") << "size=1kB time=00:0" << -1;
    QTest::newRow("N/A reads 0") << "time=N/A bitrate=N/A speed=N/A\r" << 0;
    QTest::newRow("negative start reads 0") << "time=-00:00:00.03 bitrate=N/A\r" << 0;
    QTest::newRow("no progress") << "Press [q] to stop" << -1;
    QTest::newRow("exactly eight characters") << "time=00:01:00" << 60;
    // The hours may take more than two digits: 120 * 3600 + 5 = 432005.
    QTest::newRow("hours past 99") << "frame=1 time=120:00:05.00 bitrate=1\r" << 432005;
}

void Tst_Progress::Last_Complete_Time()
{
    QFETCH(QString, chunk);
    QFETCH(int, seconds);
    const auto read = Last_Complete_Progress_Seconds(chunk);
    if (seconds < 0)
        QVERIFY(!read.has_value());
    else
        QCOMPARE(read.value(), quint64(seconds));
}

void Tst_Progress::Percent_By_Kind_data()
{
    QTest::addColumn<quint64>("kind");
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<float>("percent"); // negative: busy bar
    const Progress_Scales scales {8, 60, 100};
    Q_UNUSED(scales);
    QTest::newRow("conversion: 4 of 8 s") << quint64(0) << quint64(4) << 50.0f;
    QTest::newRow("segment: 30 of 60 s") << quint64(2) << quint64(30) << 50.0f;
    QTest::newRow("join of all segments: 50 of 100 s") << quint64(3) << quint64(50) << 50.0f;
    // Kind 4 is measured against the middle scale, like kind 2: 6 of 60 s is 10 %.
    QTest::newRow("slice cut uses the segment") << quint64(4) << quint64(6) << 10.0f;
    // Kind 6 uses the first scale, and the result is not capped: 12 of 8 s is 150 %.
    QTest::newRow("later than the duration passes above 100") << quint64(6) << quint64(12) << 150.0f;
}

void Tst_Progress::Percent_By_Kind()
{
    QFETCH(quint64, kind);
    QFETCH(quint64, seconds);
    QFETCH(float, percent);
    // The rows' percentages are worked out from these three lengths, so they have to change
    // together.
    const Progress_Scales scales {8, 60, 100};
    QCOMPARE(Progress_Percent(seconds, Progress_Scale(kind, scales)).value(), percent);
}

void Tst_Progress::Kinds()
{
    // A zero scale gives no finite percentage: the bar goes busy instead.
    QVERIFY(!Progress_Percent(3, 0).has_value());
    QVERIFY(!Kind_Updates_Bar(7) && !Kind_Updates_Bar(8) && Kind_Updates_Bar(6));
    for (quint64 kind = 0; kind <= 8; ++kind)
        QCOMPARE(Kind_Ends_Sheet(kind), kind == 1 || kind == 3 || kind == 5);
}

QTEST_APPLESS_MAIN(Tst_Progress)
#include "tst_progress.moc"
