/*
 * Tests the joining of videos by stream copy on two levels. The plan and check tests build
 * Join_Source values by hand, with made-up paths, and compare what Plan_Copy_Join, Copy_Join_Note
 * and Copy_Join_Check_Problem return. The others make short clips with ffmpeg, drive the
 * application through queued dialog answers and the order window, then measure the joined file by
 * picture hashes, duration and tone frequency. A dialog answer has to be queued before the call
 * that asks for it, and the work runs in the background, so each of these tests waits before it
 * reads a result.
 */
#include "Test_Support.h"
#include "join/Copy_Join_Plan.h"
#include "join/Window_Concatenate_Dimension.h"
#include "join/Window_Order_Concatenate.h"
#include "tools/Window_Progress.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

// Join Without Re-encoding: sources of one kind joined by stream copy, picture for picture; a source that
// differs re-encoded alone to match the first; every shared track kept, the sound on its picture.
class Tst_Join_Copy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Treatment_data();
    void Treatment();
    void Unmatchable_First_Is_Refused();
    void Check_data();
    void Check();
    void Matching_Sources_Are_Copied_Picture_For_Picture();
    void One_Differing_Source_Is_Re_Encoded_Alone_data();
    void One_Differing_Source_Is_Re_Encoded_Alone();
    void Two_Sound_Tracks_Are_Both_Kept();
    void Cancel_In_The_Order_Window_Keeps_Nothing();
    void Cancel_While_It_Runs_Keeps_The_Order();
    void Failure_While_It_Runs_Keeps_Nothing();
    void Join_Videos_Order_Window_Shows_Details_And_Cancels();

private:
    // A clip: colour over a test pattern's size and rate, a tone (0: no sound), optional second tone track.
    QString Clip(const QString &name, const QString &size, int rate, double seconds, int tone,
                 int second_tone = 0);
    // Joins through the controller and the order window; returns the joined file (empty: it failed).
    QString Join(Test_App &t, const QStringList &sources);
    static QString Probe_Text(const QStringList &arguments);
    // Holds the generated clips for the whole run, so that tests using the same clip encode it
    // once; the folder is deleted with the test object.
    QTemporaryDir media;
};

// Qt Test runs this once before the other slots, and a failure here skips them all: without the
// folder no clip could be written.
void Tst_Join_Copy::initTestCase()
{
    QVERIFY(media.isValid());
}

// The picture is input 0 and each tone above 0 adds one more input, so the sound inputs are
// numbered from 1 without gaps. The tone is what later tells the clips apart by ear: 440 Hz from
// one source, 880 Hz from another.
QString Tst_Join_Copy::Clip(const QString &name, const QString &size, int rate, double seconds, int tone,
                            int second_tone)
{
    const QString path = media.filePath(name);
    // A file already there is returned without a look at the other arguments. Two calls with one
    // name must therefore ask for the same clip, or the second gets the first one's size, rate and
    // sound.
    if (QFileInfo::exists(path))
        return path;
    const QString length = QString::number(seconds);
    QStringList arguments = {
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size).arg(rate).arg(length)};
    // Picture and tones get the same length, so a clip's sound is not deliberately shorter than
    // its picture, which would be a reason to re-encode it.
    for (int frequency : {tone, second_tone}) {
        if (frequency > 0)
            arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                      << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
                             .arg(frequency)
                             .arg(length);
    }
    // Explicit maps are needed because ffmpeg by itself picks only one sound stream, and the
    // second tone would be lost.
    arguments << QStringLiteral("-map") << QStringLiteral("0:v");
    // Adding the two comparisons counts the sound inputs: 440 and 660 give 2, so 1:a and 2:a are
    // mapped; 440 and 0 give 1; a silent clip gives 0 and the loop does not run.
    for (int n = 1; n <= (tone > 0) + (second_tone > 0); ++n)
        arguments << QStringLiteral("-map") << QStringLiteral("%1:a").arg(n);
    // The same codec, pixel format and channel count for every clip leave size, rate and sound
    // tracks as the differences a test chooses. With -g 25 a key frame comes at least every 25
    // pictures.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("ultrafast") << QStringLiteral("-g") << QStringLiteral("25")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a")
              << QStringLiteral("aac") << QStringLiteral("-ac") << QStringLiteral("2") << path;
    return Make_With_Ffmpeg(arguments, path, 60000);
}

// Runs ffprobe and returns what it printed. If it cannot start or prints nothing the text is
// empty, so the comparison in the caller fails rather than this helper.
QString Tst_Join_Copy::Probe_Text(const QStringList &arguments)
{
    QProcess probe;
    // An empty standard input keeps the tool from waiting on the terminal the tests were started
    // from.
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"), arguments);
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput());
}

// The whole path for a test that only cares about the outcome: open dialog, order window, save
// dialog, join, and the opening of the result. An empty return covers each failure before the last
// wait, so callers compare Messages() as well to see what was said.
QString Tst_Join_Copy::Join(Test_App &t, const QStringList &sources)
{
    t.dialogs->open_answers << sources;
    t.app->OnToolbarConcatenateWithoutReencoding();
    // Either the order window opens or an alert explains why not; waiting for both ends a refused
    // join at once instead of after 60 seconds.
    if (!Wait_For(
            [&] { return t.app->p_Window_Order_Concatenate != nullptr || !t.dialogs->alerts.isEmpty(); },
            60000))
        return QString();
    Window_Order_Concatenate *order = t.app->p_Window_Order_Concatenate;
    if (!order)
        return QString();
    QSignalSpy prepared(t.app.get(), &AppDelegate::Preparation_Finished);
    // The name comes from the first source and keeps its suffix: two-a.mkv gives joined-two-a.mkv
    // in the clip folder.
    t.dialogs->save_answers << media.filePath(
        QStringLiteral("joined-%1.%2")
            .arg(QFileInfo(sources.first()).completeBaseName(), QFileInfo(sources.first()).suffix()));
    order->OnConcatenate();
    if (!Wait_For([&] { return !t.app->Copy_Join_Running(); }, 180000))
        return QString();
    // The list must hold exactly this one message, so a success that came with another alert
    // counts as a failure too.
    if (t.dialogs->Messages() != QStringList {QStringLiteral("Success")})
        return QString();
    // A successful join is then opened for editing; the wait gives that preparation time to end
    // before the caller reads or closes anything.
    prepared.wait(60000);
    return t.app->s_File_Path;
}

namespace {
// Describes a source as probing would, without a file. The defaults are one 10 second H.264 clip
// at 1920x1080 with one stereo AAC track, so two plain calls differ only in path and a test
// changes just the field it is about.
Join_Source Source(const QString &path, const QString &size = QStringLiteral("1920x1080"),
                   const QString &rate = QStringLiteral("25/1"), int sounds = 1, double seconds = 10)
{
    Join_Source source;
    source.path = path;
    source.bytes = 1000;
    source.duration = seconds;
    source.video = {{QStringLiteral("codec_name"), QStringLiteral("h264")},
                    {QStringLiteral("profile"), QStringLiteral("High")},
                    {QStringLiteral("level"), QStringLiteral("40")},
                    {QStringLiteral("width"), size.section(u'x', 0, 0)},
                    {QStringLiteral("height"), size.section(u'x', 1, 1)},
                    {QStringLiteral("pix_fmt"), QStringLiteral("yuv420p")},
                    {QStringLiteral("r_frame_rate"), rate},
                    {QStringLiteral("time_base"), QStringLiteral("1/12800")},
                    {QStringLiteral("has_b_frames"), QStringLiteral("2")},
                    {QStringLiteral("sample_aspect_ratio"), QStringLiteral("1:1")},
                    {QStringLiteral("field_order"), QStringLiteral("progressive")}};
    source.video_duration = seconds;
    // Counted at 25 pictures a second whatever rate is passed: 10 seconds give 250.
    source.frames = qint64(seconds * 25);
    for (int k = 0; k < sounds; ++k) {
        Join_Sound sound;
        sound.fields = {{QStringLiteral("codec_name"), QStringLiteral("aac")},
                        {QStringLiteral("profile"), QStringLiteral("LC")},
                        {QStringLiteral("sample_rate"), QStringLiteral("48000")},
                        {QStringLiteral("channels"), QStringLiteral("2")}};
        sound.duration = seconds;
        // An AAC packet holds 1024 samples, so 10 seconds at 48000 Hz are 468.75 packets, cut to
        // 468.
        sound.packets = qint64(seconds * 48000 / 1024);
        source.sounds << sound;
    }
    // The default stands for streams already laid out as the join wants them; a row clears it to
    // bring in a stream the join does not take.
    source.plain_layout = true;
    return source;
}
} // namespace

// The test table stores its cells by meta-type, so a Join_Source column needs the type declared.
// The macro has to stand outside the unnamed namespace above.
Q_DECLARE_METATYPE(Join_Source)

void Tst_Join_Copy::Treatment_data()
{
    // Only the middle one of three sources varies. Treatment() puts an unchanged source on either
    // side of it, so each row also shows that a difference does not spread to its neighbours.
    QTest::addColumn<Join_Source>("middle");
    QTest::addColumn<int>("treatment");
    QTest::addColumn<QString>("reason");
    QTest::newRow("same parameters: copied") << Source("/v/b.mp4") << int(Join_Item::Copied) << QString();
    QTest::newRow("other frame size") << Source("/v/b.mp4", "1280x720") << int(Join_Item::Encoded)
                                      << "its frame size is 1280×720, not 1920×1080";
    // 30000/1001 is 29.97 when rounded to two places, which is how the reason shows it.
    QTest::newRow("other frame rate") << Source("/v/b.mp4", "1920x1080", "30000/1001")
                                      << int(Join_Item::Encoded) << "its frame rate is 29.97 fps, not 25 fps";
    QTest::newRow("silent") << Source("/v/b.mp4", "1920x1080", "25/1", 0) << int(Join_Item::Sound_Encoded)
                            << "it has no sound";
    // A difference in the sound alone costs only the sound: the expected treatment is
    // Sound_Encoded, not Encoded, so the picture stays a copy.
    Join_Source other_rate = Source("/v/b.mp4");
    other_rate.sounds[0].fields[QStringLiteral("sample_rate")] = QStringLiteral("44100");
    QTest::newRow("other sample rate")
        << other_rate << int(Join_Item::Sound_Encoded) << "its sound's sample rate is 44100, not 48000";
    // The picture lasts 10 seconds and the sound 9.5, hence 0.50 s. Joined as it is, such a source
    // would let the next one's sound start before its picture.
    Join_Source short_sound = Source("/v/b.mp4");
    short_sound.sounds[0].duration = 9.5;
    QTest::newRow("sound ends early")
        << short_sound << int(Join_Item::Sound_Encoded) << "its sound ends 0.50 s before its picture";
    // Nothing differs in codec or parameters here, only in which streams there are, so the streams
    // are copied into a new file without any encoding.
    Join_Source subtitles = Source("/v/b.mp4");
    subtitles.plain_layout = false;
    QTest::newRow("a subtitle stream as well")
        << subtitles << int(Join_Item::Rewrapped) << "its streams are put in the first one's order";
    QTest::newRow("a second sound track")
        << Source("/v/b.mp4", "1920x1080", "25/1", 2) << int(Join_Item::Rewrapped)
        << "its streams are put in the first one's order";
    // The size and rate match, yet the profile alone is enough for the picture to be encoded
    // again.
    Join_Source profile = Source("/v/b.mp4");
    profile.video[QStringLiteral("profile")] = QStringLiteral("Main");
    QTest::newRow("other profile") << profile << int(Join_Item::Encoded) << "its profile is Main, not High";
}

// Checks one row against the plan as a whole: the choice for each source, the files the join
// reads, the command lines and the text shown to the user. No command is run.
void Tst_Join_Copy::Treatment()
{
    QFETCH(Join_Source, middle);
    QFETCH(int, treatment);
    QFETCH(QString, reason);
    const Copy_Join_Plan plan = Plan_Copy_Join({Source("/v/a.mp4"), middle, Source("/v/c.mp4")},
                                               "/w/join-1/sources", "/w/join-1/joined");
    QCOMPARE(plan.refusal, QString());
    // The output path is passed without a suffix; the plan adds the one of the first source.
    QCOMPARE(plan.output, QStringLiteral("/w/join-1/joined.mp4"));
    QCOMPARE(plan.items.size(), 3);
    QCOMPARE(int(plan.items.at(0).treatment), int(Join_Item::Copied));
    QCOMPARE(int(plan.items.at(2).treatment), int(Join_Item::Copied));
    QCOMPARE(int(plan.items.at(1).treatment), treatment);
    QCOMPARE(plan.items.at(1).reason, reason);
    // The first source sets the number of tracks here. It stays 1 for the silent middle, which
    // gets a track made for it, and for the one with two, which loses the second.
    QCOMPARE(plan.sound_tracks, 1);
    // One run for the differing source, if any, then the join; the others are read as they are.
    QCOMPARE(plan.steps.size(), treatment == Join_Item::Copied ? 1 : 2);
    // A copied source needs no file of its own in the work folder, so its part is the source
    // itself.
    QCOMPARE(plan.items.at(0).part, QStringLiteral("/v/a.mp4"));
    QCOMPARE(plan.items.at(2).part, QStringLiteral("/v/c.mp4"));
    // The join is the last step because it reads the part that the step before it writes.
    const QStringList join = plan.steps.last().arguments;
    QVERIFY(join.contains(QStringLiteral("concat")));
    // Taking two arguments from the option on checks the option and its value together.
    QCOMPARE(join.mid(join.indexOf(QStringLiteral("-c")), 2), (QStringList {"-c", "copy"}));
    // The concat list must name the treated part, not the original, or the differing source would
    // be joined untreated.
    QVERIFY(plan.steps.last().list_text.contains(QStringLiteral("file '%1'").arg(plan.items.at(1).part)));
    const QString note = Copy_Join_Note(plan);
    if (treatment == Join_Item::Copied) {
        QCOMPARE(note, QStringLiteral("All 3 videos are joined by copying: nothing is re-encoded."));
        return;
    }
    QVERIFY2(note.contains(QStringLiteral("b.mp4")) && note.contains(reason), qPrintable(note));
    const QStringList run = plan.steps.first().arguments;
    // The part's name starts with the source's place counted from 1, so two sources with equal
    // file names in different folders would still get separate parts.
    QCOMPARE(plan.items.at(1).part, QStringLiteral("/w/join-1/sources/2-b.mp4"));
    QCOMPARE(run.last(), plan.items.at(1).part);
    if (treatment == Join_Item::Encoded) {
        // The fast cut's matched encoder, at the first one's size and rate.
        QVERIFY(run.contains(QStringLiteral("libx264")));
        // For an option that is missing indexOf gives -1, so the lookup reads the first argument
        // and the comparison fails instead of running out of range. This holds for the similar
        // checks below.
        QCOMPARE(run.at(run.indexOf(QStringLiteral("-profile:v")) + 1), QStringLiteral("high"));
        // The same number as has_b_frames in the first source.
        QCOMPARE(run.at(run.indexOf(QStringLiteral("-bf")) + 1), QStringLiteral("2"));
        QVERIFY(run.at(run.indexOf(QStringLiteral("-vf")) + 1).contains(QStringLiteral("scale=1920:1080")));
        QVERIFY(run.at(run.indexOf(QStringLiteral("-vf")) + 1).endsWith(QStringLiteral("fps=25/1")));
        // The fps filter above settles the picture rate; ffmpeg's passthrough mode is for handing
        // on the source's own timestamps.
        QVERIFY(!run.contains(QStringLiteral("passthrough")));
    } else if (treatment == Join_Item::Sound_Encoded) {
        // The picture is copied here, so only the sound options may name an encoder.
        QCOMPARE(run.mid(run.indexOf(QStringLiteral("-c:v")), 2), (QStringList {"-c:v", "copy"}));
        QCOMPARE(run.at(run.indexOf(QStringLiteral("-c:a:0")) + 1), QStringLiteral("aac"));
        QCOMPARE(run.at(run.indexOf(QStringLiteral("-ar:a:0")) + 1), QStringLiteral("48000"));
        // The sound is cut at the picture's length, 10 seconds, so that the next part starts with
        // both together.
        QVERIFY(run.at(run.indexOf(QStringLiteral("-filter:a:0")) + 1)
                    .contains(QStringLiteral("atrim=0:10.000000")));
        // A source with no sound gets silence, generated at the first source's sample rate and
        // channel count.
        if (middle.sounds.isEmpty())
            QVERIFY(run.contains(QStringLiteral("anullsrc=r=48000:cl=stereo")));
    } else {
        // All streams are copied. The second sound track of the middle source must not be mapped,
        // since the first source has only one.
        QCOMPARE(run.mid(run.indexOf(QStringLiteral("-c")), 2), (QStringList {"-c", "copy"}));
        QVERIFY(!run.contains(QStringLiteral("0:a:1")));
    }
}

// Covers the joins that are turned down while planning. A refusal is a text for the user, and an
// empty one means the plan can run.
void Tst_Join_Copy::Unmatchable_First_Is_Refused()
{
    Join_Source first = Source("/v/a.avi");
    first.video[QStringLiteral("codec_name")] = QStringLiteral("mpeg4");
    Join_Source same = Source("/v/b.avi");
    same.video[QStringLiteral("codec_name")] = QStringLiteral("mpeg4");
    // Copying needs no encoder.
    QCOMPARE(Plan_Copy_Join({first, same}, "/w", "/w/j").refusal, QString());
    // One different width means b.avi would have to be encoded to match an mpeg4 first source. The
    // refusal has to name the file and point to the command that can join it.
    Join_Source other = same;
    other.video[QStringLiteral("width")] = QStringLiteral("640");
    const QString refusal = Plan_Copy_Join({first, other}, "/w", "/w/j").refusal;
    QVERIFY2(refusal.contains(QStringLiteral("b.avi")) && refusal.contains(QStringLiteral("Join Videos…")),
             qPrintable(refusal));
    // A problem found in a source beforehand refuses the whole join, and the file name is put in
    // front of it.
    Join_Source pictureless = Source("/v/c.mp4");
    pictureless.problem = QStringLiteral("It has no pictures.");
    QCOMPARE(Plan_Copy_Join({Source("/v/a.mp4"), pictureless}, "/w", "/w/j").refusal,
             QStringLiteral("c.mp4 cannot be joined: It has no pictures."));
}

void Tst_Join_Copy::Check_data()
{
    // Each line of packet text is a stream number and a time in seconds: 0 is the picture, 1 the
    // sound. A part lasts 3 × 0.04 = 0.12 s, so the second one starts at 0.120.
    QTest::addColumn<QString>("packets");
    QTest::addColumn<QString>("problem");
    // Two parts of 3 pictures (0.04 s) and 2 sound packets each.
    const QString good = "0,0.000\n1,0.000\n0,0.040\n1,0.060\n0,0.080\n"
                         "0,0.120\n1,0.120\n0,0.160\n1,0.180\n0,0.200\n";
    QTest::newRow("aligned") << good << QString();
    QTest::newRow("reordered pictures at the join")
        << QString(good).replace("0,0.120\n", "0,0.160\n").replace("0,0.160\n1,0.180", "0,0.120\n1,0.180")
        << QString();
    // Dropping the last picture leaves 5 of 3 + 3, while the sound stays complete.
    QTest::newRow("a picture missing")
        << QString(good).remove("0,0.200\n") << "It holds 5 pictures instead of 6.";
    // Both sound packets of part 2 move by 0.080, so the counts still match and only the offset
    // from the picture's start at 0.120 gives it away.
    QTest::newRow("sound late at the join")
        << QString(good).replace("1,0.120", "1,0.200").replace("1,0.180", "1,0.260")
        << "At the start of part 2 the sound is 0.080 s off its picture.";
    // The first sound packet of part 2 remains, so its start is still right and only the count, 3
    // of 2 + 2, shows the loss.
    QTest::newRow("a sound packet missing")
        << QString(good).remove("1,0.180\n") << "Its sound holds 3 packets instead of 4.";
}

void Tst_Join_Copy::Check()
{
    QFETCH(QString, packets);
    QFETCH(QString, problem);
    // Both counts are then set by hand to fit the short packet text: at 0.12 s Source() would work
    // out 5 sound packets, not the 2 that Check_data() lists.
    Join_Source part = Source("/w/a.mp4", "1920x1080", "25/1", 1, 0.12);
    part.frames = 3;
    part.sounds[0].packets = 2;
    QCOMPARE(Copy_Join_Check_Problem({part, part}, 1, packets), problem);
}

// The full path with nothing to encode, step by step rather than through Join(), because the order
// window, the cancelled save dialog and the clean-up are checked on the way.
void Tst_Join_Copy::Matching_Sources_Are_Copied_Picture_For_Picture()
{
    const QString a = Clip(QStringLiteral("a.mp4"), QStringLiteral("320x240"), 25, 2, 440);
    const QString b = Clip(QStringLiteral("b.mp4"), QStringLiteral("320x240"), 25, 3, 880);
    const QString c = Clip(QStringLiteral("c.mp4"), QStringLiteral("320x240"), 25, 2, 440);
    Test_App t;
    t.Start();
    t.dialogs->open_answers << QStringList {a, b, c};
    t.app->OnToolbarConcatenateWithoutReencoding();
    QVERIFY(Wait_For([&] { return t.app->p_Window_Order_Concatenate != nullptr; }, 60000));
    Window_Order_Concatenate *order = t.app->p_Window_Order_Concatenate;
    QVERIFY(order->Copy_Join());
    QCOMPARE(order->windowModality(), Qt::ApplicationModal);
    // Nothing converted before the order is chosen.
    QVERIFY(QDir(t.Work(QStringLiteral("join-1/sources"))).isEmpty());
    QCOMPARE(order->Row_Text(1), QStringLiteral("b"));
    QCOMPARE(order->Cell_Text(1, 1), QStringLiteral("00:00:03.000"));
    QVERIFY2(order->Cell_Text(1, 2).startsWith(QStringLiteral("320×240, ")),
             qPrintable(order->Cell_Text(1, 2)));
    QCOMPARE(order->Cell_Text(1, 3), QStringLiteral("h264 / aac"));
    QCOMPARE(order->Note_Text(),
             QStringLiteral("All 3 videos are joined by copying: nothing is re-encoded."));
    QSignalSpy prepared(t.app.get(), &AppDelegate::Preparation_Finished);
    // The name is asked before anything runs; cancelling it keeps the order for another try.
    t.dialogs->on_destination = [&](const QString &) { QVERIFY(!t.app->Copy_Join_Running()); };
    // No save answer is queued yet, so this first request comes back as cancelled.
    order->OnConcatenate();
    QVERIFY(!t.app->Copy_Join_Running());
    QVERIFY(order->isVisible());
    QCOMPARE(t.dialogs->save_requests.size(), 1);
    QCOMPARE(t.dialogs->save_requests.first().first, QStringLiteral("Save the joined video"));
    // The suggestion is the first source's folder and base name with -joined added.
    QCOMPARE(t.dialogs->save_requests.first().second, media.filePath(QStringLiteral("a-joined.mp4")));
    const QString destination = t.home.filePath(QStringLiteral("all three.mp4"));
    t.dialogs->save_answers << destination;
    // The same window is used again; the second request finds the queued destination and the join
    // starts.
    order->OnConcatenate();
    QVERIFY(t.app->Copy_Join_Running());
    QVERIFY(Wait_For([&] { return !t.app->Copy_Join_Running(); }, 120000));
    // Printed before the comparison, which would otherwise stop the test without showing what the
    // alert said.
    for (const auto &alert : t.dialogs->alerts)
        qWarning("%s: %s", qPrintable(alert.message), qPrintable(alert.informative));
    QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QVERIFY(t.dialogs->alerts.last().informative.contains(QDir::toNativeSeparators(destination)));
    QCOMPARE(t.dialogs->alerts.last().buttons, (QStringList {"Show in Folder", "Close"}));
    const QString joined = t.app->s_File_Path;
    // Saved where asked and edited from there: nothing is left to save, nothing stays in the work folder.
    QCOMPARE(joined, destination);
    QVERIFY(t.app->s_Unsaved_Join.isEmpty());
    QVERIFY(!QFileInfo::exists(t.Work(QStringLiteral("join-1"))));
    QVERIFY(!t.app->p_Window_Order_Concatenate);

    // Every picture as the sources hold it, in order.
    QCOMPARE(Frame_Hashes(joined), Frame_Hashes(a) + Frame_Hashes(b) + Frame_Hashes(c));
    // The clips last 2 + 3 + 2 = 7 seconds; the allowance is two pictures of 0.04 s and 0.03 s
    // more, 0.11 s in all.
    QVERIFY2(qAbs(Probe_Duration(joined) - 7.0) <= 2 * 0.04 + 0.03,
             qPrintable(QString::number(Probe_Duration(joined))));
    // The sound follows its picture across each join.
    QVERIFY(qAbs(Tone_Frequency(joined, 0.5, 1.2) - 440) < 20);
    // The joins lie at 2.0 and 5.0 seconds. Short samples close before and after each must have
    // the tone of their own source, so sound that drifted across a join would be heard as the
    // wrong one. Such short samples get a wider tolerance.
    QVERIFY(qAbs(Tone_Frequency(joined, 1.75, 0.2) - 440) < 30);
    QVERIFY(qAbs(Tone_Frequency(joined, 2.05, 0.2) - 880) < 30);
    QVERIFY(qAbs(Tone_Frequency(joined, 4.75, 0.2) - 880) < 30);
    QVERIFY(qAbs(Tone_Frequency(joined, 5.05, 0.2) - 440) < 30);
    // The joined file is opened for editing after the success message, and its exact duration is
    // read once that has finished.
    QVERIFY(prepared.wait(60000));
    QVERIFY(t.app->f_Exact_Duration_in_Seconds > 6.5);
}

void Tst_Join_Copy::One_Differing_Source_Is_Re_Encoded_Alone_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("tone");
    QTest::addColumn<QString>("reason");
    // Each row differs from a.mp4 in one thing. The first two need new pictures, the silent one
    // only a sound track.
    QTest::newRow("other size") << "160x120" << 25 << 880 << "its frame size is 160×120, not 320×240";
    QTest::newRow("other frame rate") << "320x240" << 30 << 880 << "its frame rate is 30 fps, not 25 fps";
    QTest::newRow("silent") << "320x240" << 25 << 0 << "it has no sound";
}

void Tst_Join_Copy::One_Differing_Source_Is_Re_Encoded_Alone()
{
    QFETCH(QString, size);
    QFETCH(int, rate);
    QFETCH(int, tone);
    QFETCH(QString, reason);
    const QString a = Clip(QStringLiteral("a.mp4"), QStringLiteral("320x240"), 25, 2, 440);
    // Size, rate and tone are part of the name, so each row gets its own clip from the shared
    // folder.
    const QString odd =
        Clip(QStringLiteral("odd-%1-%2-%3.mp4").arg(size).arg(rate).arg(tone), size, rate, 2, tone);
    const QString c = Clip(QStringLiteral("c.mp4"), QStringLiteral("320x240"), 25, 2, 440);
    Test_App t;
    t.Start();
    t.dialogs->open_answers << QStringList {a, odd, c};
    t.app->OnToolbarConcatenateWithoutReencoding();
    QVERIFY(Wait_For([&] { return t.app->p_Window_Order_Concatenate != nullptr; }, 60000));
    const QString note = t.app->p_Window_Order_Concatenate->Note_Text();
    // Said before it starts: which file and why.
    QVERIFY2(note.contains(QFileInfo(odd).fileName()) && note.contains(reason), qPrintable(note));
    t.dialogs->save_answers << t.home.filePath(QStringLiteral("joined.mp4"));
    t.app->p_Window_Order_Concatenate->OnConcatenate();
    QVERIFY(Wait_For([&] { return !t.app->Copy_Join_Running(); }, 120000));
    for (const auto &alert : t.dialogs->alerts)
        qWarning("%s: %s", qPrintable(alert.message), qPrintable(alert.informative));
    QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("Success")});
    const QString joined = t.app->s_File_Path;
    QCOMPARE(joined, t.home.filePath(QStringLiteral("joined.mp4")));
    const QStringList hashes = Frame_Hashes(joined);
    const QStringList first = Frame_Hashes(a), last = Frame_Hashes(c);
    // Each source lasts 2 seconds and gives 50 pictures at 25 fps. The 30 fps clip has about 60 of
    // its own and must come out at 50 to fit the first one.
    QCOMPARE(hashes.size(), 50 + 50 + 50);
    // The matching ones copied: their pictures unchanged.
    QCOMPARE(hashes.mid(0, 50), first);
    QCOMPARE(hashes.mid(100, 50), last);
    if (tone == 0)
        QCOMPARE(hashes.mid(50, 50), Frame_Hashes(odd)); // only its sound was made
    // The stream has one size for the whole file, that of the first source, even when the middle
    // one was 160x120.
    QCOMPARE(Probe_Text({"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                         "-of", "csv=p=0", joined})
                 .trimmed(),
             QStringLiteral("320,240"));
    QVERIFY(qAbs(Tone_Frequency(joined, 0.5, 1.2) - 440) < 20);
    // Both sides are yes or no: a middle part with a tone must be heard above 100 Hz, and a silent
    // one must not.
    QCOMPARE(Tone_Frequency(joined, 2.5, 1.0) > 100, tone > 0);
    if (tone > 0)
        QVERIFY(qAbs(Tone_Frequency(joined, 2.3, 1.4) - tone) < 30);
    QVERIFY(qAbs(Tone_Frequency(joined, 4.3, 1.4) - 440) < 20);
    // The allowance of 0.12 s is three pictures at 25 fps, on 3 × 2 seconds.
    QVERIFY2(qAbs(Probe_Duration(joined) - 6.0) <= 0.12, qPrintable(QString::number(Probe_Duration(joined))));
}

// Matroska clips with two tones each. The copy must keep both tracks and their place after the
// picture, and the pictures must be unchanged.
void Tst_Join_Copy::Two_Sound_Tracks_Are_Both_Kept()
{
    const QString a = Clip(QStringLiteral("two-a.mkv"), QStringLiteral("320x240"), 25, 2, 440, 660);
    const QString b = Clip(QStringLiteral("two-b.mkv"), QStringLiteral("320x240"), 25, 2, 880, 1320);
    Test_App t;
    t.Start();
    const QString joined = Join(t, {a, b});
    QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(joined, media.filePath(QStringLiteral("joined-two-a.mkv")));
    QCOMPARE(Probe_Stream_Kinds(joined), (QStringList {"video", "audio", "audio"}));
    QCOMPARE(Frame_Hashes(joined), Frame_Hashes(a) + Frame_Hashes(b));
    QVERIFY2(qAbs(Probe_Duration(joined) - 4.0) <= 0.1, qPrintable(QString::number(Probe_Duration(joined))));
}

// Planning follows the order in the window, and leaving the window must undo all that opening it
// set up.
void Tst_Join_Copy::Cancel_In_The_Order_Window_Keeps_Nothing()
{
    const QString a = Clip(QStringLiteral("a.mp4"), QStringLiteral("320x240"), 25, 2, 440);
    const QString odd = Clip(QStringLiteral("odd-160x120-25-880.mp4"), QStringLiteral("160x120"), 25, 2, 880);
    Test_App t;
    t.Start();
    t.dialogs->open_answers << QStringList {a, odd};
    t.app->OnToolbarConcatenateWithoutReencoding();
    QVERIFY(Wait_For([&] { return t.app->p_Window_Order_Concatenate != nullptr; }, 60000));
    auto *order = t.app->p_Window_Order_Concatenate;
    // The order changes which one is re-encoded.
    order->tableFiles->selectRow(1);
    // Moving the odd clip up makes it the first, which the others have to match. So now a.mp4 is
    // the one to be encoded, and the note must have been worked out again.
    order->OnUp();
    QVERIFY2(order->Note_Text().contains(QStringLiteral("a.mp4 is re-encoded")),
             qPrintable(order->Note_Text()));
    order->OnCancel();
    // The window is gone after the cancel, so the order pointer must not be used from here on.
    QVERIFY(!t.app->p_Window_Order_Concatenate);
    QVERIFY(!QFileInfo::exists(t.Work(QStringLiteral("join-1"))));
    QVERIFY(!t.app->Command_Running());
    QVERIFY(t.app->s_File_Path.isEmpty());
    // Cancelling is the user's own choice and brings no alert.
    QCOMPARE(t.dialogs->Messages(), QStringList());
}

// A cancelled run must clean up its files but leave the window usable, which the second attempt
// proves by finishing with the same order.
void Tst_Join_Copy::Cancel_While_It_Runs_Keeps_The_Order()
{
    const QString a = Clip(QStringLiteral("a.mp4"), QStringLiteral("320x240"), 25, 2, 440);
    const QString odd = Clip(QStringLiteral("odd-160x120-25-880.mp4"), QStringLiteral("160x120"), 25, 2, 880);
    Test_App t;
    t.Start();
    t.dialogs->open_answers << QStringList {a, odd};
    t.app->OnToolbarConcatenateWithoutReencoding();
    QVERIFY(Wait_For([&] { return t.app->p_Window_Order_Concatenate != nullptr; }, 60000));
    auto *order = t.app->p_Window_Order_Concatenate;
    const QString destination = t.home.filePath(QStringLiteral("joined.mp4"));
    // One answer for each attempt, as the name is asked again on the second.
    t.dialogs->save_answers << destination << destination;
    order->OnConcatenate();
    // OnConcatenate() returns while the encoding is still running, which leaves time to cancel it.
    QVERIFY(t.app->Command_Running());
    QVERIFY(t.app->windowProgress);
    // The progress sheet's Cancel, before the re-encoding has written its part.
    t.app->Cancel_Current_Run();
    // The cancel only asks the run to stop; the files can be checked once it has ended.
    QVERIFY(Wait_For([&] { return !t.app->Copy_Join_Running(); }, 60000));
    QCOMPARE(t.dialogs->Messages(), QStringList());
    QVERIFY(!t.app->Command_Running());
    QVERIFY(t.app->s_File_Path.isEmpty());
    QVERIFY(t.app->s_Unsaved_Join.isEmpty());
    // QDir counts a folder that does not exist as empty too, so this holds whether the folder was
    // emptied or removed.
    QVERIFY(QDir(t.Work(QStringLiteral("join-1/sources"))).isEmpty());
    QVERIFY(!QFileInfo::exists(t.Work(QStringLiteral("join-1/joined.mp4"))));
    QVERIFY(!QFileInfo::exists(destination));
    // The order stays for another try, which succeeds.
    QVERIFY(order->isVisible());
    order->OnConcatenate();
    QVERIFY(Wait_For([&] { return !t.app->Copy_Join_Running(); }, 120000));
    QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(t.app->s_File_Path, destination);
}

// The join of the parts fails after a source was encoded again for it: neither that part nor a half-joined
// file is left, and the order stays for another try.
void Tst_Join_Copy::Failure_While_It_Runs_Keeps_Nothing()
{
    const QString a = Clip(QStringLiteral("a.mp4"), QStringLiteral("320x240"), 25, 2, 440);
    const QString odd = Clip(QStringLiteral("odd-160x120-25-880.mp4"), QStringLiteral("160x120"), 25, 2, 880);
    Test_App t;
    t.Start();
    t.dialogs->open_answers << QStringList {a, odd};
    t.app->OnToolbarConcatenateWithoutReencoding();
    QVERIFY(Wait_For([&] { return t.app->p_Window_Order_Concatenate != nullptr; }, 60000));
    auto *order = t.app->p_Window_Order_Concatenate;
    const QString destination = t.home.filePath(QStringLiteral("joined.mp4"));
    t.dialogs->save_answers << destination;
    // Replaced only once the order window is open, so that opening the sources is not affected.
    t.app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    // The text matches the join's output, join-1/joined.mp4, but not the part written under
    // join-1/sources. The encoding can therefore succeed and the step after it fails.
    Set_Fake_Mode("fail-when:join-1/joined.");
    order->OnConcatenate();
    QVERIFY(Wait_For([&] { return !t.app->Copy_Join_Running(); }, 120000));
    QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("Join failed.")});
    QVERIFY(!t.app->Command_Running());
    QVERIFY(t.app->s_Unsaved_Join.isEmpty());
    QVERIFY(QDir(t.Work(QStringLiteral("join-1/sources"))).isEmpty());
    // The pattern takes any suffix, so a partly written output is found whatever it is called.
    QCOMPARE(QDir(t.Work(QStringLiteral("join-1"))).entryList({QStringLiteral("joined.*")}, QDir::Files),
             QStringList());
    QVERIFY(!QFileInfo::exists(destination));
    QVERIFY(order->isVisible());
    // The environment belongs to the process and outlasts this test's application, so the mode has
    // to be cleared for the tests that follow.
    qunsetenv("FAKE_TOOL_MODE");
}

// The other join command uses the same order window. This checks that it shows the sources'
// details there without the notes and behaviour of the copying join.
void Tst_Join_Copy::Join_Videos_Order_Window_Shows_Details_And_Cancels()
{
    const QString a = Clip(QStringLiteral("a.mp4"), QStringLiteral("320x240"), 25, 2, 440);
    const QString silent = Clip(QStringLiteral("silent.mp4"), QStringLiteral("160x120"), 25, 3, 0);
    Test_App t;
    t.Start();
    t.dialogs->open_answers << QStringList {a, silent};
    t.app->OnToolbarConcatenate();
    QVERIFY(Wait_Until_Idle(*t.app));
    // Here a window for the output size comes before the order window; accepting it starts the
    // conversion that the next wait sits out.
    t.app->window_Concatenate_Dimension->OnOK();
    QVERIFY(Wait_Until_Idle(*t.app));
    auto *order = t.app->p_Window_Order_Concatenate;
    QVERIFY(order);
    QVERIFY(!order->Copy_Join());
    // Two decimals in this mode, where the copying join shows three.
    QCOMPARE(order->Cell_Text(0, 1), QStringLiteral("00:00:02.00"));
    QVERIFY2(order->Cell_Text(1, 2).startsWith(QStringLiteral("160×120, ")),
             qPrintable(order->Cell_Text(1, 2)));
    QCOMPARE(order->Cell_Text(1, 3), QStringLiteral("h264 / no sound"));
    QCOMPARE(order->Note_Text(), QString());
    // Unlike the copying join, this one has already written converted files when the order window
    // shows, so cancelling has something to delete.
    QVERIFY(QFileInfo::exists(t.app->arrayMPGs.first()));
    order->OnCancel();
    QVERIFY(!t.app->p_Window_Order_Concatenate);
    QVERIFY(!QFileInfo::exists(t.Work(QStringLiteral("join-1"))));
    QVERIFY(t.app->s_File_Path.isEmpty());
}

// Supplies main() with an application object and runs the slots. The include after it is needed
// because a Q_OBJECT class defined in a .cpp file has its generated code compiled in with that
// file.
QTEST_MAIN(Tst_Join_Copy)
#include "tst_join_copy.moc"
