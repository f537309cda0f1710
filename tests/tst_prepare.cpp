/*
 * Drives the whole application through the opening of a video and the work that follows: the
 * length probe, the sound extraction beside the editing, the MPEG copy for playing, and dropped
 * files. A test either sets s_File_Path and enters at TimerShowWindowProgressRoutine, mostly
 * through Prepare, or takes the longer way through OpenFile, then waits for the application's
 * signals and compares its fields, its alerts and the files in the work folder. Failures, hangs
 * and delays come from a fake tool named in sffmpegPath, so the path and the mode have to be set
 * before the run they are meant for starts. The application is new for each test row, while the
 * clips are made once and shared. The tables near the end check work names, drops and pixel
 * formats.
 */
#include "Test_Support.h"
#include "media/ImageView_Drop_Files.h"
#include "media/Media_Names.h"
#include "media/Object_Still_Preview.h"
#include "tools/Clock_Strings.h"
#include "tools/Window_Progress.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <optional>

// Qt Test runs the private slots in the order they are declared, takes the rows of a test from the
// slot of the same name ending in _data, and calls init and cleanup around each row. The helpers
// further down are plain methods, not slots, so they are not run as tests.
class Tst_Prepare : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Playable_Clip_Is_Used_Unchanged_And_Gets_Its_Wav();
    void Unplayable_Clip_Gets_An_Ntsc_Dvd_Mpeg();
    void Clip_Without_Sound_Takes_Its_Duration_From_The_Video();
    void Failed_Sound_Extraction_Is_Reported();
    void Length_Is_The_Videos_Not_The_Sounds();
    void Failed_Conversion_Is_Reported();
    void Mpeg_In_The_Work_Folder_Is_Never_Converted_Onto_Itself();
    void File_Of_No_Length_Cannot_Be_Edited();
    void Clip_Under_A_Second_Is_Opened();
    void Failed_Length_Probe_Shows_The_Programs_Lines();
    void Hanging_Length_Probe_At_Open_data();
    void Hanging_Length_Probe_At_Open();
    void Cancel_Of_The_Conversion_Leaves_No_Copy_data();
    void Cancel_Of_The_Conversion_Leaves_No_Copy();
    void Ending_During_The_Preparation_data();
    void Ending_During_The_Preparation();
    void Arrow_Presses_During_The_Preparation_All_Count();
    void Editing_Works_While_The_Sound_Is_Extracted();
    void Trim_Audio_Waits_For_The_Sound_data();
    void Trim_Audio_Waits_For_The_Sound();
    void Cancel_In_The_Background_Leaves_No_File_data();
    void Cancel_In_The_Background_Leaves_No_File();
    void Work_Names_data();
    void Work_Names();
    void Drop_Rules_data();
    void Drop_Rules();
    void Drop_Is_Accepted_Only_When_The_File_Is_Taken_data();
    void Drop_Is_Accepted_Only_When_The_File_Is_Taken();
    void Pixel_Formats_data();
    void Pixel_Formats();

private:
    void Prepare(bool use_original);
    void Prepare_Unreadable();
    // Opens the clip; its sound extraction alone runs the fake tool in this mode (the other runs are real).
    void Open_With_Held_Sound(const QByteArray &mode);
    // Lives as long as the test object, so whatever a test writes here is still there for the
    // later ones. The two shared clips must stay unchanged.
    QTemporaryDir media;
    QString clip, silent;
    // Replaced for every row; a pointer or reference taken from it is valid within one row only.
    std::unique_ptr<Test_App> t;
};

void Tst_Prepare::initTestCase()
{
    // The blank in the name is deliberate: the work files are expected as My_Movie.*, which shows
    // that the name was converted. The 4 s are the base of most lengths checked below, 25 to 75 %
    // being 2 s for instance.
    clip = Make_Clip(media.path(), QStringLiteral("My Movie.mp4"), 4, true);
    silent = Make_Clip(media.path(), QStringLiteral("silent.mp4"), 3, false);
}

void Tst_Prepare::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Prepare::cleanup()
{
    // Ends this application before init builds the next. Left to the assignment in init, the new
    // one would be made while the old one still lived.
    t.reset();
}

// The preparation as the player hands it over, playability known; until the sound has been extracted
// beside the editing, and the copy of a file the player cannot show made there too.
void Tst_Prepare::Prepare(bool use_original)
{
    // The spies are set up before the start because a signal may already come during the call.
    // QSignalSpy::wait sees only signals that arrive after it began, hence the look at size()
    // before each wait.
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    QSignalSpy sound(t->app.get(), &AppDelegate::Sound_Extraction_Ended);
    QSignalSpy converted(t->app.get(), &AppDelegate::Conversion_Ended);
    // Starts as true so that the check below also fails if the slot was never called.
    bool sheet_at_editing = true;
    connect(t->app.get(), &AppDelegate::Preparation_Finished, this,
            [&] { sheet_at_editing = t->app->windowProgress != nullptr; });
    // The answer to whether the player can show the file, given by hand here; false asks for the
    // MPEG copy as well.
    t->app->b_Use_Original_File = use_original;
    t->app->TimerShowWindowProgressRoutine();
    // A failed QVERIFY leaves this helper only, not the test that called it; the calling test then
    // goes on to its own checks.
    QVERIFY(finished.size() > 0 || finished.wait(60000));
    QVERIFY(!sheet_at_editing);
    // Conversion_Ended is awaited for a failed conversion too: Failed_Conversion_Is_Reported
    // passes through here.
    if (!use_original)
        QVERIFY(converted.size() > 0 || converted.wait(60000));
    // With a length of zero no extraction is expected, and waiting for its end would run into the
    // 60 s limit. With a known length the signal has to come for a clip without sound and for a
    // failed extraction as well, as both kinds of test use this helper.
    if (t->app->f_Exact_Duration_in_Seconds > 0.0)
        QVERIFY(sound.size() > 0 || sound.wait(60000));
    QVERIFY(!t->app->Sound_Extracting());
    // The slot writes to a local variable of this method, so it must not outlive the call. The
    // null pointer removes every slot that the test object has on this signal, including one
    // connected by the caller.
    disconnect(t->app.get(), &AppDelegate::Preparation_Finished, this, nullptr);
}

// A file its probe finds no stream in is said so at once: no sheet, no conversion.
void Tst_Prepare::Prepare_Unreadable()
{
    t->app->b_Use_Original_File = true;
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    t->app->TimerShowWindowProgressRoutine();
    // No sound or conversion signal can be awaited here, so the end is taken from the application
    // being idle again.
    QVERIFY(Wait_Until_Idle(*t->app));
    QVERIFY(!t->app->windowProgress);
    // Preparation_Finished is also sent when the file is refused, and once only: callers may rely
    // on it as the end of every preparation.
    QCOMPARE(finished.size(), 1);
    // An empty work folder shows that neither a WAV nor an MPEG was begun.
    QVERIFY(QDir(t->app->s_Output_Folder).isEmpty());
}

void Tst_Prepare::Playable_Clip_Is_Used_Unchanged_And_Gets_Its_Wav()
{
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    QSignalSpy sound(t->app.get(), &AppDelegate::Sound_Extraction_Ended);
    // The editing begins with the first picture: the length is known, the sound not yet extracted.
    double length_at_editing = 0.0;
    // Each of the three values starts on the side that fails its check, so a slot that never ran
    // cannot pass for a good result.
    bool extracting_at_editing = true, sound_at_editing = true;
    connect(t->app.get(), &AppDelegate::Preparation_Finished, this, [&] {
        length_at_editing = t->app->f_Exact_Duration_in_Seconds;
        extracting_at_editing = t->app->Sound_Extracting();
        sound_at_editing = !t->app->s_Audio_File.isEmpty();
    });
    // Any place other than the start will do: a playhead reset by the opening would show as a
    // value different from 40.
    t->app->f_Timeline_Position = 40.0f;
    t->app->OpenFile(clip);
    QVERIFY(t->app->array_Segments.isEmpty());
    // Waited for without looking at size() first, so this relies on OpenFile returning before the
    // preparation finishes.
    QVERIFY(finished.wait(60000));
    QVERIFY(qAbs(length_at_editing - 4.0) < 0.05);
    QVERIFY(!sound_at_editing);
    // By now the wait may have let the extraction start or even end. Either is right; not having
    // started is not.
    QVERIFY(t->app->Sound_Extracting() || sound.size() == 1);
    QVERIFY(!extracting_at_editing); // it starts just after the editing does
    QVERIFY(sound.size() == 1 || sound.wait(60000));
    AppDelegate &app = *t->app;
    QVERIFY(app.b_Open_File_Processed);
    QVERIFY(app.b_Use_Original_File);
    QCOMPARE(app.sVideoFile, clip);
    // The path is set once the WAV is whole, which is why it was still empty when the editing
    // began.
    QCOMPARE(app.s_Audio_File, t->Work(QStringLiteral("My_Movie.wav")));
    QVERIFY(QFileInfo::exists(app.s_Audio_File));
    QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("My_Movie.mpg"))));
    // QCOMPARE wants both sides of one type, hence the casts around the plain numbers here and
    // below.
    QCOMPARE(app.bHasAudio, quintptr(1));
    QCOMPARE(app.i_Orig_Duration_in_Seconds, quint64(4));
    QCOMPARE(app.i_Duration_in_Seconds, quint64(4));
    QVERIFY(!app.windowProgress); // no sheet held the window
    QCOMPARE(app.f_Timeline_Position, 40.0f); // opening leaves the playhead alone
    QVERIFY(t->dialogs->alerts.isEmpty());
    // The waveform follows 0.1 s later.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(t->Work(QStringLiteral("Spectrum0000.png"))), 10000);
}

void Tst_Prepare::Unplayable_Clip_Gets_An_Ntsc_Dvd_Mpeg()
{
    t->app->s_File_Path = clip;
    Prepare(false);
    const QString mpeg = t->Work(QStringLiteral("My_Movie.mpg"));
    // The player is given the copy, while s_File_Path was set to the clip; sVideoFile tells which
    // of the two is in use.
    QCOMPARE(t->app->sVideoFile, mpeg);
    QCOMPARE(t->app->s_File_URL, QUrl::fromLocalFile(mpeg));
    const QStringList kinds = Probe_Stream_Kinds(mpeg);
    QVERIFY(kinds.contains(QStringLiteral("video")) && kinds.contains(QStringLiteral("audio")));
    QProcess probe;
    // Asks ffprobe itself, independent of the application's own reading. With csv=p=0 the section
    // name is left out, so the first video stream gives a line such as "mpeg2video,720,480";
    // startsWith lets the line end after it pass.
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), mpeg});
    probe.waitForFinished();
    QVERIFY(QString::fromUtf8(probe.readAllStandardOutput()).startsWith(QLatin1String("mpeg2video,720,480")));
    QCOMPARE(t->app->bHasAudio, quintptr(1));
}

void Tst_Prepare::Clip_Without_Sound_Takes_Its_Duration_From_The_Video()
{
    t->app->s_File_Path = silent;
    Prepare(true);
    // No sound is a normal state, not a failure: no alert, no WAV path, and the waveform timer is
    // not started, for there would be nothing to draw.
    QCOMPARE(t->app->bHasAudio, quintptr(0));
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(3));
    QVERIFY(!t->app->timerCreateSpectrumThumbnail.isActive());
    QVERIFY(t->app->s_Audio_File.isEmpty());
    QVERIFY(t->dialogs->alerts.isEmpty());
}

void Tst_Prepare::Failed_Sound_Extraction_Is_Reported()
{
    // A full disk: the WAV stops after a second and ffmpeg fails; the 4 s video keeps its 4 s timeline
    // and stays editable, its sound cut from the file itself.
    t->app->s_File_Path = clip;
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("truncated-wav");
    // Prepare still has to get its length and its end of extraction: the failure must not stop the
    // editing from beginning.
    Prepare(true);
    // Comparing the whole list also proves that nothing else was reported, such as a second
    // message for the same failure.
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The sound could not be extracted.")});
    const QString informative = t->dialogs->alerts.first().informative;
    QVERIFY2(informative.contains(QLatin1String("Extracting the sound of My Movie.mp4 did not succeed")),
             qPrintable(informative));
    QVERIFY2(informative.contains(QLatin1String("No space left on device")), qPrintable(informative));
    // The two fields say different things: bHasAudio that the clip has sound, s_Audio_File that a
    // finished WAV can be used. After a failed extraction the first stays 1 and the second stays
    // empty.
    QCOMPARE(t->app->bHasAudio, quintptr(1));
    QVERIFY(t->app->s_Audio_File.isEmpty());
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(4));
    // The WAV with one second in it has to be removed, or it could later be taken for the whole
    // sound.
    QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("My_Movie.wav"))));
    QVERIFY(!t->app->windowProgress);
}

void Tst_Prepare::Length_Is_The_Videos_Not_The_Sounds()
{
    // 4 s of picture with 2 s of sound.
    const QString path = media.filePath(QStringLiteral("short sound.mp4"));
    QProcess ffmpeg;
    // Without -shortest ffmpeg keeps each stream at its own length, so the sound ends 2 s before
    // the picture. A length read from the extracted WAV would come out as 2 instead of 4.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-f",
                  "lavfi", "-i", "sine=frequency=440:duration=2", "-pix_fmt", "yuv420p", path});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    t->app->s_File_Path = path;
    Prepare(true);
    QVERIFY(t->dialogs->alerts.isEmpty());
    QCOMPARE(t->app->bHasAudio, quintptr(1));
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(4));
    QVERIFY(qAbs(t->app->f_Exact_Duration_in_Seconds - 4.0) < 0.05);
}

void Tst_Prepare::Mpeg_In_The_Work_Folder_Is_Never_Converted_Onto_Itself()
{
    // A joined or earlier prepared file that the player cannot show: its MPEG path is its own.
    const QString input = Make_Clip(t->app->s_Output_Folder, QStringLiteral("clip.mpg"), 3, true);
    // Measured before the conversion too, so that the same check afterwards compares with a file
    // known to have been whole.
    QVERIFY(qAbs(Probe_Duration(input) - 3.0) < 0.3);
    t->app->s_File_Path = input;
    Prepare(false);
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY2(qAbs(Probe_Duration(input) - 3.0) < 0.3, "the input is still there, whole");
    // The usual name would be clip.mpg in the work folder, which is the input itself. ffmpeg would
    // then write over the file it is reading, so the copy takes "-2".
    QCOMPARE(t->app->sVideoFile, t->Work(QStringLiteral("clip-2.mpg")));
    QVERIFY(qAbs(Probe_Duration(t->app->sVideoFile) - 3.0) < 0.3);
    // The same file name in another folder is no clash: /v/clip.mpg and /w/clip.mpg are two files,
    // so no "-2" is added. The whole path decides, not the name.
    QCOMPARE(
        Preparation_Mpeg_Path(QStringLiteral("/w"), QStringLiteral("clip"), QStringLiteral("/v/clip.mpg")),
        QStringLiteral("/w/clip.mpg"));
    // A '%2' of the name stays as it is in the new name.
    const QString odd = Make_Clip(t->app->s_Output_Folder, QStringLiteral("a%2b.mpg"), 1, false);
    // QString::arg takes %2 for a place to fill in, also when an earlier arg brought it in with
    // the name. Building the path by chained calls could therefore swallow part of "a%2b".
    QCOMPARE(Preparation_Mpeg_Path(t->app->s_Output_Folder, QStringLiteral("a%2b"), odd),
             t->Work(QStringLiteral("a%2b-2.mpg")));
}

// The copy for playing failed: said so, and the video stays edited from the original, its pictures shown
// by ffmpeg.
void Tst_Prepare::Failed_Conversion_Is_Reported()
{
    t->app->s_File_Path = clip;
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    // Just the conversion may fail in this test. The probe and the sound extraction have to
    // succeed, or the length would not be 4 and the list below would hold more than one message.
    Set_Fake_Mode("fail-when:ntsc-dvd");
    Prepare(false);
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The video could not be prepared.")});
    const QString informative = t->dialogs->alerts.first().informative;
    QVERIFY2(informative.contains(QLatin1String("Converting My Movie.mp4 to MPEG did not succeed")),
             qPrintable(informative));
    QVERIFY(informative.contains(QLatin1String("Conversion failed!")));
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(4));
    // Back to the clip, since the copy it would have named is gone; the check after it makes sure
    // that no half-written MPEG is left.
    QCOMPARE(t->app->sVideoFile, clip);
    QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("My_Movie.mpg"))));
    QVERIFY(t->app->stillPreview().Active());
    QVERIFY(!t->app->windowProgress);
}

void Tst_Prepare::File_Of_No_Length_Cannot_Be_Edited()
{
    const QString garbage = media.filePath(QStringLiteral("garbage.mp4"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    // Closing writes out what QFile still buffers, so that the probe in its own process sees all
    // 4096 bytes.
    file.close();
    t->app->s_File_Path = garbage;
    Prepare_Unreadable();
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(0));
    // Compared exactly, as nothing was measured: zero means that no length is known, and Prepare
    // tests for it in the same way.
    QCOMPARE(t->app->f_Exact_Duration_in_Seconds, 0.0);
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The file could not be read.")});
    QVERIFY2(t->dialogs->alerts.first().informative.contains(
                 QLatin1String("garbage.mp4 is not a video or sound file that Kestrana can read.")),
             qPrintable(t->dialogs->alerts.first().informative));
}

void Tst_Prepare::Clip_Under_A_Second_Is_Opened()
{
    const QString blip = Make_Clip(media.path(), QStringLiteral("blip.mp4"), 0.5, true);
    t->app->s_File_Path = blip;
    Prepare(true);
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(0)); // shown as whole seconds
    // The exact length has to be used for calculations here: the whole seconds are 0, and scaling
    // by them would put every position at the start.
    QVERIFY(t->app->f_Exact_Duration_in_Seconds > 0.45 && t->app->f_Exact_Duration_in_Seconds < 0.6);
    QVERIFY(t->dialogs->alerts.isEmpty());
    // The playhead and every cut are scaled by it: 50 % is within the picture shown from 0.24 s (25 fps),
    // which the clock names.
    t->app->timeSlider->setMaximum(10000);
    // The maximum has to be raised first, as a slider limits its value to its range. 5000 of 10000
    // is half of about 0.5 s, so 0.25 s; a picture lasts 0.04 s at 25 fps, and 0.25 falls in the
    // one from 0.24 to 0.28 s.
    t->app->timeSlider->setValue(5000);
    t->app->OnChangeVideoPosition();
    QCOMPARE(t->app->labelCurrentTime->text(), QStringLiteral("00:00:00.240"));
    QVERIFY(t->app->labelCurrentTime->text() != QStringLiteral("00:00:00.000"));
}

void Tst_Prepare::Failed_Length_Probe_Shows_The_Programs_Lines()
{
    // Every run but the length probes is the real one.
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("fail-probe");
    t->app->s_File_Path = clip;
    // The clip itself is sound, so the refusal must come from the failed probe, not from the
    // contents or the name of the file.
    Prepare_Unreadable();
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The file could not be read.")});
    const QString informative = t->dialogs->alerts.first().informative;
    QVERIFY2(informative.contains(
                 QLatin1String("My Movie.mp4 is not a video or sound file that Kestrana can read.")),
             qPrintable(informative));
    // The program's own error line has to reach the user along with the general sentence.
    QVERIFY2(informative.contains(QLatin1String("Invalid data found when processing input")),
             qPrintable(informative));
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(0));
}

void Tst_Prepare::Hanging_Length_Probe_At_Open_data()
{
    // Chooses both who ends the hanging probe and the time limit it runs under.
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("messages");
    // Cancelling is the user's own wish and so is not reported; a time limit reached is.
    QTest::newRow("Cancel in the status bar ends it") << true << QStringList {};
    QTest::newRow("time limit ends it with a message")
        << false << QStringList {QStringLiteral("The video could not be prepared.")};
}

// Calls a check on every turn of the event loop, also of the loops nested in a waiting command
// (a QTRY loop would not look again before the command returns).
struct Poller
{
    // Being a member, the timer stops when the Poller goes out of scope. What the check captures
    // must live longer, so declare a Poller after the variables it uses.
    QTimer timer;
    explicit Poller(const std::function<void()> &check)
    {
        QObject::connect(&timer, &QTimer::timeout, check);
        timer.start(20);
    }
};

// ffmpeg hangs in the length probe of the opened file, as on a stalled mount.
void Tst_Prepare::Hanging_Length_Probe_At_Open()
{
    QFETCH(bool, cancel);
    QFETCH(QStringList, messages);
    AppDelegate &app = *t->app;
    app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("hang-probe");
    // In the Cancel row the limit is far above the 30 s waited for the end, so only the click can
    // end the probe in time. In the other row 800 ms runs out by itself and appears in the message
    // as "within 0.8 s".
    app.i_Probe_Time_Limit_Ms = cancel ? 60000 : 800;
    auto *busy_cancel = app.mainWindow()->findChild<QPushButton *>(QStringLiteral("buttonBusyCancel"));
    QVERIFY(busy_cancel);
    // The window's event loop still turns while the probe waits: this timer fires then.
    QElapsedTimer clock;
    bool seen_waiting = false, busy_shown = false;
    Poller poller([&] {
        // Acts once, at the first turn that finds the child running. Later turns must not click
        // again or restart the clock.
        if (seen_waiting || Living_Children().size() != 1)
            return;
        seen_waiting = true;
        // Started here rather than before OpenFile, so that the time measured is that of stopping
        // the probe, without the time needed to reach it.
        clock.start();
        busy_shown = app.Command_Running() && busy_cancel->isVisible(); // opening another is refused
        if (cancel)
            busy_cancel->click();
    });
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    app.OpenFile(clip);
    QVERIFY(finished.wait(30000));
    QVERIFY(seen_waiting);
    QVERIFY(busy_shown);
    // The second limit is wider because the 0.8 s of the time limit are still to run when the
    // clock starts.
    QVERIFY2(clock.elapsed() < (cancel ? 3000 : 5000), qPrintable(QString::number(clock.elapsed())));
    // The hanging child has to be ended, not just abandoned, before Preparation_Finished reaches
    // the waiting test.
    QCOMPARE(Living_Children(), QList<qint64>());
    QCOMPARE(t->dialogs->Messages(), messages);
    if (!cancel) {
        const QString informative = t->dialogs->alerts.first().informative;
        QVERIFY2(informative.contains(QLatin1String("Reading the length of My Movie.mp4")),
                 qPrintable(informative));
        QVERIFY2(informative.contains(QLatin1String("within 0.8 s")), qPrintable(informative));
    }
    QVERIFY(!app.windowProgress);
    QVERIFY(!app.timerHandleVideoSelected.isActive());
    QCOMPARE(app.i_Duration_in_Seconds, quint64(0));
    QVERIFY(!app.Command_Running());
    QVERIFY(!busy_cancel->isVisible());
}

void Tst_Prepare::Cancel_Of_The_Conversion_Leaves_No_Copy_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the status bar's Cancel") << "cancel";
    QTest::newRow("another file opened") << "open";
}

// The copy for playing is made beside the editing: stopping it leaves no file and no busy state, and the
// video stays edited from its original.
void Tst_Prepare::Cancel_Of_The_Conversion_Leaves_No_Copy()
{
    QFETCH(QString, how);
    AppDelegate &app = *t->app;
    app.s_File_Path = clip;
    app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("hang-when:ntsc-dvd"); // the conversion hangs until it is stopped
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    QSignalSpy converted(&app, &AppDelegate::Conversion_Ended);
    app.b_Use_Original_File = false;
    app.TimerShowWindowProgressRoutine();
    QVERIFY(finished.wait(30000));
    QVERIFY(!app.windowProgress);
    const QString mpeg = t->Work(QStringLiteral("My_Movie.mpg"));
    // The file must be seen to exist first; otherwise its absence at the end would prove nothing.
    QVERIFY(Wait_For([&] { return app.Conversion_Running() && QFileInfo::exists(mpeg); }, 10000));
    // The conversion does not count as a command, so it has a Cancel button of its own and does
    // not block the editing.
    QVERIFY(!app.Command_Running());
    auto *cancel = app.mainWindow()->findChild<QPushButton *>(QStringLiteral("buttonConversionCancel"));
    QVERIFY(cancel && cancel->isVisible());
    QElapsedTimer since;
    since.start();
    if (how == QLatin1String("cancel")) {
        cancel->click();
        QVERIFY(converted.wait(5000));
        QCOMPARE(app.i_Duration_in_Seconds, quint64(4)); // still edited
        QVERIFY(app.stillPreview().Active());
    } else {
        app.OpenFile(silent);
        // Checked with no turn of the event loop in between: OpenFile has to stop the old
        // conversion before it returns.
        QVERIFY(!app.Conversion_Running());
        QVERIFY(!app.stillPreview().Active());
    }
    // The run hangs until stopped, so a long time here would mean that something waited for it to
    // end by itself.
    QVERIFY2(since.elapsed() < 4000, qPrintable(QString::number(since.elapsed())));
    QVERIFY(!QFileInfo::exists(mpeg));
    QVERIFY(!cancel->isVisible());
    QVERIFY(t->dialogs->alerts.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!app.Command_Running(), 10000); // the next file's length probe may run
    // A request to cancel that stayed set would end the next command as soon as it looked.
    QVERIFY(!app.Cancel_Requested()); // the next command is not cancelled by it
    // Tried repeatedly because the second row has opened another file, whose own runs may still be
    // at work.
    QTRY_COMPARE_WITH_TIMEOUT(Living_Children(), QList<qint64>(), 10000);
}

void Tst_Prepare::Ending_During_The_Preparation_data()
{
    QTest::addColumn<bool>("use_original");
    // The work file that the interrupted run leaves half written, to be gone at the exit.
    QTest::addColumn<QString>("partial");
    QTest::addColumn<QString>("ending"); // "quit" (stop agreed) or "signal"
    QTest::newRow("conversion, Quit") << false << "My_Movie.mpg"
                                      << "quit";
    QTest::newRow("conversion, termination signal") << false << "My_Movie.mpg"
                                                    << "signal";
    QTest::newRow("sound extraction, Quit") << true << "My_Movie.wav"
                                            << "quit";
    QTest::newRow("sound extraction, termination signal") << true << "My_Movie.wav"
                                                          << "signal";
}

// The program ends while the preparation waits for its run: the child and what it half wrote are gone
// before the process ends, for the command is never returned to.
void Tst_Prepare::Ending_During_The_Preparation()
{
    QFETCH(bool, use_original);
    QFETCH(QString, partial);
    QFETCH(QString, ending);
    AppDelegate &app = *t->app;
    app.s_File_Path = clip;
    app.b_Use_Original_File = use_original;
    QSignalSpy sound(&app, &AppDelegate::Sound_Extraction_Ended);
    // The conversion can be singled out by its mode, so the fake tool may be in place from the
    // start and the probe still gives the length.
    if (!use_original) {
        app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
        Set_Fake_Mode("hang-when:ntsc-dvd"); // writes its output, then waits to be stopped
    }
    app.TimerShowWindowProgressRoutine(); // the real probe
    // This mode names no single run, so the probe and the first extraction are let through with
    // the real program. The tool is exchanged only then, and a second extraction is started by
    // hand to be the one that hangs.
    if (use_original) {
        QVERIFY(sound.wait(30000));
        app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
        Set_Fake_Mode("hang"); // writes its output, then waits to be stopped
    }
    if (use_original)
        app.Extract_Sound_In_Background(); // beside the editing, as after the first picture
    // Both starting values fail the checks below, so an exit that never happened cannot pass.
    bool partial_at_exit = true;
    int live_at_exit = -1;
    // Takes the place of the real exit, which would end the test program too. The folder and the
    // children are looked at inside it because they must be in order at that moment, not some time
    // later.
    app.Exit_Process = [&](int status) {
        t->exits << status;
        partial_at_exit = QFileInfo::exists(t->Work(partial));
        live_at_exit = Living_Children().size();
    };
    // This answer is not expected to be used: the last check demands that no dialog came up.
    t->dialogs->alert_answers << 0; // Stop and Quit
    // Beside the extraction the keyframes or the thumbnails may still be read.
    QVERIFY(Wait_For([&] { return Living_Children().size() >= 1 && QFileInfo::exists(t->Work(partial)); },
                     15000));
    // The sound is extracted and the copy made beside the editing: no command runs, so quitting asks
    // nothing.
    QVERIFY(!app.Command_Running());
    // The signal goes to the test process itself, and its default action would end the whole run;
    // the test goes on only because the application handles SIGTERM.
    if (ending == QLatin1String("quit"))
        app.mainWindow()->findChild<QAction *>(QStringLiteral("actionQuit"))->trigger();
    else
        ::raise(SIGTERM);
    QVERIFY(Wait_For([&] { return !t->exits.isEmpty(); }, 10000));
    // One entry: however it was ended, the application leaves once and with status 0.
    QCOMPARE(t->exits, QList<int> {0});
    QVERIFY(!partial_at_exit);
    QCOMPARE(live_at_exit, 0);
    QCOMPARE(t->dialogs->Messages(), QStringList {});
}

void Tst_Prepare::Arrow_Presses_During_The_Preparation_All_Count()
{
    AppDelegate &app = *t->app;
    // Without an active window there is no focus widget, and the keys would not take the way they
    // take for a user.
    QVERIFY(QTest::qWaitForWindowActive(app.mainWindow()));
    // Every run starts 0.6 s late: the presses fall before, during and after the sheet.
    app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("slow");
    // Child processes get a copy of the environment when they start, so this has to be set before
    // the first run.
    qputenv("FAKE_TOOL_DELAY_MS", "600");
    app.f_Timeline_Position = 50.0f;
    int presses = 0, over_the_sheet = 0;
    QTimer presser; // five Right presses 0.35 s apart, from the moment the video has loaded
    presser.setInterval(350);
    connect(&presser, &QTimer::timeout, this, [&] {
        // The target is looked up anew for each press, as a sheet would take the focus. The main
        // window is the last resort, so that no press is lost for lack of a target.
        QWidget *target =
            QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!target)
            target = app.mainWindow();
        // Counted before the key is sent, since the press itself could change which window is
        // shown.
        over_the_sheet += app.windowProgress && target->window() == app.windowProgress ? 1 : 0;
        QTest::keyClick(target, Qt::Key_Right);
        if (++presses == 5)
            presser.stop();
    });
    Poller loaded([&] {
        // The test for no presses keeps the timer from being started again after the fifth press
        // has stopped it.
        if (!presser.isActive() && presses == 0 && app.player
            && app.player->mediaStatus() == QMediaPlayer::LoadedMedia)
            presser.start();
    });
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    app.OpenFile(clip);
    QVERIFY(finished.wait(30000));
    // Five presses 0.35 s apart take 1.75 s, so the last ones may come after the preparation has
    // finished.
    QTRY_COMPARE_WITH_TIMEOUT(presses, 5, 5000);
    qunsetenv("FAKE_TOOL_DELAY_MS");
    // A file the player shows is edited from its first picture: no sheet ever covers the window.
    QCOMPARE(over_the_sheet, 0);
    // One Right press moves the playhead by 2 % here, so five lead from 50 to 60; a lost press
    // would leave 58 or less.
    QTRY_COMPARE_WITH_TIMEOUT(app.f_Timeline_Position, 60.0f, 2000);
    // A short rest and a second look: nothing that arrives late, such as a position reported by
    // the player, may move the playhead back.
    QTest::qWait(300);
    QCOMPARE(app.f_Timeline_Position, 60.0f);
}

void Tst_Prepare::Open_With_Held_Sound(const QByteArray &mode)
{
    AppDelegate &app = *t->app;
    // A copy of the real path, captured by value below so that the slot and the timer can put it
    // back.
    const QString ffmpeg = app.sffmpegPath;
    Set_Fake_Mode(mode);
    // The extraction starts right after the editing does, with the program named at that moment.
    connect(&app, &AppDelegate::Preparation_Finished, this, [&app, ffmpeg] {
        // The fake tool is named for one turn of the event loop: the extraction picks it up, then
        // the zero timer restores the real program. Later runs, such as a trim in the test, are
        // therefore real.
        app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
        QTimer::singleShot(0, &app, [&app, ffmpeg] { app.sffmpegPath = ffmpeg; });
    });
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    app.OpenFile(clip);
    QVERIFY(finished.wait(30000));
    // Without this a second OpenFile in the same test would have its extraction held as well;
    // Cancel_In_The_Background_Leaves_No_File opens one and waits for its sound.
    disconnect(&app, &AppDelegate::Preparation_Finished, this, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(app.sffmpegPath, ffmpeg, 2000);
    // What the callers build on: the editing has begun, the sound is still being extracted, and no
    // command or sheet is in the way.
    QVERIFY(app.Sound_Extracting());
    QVERIFY(!app.Command_Running());
    QVERIFY(!app.windowProgress);
}

// Keys, I and O, a segment and a Fast Trim all work before the sound is extracted and its waveform drawn.
void Tst_Prepare::Editing_Works_While_The_Sound_Is_Extracted()
{
    AppDelegate &app = *t->app;
    QVERIFY(QTest::qWaitForWindowActive(app.mainWindow()));
    Open_With_Held_Sound("hang"); // writes a partial WAV, then waits to be stopped
    QVERIFY(
        QTest::qWaitFor([&] { return QFileInfo::exists(t->Work(QStringLiteral("My_Movie.wav"))); }, 10000));
    auto *status_cancel =
        app.mainWindow()->findChild<QPushButton *>(QStringLiteral("buttonBackgroundCancel"));
    QVERIFY(status_cancel && status_cancel->isVisible());
    app.f_Timeline_Position = 20.0f;
    QTest::keyClick(app.mainWindow(), Qt::Key_I);
    app.f_Timeline_Position = 60.0f;
    QTest::keyClick(app.mainWindow(), Qt::Key_O);
    QCOMPARE(app.array_Segments.size(), qsizetype(1));
    QTest::keyClick(app.mainWindow(), Qt::Key_Right);
    // One Right press adds 2 to the 60 just set.
    QTRY_COMPARE_WITH_TIMEOUT(app.f_Timeline_Position, 62.0f, 2000);
    const QString destination = t->home.filePath(QStringLiteral("during.mp4"));
    // The answer has to be waiting before the command asks where to save.
    t->dialogs->save_answers << destination;
    app.OnToolbarFastTrim();
    QTRY_VERIFY_WITH_TIMEOUT(t->dialogs->Messages().contains(QStringLiteral("Success")), 60000);
    QVERIFY(Wait_Until_Idle(app));
    // From 20 to 60 % of 4 s is 40 %, so 1.6 s.
    QVERIFY2(qAbs(Probe_Duration(destination) - 1.6) < 0.1,
             qPrintable(QString::number(Probe_Duration(destination))));
    // Sound in the result although no finished WAV exists: Fast Trim does not depend on the
    // extraction.
    QCOMPARE(Probe_Stream_Kinds(destination),
             (QStringList {QStringLiteral("video"), QStringLiteral("audio")}));
    // All of it before the waveform: the extraction is still held.
    QVERIFY(app.Sound_Extracting());
    // The partial WAV is on the disk, yet its path is not given out before the extraction has
    // succeeded.
    QVERIFY(app.s_Audio_File.isEmpty());
    QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("Spectrum0000.png"))));
    // The held run does not end by itself, so the test stops it with the button a user would
    // press.
    status_cancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(!app.Sound_Extracting(), 5000);
}

void Tst_Prepare::Trim_Audio_Waits_For_The_Sound_data()
{
    QTest::addColumn<bool>("split");
    QTest::newRow("Trim Audio") << false;
    QTest::newRow("Split Audio") << true;
}

// Chosen while the sound is extracted, the command waits under its sheet, then runs as chosen.
void Tst_Prepare::Trim_Audio_Waits_For_The_Sound()
{
    QFETCH(bool, split);
    AppDelegate &app = *t->app;
    // Long enough for the command to be chosen while the extraction is still at work. The delay
    // goes with the child when it starts, so it can be taken back right after the opening.
    qputenv("FAKE_TOOL_DELAY_MS", "1500");
    Open_With_Held_Sound("slow");
    qunsetenv("FAKE_TOOL_DELAY_MS");
    Object_Segment half;
    // 25 to 75 % of 4 s gives the 2 s measured at the end.
    half.f_Start = 25.0f;
    half.f_End = 75.0f;
    app.array_Segments = {half};
    const QString destination = t->home.filePath(QStringLiteral("sound.aac"));
    // Trim Audio asks for a file and Split Audio for a folder. Both answers are laid ready so that
    // the two rows can share the code.
    t->dialogs->save_answers << destination;
    t->dialogs->folder_answers << t->home.path();
    bool sheet_while_waiting = false;
    // The sheet may be gone by the time the success message is seen, so it is watched for on the
    // way.
    Poller poller([&] {
        if (app.Sound_Extracting() && app.Command_Running() && app.windowProgress)
            sheet_while_waiting = true;
    });
    split ? app.OnToolbarSplitAudio() : app.OnToolbarTrimAudio();
    // The command has to return at once and wait in the background; had it waited inside the call,
    // the extraction would be over here.
    QVERIFY(app.Sound_Extracting());
    QVERIFY(app.Command_Running());
    QTRY_VERIFY_WITH_TIMEOUT(t->dialogs->Messages().contains(QStringLiteral("Success")), 60000);
    QVERIFY(sheet_while_waiting);
    QVERIFY(!app.s_Audio_File.isEmpty());
    QVERIFY(Wait_Until_Idle(app));
    // Split Audio picks the names itself and numbers them from 1; Trim Audio writes to the name it
    // was given.
    const QString made = split ? t->home.filePath(QStringLiteral("segment_1.aac")) : destination;
    QVERIFY2(qAbs(Probe_Duration(made) - 2.0) < 0.15, qPrintable(made));
}

void Tst_Prepare::Cancel_In_The_Background_Leaves_No_File_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the status bar's Cancel") << "cancel";
    QTest::newRow("another file opened") << "open";
    QTest::newRow("the same file opened again") << "again";
}

void Tst_Prepare::Cancel_In_The_Background_Leaves_No_File()
{
    QFETCH(QString, how);
    AppDelegate &app = *t->app;
    Open_With_Held_Sound("hang");
    const QString wav = t->Work(QStringLiteral("My_Movie.wav"));
    // The fake run must have written its part before it is stopped, or there would be nothing to
    // clear away.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(wav); }, 10000));
    QSignalSpy ended(&app, &AppDelegate::Sound_Extraction_Ended);
    if (how == QLatin1String("cancel")) {
        auto *status_cancel =
            app.mainWindow()->findChild<QPushButton *>(QStringLiteral("buttonBackgroundCancel"));
        QVERIFY(status_cancel && status_cancel->isVisible());
        status_cancel->click();
        // The signal also marks a cancelled extraction, so whoever listens must not take it for
        // success; s_Audio_File tells the difference.
        QVERIFY(ended.wait(5000));
        QVERIFY(!QFileInfo::exists(wav));
        QVERIFY(app.s_Audio_File.isEmpty());
        QVERIFY(!status_cancel->isVisible());
        QVERIFY(t->dialogs->alerts.isEmpty());
        QVERIFY(app.f_Exact_Duration_in_Seconds > 3.9); // still edited
    } else {
        QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
        app.OpenFile(how == QLatin1String("open") ? silent : clip);
        // No event loop turns between the two lines, so OpenFile itself must have stopped the
        // extraction.
        QVERIFY(!app.Sound_Extracting());
        QVERIFY(!QFileInfo::exists(wav)); // at once, before the next file's own extraction
        QVERIFY(finished.wait(30000));
        // This is the end of the new file's extraction, which follows the start of its editing.
        QVERIFY(ended.wait(30000));
        // Opened again, the same clip gets its WAV anew under the same name. The silent clip gets
        // none, so neither the old file nor a path may be left.
        QCOMPARE(QFileInfo::exists(wav), how == QLatin1String("again"));
        QCOMPARE(app.s_Audio_File.isEmpty(), how == QLatin1String("open"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(Living_Children().isEmpty(), 10000);
}

void Tst_Prepare::Work_Names_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("blank to underscore") << "/videos/My Movie.avi"
                                         << "My_Movie";
    // Dots within the name stay: just ".mp4" is taken off "my clip.v2.mp4".
    QTest::newRow("only the last extension goes") << "/v/my clip.v2.mp4"
                                                  << "my_clip.v2";
    QTest::newRow("no extension") << "/v/raw"
                                  << "raw";
    // 255 bytes with ".ts": the work name leaves room for "-2.mpg" within a file name's 255 bytes.
    QTest::newRow("255-byte name cut to 240 bytes")
        << "/v/" + QString(252, u'a') + ".ts" << QString(240, u'a');
    // The letter takes two bytes in UTF-8: 126 of them and ".ts" make 255 bytes, and the 240
    // allowed hold 120.
    QTest::newRow("cut between letters, not inside one")
        << "/v/" + QString(126, QChar(0xe9)) + ".ts" << QString(120, QChar(0xe9));
    // Here x and 63 y take 64 bytes and each symbol four, so 64 + 47 x 4 + 3 is 255. Of the 240
    // allowed 176 remain for symbols, which is 44. Each is two QChars, so a cut by QChar could
    // split one.
    QTest::newRow("cut before a letter beyond 16 bits")
        << "/v/x" + QString(63, u'y') + QString::fromUcs4(U"\U0001F3AC").repeated(47) + ".qt"
        << "x" + QString(63, u'y') + QString::fromUcs4(U"\U0001F3AC").repeated(44);
    QTest::newRow("a percent sign stays") << "/v/100%done.mp4"
                                          << "100%done";
}

void Tst_Prepare::Work_Names()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(Work_Name(path), name);
}

namespace {
// A file of that name in the folder: a copy of the clip, or a few bytes of text.
QString Named_File(const QString &folder, const QString &name, const QString &clip)
{
    const QString path = QDir(folder).filePath(name);
    // QFile::copy does not overwrite, so an older file of that name would stay. Both drop tables
    // make a notes.txt, one as a video and one as text, so this matters.
    QFile::remove(path);
    if (clip.isEmpty()) {
        QFile text(path);
        if (text.open(QIODevice::WriteOnly))
            text.write("not a video\n");
    } else {
        QFile::copy(clip, path);
    }
    return path;
}
} // namespace

// What a file holds decides, not how it is named. A file is taken (the drop accepted) before ffprobe has
// looked into it; one that holds no media is then refused in words.
void Tst_Prepare::Drop_Rules_data()
{
    QTest::addColumn<QStringList>("paths");
    // Two answers at two moments: taken is what the drop returns at once, opened is what has
    // become of the file once the application is idle.
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("opened");
    // The files are made while the table is built. The clip they are copied from already exists,
    // as initTestCase runs before any table.
    const QString folder = media.path();
    QTest::newRow("upper-case extension")
        << QStringList {Named_File(folder, "CLIP.MP4", clip)} << true << true;
    QTest::newRow("a video named .txt")
        << QStringList {Named_File(folder, "notes.txt", clip)} << true << true;
    QTest::newRow("a video without extension")
        << QStringList {Named_File(folder, "clip", clip)} << true << true;
    QTest::newRow("an mkv") << QStringList {Named_File(folder, "clip.mkv", clip)} << true << true;
    QTest::newRow("text named .mp4") << QStringList {Named_File(folder, "text.mp4", QString())} << true
                                     << false;
    QTest::newRow("text named .txt") << QStringList {Named_File(folder, "text.txt", QString())} << true
                                     << false;
    // Refused at once, without a probe, because it is no file.
    QTest::newRow("a folder") << QStringList {folder} << false << false;
    QTest::newRow("three files: the first decides")
        << QStringList {Named_File(folder, "a.mov", clip), Named_File(folder, "b.txt", QString()),
                        Named_File(folder, "c.txt", QString())}
        << true << true;
    // The second file would be good, but it is not tried: the first one alone decides, for better
    // or worse.
    QTest::newRow("first refused, second not looked at")
        << QStringList {Named_File(folder, "a.txt", QString()), Named_File(folder, "b.mov", clip)} << true
        << false;
    QTest::newRow("nothing") << QStringList {} << false << false;
}

void Tst_Prepare::Drop_Rules()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, taken);
    QFETCH(bool, opened);
    // Represents the editing already done. It may be cleared only when a new file really opens,
    // not when one is merely accepted.
    t->app->array_Segments.append(Object_Segment {});
    QCOMPARE(t->app->dropView->performDragOperation(paths), taken);
    // Acceptance comes before the probe, so the path and the segments are not final until the
    // application is idle.
    QVERIFY(Wait_Until_Idle(*t->app));
    QCOMPARE(t->app->s_File_Path, opened ? paths.first() : QString());
    QCOMPARE(t->app->array_Segments.isEmpty(), opened);
    // A refused file is said in one sentence that names it; the video being edited stays.
    if (!opened && !paths.isEmpty()) {
        QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The file could not be opened.")});
        QVERIFY2(t->dialogs->alerts.first().informative.contains(QFileInfo(paths.first()).fileName()),
                 qPrintable(t->dialogs->alerts.first().informative));
        QCOMPARE(t->dialogs->alerts.first().informative.count(u'.') >= 1, true);
    }
}

void Tst_Prepare::Drop_Is_Accepted_Only_When_The_File_Is_Taken_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("accepted");
    // A full path here, as it is compared with s_File_Path directly.
    QTest::addColumn<QString>("opened"); // empty: nothing
    QTest::addColumn<QStringList>("said");
    const QString folder = media.path();
    const QString video_path = Named_File(folder, "a.mov", clip);
    const QUrl video = QUrl::fromLocalFile(video_path);
    const QUrl other = QUrl::fromLocalFile(Named_File(folder, "b.mp4", clip));
    QTest::newRow("a video file") << QList<QUrl> {video, other} << false << true << video_path
                                  << QStringList {};
    // The good second file makes sure that the first item is not skipped in favour of one that
    // could be opened.
    QTest::newRow("first item not a local file, second not taken instead")
        << QList<QUrl> {QUrl(QStringLiteral("https://example.org/c.mp4")), other} << false << false
        << QString() << QStringList {};
    QTest::newRow("refused while a command runs")
        << QList<QUrl> {video} << true << false << QString()
        << QStringList {QStringLiteral("Another task is still running.")};
    QTest::newRow("no media in it")
        << QList<QUrl> {QUrl::fromLocalFile(Named_File(folder, "notes.txt", QString())), other} << false
        << true << QString() << QStringList {QStringLiteral("The file could not be opened.")};
}

void Tst_Prepare::Drop_Is_Accepted_Only_When_The_File_Is_Taken()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, busy);
    QFETCH(bool, accepted);
    QFETCH(QString, opened);
    QFETCH(QStringList, said);
    t->app->array_Segments.append(Object_Segment {});
    // Made in the busy row alone, and kept to the end of the test so that a command counts as
    // running throughout the drop.
    std::optional<AppDelegate::Command_Scope> running;
    if (busy)
        running.emplace(*t->app);
    QMimeData data;
    data.setUrls(urls);
    // The event keeps a pointer to the data, so the data is declared before it and outlives it. It
    // is handed over through QObject because event() is protected in QWidget; the call is virtual
    // and still reaches the view.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the view: the application delivers a drop only inside a drag it runs itself.
    static_cast<QObject *>(t->app->dropView)->event(&drop);
    QCOMPARE(drop.isAccepted(), accepted);
    // In the busy row the scope above still holds its command, so there is no idle state to wait
    // for.
    if (!busy)
        QVERIFY(Wait_Until_Idle(*t->app));
    QCOMPARE(t->app->s_File_Path, opened);
    QCOMPARE(t->app->array_Segments.isEmpty(), !opened.isEmpty());
    QCOMPARE(t->dialogs->Messages(), said);
}

void Tst_Prepare::Pixel_Formats_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("drawable");
    // The text ffmpeg prints about a file, with %1 for the codec and the pixel format, the part in
    // which the rows differ.
    const QString stream =
        QStringLiteral("  Duration: 00:00:04.00, start: 0.000000, bitrate: 326 kb/s\n"
                       "  Stream #0:0[0x1](und): Video: %1, 320x240 [SAR 1:1 DAR 4:3], 25 fps\n");
    QTest::newRow("8-bit 4:2:2 H.264")
        << stream.arg("h264 (High 4:2:2) (avc1 / 0x31637661), yuv422p(progressive)") << "yuv422p" << false;
    QTest::newRow("10-bit 4:2:2 ProRes")
        << stream.arg("prores (HQ) (apch / 0x68637061), yuv422p10le(tv, progressive)") << "yuv422p10le"
        << false;
    // The brackets after the format contain a comma, and so may the description before it. The
    // name therefore ends at the bracket: "yuvj422p(pc, bt470bg" gives "yuvj422p".
    QTest::newRow("full-range 4:2:2 Motion JPEG")
        << stream.arg("mjpeg (Baseline) (MJPG / 0x47504A4D), yuvj422p(pc, bt470bg/unknown/unknown)")
        << "yuvj422p" << false;
    QTest::newRow("4:2:0 H.264") << stream.arg("h264 (High) (avc1 / 0x31637661), yuv420p(progressive)")
                                 << "yuv420p" << true;
    QTest::newRow("10-bit 4:2:0 is drawn")
        << stream.arg("hevc (Main 10), yuv420p10le(tv)") << "yuv420p10le" << true;
    // Contains 422 like the refused formats but is packed, not planar, so looking for 422 alone
    // would refuse too much.
    QTest::newRow("packed 4:2:2 is drawn")
        << stream.arg("rawvideo (YUY2 / 0x32595559), yuyv422") << "yuyv422" << true;
    QTest::newRow("4:4:4 with alpha")
        << stream.arg("prores (4444) (ap4h / 0x68347061), yuva444p12le(tv)") << "yuva444p12le" << true;
    // The sound line comes first and has fltp where a pixel format might be expected, so the line
    // must be chosen by its Video mark.
    QTest::newRow("the video stream, not the sound before it")
        << QStringLiteral("  Stream #0:0: Audio: aac (LC), 44100 Hz, stereo, fltp\n"
                          "  Stream #0:1: Video: mpeg2video (4:2:2), yuv422p(tv, top first), 720x576\n")
        << "yuv422p" << false;
    // No format is found, and the empty name counts as drawable: a file with sound only must not
    // be sent to conversion for its picture.
    QTest::newRow("no video stream") << QStringLiteral("  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp\n")
                                     << "" << true;
}

void Tst_Prepare::Pixel_Formats()
{
    QFETCH(QString, report);
    QFETCH(QString, format);
    QFETCH(bool, drawable);
    QCOMPARE(Video_Pixel_Format_From_Report(report), format);
    // Uses the expected name from the table, so this function is judged on its own and not on what
    // the parser returned.
    QCOMPARE(Pixel_Format_Drawable(format), drawable);
}

// Builds main with an application object and runs the slots. The moc file has to be included after
// the class, because a Q_OBJECT class defined in a source file has no header for moc to serve.
QTEST_MAIN(Tst_Prepare)
#include "tst_prepare.moc"
