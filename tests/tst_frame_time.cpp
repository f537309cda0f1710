/*
 * Checks the arithmetic between seconds, frame numbers and positions on the timeline, along with
 * the reading of frame rates and typed times. A position is a single-precision percentage of the
 * duration, so the step tests look for rounding that would land on a neighbouring frame. Nothing
 * here needs a window, and the program runs without a GUI application.
 */
#include "media/Frame_Time.h"

#include <QTest>

class Tst_Frame_Time : public QObject
{
    Q_OBJECT
private slots:
    void Frame_Rate_data();
    void Frame_Rate();
    void Time_Text_data();
    void Time_Text();
    void Frame_Steps_Land_On_Boundaries_data();
    void Frame_Steps_Land_On_Boundaries();
    void Second_Steps_Are_Held_In_Range();
};

void Tst_Frame_Time::Frame_Rate_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<double>("rate");
    // Shared beginning of the reports. Its "bitrate: 25 kb/s" is no frame rate: the audio-only row
    // has it as well and must give 0.
    const QString head =
        QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':\n  Duration: 00:00:10.00, "
                       "start: 0.000000, bitrate: 25 kb/s\n");
    QTest::newRow("25 fps") << head
            + "  Stream #0:0[0x1](und): Video: h264 (High), yuv420p(progressive), "
              "640x480 [SAR 1:1 DAR 4:3], 22 kb/s, 25 fps, 25 tbr, 12800 tbn (default)"
                            << 25.0;
    // The report rounds to two decimals. The exact rate is 30000 / 1001, about 29.97003, and the
    // small difference would add up over a long video.
    QTest::newRow("29.97 is NTSC") << head
            + "  Stream #0:0: Video: h264, yuv420p, 1920x1080, 29.97 fps, 29.97 tbr"
                                   << 30000.0 / 1001.0;
    QTest::newRow("23.98 is NTSC") << head
            + "  Stream #0:0: Video: h264, yuv420p, 1920x1080, 23.98 fps, 23.98 tbr"
                                   << 24000.0 / 1001.0;
    // Without fps the tbr value is taken, and the 90k before tbn must not be mistaken for it.
    QTest::newRow("tbr when no fps") << head
            + "  Stream #0:0: Video: mpeg2video, yuv420p, 720x576, 50 tbr, 90k tbn"
                                     << 50.0;
    QTest::newRow("sound stream first") << head
            + "  Stream #0:0: Audio: aac, 44100 Hz, stereo, 128 kb/s\n"
              "  Stream #0:1: Video: vp9, yuv420p, 640x360, 30 fps, 30 tbr"
                                        << 30.0;
    // The suffix multiplies by a thousand: 1k is 1000.
    QTest::newRow("k suffix") << head + "  Stream #0:0: Video: mjpeg, yuvj420p, 320x240, 1k tbr, 1k tbn"
                              << 1000.0;
    // 0 stands for an unknown rate, when there is no video stream or no report.
    QTest::newRow("audio only") << head + "  Stream #0:0: Audio: mp3, 44100 Hz, stereo" << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
}

void Tst_Frame_Time::Frame_Rate()
{
    QFETCH(QString, report);
    QFETCH(double, rate);
    QCOMPARE(Frame_Rate_From_Report(report), rate);
}

void Tst_Frame_Time::Time_Text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds"); // -1: refused
    // 1 * 3600 + 2 * 60 + 3.5 = 3723.5.
    QTest::newRow("HH:MM:SS.mmm") << "01:02:03.500" << 3723.5;
    QTest::newRow("MM:SS") << "02:03" << 123.0;
    QTest::newRow("seconds") << "123.25" << 123.25;
    QTest::newRow("whole seconds with blanks") << " 7 " << 7.0;
    QTest::newRow("hours of any width") << "120:00:00" << 432000.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    // After a colon the seconds must stay below 60. Standing alone they may be larger, as 123.25
    // above shows.
    QTest::newRow("seconds field 60 refused") << "01:60" << -1.0;
    QTest::newRow("minutes field 60 refused") << "1:60:00" << -1.0;
    QTest::newRow("letters refused") << "abc" << -1.0;
    QTest::newRow("minus refused") << "-1:00:00" << -1.0;
    QTest::newRow("empty refused") << "" << -1.0;
    QTest::newRow("four fields refused") << "1:2:3:4" << -1.0;
}

void Tst_Frame_Time::Time_Text()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    // A refused text gives no value, shown here as -1. No accepted text can yield that, since a
    // minus is refused.
    QCOMPARE(Seconds_From_Time_Text(text).value_or(-1.0), seconds);
}

void Tst_Frame_Time::Frame_Steps_Land_On_Boundaries_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("start_frame");
    QTest::addColumn<qint64>("steps");
    QTest::newRow("25 fps, 10 s, forward") << 10.0 << 25.0 << qint64(0) << qint64(1);
    QTest::newRow("25 fps, 2 hours, frame 1000 on") << 7200.0 << 25.0 << qint64(1000) << qint64(250);
    // Two hours at 25 fps are 180000 frames, so the position is close to 100 %, where single
    // precision is coarsest.
    QTest::newRow("25 fps, 2 hours, near the end back") << 7200.0 << 25.0 << qint64(179990) << qint64(-7);
    QTest::newRow("NTSC, 2 hours") << 7200.0 << 30000.0 / 1001.0 << qint64(100000) << qint64(40);
}

void Tst_Frame_Time::Frame_Steps_Land_On_Boundaries()
{
    QFETCH(double, duration);
    QFETCH(double, rate);
    QFETCH(qint64, start_frame);
    QFETCH(qint64, steps);
    float p = Percent_Of_Seconds(double(start_frame) / rate, duration);
    // The starting position must already name the right frame, or the steps would be blamed for an
    // error made here.
    QCOMPARE(Frame_Number(Seconds_Of(p, duration), rate), start_frame);
    const qint64 one = steps > 0 ? 1 : -1;
    // Steps one frame at a time and feeds each result into the next, so rounding errors could add
    // up. This works in both directions: from 179990 the first step back must give 179990 + 0 - 1
    // = 179989.
    for (qint64 n = 0; n != steps; n += one) {
        p = Percent_After_Frames(p, one, rate, duration);
        // The single-precision time the seek and the cut use shows the same frame.
        const float seconds = float(duration) * p / 100.0f;
        QCOMPARE(Frame_Number(double(seconds), rate), start_frame + n + one);
    }
    // At or just after the boundary, so that its clock text and a cut there name this frame.
    const double boundary = double(start_frame + steps) / rate;
    QVERIFY(Seconds_Of(p, duration) >= boundary);
    // Less than half a millisecond late, so a time rounded to milliseconds still reads as the
    // boundary. Frame 1250 at 25 fps, for example, has to show as 50.000 s.
    QVERIFY(Seconds_Of(p, duration) - boundary < 0.0005);
}

void Tst_Frame_Time::Second_Steps_Are_Held_In_Range()
{
    // One second of 200 is 0.5 %. The next two lines would reach -0.3 % and 100.4 % and are held
    // at 0 and 100.
    QCOMPARE(Percent_After_Seconds(50.0f, 1.0, 200.0), 50.5f);
    QCOMPARE(Percent_After_Seconds(0.2f, -1.0, 200.0), 0.0f);
    QCOMPARE(Percent_After_Seconds(99.9f, 1.0, 200.0), 100.0f);
    // A frame step at either end stays there too.
    QCOMPARE(Percent_After_Frames(0.0f, -1, 25.0, 200.0), 0.0f);
    QCOMPARE(Percent_After_Frames(100.0f, 1, 25.0, 200.0), 100.0f);
}

QTEST_GUILESS_MAIN(Tst_Frame_Time)
#include "tst_frame_time.moc"
