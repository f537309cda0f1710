#include "Test_Support.h"
#include "media/Player_Memory.h"
#include "tools/Clock_Strings.h"
#include "tools/Window_Progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

class Tst_Player : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Loaded_Playing_Paused_Stopped();
    void Decoders_Are_Limited();
    void Loaded_Video_Shows_A_Frame_While_Paused_data();
    void Loaded_Video_Shows_A_Frame_While_Paused();
    void First_Picture_Comes_While_The_File_Loads();
    void Next_Video_Shows_Its_Own_Pictures();
    void Audio_Only_File_Shows_The_No_Video_Label();
    void Unplayable_File_Is_Prepared_From_A_Copy();
    void Second_Setup_Does_Not_Prepare_Again();
    void Playable_Video_Keeps_Its_Player_Through_The_Preparation();
    void Four_Two_Two_Video_Is_Prepared_From_A_Copy_data();
    void Four_Two_Two_Video_Is_Prepared_From_A_Copy();
    void Debounced_Seek_Goes_To_The_Last_Position();
    void Arrow_Steps_data();
    void Arrow_Steps();
    void Arrow_Steps_Without_A_File_Seek_Nothing();
    void Minimum_Window_Size();

private:
    void Open_And_Wait(const QString &path);
    QTemporaryDir media;
    QString clip, tone, mpeg_ps;
    std::unique_ptr<Test_App> t;
};

static void Make_Mpeg_Ps(const QString &from, const QString &to)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                  from, QStringLiteral("-target"), QStringLiteral("ntsc-dvd"), to});
    ffmpeg.waitForFinished(60000);
}

void Tst_Player::initTestCase()
{
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 10, true);
    tone = media.filePath(QStringLiteral("tone.wav"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=300:duration=3"), tone});
    ffmpeg.waitForFinished();
    mpeg_ps = media.filePath(QStringLiteral("clip.mpg"));
    Make_Mpeg_Ps(clip, mpeg_ps);
}

void Tst_Player::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Player::cleanup()
{
    t.reset();
}

void Tst_Player::Open_And_Wait(const QString &path)
{
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    t->app->OpenFile(path);
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(t->app->player && t->app->player->mediaStatus() == QMediaPlayer::LoadedMedia,
                             10000);
}

void Tst_Player::Loaded_Playing_Paused_Stopped()
{
    Open_And_Wait(clip);
    AppDelegate &app = *t->app;
    QVERIFY(app.buttonVideoPlay->isEnabled());
    QVERIFY(!app.buttonVideoPause->isEnabled() && !app.buttonVideoStop->isEnabled());
    QVERIFY(app.noVideoLabel->isHidden() && app.unplayableLabel->isHidden());
    QCOMPARE(qRound(app.duration()), 10);

    app.OnVideoPlay();
    QTRY_COMPARE_WITH_TIMEOUT(app.player->playbackState(), QMediaPlayer::PlayingState, 5000);
    QVERIFY(!app.buttonVideoPlay->isEnabled() && app.buttonVideoPause->isEnabled());
    QVERIFY(app.timerVideoPlaying.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(app.currentTime() > 0.5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(app.timeSlider->value() > 0, 5000); // the slider follows in timeline percent

    app.OnVideoPause();
    QTRY_COMPARE_WITH_TIMEOUT(app.player->playbackState(), QMediaPlayer::PausedState, 5000);
    QVERIFY(!app.timerVideoPlaying.isActive());
    QVERIFY(app.buttonVideoPlay->isEnabled());

    app.OnVideoPlay();
    QTRY_COMPARE_WITH_TIMEOUT(app.player->playbackState(), QMediaPlayer::PlayingState, 5000);
    app.OnVideoStop();
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() != QMediaPlayer::PlayingState, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(app.currentTime(), 0.0, 5000);
    QCOMPARE(app.labelCurrentTime->text(), QStringLiteral("00:00:00.000"));
    QVERIFY(app.buttonVideoPlay->isEnabled() && !app.buttonVideoStop->isEnabled());
}

// A decoder per core held a picture per thread: most of the window's memory.
void Tst_Player::Decoders_Are_Limited()
{
    const int before = Limited_Player_Decoders();
    Open_And_Wait(clip);
    QVERIFY(Limited_Player_Decoders() > before);
}

void Tst_Player::Loaded_Video_Shows_A_Frame_While_Paused_data()
{
    QTest::addColumn<bool>("mpeg_program_stream");
    QTest::newRow("mp4") << false;
    QTest::newRow("MPEG-PS") << true;
}

// A layer draws only the frames it receives while on screen (the offscreen platform draws none, but
// the layer's sink shows what it would get): one that appeared with its first frame stayed black.
void Tst_Player::Loaded_Video_Shows_A_Frame_While_Paused()
{
    QFETCH(bool, mpeg_program_stream);
    AppDelegate &app = *t->app;
    app.f_Timeline_Position = 40.0f;
    app.f_Current_Position = 40.0f;
    QList<QVideoWidget *> watched;
    int frames_on_screen = 0, frames_hidden = 0;
    QTimer watcher; // connects to every layer as soon as it is made, before its first frame
    connect(&watcher, &QTimer::timeout, this, [&] {
        QVideoWidget *layer = app.videoPlayerLayer;
        if (!layer || watched.contains(layer))
            return;
        watched << layer;
        connect(layer->videoSink(), &QVideoSink::videoFrameChanged, layer,
                [&, layer](const QVideoFrame &frame) {
                    if (frame.isValid() && layer == app.videoPlayerLayer)
                        ++(layer->isVisible() ? frames_on_screen : frames_hidden);
                });
    });
    watcher.start(1);
    Open_And_Wait(mpeg_program_stream ? mpeg_ps : clip);
    QVERIFY(app.b_Use_Original_File);
    QTRY_VERIFY_WITH_TIMEOUT(app.playerLayer && app.playerLayer->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(frames_on_screen > 0, 3000);
    QCOMPARE(frames_hidden, 0);
    QCOMPARE(app.player->playbackState(), QMediaPlayer::PausedState);
    // Once the length is known, the frame shown is the one under the playhead.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(app.currentTime() - 4.0) < 0.5, 5000);
}

// The player is paused as it is given the file, so the picture it decodes while loading is the one shown;
// paused only once loaded, it threw that picture away and decoded it again. The buttons still say it loads.
void Tst_Player::First_Picture_Comes_While_The_File_Loads()
{
    AppDelegate &app = *t->app;
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    app.OpenFile(clip);
    QVERIFY(app.player);
    QCOMPARE(app.player->mediaStatus(), QMediaPlayer::LoadingMedia);
    QVERIFY(!app.buttonVideoPlay->isEnabled());
    QVERIFY(app.buttonVideoPause->isEnabled() && app.buttonVideoStop->isEnabled());
    QList<QMediaPlayer::MediaStatus> at_frames;
    connect(app.player->videoSink(), &QVideoSink::videoFrameChanged, this, [&](const QVideoFrame &frame) {
        if (frame.isValid())
            at_frames << app.player->mediaStatus();
    });
    QVERIFY(finished.wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(app.player->mediaStatus(), QMediaPlayer::LoadedMedia, 10000);
    QTest::qWait(300);
    QVERIFY(!at_frames.isEmpty());
    QCOMPARE(at_frames.first(), QMediaPlayer::LoadingMedia);
    // Nothing decoded again: the one picture of the load.
    QCOMPARE(at_frames.size(), 1);
    QCOMPARE(app.player->playbackState(), QMediaPlayer::PausedState);
    QVERIFY(app.buttonVideoPlay->isEnabled() && !app.buttonVideoPause->isEnabled());
}

// One layer shows every video in turn: what it shows after the next one is opened is that video's picture,
// never one of the video before still on its way.
void Tst_Player::Next_Video_Shows_Its_Own_Pictures()
{
    const auto solid = [&](const QString &name, const QString &colour) {
        const QString path = media.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      "color=c=" + colour + ":size=160x120:rate=25:duration=2", "-pix_fmt", "yuv420p", path});
        ffmpeg.waitForFinished(60000);
        return path;
    };
    const QString red = solid(QStringLiteral("red.mp4"), QStringLiteral("red"));
    const QString blue = solid(QStringLiteral("blue.mp4"), QStringLiteral("blue"));
    const auto shown = [&] {
        const QImage picture = t->app->videoPlayerLayer
            ? t->app->videoPlayerLayer->videoSink()->videoFrame().toImage()
            : QImage();
        return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
    };
    Open_And_Wait(red);
    QTRY_VERIFY_WITH_TIMEOUT(shown().isValid() && shown().red() > 200 && shown().blue() < 60, 5000);
    // Sound alone between them hides the layer for its label.
    Open_And_Wait(tone);
    QVERIFY(!t->app->noVideoLabel->isHidden());
    Open_And_Wait(blue);
    QVERIFY(t->app->noVideoLabel->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(t->app->playerLayer && t->app->playerLayer->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(shown().isValid() && shown().blue() > 200 && shown().red() < 60, 5000);
    // And it stays so: nothing of the red video comes after.
    QTest::qWait(300);
    QVERIFY(shown().blue() > 200 && shown().red() < 60);
}

void Tst_Player::Audio_Only_File_Shows_The_No_Video_Label()
{
    Open_And_Wait(tone);
    QVERIFY(!t->app->noVideoLabel->isHidden());
    QCOMPARE(t->app->noVideoLabel->text(),
             QStringLiteral("This file has sound only: the audio commands work on it."));
    // Sound plays as it is: no copy is made for the preview.
    QVERIFY(t->app->b_Use_Original_File);
    QCOMPARE(t->app->sVideoFile, t->app->s_File_Path);
    QCOMPARE(t->app->bHasAudio, quintptr(1));
    // No pictures, so no frame number beside the clock, wherever the playhead is.
    QCOMPARE(t->app->f_Frame_Rate, 0.0);
    QLabel *frame = t->app->mainWindow()->findChild<QLabel *>(QStringLiteral("labelCurrentFrame"));
    QVERIFY(frame);
    QCOMPARE(frame->text(), QString());
    t->app->precision().Update_Frame_Label(1.0);
    QCOMPARE(frame->text(), QString());
}

void Tst_Player::Unplayable_File_Is_Prepared_From_A_Copy()
{
    const QString broken = media.filePath(QStringLiteral("broken.mp4"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    t->app->OpenFile(broken);
    QTRY_VERIFY_WITH_TIMEOUT(t->app->b_Open_File_Processed, 10000);
    QVERIFY(!t->app->unplayableLabel->isHidden());
    QVERIFY(!t->app->b_Use_Original_File);
    // Its preparation follows at once, and may have ended by now.
    QVERIFY(finished.size() > 0 || finished.wait(30000));
    // Its probe tells it is no media file: it is said so, and no conversion is tried.
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The file could not be read.")});
    QVERIFY(t->dialogs->alerts.first().informative.contains(QLatin1String("is not a video or sound file")));
}

// Loading the same file again after its preparation blanked the preview for about a second.
void Tst_Player::Playable_Video_Keeps_Its_Player_Through_The_Preparation()
{
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    t->app->OpenFile(clip);
    const QPointer<QMediaPlayer> first = t->app->player;
    QVERIFY(first);
    QVERIFY(finished.wait(60000));
    QCOMPARE(t->app->player, first.data());
    QVERIFY(t->app->playerLayer);
    QTRY_COMPARE_WITH_TIMEOUT(t->app->player->mediaStatus(), QMediaPlayer::LoadedMedia, 10000);
}

void Tst_Player::Second_Setup_Does_Not_Prepare_Again()
{
    Open_And_Wait(clip);
    QSignalSpy show(&t->app->timerShowWindowProgressModal, &QTimer::timeout);
    t->app->SetupVideoPreview();
    QTRY_VERIFY_WITH_TIMEOUT(t->app->player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
    QTest::qWait(400);
    QCOMPARE(show.count(), 0);
}

void Tst_Player::Four_Two_Two_Video_Is_Prepared_From_A_Copy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encoding");
    QTest::newRow("8-bit 4:2:2 H.264")
        << "h264-422.mp4" << QStringList {"-c:v", "libx264", "-pix_fmt", "yuv422p"};
    QTest::newRow("10-bit 4:2:2 ProRes")
        << "prores-422.mov" << QStringList {"-c:v", "prores_ks", "-pix_fmt", "yuv422p10le"};
}

void Tst_Player::Four_Two_Two_Video_Is_Prepared_From_A_Copy()
{
    // Drawn without GPU help (this platform), the original's frames crash the program.
    QFETCH(QString, name);
    QFETCH(QStringList, encoding);
    const QString path = media.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-t", "2"}
            + encoding + QStringList {path});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    t->app->window->show();
    // The copy is made beside the editing, which starts from ffmpeg's pictures of the original.
    QSignalSpy converted(t->app.get(), &AppDelegate::Conversion_Ended);
    Open_And_Wait(path);
    QVERIFY(converted.size() > 0 || converted.wait(60000));
    QVERIFY(!t->app->b_Use_Original_File);
    QCOMPARE(t->app->sVideoFile, t->Work(QFileInfo(name).completeBaseName() + QStringLiteral(".mpg")));
    QVERIFY(QFileInfo(t->app->sVideoFile).size() > 0);
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY(t->app->f_Exact_Duration_in_Seconds > 1.9);
    // The copy is drawn: its first frame reaches the layer, which is then shown.
    QTRY_VERIFY_WITH_TIMEOUT(t->app->playerLayer && t->app->playerLayer->isVisible(), 10000);
    QTest::qWait(500);
}

void Tst_Player::Debounced_Seek_Goes_To_The_Last_Position()
{
    Open_And_Wait(clip);
    QSignalSpy seeks(&t->app->timerSetCurrentPosition, &QTimer::timeout);
    t->app->Set_Video_Current_Position(10.0f);
    t->app->Set_Video_Current_Position(20.0f);
    t->app->Set_Video_Current_Position(30.0f);
    // 30 % of the exact length, which the label and the seek both take.
    const double exact = t->app->f_Exact_Duration_in_Seconds;
    QVERIFY(exact >= 10.0 && exact < 10.1);
    QTRY_COMPARE_WITH_TIMEOUT(t->app->labelCurrentTime->text(), Clock_String_Of_Percent(exact, 30.0f), 3000);
    QTest::qWait(200);
    QCOMPARE(seeks.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(t->app->currentTime() - exact * 0.3) < 0.002, 5000);
    QVERIFY(t->app->player->playbackState() != QMediaPlayer::PlayingState);
}

void Tst_Player::Arrow_Steps_data()
{
    QTest::addColumn<float>("knob");
    QTest::addColumn<bool>("right");
    QTest::addColumn<float>("moved");
    QTest::addColumn<QString>("label");
    // The 10 s clip at 25 fps: the label names the start of the picture shown; at 100 %, where the sound may
    // run a little past the pictures, the last one's.
    QTest::newRow("right from 50") << 50.0f << true << 52.0f << "00:00:05.200";
    QTest::newRow("left from 1.5 stops at 0") << 1.5f << false << 0.0f << "00:00:00.000";
    QTest::newRow("right at 100 stays") << 100.0f << true << 100.0f << "00:00:09.960";
    QTest::newRow("right from 99 stops at 100") << 99.0f << true << 100.0f << "00:00:09.960";
}

void Tst_Player::Arrow_Steps()
{
    QFETCH(float, knob);
    QFETCH(bool, right);
    QFETCH(float, moved);
    QFETCH(QString, label);
    Open_And_Wait(clip);
    QVERIFY(Wait_For_Keyframes(t->app->keyframeIndex(), 30000));
    t->app->f_Timeline_Position = knob;
    right ? t->app->TimerKeyRightRoutine() : t->app->TimerKeyLeftRoutine();
    QCOMPARE(t->app->f_Timeline_Position, moved);
    QCOMPARE(t->app->f_Current_Position, moved);
    QVERIFY(t->app->b_Dont_Load_Thumbnails);
    QTRY_COMPARE_WITH_TIMEOUT(t->app->labelCurrentTime->text(), label, 3000);
}

void Tst_Player::Arrow_Steps_Without_A_File_Seek_Nothing()
{
    t->app->f_Timeline_Position = 10.0f;
    t->app->TimerKeyRightRoutine();
    QCOMPARE(t->app->f_Timeline_Position, 12.0f);
    QTest::qWait(250);
    QCOMPARE(t->app->labelCurrentTime->text(), QStringLiteral("00:00:00.000"));
}

// The window itself refuses to shrink below 800 × 482 (its layout's minimum), whatever asks it to.
void Tst_Player::Minimum_Window_Size()
{
    QMainWindow *window = t->app->mainWindow();
    window->show();
    window->resize(300, 200);
    QApplication::processEvents();
    QCOMPARE(window->size(), QSize(800, 482));
    window->resize(1000, 600);
    QApplication::processEvents();
    QCOMPARE(window->size(), QSize(1000, 600));
}

QTEST_MAIN(Tst_Player)
#include "tst_player.moc"
