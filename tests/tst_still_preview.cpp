// The preview of a file the player cannot show: pictures ffmpeg decodes from the original follow the
// playhead while the copy for playing is made beside the editing.
#include "Test_Support.h"
#include "media/Object_Still_Preview.h"
#include "media/Still_Preview_Plan.h"
#include "timeline/View_Video_Timeline.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <cmath>

class Tst_Still_Preview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Queue_data();
    void Queue();
    void Arguments_data();
    void Arguments();
    void Preview_Follows_The_Playhead();
    void Play_Moves_The_Pictures_With_The_Sound();
    void Slow_Pictures_Catch_Up_With_The_Sound();
    void Editing_Works_Before_The_Copy_Is_There();
    void Player_Takes_Over_At_The_Playhead();
    void End_Of_The_Copy_Shows_The_Last_Picture();
    void Play_Whose_Decode_Cannot_Start();
    void Paused_Copy_Shows_The_Playhead_Picture();
    void Copy_Too_Short_To_Seek_In_Is_Handed_Over();

private:
    // Opens the 4:2:2 clip; the conversion for playing is held by the fake unless `hold` is false.
    void Open_Unplayable(bool hold);
    // The shown picture against ffmpeg's own decode of picture `index`, at the shown size.
    void Check_Picture(qint64 index);
    QTemporaryDir media;
    QString clip;
    std::unique_ptr<Test_App> t;
};

void Tst_Still_Preview::initTestCase()
{
    // 4:2:2 (the player cannot show it here), each picture's hue 72 degrees from its neighbour's, so that
    // a picture one off is far from the right one.
    const QString path = media.filePath(QStringLiteral("camera 422.mp4"));
    clip = Make_With_Ffmpeg({"-v",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc2=size=320x240:rate=25:duration=4",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=frequency=440:duration=4",
                             "-vf",
                             "hue=H=2*PI*t*5",
                             "-c:v",
                             "libx264",
                             "-preset",
                             "ultrafast",
                             "-g",
                             "50",
                             "-pix_fmt",
                             "yuv422p",
                             "-c:a",
                             "aac",
                             "-shortest",
                             path},
                            path);
    QVERIFY(QFileInfo(clip).size() > 0);
}

void Tst_Still_Preview::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Still_Preview::cleanup()
{
    t.reset();
    qunsetenv("FAKE_TOOL_MODE");
    qunsetenv("FAKE_TOOL_REALTIME_SPEED");
}

void Tst_Still_Preview::Queue_data()
{
    // Steps: "ask S" (seconds, the small box), "ask S big", "end ok" / "end fail" (the run started last),
    // "end first" (the first run ever started), "clear". What each step gives: "start S", "-", or for an
    // end "draw"/"no draw" with the next start.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("given");
    QTest::newRow("the first wish starts at once") << QStringList {"ask 1"} << QStringList {"start 1"};
    QTest::newRow("wishes during a run: only the newest follows")
        << QStringList {"ask 1", "ask 2", "ask 3", "end ok", "end ok"}
        << QStringList {"start 1", "-", "-", "draw, start 3", "draw"};
    QTest::newRow("back to the picture being made: nothing follows")
        << QStringList {"ask 1", "ask 2", "ask 1", "end ok"} << QStringList {"start 1", "-", "-", "draw"};
    QTest::newRow("the picture shown is not made again")
        << QStringList {"ask 1", "end ok", "ask 1"} << QStringList {"start 1", "draw", "-"};
    QTest::newRow("a new size is a new picture")
        << QStringList {"ask 1", "end ok", "ask 1 big"} << QStringList {"start 1", "draw", "start 1"};
    QTest::newRow("a failed run draws nothing, the wish goes on")
        << QStringList {"ask 1", "ask 2", "end fail", "end ok"}
        << QStringList {"start 1", "-", "no draw, start 2", "draw"};
    QTest::newRow("after a failure the picture still shown is not made again")
        << QStringList {"ask 1", "end ok", "ask 2", "ask 1", "end fail"}
        << QStringList {"start 1", "draw", "start 2", "-", "no draw"};
    QTest::newRow("a run of another video draws nothing")
        << QStringList {"ask 1", "clear", "ask 2", "end first", "end ok"}
        << QStringList {"start 1", "-", "start 2", "no draw", "draw"};
}

void Tst_Still_Preview::Queue()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, given);
    Still_Queue queue;
    QList<quint64> started;
    QStringList said;
    const auto start_text = [&](const Still_Request &r) {
        started << r.number;
        return QStringLiteral("start %1").arg(r.seconds);
    };
    for (const QString &step : std::as_const(steps)) {
        const QStringList words = step.split(u' ');
        if (words.first() == QLatin1String("ask")) {
            const QSize box = words.size() > 2 ? QSize(640, 360) : QSize(320, 180);
            const std::optional<Still_Request> start = queue.Ask(words.at(1).toDouble(), box);
            said << (start ? start_text(*start) : QStringLiteral("-"));
        } else if (words.first() == QLatin1String("clear")) {
            queue.Clear();
            said << QStringLiteral("-");
        } else {
            const quint64 number = words.at(1) == QLatin1String("first") ? started.first() : started.last();
            const Still_Queue::Ended_Answer answer =
                queue.Ended(number, words.at(1) != QLatin1String("fail"));
            QString text = answer.draw ? QStringLiteral("draw") : QStringLiteral("no draw");
            if (answer.next)
                text += QStringLiteral(", ") + start_text(*answer.next);
            said << text;
        }
    }
    QCOMPARE(said, given);
}

void Tst_Still_Preview::Arguments_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QString>("seek");
    QTest::addColumn<QString>("scale");
    QTest::newRow("a picture at 2.5 s in 640x360")
        << 2.5 << QSize(640, 360) << "00:00:02.500"
        << "scale=w='max(1,min(640,trunc(360*dar)))':h='max(1,min(360,trunc(640/dar)))',setsar=1";
    // A picture starting between milliseconds: the seek at or after it lands on it, not on the one before.
    QTest::newRow("29.97 fps picture 1")
        << 1001.0 / 30000.0 << QSize(100, 50) << "00:00:00.034"
        << "scale=w='max(1,min(100,trunc(50*dar)))':h='max(1,min(50,trunc(100/dar)))',"
           "setsar=1";
}

void Tst_Still_Preview::Arguments()
{
    QFETCH(double, seconds);
    QFETCH(QSize, box);
    QFETCH(QString, seek);
    QFETCH(QString, scale);
    QCOMPARE(Still_Picture_Arguments(QStringLiteral("/v/a b.mov"), seconds, box),
             (QStringList {"-v", "error", "-ss", seek, "-i", "/v/a b.mov", "-map", "0:v:0", "-frames:v", "1",
                           "-vf", scale, "-f", "image2pipe", "-c:v", "ppm", "pipe:1"}));
    // Played: every picture from there on, each held until its time.
    QCOMPARE(Still_Stream_Arguments(QStringLiteral("/v/a b.mov"), seconds, box),
             (QStringList {"-v", "error", "-ss", seek, "-i", "/v/a b.mov", "-map", "0:v:0", "-vf",
                           scale + ",realtime", "-f", "image2pipe", "-c:v", "ppm", "pipe:1"}));
}

void Tst_Still_Preview::Open_Unplayable(bool hold)
{
    AppDelegate &app = *t->app;
    app.mainWindow()->resize(1000, 700);
    app.mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowActive(app.mainWindow()));
    if (hold) {
        // The conversion hangs until it is stopped; every other run is the real ffmpeg.
        app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
        Set_Fake_Mode("hang-when:ntsc-dvd");
    }
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    app.OpenFile(clip);
    QVERIFY(finished.wait(30000));
    QVERIFY(!app.b_Use_Original_File);
    QVERIFY(!app.windowProgress); // no sheet: the editing starts at once
    QVERIFY(!app.Command_Running());
    QVERIFY(app.f_Exact_Duration_in_Seconds > 3.9);
    QTRY_VERIFY_WITH_TIMEOUT(app.stillPreview().Shown(), 10000);
}

// ffmpeg's own decode of picture `index` (by its number, no seek), scaled to the shown picture's size.
static QImage Independent_Picture(const QString &clip, qint64 index, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-i", clip, "-vf",
         QStringLiteral("select=eq(n\\,%1),scale=%2:%3").arg(index).arg(size.width()).arg(size.height()),
         "-frames:v", "1", "-f", "image2pipe", "-c:v", "ppm", "pipe:1"});
    ffmpeg.waitForFinished(60000);
    return QImage::fromData(ffmpeg.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB888);
}

static double Psnr(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    double squares = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 3; ++x)
            squares += double(p[x] - q[x]) * double(p[x] - q[x]);
    }
    const double mse = squares / (double(a.width()) * a.height() * 3.0);
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void Tst_Still_Preview::Check_Picture(qint64 index)
{
    AppDelegate &app = *t->app;
    const double seconds = app.Edit_Time().Time_Of(index);
    // The newest wish is what is drawn in the end.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(app.stillPreview().Picture_Seconds() - seconds) < 1e-6, 10000);
    const QImage shown = app.stillPreview().Picture().convertToFormat(QImage::Format_RGB888);
    // At the preview's size, not a thumbnail's.
    QVERIFY2(shown.width() > 200, qPrintable(QString::number(shown.width())));
    QVERIFY(qAbs(shown.width() * 3 - shown.height() * 4) <= 4); // the clip's 4:3, within a pixel
    const double right = Psnr(shown, Independent_Picture(clip, index, shown.size()));
    const double next = Psnr(shown, Independent_Picture(clip, index == 0 ? 1 : index - 1, shown.size()));
    qInfo("picture %lld: %.1f dB against ffmpeg's own, %.1f dB against its neighbour's", index, right, next);
    QVERIFY2(
        right >= 40.0 && right > next + 10.0,
        qPrintable(QStringLiteral("picture %1: %2 dB, its neighbour %3 dB").arg(index).arg(right).arg(next)));
}

// After Right, End and a click on the timeline, the preview shows the very picture under the playhead.
void Tst_Still_Preview::Preview_Follows_The_Playhead()
{
    Open_Unplayable(true);
    AppDelegate &app = *t->app;
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    QCOMPARE(app.Edit_Time().Count(), qint64(100));
    Check_Picture(0);
    QTest::keyClick(app.mainWindow(), Qt::Key_Right); // 2 % of 4 s: picture 2
    QTRY_COMPARE_WITH_TIMEOUT(app.f_Timeline_Position, 2.0f, 2000);
    Check_Picture(2);
    QTest::keyClick(app.mainWindow(), Qt::Key_End);
    Check_Picture(99);
    QWidget *timeline = app.viewTimeline;
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(timeline->width() * 3 / 10, 60));
    const qint64 clicked = app.Edit_Time().Picture_Of(app.f_Current_Position);
    QVERIFY2(clicked > 10 && clicked < 90, qPrintable(QString::number(clicked)));
    Check_Picture(clicked);
    // Many wishes at once: the last one is shown, and nothing older after it.
    QList<double> drawn;
    connect(&app.stillPreview(), &Object_Still_Preview::Picture_Shown, this,
            [&] { drawn << app.stillPreview().Picture_Seconds(); });
    for (float p = 10.0f; p <= 50.0f; p += 2.0f)
        app.Set_Video_Current_Position(p);
    Check_Picture(app.Edit_Time().Picture_Of(50.0f));
    QVERIFY2(drawn.size() <= 3, qPrintable(QString::number(drawn.size()))); // coalesced, not 21 decodes
    QVERIFY(std::is_sorted(drawn.cbegin(), drawn.cend()));
    QVERIFY(app.Conversion_Running());
}

// Play while the copy is made: ffmpeg's pictures move with the player's sound, each the very picture of its
// time; Pause shows the picture where the sound stopped; played to the end, the last picture stays.
void Tst_Still_Preview::Play_Moves_The_Pictures_With_The_Sound()
{
    Open_Unplayable(true);
    AppDelegate &app = *t->app;
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    app.Set_Video_Current_Position(app.Edit_Time().Percent_Of(10));
    Check_Picture(10);
    struct Drawn
    {
        double seconds, sound;
        QImage picture;
    };
    QList<Drawn> drawn;
    connect(&app.stillPreview(), &Object_Still_Preview::Picture_Shown, this, [&] {
        const bool keep = drawn.size() == 12; // one compared with ffmpeg's own below
        drawn << Drawn {app.stillPreview().Picture_Seconds(), app.currentTime(),
                        keep ? app.stillPreview().Picture() : QImage()};
    });
    QTest::keyClick(app.mainWindow(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 10000);
    QVERIFY(!app.buttonVideoPlay->isEnabled() && app.buttonVideoPause->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(drawn.size() >= 25, 10000);
    // The slider goes with the pictures (within the three pictures that may come before it looks).
    const float at = app.Edit_Time().Percent_Of_Seconds(drawn.last().seconds);
    QVERIFY2(qAbs(app.timeSlider->value() / 100.0 - at) < 3.0 * app.Edit_Time().Percent_Width_At(at),
             qPrintable(QStringLiteral("slider %1, picture at %2 %").arg(app.timeSlider->value()).arg(at)));
    QTest::keyClick(app.mainWindow(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() != QMediaPlayer::PlayingState, 5000);
    QVERIFY(!app.stillPreview().Playing());
    // Each picture later than the one before, from the playhead's on, and beside the sound.
    QList<double> behind;
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        QVERIFY(i == 0 ? drawn[i].seconds >= app.Edit_Time().Time_Of(10) - 1e-6
                       : drawn[i].seconds > drawn[i - 1].seconds);
        behind << drawn[i].sound - drawn[i].seconds;
    }
    std::sort(behind.begin(), behind.end());
    qInfo("%lld pictures from %.3f to %.3f s; the sound ahead of them by %.3f s (median), %.3f to %.3f s",
          qint64(drawn.size()), drawn.first().seconds, drawn.last().seconds, behind[behind.size() / 2],
          behind.first(), behind.last());
    QVERIFY2(qAbs(behind[behind.size() / 2]) < 0.3, qPrintable(QString::number(behind[behind.size() / 2])));
    // None before its time: a picture decoded ahead of the sound waits for it.
    QVERIFY2(behind.first() > -0.05, qPrintable(QString::number(behind.first())));
    // A picture on the way is the very picture of its time.
    const Drawn &kept = drawn[12];
    const qint64 index = app.Edit_Time().Shown_At(kept.seconds);
    const QImage shown = kept.picture.convertToFormat(QImage::Format_RGB888);
    const double right = Psnr(shown, Independent_Picture(clip, index, shown.size()));
    const double next = Psnr(shown, Independent_Picture(clip, index - 1, shown.size()));
    QVERIFY2(
        right >= 40.0 && right > next + 10.0,
        qPrintable(
            QStringLiteral("played picture %1: %2 dB, its neighbour %3 dB").arg(index).arg(right).arg(next)));
    // Paused: the playhead and the picture where the sound stopped.
    const qint64 stopped = app.Edit_Time().Shown_At(app.currentTime());
    QVERIFY2(stopped > index, qPrintable(QString::number(stopped)));
    QCOMPARE(app.Edit_Time().Picture_Of(app.f_Current_Position), stopped);
    Check_Picture(stopped);
    QVERIFY(app.buttonVideoPlay->isEnabled());
    // Played to the end: the last picture stays, and Play is offered again.
    app.Set_Video_Current_Position(app.Edit_Time().Percent_Of(92));
    Check_Picture(92);
    app.OnVideoPlay();
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() != QMediaPlayer::PlayingState, 10000);
    Check_Picture(99);
    QVERIFY(!app.stillPreview().Playing());
    QVERIFY(app.buttonVideoPlay->isEnabled());
    // Played from the last picture: from the start. Stop: the first picture, the sound at 0.
    app.OnVideoPlay();
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(app.stillPreview().Picture_Seconds() > 0.2, 10000);
    QVERIFY2(app.stillPreview().Picture_Seconds() < 2.0,
             qPrintable(QString::number(app.stillPreview().Picture_Seconds())));
    app.OnVideoStop();
    QVERIFY(!app.stillPreview().Playing());
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() != QMediaPlayer::PlayingState, 5000);
    Check_Picture(0);
    QCOMPARE(app.currentTime(), 0.0);
    QVERIFY(app.Conversion_Running());
}

// A decode slower than the pictures' rate (here paced at half their speed) starts again where the sound is,
// rather than falling further behind it.
void Tst_Still_Preview::Slow_Pictures_Catch_Up_With_The_Sound()
{
    qputenv("FAKE_TOOL_REALTIME_SPEED", "0.5");
    Open_Unplayable(true);
    AppDelegate &app = *t->app;
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    QList<QPair<double, double>> drawn; // the picture's time, the sound's
    connect(&app.stillPreview(), &Object_Still_Preview::Picture_Shown, this,
            [&] { drawn << qMakePair(app.stillPreview().Picture_Seconds(), app.currentTime()); });
    app.OnVideoPlay();
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() != QMediaPlayer::PlayingState, 15000);
    double worst = 0.0;
    for (const auto &[picture, sound] : std::as_const(drawn))
        worst = qMax(worst, sound - picture);
    qInfo("%lld pictures, %d catch-ups; the pictures at most %.3f s behind the sound, the last at %.3f s",
          qint64(drawn.size()), app.stillPreview().Catch_Ups(), worst,
          drawn.isEmpty() ? -1.0 : drawn.last().first);
    // At half speed they would end 2 s behind.
    QVERIFY(app.stillPreview().Catch_Ups() >= 1);
    QVERIFY2(worst < 1.0, qPrintable(QString::number(worst)));
    QVERIFY2(drawn.last().first > 3.0, qPrintable(QString::number(drawn.last().first)));
}

// Keys, I and O, and a Trim from the original work while the conversion is held; its Cancel leaves no copy
// and keeps the pictures.
void Tst_Still_Preview::Editing_Works_Before_The_Copy_Is_There()
{
    Open_Unplayable(true);
    AppDelegate &app = *t->app;
    const QString mpeg = t->Work(QStringLiteral("camera_422.mpg"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mpeg), 10000); // the conversion has begun writing
    auto *cancel = app.mainWindow()->findChild<QPushButton *>(QStringLiteral("buttonConversionCancel"));
    QVERIFY(cancel && cancel->isVisible());
    app.f_Timeline_Position = 25.0f;
    QTest::keyClick(app.mainWindow(), Qt::Key_I);
    app.f_Timeline_Position = 75.0f;
    QTest::keyClick(app.mainWindow(), Qt::Key_O);
    QCOMPARE(app.array_Segments.size(), qsizetype(1));
    QTest::keyClick(app.mainWindow(), Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(app.f_Timeline_Position, 77.0f, 2000);
    const QString destination = t->home.filePath(QStringLiteral("kept.mp4"));
    t->dialogs->save_answers << destination;
    app.OnToolbarTrim();
    QTRY_VERIFY_WITH_TIMEOUT(t->dialogs->Messages().contains(QStringLiteral("Success")), 60000);
    QVERIFY(Wait_Until_Idle(app));
    QVERIFY2(qAbs(Probe_Duration(destination) - 2.0) < 0.1,
             qPrintable(QString::number(Probe_Duration(destination))));
    // Cut from the original: its 320x240 4:2:2, not the copy's 720x480.
    QCOMPARE(Probe({"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                    "csv=p=0", destination}),
             QStringLiteral("320,240"));
    QVERIFY(app.Conversion_Running());
    QSignalSpy ended(&app, &AppDelegate::Conversion_Ended);
    cancel->click();
    QVERIFY(ended.wait(10000));
    QVERIFY(!QFileInfo::exists(mpeg));
    QVERIFY(!cancel->isVisible());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")}); // no failure said
    QCOMPARE(app.sVideoFile, clip);
    QVERIFY(app.stillPreview().Active() && app.stillPreview().Shown());
    app.Set_Video_Current_Position(app.Edit_Time().Percent_Of(40));
    Check_Picture(40);
}

// The copy ready, the player shows it at the playhead, and the still picture goes only once it has.
void Tst_Still_Preview::Player_Takes_Over_At_The_Playhead()
{
    AppDelegate &app = *t->app;
    app.f_Timeline_Position = 50.0f;
    app.f_Current_Position = 50.0f;
    QSignalSpy ended(&app, &AppDelegate::Conversion_Ended);
    // Looked at on every turn of the loop: once a picture is up, the still or the player's layer shows one.
    bool pictured = false, blank = false;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        const bool still = app.stillPreview().Shown();
        const bool layer = app.playerLayer && app.playerLayer->isVisible();
        pictured = pictured || still;
        blank = blank || (pictured && !still && !layer);
    });
    look.start(0);
    Open_Unplayable(false);
    QVERIFY(ended.wait(60000));
    QCOMPARE(app.sVideoFile, t->Work(QStringLiteral("camera_422.mpg")));
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY(!app.stillPreview().Active());
    // Until the layer is up, the still picture stays: the preview never goes black.
    QTRY_VERIFY_WITH_TIMEOUT(app.playerLayer && app.playerLayer->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!app.stillPreview().Shown(), 10000);
    QVERIFY(!blank);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(app.currentTime() - app.f_Exact_Duration_in_Seconds / 2.0) < 0.1, 5000);
}

// The copy for playing cannot seek into its last second (the player failed there, and Play went off): End
// shows ffmpeg's last picture of the original in the player's layer, Play plays the copy's end, and a move
// back shows ffmpeg's picture there until Play plays the copy from it.
void Tst_Still_Preview::End_Of_The_Copy_Shows_The_Last_Picture()
{
    AppDelegate &app = *t->app;
    QSignalSpy ended(&app, &AppDelegate::Conversion_Ended);
    Open_Unplayable(false);
    QVERIFY(ended.wait(60000));
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(app.playerLayer && app.playerLayer->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!app.stillPreview().Shown(), 10000);
    QSignalSpy failed(app.player, &QMediaPlayer::errorOccurred);
    const auto transport_paused = [&] {
        return app.player->mediaStatus() != QMediaPlayer::InvalidMedia && app.buttonVideoPlay->isEnabled()
            && !app.buttonVideoPause->isEnabled() && !app.buttonVideoStop->isEnabled();
    };
    QTest::keyClick(app.mainWindow(), Qt::Key_End);
    Check_Picture(99);
    QCOMPARE(app.videoPlayerLayer->videoSink()->videoFrame().size(), app.stillPreview().Picture().size());
    QTest::keyClick(app.mainWindow(), Qt::Key_Left); // 2 % back: still in the copy's last second
    QTRY_VERIFY_WITH_TIMEOUT(app.f_Timeline_Position < 98.0f, 2000);
    const qint64 back = app.Edit_Time().Picture_Of(app.f_Current_Position);
    QVERIFY2(back >= 95 && back < 99, qPrintable(QString::number(back)));
    Check_Picture(back);
    QTest::qWait(300); // a failing seek is told within milliseconds
    QVERIFY2(failed.isEmpty(), qPrintable(app.player->errorString()));
    QVERIFY(transport_paused());
    // Play: the copy plays its end, and stops there with Play offered again.
    QTest::keyClick(app.mainWindow(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 10000);
    QVERIFY(!app.stillPreview().Active());
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() != QMediaPlayer::PlayingState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(transport_paused(), 5000);
    // Back to the middle: ffmpeg's picture there, the player seeking only when it plays.
    app.Set_Video_Current_Position(50.0f);
    Check_Picture(50);
    QTest::qWait(300);
    QVERIFY2(failed.isEmpty(), qPrintable(app.player->errorString()));
    QVERIFY(transport_paused());
    // Played and paused, the clock names the picture the copy shows (its own clock starts 0.53 s in).
    app.OnVideoPause(); // the playback ticker, still running since the end, would take the slider's place
    app.Set_Video_Current_Position(10.0f);
    Check_Picture(10);
    app.OnVideoPlay();
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 10000);
    QTest::qWait(1000);
    app.OnVideoPause();
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() != QMediaPlayer::PlayingState, 5000);
    QTest::qWait(300);
    const QImage copy = app.videoPlayerLayer->videoSink()
                            ->videoFrame()
                            .toImage()
                            .scaled(QSize(160, 120))
                            .convertToFormat(QImage::Format_RGB888);
    const qint64 at = app.Edit_Time().Shown_At(app.currentTime());
    double right = 0.0;
    for (qint64 k = at - 1; k <= at + 1; ++k)
        right = qMax(right, Psnr(copy, Independent_Picture(clip, k, copy.size())));
    const double early = Psnr(copy, Independent_Picture(clip, at - 13, copy.size()));
    qInfo("the copy paused at picture %lld of the clock: %.1f dB, 13 pictures before: %.1f dB", at, right,
          early);
    QVERIFY2(right > early + 5.0, qPrintable(QStringLiteral("%1 dB against %2 dB").arg(right).arg(early)));
}

// A decode that cannot start has ended at once, and the sound plays alone; nothing of it is left for later.
// Played from the event loop, as the program plays: its end, told a second time from there, came after
// the run had been deleted.
void Tst_Still_Preview::Play_Whose_Decode_Cannot_Start()
{
    QWidget area;
    Object_Still_Preview preview(&area);
    preview.Begin(QDir(media.path()).filePath(QStringLiteral("no ffmpeg here")), clip);
    QMediaPlayer player;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] { preview.Play(&player, 0.0, Time_Model::Constant(4.0, 25.0)); });
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(preview.Active());
    preview.Stop();
    QVERIFY(!preview.Playing());
}

// Every picture of the clip by ffmpeg's own decode, in order, at `size`.
static QList<QImage> Independent_Pictures(const QString &clip, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", clip, "-vf",
                  QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height()), "-f", "image2pipe",
                  "-c:v", "ppm", "pipe:1"});
    ffmpeg.waitForFinished(60000);
    QByteArray stream = ffmpeg.readAllStandardOutput();
    QList<QImage> pictures;
    const qsizetype one = stream.indexOf('\n', stream.indexOf('\n', stream.indexOf('\n') + 1) + 1) + 1
        + qsizetype(size.width()) * size.height() * 3;
    for (qsizetype at = 0; one > 0 && at + one <= stream.size(); at += one)
        pictures << QImage::fromData(stream.mid(at, one), "PPM").convertToFormat(QImage::Format_RGB888);
    return pictures;
}

// The copy for playing there, the player paused: once it has taken over and after every move of the playhead
// (a frame step, a key step, Home, a click) the picture in the player's layer is the very picture under the
// playhead, not the copy's next keyframe; Play then plays the copy from there.
void Tst_Still_Preview::Paused_Copy_Shows_The_Playhead_Picture()
{
    AppDelegate &app = *t->app;
    app.f_Timeline_Position = 30.0f;
    app.f_Current_Position = 30.0f;
    QSignalSpy ended(&app, &AppDelegate::Conversion_Ended);
    Open_Unplayable(false);
    QVERIFY(ended.wait(60000));
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(app.playerLayer && app.playerLayer->isVisible(), 10000);
    const QSize small(160, 120);
    const QList<QImage> pictures = Independent_Pictures(clip, small);
    QCOMPARE(pictures.size(), qsizetype(100));
    // The picture of the clip the layer's picture is nearest to.
    const auto shown_index = [&] {
        const QImage shown =
            app.videoPlayerLayer->videoSink()->videoFrame().toImage().scaled(small).convertToFormat(
                QImage::Format_RGB888);
        qint64 best = -1;
        double best_db = 0.0;
        for (qint64 k = 0; k < pictures.size(); ++k)
            if (const double db = Psnr(shown, pictures.at(k)); db > best_db) {
                best_db = db;
                best = k;
            }
        return best;
    };
    const auto exact = [&](const char *move) {
        const qint64 wanted = app.Edit_Time().Picture_Of(app.f_Current_Position);
        (void)QTest::qWaitFor([&] { return shown_index() == wanted; }, 3000);
        QTest::qWait(300); // nothing later replaces it
        const qint64 shown = shown_index();
        qInfo("%s: the playhead at picture %lld, the layer shows picture %lld", move, wanted, shown);
        return shown == wanted;
    };
#define check(move) QVERIFY(exact(move))
    check("the hand-over");
    app.f_Timeline_Position = 25.0f;
    app.Set_Video_Current_Position(25.0f);
    check("a move to 25 %");
    for (int k = 0; k < 3; ++k) {
        QTest::keyClick(app.mainWindow(), Qt::Key_Period);
        check("a frame step");
    }
    const float before = app.f_Timeline_Position;
    QTest::keyClick(app.mainWindow(), Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(app.f_Timeline_Position > before, 2000);
    check("Right");
    QTest::keyClick(app.mainWindow(), Qt::Key_Comma);
    check("a frame step back");
    QWidget *timeline = app.viewTimeline;
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(timeline->width() * 6 / 10, 60));
    check("a click on the timeline");
    QTest::keyClick(app.mainWindow(), Qt::Key_Home);
    check("Home");
    // Play goes on from the playhead with the player's own pictures, half a second of them.
    app.f_Timeline_Position = 50.0f;
    app.Set_Video_Current_Position(50.0f);
    check("a move to 50 %");
    app.OnVideoPlay();
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 10000);
    QVERIFY(!app.stillPreview().Active());
    QTest::qWait(500);
    app.OnVideoPause();
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() != QMediaPlayer::PlayingState, 5000);
    QVERIFY2(app.currentTime() > 2.25, qPrintable(QString::number(app.currentTime())));
#undef check
}

QTEST_MAIN(Tst_Still_Preview)
#include "tst_still_preview.moc"

// A clip shorter than the copy's unseekable end: the copy is still given to the player, and its pictures
// stay ffmpeg's, where the hand-over had waited for the playhead to leave a span that covers the whole clip.
void Tst_Still_Preview::Copy_Too_Short_To_Seek_In_Is_Handed_Over()
{
    const QString path = media.filePath(QStringLiteral("short 422.mp4"));
    const QString short_clip = Make_With_Ffmpeg({"-v",
                                                 "error",
                                                 "-y",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "testsrc2=size=320x240:rate=25:duration=1",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "sine=frequency=440:duration=1",
                                                 "-c:v",
                                                 "libx264",
                                                 "-preset",
                                                 "ultrafast",
                                                 "-pix_fmt",
                                                 "yuv422p",
                                                 "-c:a",
                                                 "aac",
                                                 "-shortest",
                                                 path},
                                                path);
    QVERIFY(QFileInfo(short_clip).size() > 0);
    AppDelegate &app = *t->app;
    app.mainWindow()->resize(1000, 700);
    app.mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowActive(app.mainWindow()));
    QSignalSpy ended(&app, &AppDelegate::Conversion_Ended);
    app.OpenFile(short_clip);
    QVERIFY(ended.wait(60000));
    QVERIFY2(t->dialogs->alerts.isEmpty(), qPrintable(t->dialogs->alerts.value(0).informative));
    QCOMPARE(QFileInfo(app.sVideoFile).suffix(), QStringLiteral("mpg"));
    QVERIFY(!app.stillPreview().Active());
    QTRY_VERIFY_WITH_TIMEOUT(app.playerLayer && app.playerLayer->isVisible(), 10000);
}
