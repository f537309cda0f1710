// The timeline's waveform lane and its zoomed ruler: the sound on the same time axis as the ruler and the
// strip, scaled so that quiet sound shows; labels at round times; no empty cell in the strip.
#include "Test_Support.h"
#include "timeline/Ruler_Steps.h"
#include "timeline/Sound_Peaks.h"
#include "timeline/Timeline_View_Range.h"
#include "timeline/View_Video_Timeline.h"

#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
const QColor kLane(0x1c, 0x99, 0xd5);

// 1.5 s of silence, then 2.5 s of a quiet tone (-40 dB), under a 4 s picture.
QString Make_Late_Quiet_Tone(const QString &folder, QString *wav)
{
    const QString video = QDir(folder).filePath(QStringLiteral("late tone.mp4"));
    *wav = QDir(folder).filePath(QStringLiteral("late tone.wav"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=160x120:rate=25:duration=4",
                  "-f",
                  "lavfi",
                  "-i",
                  "aevalsrc='if(gte(t,1.5),0.01*sin(2*PI*440*t),0)':s=44100:d=4",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-b:a",
                  "128k",
                  video});
    ffmpeg.waitForFinished(60000);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-i", video, "-vn", "-acodec", "pcm_s16le", *wav});
    ffmpeg.waitForFinished(60000);
    return video;
}

// The first column from the left whose lane (rows 102 to 128 from the top) holds the lane's colour.
int First_Lane_Column(const QImage &image, int *height = nullptr)
{
    for (int x = 0; x < image.width(); ++x) {
        int rows = 0;
        for (int y = 100; y < 130; ++y)
            rows += image.pixelColor(x, y) == kLane;
        if (rows > 0) {
            if (height) {
                // The tallest column of the lane, a little further on.
                *height = 0;
                for (int x2 = x; x2 < qMin(image.width(), x + 60); ++x2) {
                    int h = 0;
                    for (int y = 100; y < 130; ++y)
                        h += image.pixelColor(x2, y) == kLane;
                    *height = qMax(*height, h);
                }
            }
            return x;
        }
    }
    return -1;
}
} // namespace

class Tst_Sound_Lane : public QObject
{
    Q_OBJECT
    QTemporaryDir m_media;
    QString m_video, m_wav;

    QImage Paint(AppDelegate &app, int width)
    {
        QImage image(width, 130, QImage::Format_ARGB32);
        QPainter painter(&image);
        app.b_Dont_Load_Thumbnails = true;
        app.viewTimeline->Paint_Timeline(painter, width, 130);
        return image;
    }

private slots:
    void initTestCase() { m_video = Make_Late_Quiet_Tone(m_media.path(), &m_wav); }

    void Round_Steps_data()
    {
        QTest::addColumn<double>("pixels_per_second");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("step");
        QTest::newRow("100 px a frame: one frame") << 2500.0 << 25.0 << 0.04;
        QTest::newRow("10 px a frame: ten frames") << 250.0 << 25.0 << 0.4;
        QTest::newRow("a bit less: two frames") << 1000.0 << 25.0 << 0.2; // 0.08 s = 80 px < 100
        QTest::newRow("just a second") << 100.0 << 25.0 << 1.0;
        QTest::newRow("15 s") << 100.0 / 12 << 25.0 << 15.0;
        QTest::newRow("2 min") << 100.0 / 90 << 25.0 << 120.0;
        QTest::newRow("an hour") << 100.0 / 2000 << 25.0 << 3600.0;
        QTest::newRow("no rate: seconds") << 1000.0 << 0.0 << 1.0;
    }
    void Round_Steps()
    {
        QFETCH(double, pixels_per_second);
        QFETCH(double, rate);
        QFETCH(double, step);
        QCOMPARE(Ruler_Step(pixels_per_second, rate, 100), step);
    }

    void Marks_Fall_On_Multiples_Of_The_Step()
    {
        const QList<Ruler_Mark> marks = Ruler_Marks(18.688, 19.9, 0.2);
        QStringList labels;
        for (const Ruler_Mark &mark : marks)
            labels << mark.label;
        QCOMPARE(labels,
                 (QStringList {"00:00:18.800", "00:00:19.000", "00:00:19.200", "00:00:19.400", "00:00:19.600",
                               "00:00:19.800"}));
        QCOMPARE(Ruler_Marks(3590, 3720, 60).first().label, QStringLiteral("01:00:00"));
    }

    void Peaks_Are_Normalised_To_The_Loudest()
    {
        const Sound_Peaks peaks = Read_Wav_Peaks(m_wav);
        QVERIFY(!peaks.Is_Empty());
        QVERIFY2(qAbs(peaks.Seconds() - 4.0) < 0.05, qPrintable(QString::number(peaks.Seconds())));
        const QList<float> columns = peaks.Columns(0, 4, 40);
        QVERIFY(columns.at(5) < 0.02f); // silence
        QVERIFY(columns.at(30) > 0.9f); // the quiet tone fills the lane
        QVERIFY(Read_Wav_Peaks(m_video).Is_Empty()); // not a WAV
    }

    // The tone starts at 1.5 s: the lane's first column lies within 2 px of where the ruler puts 1.5 s,
    // in the whole view and zoomed.
    void Lane_Lies_On_The_Time_Axis_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("x");
        QTest::newRow("whole view") << 0.0 << 100.0 << 810 * 1.5 / 4;
        QTest::newRow("zoomed to 1 s to 3 s") << 25.0 << 75.0 << 810 * 0.5 / 2;
        QTest::newRow("panned to 1.4 s to 1.8 s") << 35.0 << 45.0 << 810 * 0.1 / 0.4;
    }
    void Lane_Lies_On_The_Time_Axis()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, x);
        Test_App t;
        t.Start();
        AppDelegate &app = *t.app;
        Use_Video(app, m_video, true);
        app.f_Frame_Rate = 25;
        app.s_Audio_File = m_wav;
        QSignalSpy ready(&app, &AppDelegate::Sound_Peaks_Ready);
        app.Read_Sound_Peaks();
        QVERIFY(ready.wait(30000));
        app.viewTimeline->resize(810, 130);
        if (from > 0 || to < 100)
            app.viewTimeline->Set_Range(Timeline_View_Range(from, to));
        int height = 0;
        const int first = First_Lane_Column(Paint(app, 810), &height);
        QVERIFY2(qAbs(first - x) <= 2.0,
                 qPrintable(QStringLiteral("lane starts at %1, the ruler's 1.5 s at %2").arg(first).arg(x)));
        QVERIFY2(height >= 20, qPrintable(QString::number(height))); // -40 dB shows as more than dots
    }

};

QTEST_MAIN(Tst_Sound_Lane)
#include "tst_sound_lane.moc"
