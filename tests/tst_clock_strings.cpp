/*
 * Checks the conversions between seconds, percent of a length and clock texts such as
 * "00:01:10.000", in both directions. The tables fix the edges: milliseconds are cut off and not
 * rounded, hours grow past two digits, and unreadable or negative input reads 0. The last test
 * chains rendering and reading to show that the two directions fit together. Nothing here needs an
 * application object or files.
 */
#include "tools/Clock_Strings.h"

#include <QTest>

class Tst_Clock_Strings : public QObject
{
    Q_OBJECT
private slots:
    void Renders_data();
    void Renders();
    void Percent_To_Clock_data();
    void Percent_To_Clock();
    void Percent_Of_Exact_Duration_data();
    void Percent_Of_Exact_Duration();
    void Readers_data();
    void Readers();
    void Duration_From_Report_data();
    void Duration_From_Report();
    void Whole_Seconds_Of_A_Rendered_Length();
};

void Tst_Clock_Strings::Renders_data()
{
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("clock");
    QTest::newRow("zero") << 0.0f << "00:00:00.000";
    QTest::newRow("half an hour") << 1800.0f << "00:30:00.000";
    QTest::newRow("half a second before the hour") << 3599.5f << "00:59:59.500";
    QTest::newRow("two of each") << 7322.0f << "02:02:02.000";
    QTest::newRow("a day") << 86400.0f << "24:00:00.000";
    // 360000 s is 100 hours; the hours field takes a third digit instead of starting again after a
    // day.
    QTest::newRow("hours not wrapped") << 360000.0f << "100:00:00.000";
}

void Tst_Clock_Strings::Renders()
{
    QFETCH(float, seconds);
    QFETCH(QString, clock);
    QCOMPARE(Clock_String_From_Seconds(seconds), clock);
}

void Tst_Clock_Strings::Percent_To_Clock_data()
{
    QTest::addColumn<quint64>("duration");
    QTest::addColumn<float>("percent");
    QTest::addColumn<QString>("clock");
    QTest::newRow("35 % of 200 s") << quint64(200) << 35.0f << "00:01:10.000";
    QTest::newRow("12.5 % of 10 s") << quint64(10) << 12.5f << "00:00:01.250";
    // The float nearest to 33.3 is about 33.2999992, and cutting after the milliseconds leaves
    // .299 where rounding would give .300.
    QTest::newRow("float just below 33.3") << quint64(100) << 33.3f << "00:00:33.299";
    // Exactly 99.99 % would be 59.994 s, but the float lies slightly lower and the cut gives .993.
    QTest::newRow("99.99 % of 60 s") << quint64(60) << 99.99f << "00:00:59.993";
    QTest::newRow("no duration") << quint64(0) << 50.0f << "00:00:00.000";
}

void Tst_Clock_Strings::Percent_To_Clock()
{
    QFETCH(quint64, duration);
    QFETCH(float, percent);
    QFETCH(QString, clock);
    QCOMPARE(Clock_String_From_Seconds(Seconds_Of_Percent(duration, percent)), clock);
}

void Tst_Clock_Strings::Percent_Of_Exact_Duration_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<float>("percent");
    QTest::addColumn<QString>("clock");
    // Half of 1.7 s is 0.85 s; a length first cut to whole seconds would give 0.5 s.
    QTest::newRow("half of 1.7 s, not of 1 s") << 1.7 << 50.0f << "00:00:00.850";
    QTest::newRow("the end of 61.7 s, not 61 s") << 61.7 << 100.0f << "00:01:01.700";
    QTest::newRow("a clip under a second") << 0.52 << 100.0f << "00:00:00.520";
    QTest::newRow("float percent just below 33.3") << 100.0 << 33.3f << "00:00:33.299";
    QTest::newRow("35 % of 200 s") << 200.0 << 35.0f << "00:01:10.000";
    QTest::newRow("hours not wrapped") << 432000.0 << 100.0f << "120:00:00.000";
    QTest::newRow("milliseconds of a long film") << 7200.04 << 100.0f << "02:00:00.040";
    QTest::newRow("no duration") << 0.0 << 50.0f << "00:00:00.000";
    QTest::newRow("negative reads 0") << 10.0 << -5.0f << "00:00:00.000";
}

void Tst_Clock_Strings::Percent_Of_Exact_Duration()
{
    QFETCH(double, duration);
    QFETCH(float, percent);
    QFETCH(QString, clock);
    QCOMPARE(Clock_String_Of_Percent(duration, percent), clock);
    // The direct way and the way through exact seconds must give the same text for every row.
    QCOMPARE(Clock_String_From_Exact_Seconds(Exact_Seconds_Of_Percent(duration, percent)), clock);
}

void Tst_Clock_Strings::Readers_data()
{
    QTest::addColumn<QString>("text");
    // Chooses the reader under test: true for the one that takes a duration text with a blank in
    // front, false for the one that takes a bare progress clock.
    QTest::addColumn<bool>("leading_blank");
    QTest::addColumn<quint64>("seconds");
    QTest::newRow("duration text") << " 00:01:23.4" << true << quint64(83);
    QTest::newRow("N/A reads 0") << " N/A, start" << true << quint64(0);
    QTest::newRow("progress clock") << "01:02:03" << false << quint64(3723);
    QTest::newRow("hundredths ignored") << "00:00:59.99" << false << quint64(59);
    // The hour is complete and counts 3600 s; the minutes break off at "0" and add nothing.
    QTest::newRow("short text stops at its end") << " 01:0" << true << quint64(3600);
    QTest::newRow("empty text") << "" << true << quint64(0);
    // The result is unsigned, so a negative hour passed through would become a huge number.
    QTest::newRow("minus sign reads 0, not a wrapped count") << "-1:00:00" << false << quint64(0);
    // Only the hours field drops to 0; the 5 seconds behind it still count.
    QTest::newRow("minus sign in a duration text") << " -1:00:05.0" << true << quint64(5);
    QTest::newRow("hundred and twenty hours") << " 120:00:00.0" << true << quint64(432000);
    QTest::newRow("three-digit hours, progress clock") << "120:01:05" << false << quint64(432065);
    // 10000 hours are 36000000 s, plus 7 s; the fields are found by their colons and not by fixed
    // positions.
    QTest::newRow("five-digit hours") << " 10000:00:07.1" << true << quint64(36000007);
    QTest::newRow("three-digit hours cut short") << " 120:0" << true << quint64(432000);
    QTest::newRow("negative progress clock") << "-00:00:0" << false << quint64(0);
}

void Tst_Clock_Strings::Readers()
{
    QFETCH(QString, text);
    QFETCH(bool, leading_blank);
    QFETCH(quint64, seconds);
    QCOMPARE(leading_blank ? Return_Seconds_From_Duration_Str(text)
                           : Return_Seconds_From_VOB_Duration_Str(text),
             seconds);
}

void Tst_Clock_Strings::Duration_From_Report_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("exact");
    QTest::addColumn<quint64>("whole");
    // The text keeps one decimal, while the exact value keeps both: 83.45 s cannot come from "
    // 00:01:23.4".
    QTest::newRow("container duration") << "Input #0\n  Duration: 00:01:23.45, start: 0.000000"
                                        << " 00:01:23.4" << 83.45 << quint64(83);
    QTest::newRow("under a second") << "  Duration: 00:00:00.52, start: 0.000000"
                                    << " 00:00:00.5" << 0.52 << quint64(0);
    // The text grows by one character for the third hour digit; with a fixed length the last
    // decimal would be lost.
    QTest::newRow("120 hours, not 12") << "  Duration: 120:00:00.00, start: 0.000000"
                                       << " 120:00:00.0" << 432000.0 << quint64(432000);
    QTest::newRow("1000 hours and some") << "  Duration: 1000:00:59.50, start: 0.000000"
                                         << " 1000:00:59.5" << 3600059.5 << quint64(3600059);
    // The text is taken as it stands, running on into the bitrate, and it is the readers that turn
    // it into 0.
    QTest::newRow("N/A") << "  Duration: N/A, bitrate: N/A"
                         << " N/A, bitra" << 0.0 << quint64(0);
    QTest::newRow("no Duration at all") << "clip.mp4: No such file or directory"
                                        << "" << 0.0 << quint64(0);
    // A clock that breaks off gives no exact length at all, rather than a part of one.
    QTest::newRow("report cut short") << "Duration: 00:0"
                                      << " 00:0" << 0.0 << quint64(0);
}

void Tst_Clock_Strings::Duration_From_Report()
{
    QFETCH(QString, report);
    QFETCH(QString, text);
    QFETCH(double, exact);
    QFETCH(quint64, whole);
    QCOMPARE(Duration_Text_From_Report(report), text);
    // QCOMPARE allows doubles a tiny relative difference, so 83.45 need not match to the last bit.
    QCOMPARE(Exact_Seconds_From_Report(report), exact);
    QCOMPARE(Return_Seconds_From_Duration_Str(Duration_Text_From_Report(report)), whole);
}

void Tst_Clock_Strings::Whole_Seconds_Of_A_Rendered_Length()
{
    // The first eight characters drop ".000" and leave "00:00:50", the form of a progress clock;
    // this fits only while the hours have two digits.
    QCOMPARE(Return_Seconds_From_VOB_Duration_Str(Clock_String_From_Seconds(50.0f).left(8)), quint64(50));
    // 0.9 s becomes "00:00:00" and reads 0, so a part of a second is never counted as a whole one.
    QCOMPARE(Return_Seconds_From_VOB_Duration_Str(Clock_String_From_Seconds(0.9f).left(8)), quint64(0));
    QCOMPARE(Clock_String_From_Whole_Seconds(3725), QStringLiteral("01:02:05.000"));
}

// This main creates no application object, so a test added here cannot use an event loop.
QTEST_APPLESS_MAIN(Tst_Clock_Strings)
#include "tst_clock_strings.moc"
