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
    QTest::newRow("float just below 33.3") << quint64(100) << 33.3f << "00:00:33.299";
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

void Tst_Clock_Strings::Readers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("leading_blank");
    QTest::addColumn<quint64>("seconds");
    QTest::newRow("duration text") << " 00:01:23.4" << true << quint64(83);
    QTest::newRow("N/A reads 0") << " N/A, start" << true << quint64(0);
    QTest::newRow("progress clock") << "01:02:03" << false << quint64(3723);
    QTest::newRow("hundredths ignored") << "00:00:59.99" << false << quint64(59);
    QTest::newRow("short text stops at its end") << " 01:0" << true << quint64(3600);
    QTest::newRow("empty text") << "" << true << quint64(0);
    QTest::newRow("minus sign reads 0, not a wrapped count") << "-0:00:03" << false << quint64(3);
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
    QTest::newRow("container duration") << "Input #0\n  Duration: 00:01:23.45, start: 0.000000"
                                        << " 00:01:23.4" << 83.45;
    QTest::newRow("N/A") << "  Duration: N/A, bitrate: N/A"
                         << " N/A, bitra" << 0.0;
    QTest::newRow("no Duration at all") << "clip.mp4: No such file or directory"
                                        << "" << 0.0;
    QTest::newRow("report cut short") << "Duration: 00:0"
                                      << " 00:0" << 0.0;
}

void Tst_Clock_Strings::Duration_From_Report()
{
    QFETCH(QString, report);
    QFETCH(QString, text);
    QFETCH(double, exact);
    QCOMPARE(Duration_Text_From_Report(report), text);
    QCOMPARE(Exact_Seconds_From_Report(report), exact);
}

void Tst_Clock_Strings::Whole_Seconds_Of_A_Rendered_Length()
{
    QCOMPARE(Return_Seconds_From_VOB_Duration_Str(Clock_String_From_Seconds(50.0f).left(8)), quint64(50));
    QCOMPARE(Return_Seconds_From_VOB_Duration_Str(Clock_String_From_Seconds(0.9f).left(8)), quint64(0));
    QCOMPARE(Clock_String_From_Whole_Seconds(3725), QStringLiteral("01:02:05.000"));
}

QTEST_APPLESS_MAIN(Tst_Clock_Strings)
#include "tst_clock_strings.moc"
