/*
 * Drives the Slice, Split Audio, Trim Audio and Trim commands with scripted dialogs and checks the
 * files and messages they leave. Each test gets a fresh app with a 20 s clip loaded, red in its
 * first half and blue in its second, with a 440 Hz tone followed by an 880 Hz one. Answers to
 * panels and alerts are queued before the command runs, Await lets the command finish, and the
 * test then reads what the dialogs recorded and probes the output. Since the colour and the tone
 * tell where a segment came from, the tests can check order as well as length.
 */
#include "Test_Support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

class Tst_Slice_Audio : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Slice_Numbers_From_The_Left();
    void Slice_Twice_Leaves_The_Second_Run();
    void Existing_Files_Are_Replaced_Only_When_Agreed_data();
    void Existing_Files_Are_Replaced_Only_When_Agreed();
    void Work_Folder_Is_Refused_data();
    void Work_Folder_Is_Refused();
    void Slice_Never_Replaces_The_Edited_Video();
    void Cancelled_Folder_Chooser_Writes_Nothing();
    void Trim_Audio_Gives_The_Total_Length();
    void Split_Audio_Gives_One_File_Per_Segment();
    void No_Sound_Is_Said_Plainly_data();
    void No_Sound_Is_Said_Plainly();
    void Failing_Extraction_Shows_Failure();
    void Concatenate_Audio_Does_Nothing();
    void Audio_Only_File_Is_Trimmed_data();
    void Audio_Only_File_Is_Trimmed();

private:
    void Add(std::initializer_list<float> positions);
    // Lives as long as the test object, so the clips made once in initTestCase serve all the
    // tests, while the app is rebuilt for each.
    QTemporaryDir media;
    QString clip, silent;
    // Made in init and destroyed in cleanup, so segments, queued answers and recorded alerts do
    // not carry over from one test to the next.
    std::unique_ptr<Test_App> t;
    // The output folder a test picks in the chooser. It lies under the current app's home, so init
    // has to set it again for each new Test_App.
    QString folder;
};

// Qt Test runs this once, before the first test. The two clips differ in their last argument: the
// first has sound, the second has none and serves the no-sound test.
void Tst_Slice_Audio::initTestCase()
{
    clip = Make_Red_Blue_Clip(media.path(), QStringLiteral("clip.mp4"), true);
    silent = Make_Red_Blue_Clip(media.path(), QStringLiteral("silent.mp4"), false);
}

// Runs before each test function and again before each data row. The flag given to Use_Video has
// to match the clip: true here for one with sound, false where a test loads the silent one.
void Tst_Slice_Audio::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
    Use_Video(*t->app, clip, true);
    folder = t->home.filePath(QStringLiteral("chosen"));
    QDir().mkpath(folder);
}

// Qt Test calls this even when a check failed and left the test early, so the app is torn down in
// either case.
void Tst_Slice_Audio::cleanup()
{
    t.reset();
}

// Presses Add Start Point at each position, given in percent of the video: 10 on the 20 s clip is
// 2 s. No end point is set, and the tests expect a segment of 1 s from each. The order of the
// arguments is the order of adding, which several tests choose to differ from the order in time.
void Tst_Slice_Audio::Add(std::initializer_list<float> positions)
{
    for (float p : positions) {
        t->app->f_Timeline_Position = p;
        t->app->OnToolbarAddStartPoint();
    }
}

void Tst_Slice_Audio::Slice_Numbers_From_The_Left()
{
    // Added out of order on purpose: if files were numbered by order of adding, segment_1 would be
    // the blue one from 60 %, and the colour checks below would fail.
    Add({60, 10, 30}); // 12 s blue, 2 s red, 6 s red
    t->dialogs->folder_answers << folder;
    // Answers are button indexes. 0 is the first button, Open Output Folder, which is why a folder
    // is expected in the list of opened addresses further down.
    t->dialogs->alert_answers << 0;
    Await(t->app->OnToolbarSlice());
    QCOMPARE(t->dialogs->folder_messages,
             QStringList {QStringLiteral("Select an output folder to save the video segment(s).")});
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(t->dialogs->alerts.first().informative,
             QStringLiteral("Video segment(s) created successfully."));
    QCOMPARE(t->dialogs->alerts.first().buttons,
             (QStringList {QStringLiteral("Open Output Folder"), QStringLiteral("Close")}));
    QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(folder)});
    // entryList sorts by name, so the lists compare in a fixed order, and an extra file in the
    // folder would fail the check as surely as a lacking one.
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList {QStringLiteral("segment_1.mp4"), QStringLiteral("segment_2.mp4"),
                           QStringLiteral("segment_3.mp4")}));
    for (int k = 1; k <= 3; ++k) {
        const QString path = QDir(folder).filePath(QStringLiteral("segment_%1.mp4").arg(k));
        QVERIFY(qAbs(Probe_Duration(path) - 1.0) <= 0.05);
        // Slice leaves no segment under the same name in the work folder, unlike Split Audio,
        // whose test expects its .mp4 segments to stay there.
        QVERIFY(!QFileInfo::exists(t->Work(QStringLiteral("segment_%1.mp4").arg(k))));
    }
    // One channel is tested against 180 of 255, since lossy coding does not give back the exact
    // colour. The middle of the segment, 0.5 s, is the farthest point from both cuts.
    QVERIFY(Frame_Colour(QDir(folder).filePath(QStringLiteral("segment_1.mp4")), 0.5).red() > 180);
    QVERIFY(Frame_Colour(QDir(folder).filePath(QStringLiteral("segment_3.mp4")), 0.5).blue() > 180);
    QVERIFY(!t->app->windowProgress);
}

// The first run writes a red picture from 10 %, the second a blue one from 60 %. Both use the name
// segment_1.mp4, so the colour at the end tells whose file is left.
void Tst_Slice_Audio::Slice_Twice_Leaves_The_Second_Run()
{
    Add({10});
    // Queued twice because each of the two Slice commands opens its own chooser.
    t->dialogs->folder_answers << folder << folder;
    Await(t->app->OnToolbarSlice());
    // Without this the second run would hold two segments and write segment_2.mp4 as well.
    t->app->OnToolbarRemoveAllSegments();
    Add({60});
    // Queued only now, since the Success alert of the first run would have taken it otherwise.
    t->dialogs->alert_answers << 0; // Replace
    Await(t->app->OnToolbarSlice());
    QCOMPARE(t->dialogs->Messages(),
             (QStringList {QStringLiteral("Success"), QStringLiteral("Replace 1 existing file?"),
                           QStringLiteral("Success")}));
    QCOMPARE(t->dialogs->alerts.at(1).buttons,
             (QStringList {QStringLiteral("Replace"), QStringLiteral("Cancel")}));
    QVERIFY(t->dialogs->alerts.at(1).informative.contains(QLatin1String("segment_1.mp4")));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("segment_1.mp4")});
    QVERIFY(Frame_Colour(QDir(folder).filePath(QStringLiteral("segment_1.mp4")), 0.5).blue() > 180);
}

void Tst_Slice_Audio::Existing_Files_Are_Replaced_Only_When_Agreed_data()
{
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("replace");
    QTest::newRow("slice, replaced") << false << true;
    QTest::newRow("slice, cancelled") << false << false;
    QTest::newRow("split audio, replaced") << true << true;
    QTest::newRow("split audio, cancelled") << true << false;
}

// Three files of the user's lie in the folder, but two segments are cut. The question has to count
// and name the two that would be overwritten, and the third has to survive whatever the answer is.
void Tst_Slice_Audio::Existing_Files_Are_Replaced_Only_When_Agreed()
{
    QFETCH(bool, split);
    QFETCH(bool, replace);
    const QString extension = split ? QStringLiteral("aac") : QStringLiteral("mp4");
    const QStringList names = {QStringLiteral("segment_1.") + extension,
                               QStringLiteral("segment_2.") + extension,
                               QStringLiteral("segment_3.") + extension};
    for (const QString &name : names) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    Add({60, 10});
    t->dialogs->folder_answers << folder;
    // Index 0 is Replace and 1 is Cancel, in the order of the buttons checked below.
    t->dialogs->alert_answers << (replace ? 0 : 1);
    Await(split ? t->app->OnToolbarSplitAudio() : t->app->OnToolbarSlice());
    const Scripted_Dialogs::Alert_Record question = t->dialogs->alerts.first();
    QCOMPARE(question.message, QStringLiteral("Replace 2 existing files?"));
    QVERIFY(question.informative.contains(names.at(0)));
    QVERIFY(question.informative.contains(names.at(1)));
    QVERIFY(!question.informative.contains(names.at(2)));
    QCOMPARE(question.buttons, (QStringList {QStringLiteral("Replace"), QStringLiteral("Cancel")}));
    for (qsizetype k = 0; k < names.size(); ++k) {
        const QString path = QDir(folder).filePath(names.at(k));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const bool untouched = file.readAll() == "the user's own";
        // With Replace, files 0 and 1 must have changed and file 2 must not. With Cancel the right
        // side is true for all three, so each must still hold the user's text.
        QVERIFY2(untouched == (!replace || k == 2), qPrintable(names.at(k)));
        if (!untouched)
            QVERIFY(qAbs(Probe_Duration(path) - 1.0) <= 0.1);
    }
    if (replace) {
        QCOMPARE(t->dialogs->Messages().last(), QStringLiteral("Success"));
    } else {
        // The question is the sole alert: cancelling it brings neither a success nor a failure
        // message.
        QCOMPARE(t->dialogs->alerts.size(), 1);
        QVERIFY(
            QDir(t->app->s_Output_Folder).entryList({QStringLiteral("segment_*")}).isEmpty()); // no work done
    }
}

void Tst_Slice_Audio::Work_Folder_Is_Refused_data()
{
    QTest::addColumn<bool>("split");
    QTest::newRow("slice") << false;
    QTest::newRow("split audio") << true;
}

void Tst_Slice_Audio::Work_Folder_Is_Refused()
{
    QFETCH(bool, split);
    Add({10});
    // The work folder itself, then one of another running copy: each is emptied at some start.
    const QString other_copy = t->app->Work_Root() + QStringLiteral("/4242");
    QDir().mkpath(other_copy);
    // Two refused folders, then a good one. Each refusal that is answered with Choose Again opens
    // the chooser anew, which makes three choosers and two refusals before the success.
    t->dialogs->folder_answers << t->app->s_Output_Folder << other_copy << folder;
    t->dialogs->alert_answers << 0 << 0; // Choose Again, twice
    Await(split ? t->app->OnToolbarSplitAudio() : t->app->OnToolbarSlice());
    QCOMPARE(t->dialogs->folder_messages.size(), 3);
    QCOMPARE(t->dialogs->Messages(),
             (QStringList {QStringLiteral("Your files cannot be saved in Kestrana's work folder."),
                           QStringLiteral("Your files cannot be saved in Kestrana's work folder."),
                           QStringLiteral("Success")}));
    QCOMPARE(t->dialogs->alerts.first().buttons,
             (QStringList {QStringLiteral("Choose Again"), QStringLiteral("Cancel")}));
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             QStringList {split ? QStringLiteral("segment_1.aac") : QStringLiteral("segment_1.mp4")});
    QVERIFY(QDir(other_copy).entryList(QDir::Files).isEmpty());

    // Cancel in the refusal ends the command.
    t->dialogs->alerts.clear();
    // No alert answer is queued for this refusal. The recorded choosers were not cleared, so the
    // count goes from 3 to 4; a fifth would mean that the command had asked again.
    t->dialogs->folder_answers << t->app->s_Output_Folder;
    Await(split ? t->app->OnToolbarSplitAudio() : t->app->OnToolbarSlice());
    QCOMPARE(t->dialogs->Messages(),
             QStringList {QStringLiteral("Your files cannot be saved in Kestrana's work folder.")});
    QCOMPARE(t->dialogs->folder_messages.size(), 4);
}

void Tst_Slice_Audio::Slice_Never_Replaces_The_Edited_Video()
{
    // The edited video carries the very name that Slice gives its first file, in the very folder
    // chosen first.
    const QString source = QDir(folder).filePath(QStringLiteral("segment_1.mp4"));
    QVERIFY(QFile::copy(clip, source));
    Use_Video(*t->app, source, true);
    Add({60, 10});
    const QString other = t->home.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    t->dialogs->folder_answers << folder << other;
    t->dialogs->alert_answers << 0; // Choose Again
    Await(t->app->OnToolbarSlice());
    QCOMPARE(t->dialogs->Messages(),
             (QStringList {QStringLiteral("The video you are editing would be replaced."),
                           QStringLiteral("Success")}));
    QVERIFY(t->dialogs->alerts.first().informative.contains(QLatin1String("segment_1.mp4")));
    // Still the full 20 s: had a segment been written over it, the file would last 1 s.
    QVERIFY(qAbs(Probe_Duration(source) - 20.0) <= 0.1);
    QCOMPARE(QDir(other).entryList(QDir::Files),
             (QStringList {QStringLiteral("segment_1.mp4"), QStringLiteral("segment_2.mp4")}));
}

// With no folder answer queued, the chooser counts as cancelled. Both commands must then end
// without an alert, and the empty work folder shows that the choice is asked for before cutting
// begins.
void Tst_Slice_Audio::Cancelled_Folder_Chooser_Writes_Nothing()
{
    Add({10});
    Await(t->app->OnToolbarSlice());
    Await(t->app->OnToolbarSplitAudio());
    QCOMPARE(t->dialogs->folder_messages.size(), 2);
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY(QDir(t->app->s_Output_Folder).entryList({QStringLiteral("segment_*")}).isEmpty());
}

// Two segments of 1 s, added right to left, must come out as one 2 s sound file in the order of
// the video.
void Tst_Slice_Audio::Trim_Audio_Gives_The_Total_Length()
{
    Add({60, 10});
    const QString destination = QDir(folder).filePath(QStringLiteral("sound.aac"));
    t->dialogs->save_answers << destination;
    Await(t->app->OnToolbarTrimAudio());
    QCOMPARE(t->dialogs->save_requests.first(),
             (QPair<QString, QString>(QStringLiteral("Select a folder to save the trimmed audio"),
                                      QStringLiteral("output.aac"))));
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(t->dialogs->alerts.first().informative, QStringLiteral("Audio file saved successfully."));
    QCOMPARE(t->dialogs->alerts.first().buttons.first(), QStringLiteral("Play Audio File"));
    QCOMPARE(Probe_Stream_Kinds(destination), QStringList {QStringLiteral("audio")});
    QVERIFY2(qAbs(Probe_Duration(destination) - 2.0) <= 0.1,
             qPrintable(QString::number(Probe_Duration(destination))));
    // The segment at 10 % (under the 440 Hz tone) comes first, the one at 60 % (880 Hz) second.
    const double first = Tone_Frequency(destination, 0.2, 0.6),
                 second = Tone_Frequency(destination, 1.2, 0.6);
    // The windows run from 0.2 to 0.8 s and from 1.2 to 1.8 s, clear of the join at 1 s. The
    // tolerances of 20 and 40 Hz are the same share of 440 and 880.
    QVERIFY2(qAbs(first - 440.0) < 20.0 && qAbs(second - 880.0) < 40.0,
             qPrintable(QStringLiteral("%1 Hz, then %2 Hz").arg(first).arg(second)));
    QVERIFY(QFileInfo::exists(t->Work(QStringLiteral("output.mp4"))));
}

void Tst_Slice_Audio::Split_Audio_Gives_One_File_Per_Segment()
{
    Add({60, 10});
    t->dialogs->folder_answers << folder;
    Await(t->app->OnToolbarSplitAudio());
    QCOMPARE(t->dialogs->folder_messages,
             QStringList {QStringLiteral("Select an output folder to save the audio segment(s).")});
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(t->dialogs->alerts.first().informative,
             QStringLiteral("Audio segment(s) created successfully."));
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList {QStringLiteral("segment_1.aac"), QStringLiteral("segment_2.aac")}));
    // AAC holds sound in whole frames of 1024 samples, so a file cannot end at an exact second;
    // hence a wider tolerance than for the video segments.
    for (const char *name : {"segment_1.aac", "segment_2.aac"})
        QVERIFY(qAbs(Probe_Duration(QDir(folder).filePath(QLatin1String(name))) - 1.0) <= 0.1);
    // Index 1 is the leftmost segment (440 Hz), though it was added second.
    const double first = Tone_Frequency(QDir(folder).filePath(QStringLiteral("segment_1.aac")), 0.1, 0.8);
    const double second = Tone_Frequency(QDir(folder).filePath(QStringLiteral("segment_2.aac")), 0.1, 0.8);
    QVERIFY2(qAbs(first - 440.0) < 20.0 && qAbs(second - 880.0) < 40.0,
             qPrintable(QStringLiteral("%1 Hz, then %2 Hz").arg(first).arg(second)));
    // The video segments stay in the work folder beside the finished sound files.
    QVERIFY(QFileInfo::exists(t->Work(QStringLiteral("segment_1.mp4"))));
    QVERIFY(QFileInfo::exists(t->Work(QStringLiteral("segment_2.mp4"))));
}

void Tst_Slice_Audio::No_Sound_Is_Said_Plainly_data()
{
    QTest::addColumn<bool>("split");
    QTest::newRow("trim audio") << false;
    QTest::newRow("split audio") << true;
}

// The answer queued for the folder chooser must stay unused: the command has to refuse before it
// opens a panel, not after the user has picked a place.
void Tst_Slice_Audio::No_Sound_Is_Said_Plainly()
{
    QFETCH(bool, split);
    Use_Video(*t->app, silent, false);
    Add({10});
    t->dialogs->folder_answers << folder;
    Await(split ? t->app->OnToolbarSplitAudio() : t->app->OnToolbarTrimAudio());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("This video has no sound.")});
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(t->dialogs->folder_messages.isEmpty());
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void Tst_Slice_Audio::Failing_Extraction_Shows_Failure()
{
    Add({60, 10});
    // From here on the app runs the fake tool instead of ffmpeg, in a mode where the copying of
    // the sound fails.
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("fail-audio-copy");
    t->dialogs->folder_answers << folder;
    Await(t->app->OnToolbarSplitAudio());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Split audio failed.")});
    // The alert has to name the segment it stopped at and pass on the tool's own words.
    QVERIFY(t->dialogs->alerts.first().informative.contains(QLatin1String("segment 1 of 2")));
    QVERIFY(t->dialogs->alerts.first().informative.contains(QLatin1String("Audio copy failed")));

    t->dialogs->alerts.clear();
    Await(t->app->OnToolbarTrimAudio());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Trim audio failed.")});
    // The failure comes before the save panel, so the user is not asked for a place for a file
    // that does not exist.
    QVERIFY(t->dialogs->save_requests.isEmpty());
}

// Called without Await, since the checks follow directly: no alert, no chooser, and the one
// segment still there.
void Tst_Slice_Audio::Concatenate_Audio_Does_Nothing()
{
    Add({10});
    t->app->OnToolbarConcatenateAudio();
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY(t->dialogs->folder_messages.isEmpty());
    QCOMPARE(t->app->array_Segments.size(), 1);
}

void Tst_Slice_Audio::Audio_Only_File_Is_Trimmed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("trim_audio"); // else Trim
    QTest::addColumn<bool>("prepared"); // through the preparation's MPEG copy, else edited as it is
    QTest::newRow("m4a, Trim") << "tones.m4a" << false << false;
    QTest::newRow("mp3, Trim Audio") << "tones.mp3" << true << false;
    QTest::newRow("m4a prepared as the player hands it over, Trim") << "tones.m4a" << false << true;
    QTest::newRow("mp3 prepared as the player hands it over, Trim Audio") << "tones.mp3" << true << true;
}

void Tst_Slice_Audio::Audio_Only_File_Is_Trimmed()
{
    QFETCH(QString, name);
    QFETCH(bool, trim_audio);
    QFETCH(bool, prepared);
    // 20 s of sound alone: 440 Hz for the first ten, 880 Hz for the rest.
    const QString path = media.filePath(name);
    // Two rows share each file name, so the file is made by the first row that needs it and found
    // in the media folder by the other.
    if (!QFileInfo::exists(path)) {
        QProcess ffmpeg;
        // The commas inside the expression are escaped because ffmpeg would read them as
        // separators between filters. The segment at 10 % starts at 2 s, under 440 Hz, and the one
        // at 60 % at 12 s, under 880 Hz.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      "aevalsrc=sin(2*PI*if(lt(t\\,10)\\,440\\,880)*t):s=44100:d=20", path});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QCOMPARE(Probe_Stream_Kinds(path), QStringList {QStringLiteral("audio")});
    }
    if (prepared) {
        // The player finds no picture, but sound plays as it is: no copy is made, the file is edited.
        t->app->s_File_Path = path;
        t->app->b_Use_Original_File = false;
        // Made before the routine is started, so the signal cannot slip by unseen.
        QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
        t->app->TimerShowWindowProgressRoutine();
        QVERIFY(finished.wait(60000));
        QCOMPARE(t->app->sVideoFile, path);
        // The field holds a number rather than a bool: 1 means that sound was found.
        QCOMPARE(t->app->bHasAudio, quintptr(1));
        QVERIFY(t->dialogs->alerts.isEmpty());
    } else {
        Use_Video(*t->app, path, true);
    }
    Add({60, 10});
    const QString destination =
        QDir(folder).filePath(trim_audio ? QStringLiteral("cut.aac") : QStringLiteral("cut.mp4"));
    t->dialogs->save_answers << destination;
    Await(trim_audio ? t->app->OnToolbarTrimAudio() : t->app->OnToolbarTrim());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    // Holds for the .mp4 of Trim too: no picture stream is added to a file that had none.
    QCOMPARE(Probe_Stream_Kinds(destination), QStringList {QStringLiteral("audio")});
    QVERIFY2(qAbs(Probe_Duration(destination) - 2.0) <= 0.15,
             qPrintable(QString::number(Probe_Duration(destination))));
    const double first = Tone_Frequency(destination, 0.2, 0.6),
                 second = Tone_Frequency(destination, 1.2, 0.6);
    QVERIFY2(qAbs(first - 440.0) < 20.0 && qAbs(second - 880.0) < 40.0,
             qPrintable(QStringLiteral("%1 Hz, then %2 Hz").arg(first).arg(second)));
}

// Makes the main function. The moc file has to be included at the end because the class with
// Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(Tst_Slice_Audio)
#include "tst_slice_audio.moc"
