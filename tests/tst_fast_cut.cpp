// Fast Trim and Fast Slice: the plan of parts, and the commands end to end with the real ffmpeg.
#include "Test_Support.h"
#include "export/Fast_Cut_Plan.h"
#include "export/Picture_Check.h"
#include "media/Keyframe_Index.h"
#include "tools/Tool_Run.h"
#include "tools/Window_Progress.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using Kinds = QList<int>;
using P = Fast_Part;

// 25 pictures a second, a keyframe every second.
Keyframe_List Synthetic_List(double seconds, const QString &codec = QStringLiteral("h264"),
                             double delay = 0.08)
{
    // Pictures are laid out from index alone, so a time converts to a picture number by
    // multiplying by 25: picture 33 stands at 1.32 s, and 8 seconds give pictures 0 to 199. The
    // expected counts in the plan tests below rest on this grid.
    Keyframe_List list;
    for (int k = 0; k < int(seconds * 25); ++k)
        list.frames << k * 0.04;
    // One keyframe per whole second, so pictures 0, 25, 50 and so on open a group. The last group
    // of an 8-second list starts at 7 s and has no keyframe after it, which is what the rows
    // ending at 8.0 exercise.
    for (int k = 0; k < int(seconds); ++k)
        list.keyframes << double(k);
    // Every keyframe counts as one a copy may start on. The real clip with open groups is where
    // the two lists differ.
    list.clean_keyframes = list.keyframes;
    list.valid = true;
    // The delay is in seconds: the default 0.08 is two pictures of 0.04 s held back for
    // reordering, and 0.12 is three.
    list.decode_delay = delay;
    // These are strings in the form ffprobe prints them, such as level 13 for 1.3. Tests overwrite
    // single keys to turn this into another kind of video.
    list.stream = {{"codec_name", codec},          {"profile", "High"},       {"level", "13"},
                   {"pix_fmt", "yuv420p"},         {"r_frame_rate", "25/1"},  {"time_base", "1/12800"},
                   {"field_order", "progressive"}, {"color_range", "unknown"}};
    return list;
}

// Builds a test clip by having ffmpeg encode its own generated pattern, and a 440 Hz tone when
// sound is wanted. At 25 pictures a second the default 8 seconds hold 200 pictures, which
// Slice_Is_Exact relies on.
QString Make_Source(const QString &folder, const QString &name, const QStringList &codec, bool audio = true,
                    double seconds = 8, const QString &sound_codec = QStringLiteral("aac"))
{
    const QString path = QDir(folder).filePath(name);
    QStringList arguments = {"-v",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             QStringLiteral("testsrc2=size=320x240:rate=25:duration=%1").arg(seconds)};
    // The tone must be added before any output option, because ffmpeg takes everything after the
    // last input as belonging to the output.
    if (audio)
        arguments << "-f"
                  << "lavfi"
                  << "-i" << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
    // The pixel format comes before the caller's codec options on purpose: ffmpeg lets the later
    // of two equal options win, so the 10-bit clip can pass its own -pix_fmt and override this
    // one.
    arguments << "-pix_fmt"
              << "yuv420p" << codec;
    if (audio)
        arguments << "-c:a" << sound_codec;
    arguments << path;
    return Make_With_Ffmpeg(arguments, path, 120000);
}

// Counts pictures by really decoding the first video stream rather than trusting a count stored in
// the container. Output that is not a number becomes 0, which fails every comparison made with it
// here.
int Decoded_Frames(const QString &path)
{
    return Run_Output(QStringLiteral("ffprobe"),
                      {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                       "stream=nb_read_frames", "-of", "csv=p=0", path})
        .section(u',', 0, 0) // a turned picture's side data follows
        .trimmed()
        .toInt();
}

// Decodes the whole file into ffmpeg's null output and returns what it printed. At log level error
// only errors reach the error stream, so an empty string means that none was reported.
QString Decode_Errors(const QString &path)
{
    QProcess process;
    // Without an input of its own ffmpeg could read keys from the terminal the tests run in.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "null", "-"});
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardError()).trimmed();
}

QString Last_Message(const Scripted_Dialogs &dialogs)
{
    return dialogs.alerts.isEmpty() ? QStringLiteral("(no alert)") : dialogs.alerts.last().message;
}

// The success alert names the saved file or folder in a paragraph of its own after the first; the rest is
// compared without it.
QString Last_Informative(const Scripted_Dialogs &dialogs)
{
    if (dialogs.alerts.isEmpty())
        return QStringLiteral("(no alert)");
    QStringList paragraphs = dialogs.alerts.last().informative.split(QStringLiteral("\n\n"));
    // The second paragraph is dropped only when it is an absolute path in a success alert. In any
    // other case it may hold text that a test wants to compare, such as the picture counts.
    if (dialogs.alerts.last().message == QLatin1String("Success") && paragraphs.size() > 1
        && QFileInfo(paragraphs.at(1)).isAbsolute())
        paragraphs.removeAt(1);
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString Saved_Paragraph(const Scripted_Dialogs &dialogs)
{
    const QStringList paragraphs = dialogs.alerts.isEmpty()
        ? QStringList()
        : dialogs.alerts.last().informative.split(QStringLiteral("\n\n"));
    // value() yields an empty string when there is no second paragraph, where at() would stop the
    // test program.
    return paragraphs.value(1);
}

// Lists the working files the commands write by the names they go under: parts, segment files and
// the joined output. Tests expect an empty list after success, failure and cancel alike.
QStringList Fast_Files(const QString &folder)
{
    return QDir(folder).entryList(
        {QStringLiteral("fast_*"), QStringLiteral("segment_*"), QStringLiteral("output.mp4")}, QDir::Files);
}

} // namespace

// Tests the planning functions on synthetic lists, without running a tool, and the two commands on
// small clips made by ffmpeg. Qt Test runs the private slots in the order declared, and a slot
// whose name ends in _data supplies the rows for the slot of the same name without it. The clips
// are made once, while the application object is new for each row.
class Tst_Fast_Cut : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Plans_Parts_data();
    void Plans_Parts();
    void Refuses_What_It_Cannot_Match_data();
    void Refuses_What_It_Cannot_Match();
    void Matched_Encoder_Arguments();
    void Short_Encodes_Beside_Others_data();
    void Short_Encodes_Beside_Others();
    void Segment_Times_As_The_Trim_Cuts_Them();
    void Check_Problem_data();
    void Check_Problem();
    void Concat_List_Quotes_Names();
    void Slice_Is_Exact_data();
    void Slice_Is_Exact();
    void Unsupported_Codec_Takes_The_Slow_Way_data();
    void Unsupported_Codec_Takes_The_Slow_Way();
    void Open_Groups_Take_The_Slow_Way();
    void Trim_Joins_Segments_With_Sound();
    void Trim_Output_Plays_In_The_Player();
    void Failed_Check_Redoes_The_Segment_Slowly_data();
    void Part_Without_Pictures_Takes_The_Slow_Way();
    void Failed_Check_Redoes_The_Segment_Slowly();
    void Failing_Part_Is_Reported_With_Its_Step_data();
    void Failing_Part_Is_Reported_With_Its_Step();
    void Cancel_In_Every_Stage_Removes_Every_Part_data();
    void Cancel_In_Every_Stage_Removes_Every_Part();
    void No_Part_Starts_After_The_Cancel();
    void Checks_And_Texts_Are_The_Trims();
    void Edge_Pictures_Of_The_Plan();
    void Edge_Picture_Problem_data();
    void Edge_Picture_Problem();
    void Picture_Late_By_One_Redoes_The_Segment_Slowly();
    void Altered_Copied_Packet_Redoes_The_Segment_Slowly_data();
    void Altered_Copied_Packet_Redoes_The_Segment_Slowly();
    void Encoded_Packet_Altered_After_Its_Check_Is_Found_data();
    void Encoded_Packet_Altered_After_Its_Check_Is_Found();

private:
    // Opens a clip and waits for its keyframes, so that the command under test starts with the
    // index ready. Tests that want the command to meet an unread index call Use_Video alone.
    void Use(const QString &path, bool audio);
    QString Fake_Beside_Probe();
    // Holds the source clips for the life of the test object. What a test writes goes below the
    // home folder of its own application instead.
    QTemporaryDir media;
    // Full paths of the clips, set in initTestCase. Clips without a field here are looked up by
    // file name in the media folder.
    QString b_frames, no_b_frames, mpeg4, h265, open_gop;
    // Replaced in init for each test and row, so that segments, queued dialog answers and recorded
    // alerts cannot pass from one to the next.
    std::unique_ptr<Test_App> t;
};

// Every clip gets a keyframe each 25 pictures, thus each second, so the same segment times fall on
// the same pictures in all of them. Scene-cut keyframes are switched off for H.264 and H.265,
// since an extra keyframe would shift the expected split into head, middle and tail.
void Tst_Fast_Cut::initTestCase()
{
    b_frames =
        Make_Source(media.path(), QStringLiteral("b frames.mp4"),
                    {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-sc_threshold", "0", "-bf", "2"});
    // The Baseline profile has no B-frames, so this clip covers a source whose pictures are stored
    // in the order they are shown.
    no_b_frames = Make_Source(media.path(), QStringLiteral("baseline.mp4"),
                              {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "baseline", "-g", "25",
                               "-sc_threshold", "0"});
    // MPEG-4 Part 2 is the codec the planner refuses to copy from, which sends each of its
    // segments the slow way.
    mpeg4 =
        Make_Source(media.path(), QStringLiteral("part2.mp4"), {"-c:v", "mpeg4", "-g", "25", "-q:v", "3"});
    // Closed groups are asked for explicitly: with open ones the keyframes could not all serve as
    // the start of a copy, and the expected copied counts would not hold.
    h265 = Make_Source(media.path(), QStringLiteral("h265.mp4"),
                       {"-c:v", "libx265", "-preset", "veryfast", "-x265-params",
                        "log-level=error:keyint=25:min-keyint=25:scenecut=0:open-gop=0"});
    // Here open groups are wanted. Pictures shown before a keyframe but stored after it refer back
    // to the previous group.
    open_gop = Make_Source(media.path(), QStringLiteral("open gop.mp4"),
                           {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-sc_threshold", "0", "-bf",
                            "3", "-x264-params", "open-gop=1"});
    // The same H.264 as an OBS recording's Matroska; a downloaded WebM.
    Run_Output(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-y", "-i", b_frames, "-map", "0", "-c", "copy", media.filePath("b frames.mkv")});
    // A camcorder's interlaced H.264, top field first.
    Make_Source(media.path(), QStringLiteral("interlaced.mp4"),
                {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-sc_threshold", "0", "-bf", "2",
                 "-vf", "setfield=tff", "-flags", "+ildct+ilme", "-x264-params", "tff=1"});
    // The sound codec is passed because WebM accepts Opus but not the AAC that the helper uses by
    // default.
    Make_Source(media.path(), QStringLiteral("vp9.webm"),
                {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "25", "-b:v", "300k"},
                true, 8, QStringLiteral("libopus"));
    // A phone's 10-bit H.265, turned a quarter by its display matrix (which only a copy can set).
    const QString h265_10 =
        Make_Source(media.path(), QStringLiteral("upright 10.mov"),
                    {"-c:v", "libx265", "-preset", "veryfast", "-pix_fmt", "yuv420p10le", "-x265-params",
                     "log-level=error:keyint=25:min-keyint=25:scenecut=0:open-gop=0", "-tag:v", "hvc1"});
    Run_Output(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-i", h265_10, "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90",
                media.filePath(QStringLiteral("h265 10.mov"))});
    // Stops here if a clip is missing or empty, for instance because this ffmpeg lacks an encoder.
    // A failure in initTestCase makes Qt Test skip the test functions, so they do not each fail
    // for a reason hard to read.
    for (const QString &path :
         {b_frames, no_b_frames, mpeg4, h265, open_gop, media.filePath("h265 10.mov"),
          media.filePath("b frames.mkv"), media.filePath("vp9.webm"), media.filePath("interlaced.mp4")})
        QVERIFY(QFileInfo(path).size() > 0);
}

// Qt Test calls this before each test function and before each row of its data.
void Tst_Fast_Cut::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

// Runs after failed tests too. The fake tool's mode is cleared so that a test which left early
// cannot make the next one's runs fail or hang.
void Tst_Fast_Cut::cleanup()
{
    Set_Fake_Mode(QByteArray());
    t.reset();
}

void Tst_Fast_Cut::Use(const QString &path, bool audio)
{
    Use_Video(*t->app, path, audio);
    t->app->Read_Keyframes();
    // QVERIFY returns only from this helper. A timeout is recorded as a failure of the running
    // test, but the caller goes on with its next line.
    QVERIFY(Wait_For_Keyframes(t->app->keyframeIndex(), 30000));
}

// ffmpeg and ffprobe both the fake tool, side by side, so that every run can be made to fail or hang.
QString Tst_Fast_Cut::Fake_Beside_Probe()
{
    return Fake_Tools_In(t->home.path());
}

// Each row gives a segment on the synthetic 25-picture grid and the parts expected for it. A
// picture belongs to the segment when its time is at or after the start and before the end.
void Tst_Fast_Cut::Plans_Parts_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<Kinds>("kinds");
    // The counts are those of head, middle and tail, or of the whole, in the order of the parts.
    // Sound and join are not counted.
    QTest::addColumn<QList<int>>("frames"); // of the video parts
    QTest::addColumn<QString>("reason");
    // 1.3 snaps to picture 33 (1.32 s) and 5.5 ends after picture 137 (5.48 s). The head is 33 to
    // 49, the middle 50 to 124 and the tail 125 to 137: 17, 75 and 13 pictures.
    QTest::newRow("spans several groups")
        << 1.3 << 5.5 << Kinds {P::Head, P::Middle, P::Tail, P::Sound, P::Join} << QList<int> {17, 75, 13}
        << QString();
    // Picture 50 is itself a keyframe, so no head is needed. The end at 4.48 excludes picture 112,
    // which leaves 100 to 111, 12 pictures, for the tail.
    QTest::newRow("starts on a keyframe")
        << 2.0 << 4.48 << Kinds {P::Middle, P::Tail, P::Sound, P::Join} << QList<int> {50, 12} << QString();
    // The end at 4.0 excludes the keyframe there, so the middle is pictures 50 to 99 and nothing
    // is left for a tail.
    QTest::newRow("ends on a keyframe")
        << 1.5 << 4.0 << Kinds {P::Head, P::Middle, P::Sound, P::Join} << QList<int> {12, 50} << QString();
    // No keyframe follows the last group, yet it is whole because the video ends with it. Pictures
    // 150 to 199 are therefore copied, and the head is 130 to 149.
    QTest::newRow("ends on the last picture")
        << 5.2 << 8.0 << Kinds {P::Head, P::Middle, P::Sound, P::Join} << QList<int> {20, 50} << QString();
    // Pictures 155 to 169 lie in the group that starts at 6 s, so there is nothing to copy and one
    // encode covers all 15.
    QTest::newRow("inside one group")
        << 6.2 << 6.8 << Kinds {P::Whole, P::Sound, P::Join} << QList<int> {15}
        << QStringLiteral("it holds no whole group of pictures between keyframes");
    // The keyframe at 3 s lies inside, but its group runs on to 4 s, past the end. A group cut
    // short is not copied, so pictures 63 to 87 are encoded together.
    QTest::newRow("across one keyframe only")
        << 2.5 << 3.5 << Kinds {P::Whole, P::Sound, P::Join} << QList<int> {25}
        << QStringLiteral("it holds no whole group of pictures between keyframes");
    // No picture stands at 0.99, so the segment begins with picture 25 at 1.00 s. That is a
    // keyframe, which makes it a plain copy of 50 pictures.
    QTest::newRow("start between pictures snaps to the next")
        << 0.99 << 3.0 << Kinds {P::Middle, P::Sound, P::Join} << QList<int> {50} << QString();
}

// Compares the plan with the row, then checks rules that hold for every plan: each video part
// limits its own picture count, the counts add up to the segment's, and the join comes last and
// writes the segment's file.
void Tst_Fast_Cut::Plans_Parts()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(Kinds, kinds);
    QFETCH(QList<int>, frames);
    QFETCH(QString, reason);
    Fast_Source source {QStringLiteral("/v/in.mp4"), Synthetic_List(8), true, 8.0, {}};
    const Fast_Segment segment = Plan_Fast_Segment(source, start, end, 2, QStringLiteral("/w/segment_2.mp4"),
                                                   QStringLiteral("/w"), true);
    Kinds got;
    QList<int> got_frames;
    int total = 0;
    for (const Fast_Part &part : segment.parts) {
        got << part.kind;
        // The join and the sound carry no picture limit, so the checks on -frames:v and the seek
        // apply to the video parts only.
        if (part.kind == P::Join || part.kind == P::Sound)
            continue;
        const int at = part.arguments.indexOf(QStringLiteral("-frames:v"));
        QVERIFY(at > 0);
        got_frames << part.arguments.at(at + 1).toInt();
        total += got_frames.last();
        // Every part seeks on its input, so that its cost does not grow with the position.
        QCOMPARE(part.arguments.first(), QStringLiteral("-ss"));
        // Index 2 leaves room for just the seek and its time before the input. A seek placed after
        // -i would make ffmpeg decode everything up to the start.
        QVERIFY(part.arguments.indexOf(QStringLiteral("-i")) == 2);
    }
    QCOMPARE(got, kinds);
    QCOMPARE(got_frames, frames);
    QCOMPARE(segment.frames, total);
    QCOMPARE(segment.slow_reason, reason);
    QCOMPARE(segment.parts.last().path, QStringLiteral("/w/segment_2.mp4"));
    // The join reads exactly the video parts, in order, and maps the segment's sound.
    const Fast_Part &join = segment.parts.last();
    // One line for each video part. The sound is no entry of the list but a second input of the
    // join, which is why it is mapped as 1:a:0 below.
    QCOMPARE(join.list_text.count(QStringLiteral("file '")), frames.size());
    QVERIFY(join.arguments.contains(QStringLiteral("1:a:0")));
    QCOMPARE(join.arguments.mid(join.arguments.indexOf(QStringLiteral("-c")), 2),
             (QStringList {QStringLiteral("-c"), QStringLiteral("copy")}));
    for (const Fast_Part &part : segment.parts) {
        if (part.kind == P::Middle) {
            QVERIFY(part.arguments.contains(QStringLiteral("copy")));
            // The parts are stored with start codes and repeated headers instead of one shared
            // header, since the encoded parts and the copied one carry different parameter sets.
            QVERIFY(part.arguments.contains(QStringLiteral("h264_mp4toannexb")));
            // The copy starts exactly on the keyframe.
            QVERIFY(std::abs(part.arguments.at(1).toDouble() - std::ceil(start - 0.001)) < 1e-9);
        }
        if (part.kind == P::Sound)
            QCOMPARE(part.arguments.at(1).toDouble(), segment.start);
    }
}

// Each row changes at most one stream entry of the H.264 list, or its delay, and names the refusal
// expected. An empty refusal means that the source can be copied in part.
void Tst_Fast_Cut::Refuses_What_It_Cannot_Match_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("delay");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("H.264") << QString() << QString() << 0.08 << QString();
    QTest::newRow("H.265") << "codec_name"
                           << "hevc" << 0.08 << QString();
    QTest::newRow("VP9") << "codec_name"
                         << "vp9" << 0.0 << QString();
    QTest::newRow("MPEG-4 Part 2")
        << "codec_name"
        << "mpeg4" << 0.0 << "its video codec (mpeg4) is not one whose pictures can be copied in part";
    // Fields coded and shown in the same order can be matched by the encoder. The next row, whose
    // two orders differ, is refused.
    QTest::newRow("interlaced, top field first") << "field_order"
                                                 << "tt" << 0.0 << QString();
    QTest::newRow("interlaced, coded and shown in other orders") << "field_order"
                                                                 << "tb" << 0.0 << "it is interlaced";
    QTest::newRow("unknown profile") << "profile"
                                     << "Extended" << 0.0 << "its profile (Extended) cannot be matched";
    // 0.12 s is three pictures of 0.04 s, one more than the default 0.08 s that is accepted.
    QTest::newRow("three pictures held back")
        << QString() << QString() << 0.12
        << "its pictures are reordered more deeply than the encoder can match";
    // Matroska stores no decoding times: the decoder's count says how many.
    QTest::newRow("three held back, no decoding times")
        << "has_b_frames"
        << "3" << 0.0 << "its pictures are reordered more deeply than the encoder can match";
}

void Tst_Fast_Cut::Refuses_What_It_Cannot_Match()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(double, delay);
    QFETCH(QString, refusal);
    Keyframe_List list = Synthetic_List(8, QStringLiteral("h264"), delay);
    if (!key.isEmpty())
        list.stream[key] = value;
    // The profile must belong to the codec. If the H.264 name High stayed in place, the list could
    // be refused for its profile and the row would test something else.
    if (key == QLatin1String("codec_name") && value == QLatin1String("hevc"))
        list.stream[QStringLiteral("profile")] = QStringLiteral("Main");
    if (key == QLatin1String("codec_name") && value == QLatin1String("vp9")) {
        list.stream[QStringLiteral("profile")] = QStringLiteral("Profile 0");
        list.stream[QStringLiteral("level")] = QStringLiteral("-99"); // not told
    }
    QCOMPARE(Fast_Cut_Refusal(list), refusal);
    // A list that was never filled is not valid and must be refused for that reason, whatever its
    // other fields say.
    Keyframe_List unread;
    QCOMPARE(Fast_Cut_Refusal(unread), QStringLiteral("its keyframes could not be read"));
    if (!refusal.isEmpty()) {
        // Such a video is cut as the trim cuts, seeking on the input.
        const Fast_Segment segment =
            Plan_Fast_Segment({QStringLiteral("/v/in.avi"), list, true, 8.0, {}}, 1.3, 5.5, 1,
                              QStringLiteral("/w/segment_1.mp4"), QStringLiteral("/w"), true);
        // The refusal comes back word for word as the segment's reason, since the user reads it in
        // the final message.
        QCOMPARE(segment.slow_reason, refusal);
        QCOMPARE(segment.parts.size(), 1);
        // The fallback is a single run without codec options. 1.3 has snapped to 1.32, and the
        // length is 105 pictures of 0.04 s, thus 4.2 s.
        QCOMPARE(segment.parts.first().arguments,
                 (QStringList {"-ss", "1.320000", "-i", "/v/in.avi", "-t", "4.200000", "/w/segment_1.mp4"}));
    }
}

// Encoded parts are joined to copied ones without another encode, so the encoder has to be given
// the source's own parameters. Each value checked here comes from an entry of the synthetic
// stream.
void Tst_Fast_Cut::Matched_Encoder_Arguments()
{
    Keyframe_List list = Synthetic_List(8);
    list.stream[QStringLiteral("color_primaries")] = QStringLiteral("bt709");
    const QStringList arguments = Matched_Video_Encoder_Arguments(list);
    // Finds the value that follows an option. An option that is absent, or that stands last with
    // nothing after it, gives an empty string, so the test can also state that an option is not
    // passed.
    auto value = [&](const char *option) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };
    QCOMPARE(value("-c:v"), QStringLiteral("libx264"));
    QCOMPARE(value("-profile:v"), QStringLiteral("high"));
    // ffprobe gives the H.264 level as ten times its value, 13, while the encoder takes 1.3.
    QCOMPARE(value("-level:v"), QStringLiteral("1.3"));
    QCOMPARE(value("-pix_fmt"), QStringLiteral("yuv420p"));
    QCOMPARE(value("-bf"), QStringLiteral("2")); // holds back as many pictures as the source
    // The denominator of the time base 1/12800. One picture is 512 ticks, so the times of encoded
    // and copied pictures fall on the same grid.
    QCOMPARE(value("-video_track_timescale"), QStringLiteral("12800"));
    QCOMPARE(value("-movie_timescale"), QStringLiteral("12800")); // part lengths not rounded to milliseconds
    QCOMPARE(value("-fps_mode"), QStringLiteral("passthrough"));
    QCOMPARE(value("-color_primaries"), QStringLiteral("bt709"));
    QCOMPARE(value("-color_range"), QString()); // unknown: left to the encoder
    QCOMPARE(value("-bsf:v"), QStringLiteral("dump_extra=freq=keyframe"));
    // With nothing held back B-frames must be off, or the encoded parts would need a decoding
    // delay that the copied pictures do not have.
    list.decode_delay = 0;
    QCOMPARE(
        Matched_Video_Encoder_Arguments(list).at(Matched_Video_Encoder_Arguments(list).indexOf("-bf") + 1),
        QStringLiteral("0"));
}

// The part number is an index into the plan: 0 head, 1 middle, 2 tail and 3 join. There is no
// sound part between them here, unlike in Plans_Parts.
void Tst_Fast_Cut::Short_Encodes_Beside_Others_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("part"); // of the segment's parts
    QTest::addColumn<int>("cores");
    QTest::addColumn<QString>("threads"); // empty: the arguments left as they are
    // 25 pictures a second, a keyframe each second.
    QTest::newRow("a head, 4 cores") << 1.3 << 5.5 << 0 << 4 << "2";
    QTest::newRow("a tail, 15 cores") << 1.3 << 5.5 << 2 << 15 << "2";
    QTest::newRow("a head, 2 cores") << 1.3 << 5.5 << 0 << 2 << "1";
    // Inside one group the plan starts with the whole segment as a single short encode, so index 0
    // is that encode and is limited as a head would be.
    QTest::newRow("inside one group") << 6.1 << 6.5 << 0 << 4 << "2";
    QTest::newRow("a copied middle") << 1.3 << 5.5 << 1 << 4 << QString();
    QTest::newRow("a join") << 1.3 << 5.5 << 3 << 4 << QString();
}

// A short encode beside others gets few threads, set on its encoder; copies, joins and long encodes keep
// their own.
void Tst_Fast_Cut::Short_Encodes_Beside_Others()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, part);
    QFETCH(int, cores);
    QFETCH(QString, threads);
    Fast_Source source;
    source.video = QStringLiteral("/v/in.mp4");
    source.list = Synthetic_List(20);
    source.duration = 20;
    const Fast_Segment segment = Plan_Fast_Segment(source, start, end, 1, "/w/s1.mp4", "/w", false);
    const Fast_Part &chosen = segment.parts.at(part);
    const QStringList arguments = Beside_Other_Parts(chosen, chosen.arguments, cores);
    if (threads.isEmpty()) {
        // Copies and joins must come back unchanged, since they encode nothing.
        QCOMPARE(arguments, chosen.arguments);
        return;
    }
    // Two options with their values are added, four arguments in all, and the output path must
    // still be the last one.
    QCOMPARE(arguments.size(), chosen.arguments.size() + 4);
    QCOMPARE(arguments.last(), chosen.path);
    // The encoder's threads, and one decoding thread for its input.
    QCOMPARE(arguments.mid(arguments.size() - 3, 2), (QStringList {"-threads", threads}));
    const qsizetype input = arguments.indexOf(QStringLiteral("-i"));
    // The same option limits the decoder when it stands before -i and the encoder when it stands
    // after, so its place decides what it does.
    QCOMPARE(arguments.mid(input - 2, 2), (QStringList {"-threads", "1"}));
    QCOMPARE(arguments.mid(0, input - 2), chosen.arguments.mid(0, chosen.arguments.indexOf("-i")));
    // A whole segment of many groups re-encoded keeps the encoder's own threads.
    const Fast_Segment slow = Plan_Slow_Segment(source, 0.0, 19.0, 1, "/w/s1.mp4", "/w", false, "test");
    QCOMPARE(Beside_Other_Parts(slow.parts.first(), slow.parts.first().arguments, cores),
             slow.parts.first().arguments);
}

// Segments may be listed in any order and come out sorted by start: 12 is put in first here but is
// second in the result.
void Tst_Fast_Cut::Segment_Times_As_The_Trim_Cuts_Them()
{
    Segment_List segments;
    segments << Segment_Of(12, 13, 100) << Segment_Of(2, 3, 100);
    Object_Segment third;
    // Set directly and in single precision on purpose. The nearest float to 33.3 lies just below
    // it, and cutting that off at whole milliseconds gives 33.299, not 33.300.
    third.f_Start = 33.3f;
    third.f_End = 40.0f;
    segments << third;
    const QList<QPair<double, double>> times = Fast_Cut_Times(segments, 100);
    QCOMPARE(times.size(), 3);
    QCOMPARE(times.at(0).first, 2.0);
    QCOMPARE(times.at(0).second, 3.0);
    QCOMPARE(times.at(1).first, 12.0);
    QCOMPARE(times.at(2).first, 33.299); // as the clock string reads it
}

// Every row is judged against 130 pictures, 5.2 seconds and 0.04 seconds a picture. The progress
// text gives the picture count, the report the lengths and the third text what the decoder
// printed.
void Tst_Fast_Cut::Check_Problem_data()
{
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("problem");
    // Holds two progress blocks on purpose. The count must be taken from the last one, 130, not
    // from the first, 64.
    const QString done = QStringLiteral("frame=64\nfps=0.0\nprogress=continue\nframe=130\nprogress=end\n");
    const QString lengths = QStringLiteral("stream|codec_type=video|duration=5.200000\n"
                                           "stream|codec_type=audio|duration=5.220000\n");
    QTest::newRow("clean and complete") << done << lengths << QString() << QString();
    // A length of 5.16 s is only one picture off and could pass as rounding, so it is the count
    // that must catch this.
    QTest::newRow("one picture short is found")
        << QStringLiteral("frame=129\nprogress=end\n")
        << QStringLiteral("stream|codec_type=video|duration=5.16\n") << QString()
        << QStringLiteral("It holds 129 pictures instead of 130.");
    QTest::newRow("one picture too many is found")
        << QStringLiteral("frame=131\nprogress=end\n") << lengths << QString()
        << QStringLiteral("It holds 131 pictures instead of 130.");
    // Without stream lengths the length comes from the packets: the last picture ends at 5.24 +
    // 0.04 = 5.28 and the first starts at 0.08, which gives 5.2 s.
    const QString pictures =
        QStringLiteral("packet|codec_type=video|pts_time=0.080000|duration_time=0.040000\n"
                       "packet|codec_type=video|pts_time=5.240000|duration_time=0.040000\n");
    QTest::newRow("packets give the length") << done << pictures << QString() << QString();
    // The first sound packet starts before zero and ends at zero, before any picture is shown. If
    // it counted, the sound would seem to start 0.103 s ahead of the picture.
    QTest::newRow("sound with the picture, its priming packet left out") << done
                                                                         << pictures
            + QStringLiteral("packet|codec_type=audio|pts_time=-0.023220|duration_time=0.023220\n"
                             "packet|codec_type=audio|pts_time=0.080000|duration_time=0.023220\n"
                             "packet|codec_type=audio|pts_time=5.270000|duration_time=0.023220\n")
                                                                         << QString() << QString();
    // 0.58 less the picture's 0.08 is half a second. This sound is also short, but the late start
    // is what gets reported.
    QTest::newRow("sound late") << done
                                << pictures
            + QStringLiteral("packet|codec_type=audio|pts_time=0.580000|duration_time=0.023220\n"
                             "packet|codec_type=audio|pts_time=5.270000|duration_time=0.023220\n")
                                << QString() << QStringLiteral("Its sound starts 0.500 s after its picture.");
    // The sound ends at 4.77 + 0.02322 and starts at 0.08, so it lasts 4.713 s.
    QTest::newRow("sound short") << done
                                 << pictures
            + QStringLiteral("packet|codec_type=audio|pts_time=0.080000|duration_time=0.023220\n"
                             "packet|codec_type=audio|pts_time=4.770000|duration_time=0.023220\n")
                                 << QString()
                                 << QStringLiteral("Its sound lasts 4.713 s against 5.200 s of picture.");
    QTest::newRow("decoder complained")
        << done << lengths << QStringLiteral("[h264 @ 0x1] co located POCs unavailable\n")
        << QStringLiteral("It does not decode cleanly: [h264 @ 0x1] co located POCs unavailable");
    // Without a final progress=end the run did not finish. That is reported first, although the
    // count of 64 is wrong as well.
    QTest::newRow("decoding stopped early")
        << QStringLiteral("frame=64\nprogress=continue\n") << lengths << QString()
        << QStringLiteral("It could not be decoded to its end.");
    QTest::newRow("pictures missing") << QStringLiteral("frame=125\nprogress=end\n") << lengths << QString()
                                      << QStringLiteral("It holds 125 pictures instead of 130.");
    // 5.3 s is more than two pictures too long while the count is right, so only the length can
    // show it.
    QTest::newRow("too long") << done << QStringLiteral("stream|codec_type=video|duration=5.300000\n")
                              << QString() << QStringLiteral("It lasts 5.300 s instead of 5.200 s.");
    QTest::newRow("no video") << done << QStringLiteral("stream|codec_type=audio|duration=5.2\n") << QString()
                              << QStringLiteral("It holds no video.");
}

void Tst_Fast_Cut::Check_Problem()
{
    QFETCH(QString, progress);
    QFETCH(QString, report);
    QFETCH(QString, errors);
    QFETCH(QString, problem);
    // The leading colons are needed because this slot has the same name as the function it tests.
    // Without them the call would find the member, which takes no arguments.
    QCOMPARE(::Check_Problem(progress, report, errors, 130, 5.2, 0.04), problem);
}

void Tst_Fast_Cut::Concat_List_Quotes_Names()
{
    // Inside single quotes nothing can be escaped, so an apostrophe has to close the quote, stand
    // escaped on its own and open the quote again. The blank in the first name needs only the
    // quotes.
    QCOMPARE(Concat_List_Text({QStringLiteral("/w/a b.mp4"), QStringLiteral("/w/it's.mp4")}),
             QStringLiteral("ffconcat version 1.0\nfile '/w/a b.mp4'\nfile '/w/it'\\''s.mp4'\n"));
}

// The same four segments are cut from each kind of source, because all the clips have the same
// keyframes and picture count. A new source must keep both for the expected numbers to hold.
void Tst_Fast_Cut::Slice_Is_Exact_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("H.264 High with B-frames") << QStringLiteral("b frames.mp4");
    QTest::newRow("H.264 Baseline") << QStringLiteral("baseline.mp4");
    QTest::newRow("H.265 Main with B-frames, closed groups") << QStringLiteral("h265.mp4");
    QTest::newRow("H.265 Main 10 in MOV, turned a quarter") << QStringLiteral("h265 10.mov");
    QTest::newRow("H.264 High in Matroska") << QStringLiteral("b frames.mkv");
    QTest::newRow("VP9 and Opus in WebM") << QStringLiteral("vp9.webm");
    QTest::newRow("H.264 interlaced, top field first") << QStringLiteral("interlaced.mp4");
}

// Each segment of a clip with a keyframe every second, sliced: the copied pictures equal the source's, the
// re-encoded ones are close to them, and the count is exact.
void Tst_Fast_Cut::Slice_Is_Exact()
{
    QFETCH(QString, source);
    source = media.filePath(source);
    Use(source, true);
    struct Expect
    {
        double start, end;
        int first, head, middle, frames;
    };
    // first: the source's first picture; head: pictures before the copied middle; middle: copied pictures.
    const QList<Expect> expected = {
        {1.3, 5.5, 33, 17, 75, 105}, // several groups: head, middle, tail
        {2.0, 3.48, 50, 0, 25, 37}, // on a keyframe: middle and tail
        {6.2, 6.8, 155, 15, 0, 15}, // inside one group: re-encoded fully
        {7.0, 8.0, 175, 0, 25, 25}, // to the last picture: copied to the end
    };
    for (const Expect &e : expected)
        t->app->array_Segments << Segment_Of(e.start, e.end, 8);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    // Dialog answers are queued before the command starts, since the command asks for the folder
    // while it runs and the test cannot step in then.
    t->dialogs->folder_answers << folder;
    Await(t->app->OnToolbarFastSlice());
    QCOMPARE(Last_Message(*t->dialogs), QStringLiteral("Success"));
    QCOMPARE(
        Last_Informative(*t->dialogs),
        QStringLiteral(
            "Video segment(s) created successfully.\n\n182 frames, 125 copied, 57 re-encoded; checked.\n\n"
            "1 of 4 segment(s) took the slow way and were "
            "re-encoded fully: segment 3 (it holds no whole group of pictures between keyframes)."));
    const QStringList source_hashes = Frame_Hashes(source);
    // Eight seconds at 25 pictures. A source that decodes to any other number would make the index
    // arithmetic below meaningless.
    QCOMPARE(source_hashes.size(), 200);
    for (int k = 0; k < expected.size(); ++k) {
        const Expect &e = expected.at(k);
        // In the source's own container, turned as it is.
        const QString path =
            QDir(folder).filePath(QStringLiteral("segment_%1.%2").arg(k + 1).arg(QFileInfo(source).suffix()));
        // Only the MOV clip is turned. The test looks for 90 anywhere in the text, so the sign
        // that ffprobe gives the angle does not matter.
        if (source.endsWith(QLatin1String(".mov")))
            QVERIFY2(Run_Output(QStringLiteral("ffprobe"),
                                {"-v", "error", "-show_entries", "stream_side_data=rotation", "-of",
                                 "csv=p=0", path})
                         .contains(QLatin1String("90")),
                     qPrintable(path));
        QVERIFY2(Decode_Errors(path).isEmpty(), qPrintable(Decode_Errors(path)));
        // Fields in the source's order.
        const QStringList field_order = {
            "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=field_order", "-of", "csv=p=0"};
        // Compared with what ffprobe says of the source instead of a fixed word, so the same line
        // serves progressive clips and the interlaced one.
        QCOMPARE(Run_Output(QStringLiteral("ffprobe"), field_order + QStringList {path}),
                 Run_Output(QStringLiteral("ffprobe"), field_order + QStringList {source}));
        const QStringList hashes = Frame_Hashes(path);
        QCOMPARE(hashes.size(), e.frames);
        QCOMPARE(Decoded_Frames(path), e.frames);
        // Equal hashes mean equal decoded pictures. For the first segment, output pictures 17 to
        // 91 must be source pictures 50 to 124.
        QCOMPARE(hashes.mid(e.head, e.middle), source_hashes.mid(e.first + e.head, e.middle));
        if (e.head > 0)
            QVERIFY2(Lowest_Psnr(path, 0, source, e.first, e.head) >= 40.0, qPrintable(QString::number(k)));
        // What is left after head and middle is the tail. For the segment inside one group it is
        // zero, because its 15 pictures are entered as head.
        const int tail = e.frames - e.head - e.middle;
        if (tail > 0)
            QVERIFY2(Lowest_Psnr(path, e.head + e.middle, source, e.first + e.head + e.middle, tail) >= 40.0,
                     qPrintable(QString::number(k)));
        QCOMPARE(Probe_Stream_Kinds(path), (QStringList {QStringLiteral("video"), QStringLiteral("audio")}));
        // Allows 0.05 s, a little over one picture, because sound packets do not end exactly where
        // the pictures do.
        QVERIFY(std::abs(Probe_Duration(path) - e.frames * 0.04) < 0.05);
    }
    QVERIFY(Fast_Files(t->app->s_Output_Folder).isEmpty()); // nothing left behind
}

// Covers both commands, each with the real ffmpeg and with a fake that makes a cut start one
// picture late. The text after the colon picks the run to spoil, and the two commands need
// different names there.
void Tst_Fast_Cut::Unsupported_Codec_Takes_The_Slow_Way_data()
{
    QTest::addColumn<bool>("slice");
    QTest::addColumn<QByteArray>("mode"); // of the fake, empty: the real ffmpeg
    QTest::newRow("trim") << false << QByteArray();
    QTest::newRow("slice") << true << QByteArray();
    QTest::newRow("trim: a cut one picture late is found") << false << QByteArray("late-when:segment_0");
    QTest::newRow("slice: a cut one picture late is found") << true << QByteArray("late-when:segment_1");
}

// A codec whose pictures cannot be copied takes the slow way for every segment, and what it wrote is still
// checked: the count, the first and last pictures against the source's, the sound.
void Tst_Fast_Cut::Unsupported_Codec_Takes_The_Slow_Way()
{
    QFETCH(bool, slice);
    QFETCH(QByteArray, mode);
    Use(mpeg4, true);
    if (!mode.isEmpty()) {
        // The tool is replaced only after Use has read the keyframes, so the spoiled runs are
        // those of the command itself.
        t->app->setSffmpegPath(Fake_Beside_Probe());
        Set_Fake_Mode(mode);
    }
    t->app->array_Segments << Segment_Of(1.0, 3.0, 8) << Segment_Of(4.0, 5.5, 8);
    const QString destination = t->home.filePath(QStringLiteral("part2 trimmed.mp4"));
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    if (slice)
        t->dialogs->folder_answers << folder;
    else
        t->dialogs->save_answers << destination;
    Await(slice ? t->app->OnToolbarFastSlice() : t->app->OnToolbarFastTrim());
    Set_Fake_Mode({});
    if (!mode.isEmpty()) {
        QCOMPARE(Last_Message(*t->dialogs),
                 slice ? QStringLiteral("Slice failed.") : QStringLiteral("Trim failed."));
        // 1.0 s is source picture 25, so a cut one picture late shows 26. The segment has already
        // gone the slow way, so there is nothing to fall back on and the command must fail.
        QVERIFY2(Last_Informative(*t->dialogs)
                     .startsWith(
                         QLatin1String("Checking segment 1 did not succeed. The first picture of segment 1 "
                                       "shows the source's picture 26 instead of 25")),
                 qPrintable(Last_Informative(*t->dialogs)));
        // A failed check must leave nothing at the place the user chose, neither the trimmed file
        // nor any of the slices.
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        return;
    }
    QCOMPARE(Last_Message(*t->dialogs), QStringLiteral("Success"));
    QCOMPARE(
        Last_Informative(*t->dialogs),
        (slice ? QStringLiteral("Video segment(s) created successfully.")
               : QStringLiteral("Video file saved successfully."))
            + QStringLiteral(
                "\n\n88 frames, 0 copied, 88 re-encoded; checked.\n\n2 of 2 segment(s) took the slow way and "
                "were re-encoded fully: segment 1 (its video codec (mpeg4) is not one whose pictures can be "
                "copied in part); segment 2 (its video codec (mpeg4) is not one whose pictures can be copied "
                "in part)."));
    const QString output = slice ? QDir(folder).filePath(QStringLiteral("segment_1.mp4")) : destination;
    // The first slice lasts 2 seconds. The trim joins 2.0 and 1.5 seconds, which the picture grid
    // makes 88 pictures or 3.52 s, well inside the tolerance.
    QVERIFY(std::abs(Probe_Duration(output) - (slice ? 2.0 : 3.5)) < 0.1);
    QCOMPARE(Probe_Stream_Kinds(output), (QStringList {QStringLiteral("video"), QStringLiteral("audio")}));
}

void Tst_Fast_Cut::Open_Groups_Take_The_Slow_Way()
{
    // Pictures after an open group's keyframe that are shown before it need the group before: no copy
    // may start there, so every segment after the first keyframe is re-encoded.
    Use(open_gop, true);
    const Keyframe_List &list = t->app->keyframeIndex()->List();
    qInfo() << "open groups: keyframes" << list.keyframes << "clean" << list.clean_keyframes;
    // Shows that the clip really has open groups. If the encoder had made closed ones, the segment
    // below would be copied in part and the test would check the wrong path.
    QVERIFY(list.clean_keyframes.size() < list.keyframes.size());
    t->app->array_Segments << Segment_Of(1.3, 5.5, 8);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    t->dialogs->folder_answers << folder;
    Await(t->app->OnToolbarFastSlice());
    QCOMPARE(Last_Message(*t->dialogs), QStringLiteral("Success"));
    QCOMPARE(
        Last_Informative(*t->dialogs),
        QStringLiteral(
            "Video segment(s) created successfully.\n\n105 frames, 0 copied, 105 re-encoded; checked.\n\n"
            "1 of 1 segment(s) took the slow way and were "
            "re-encoded fully: segment 1 (its keyframes open groups of pictures that need the "
            "pictures before them)."));
    const QString path = QDir(folder).filePath(QStringLiteral("segment_1.mp4"));
    QVERIFY(Decode_Errors(path).isEmpty());
    QCOMPARE(Decoded_Frames(path), 105);
    // All 105 pictures are encoded, so none is compared by hash. Each must come close to the
    // source from picture 33 on.
    QVERIFY(Lowest_Psnr(path, 0, open_gop, 33, 105) >= 40.0);
}

// Follows a trim of two segments from the first dialog to the saved file, and checks the order,
// the counts, the sound and what is left afterwards.
void Tst_Fast_Cut::Trim_Joins_Segments_With_Sound()
{
    Use(b_frames, true);
    t->app->array_Segments << Segment_Of(5.2, 8.0, 8) << Segment_Of(1.3, 3.5, 8); // right to left
    const QString destination = t->home.filePath(QStringLiteral("trimmed.mp4"));
    t->dialogs->save_answers << destination;
    // Index 0 is the first button of the success alert. Pressing it must open the folder of the
    // saved file, which is checked further down.
    t->dialogs->alert_answers << 0; // Show in Folder
    Await(t->app->OnToolbarFastTrim());
    QCOMPARE(t->dialogs->save_requests.size(), 1);
    QCOMPARE(t->dialogs->save_requests.first().first,
             QStringLiteral("Select a folder to save the trimmed video"));
    // Asked first, under a name made from the source, beside it.
    const QFileInfo edited(t->app->s_File_Path);
    QCOMPARE(t->dialogs->save_requests.first().second,
             edited.dir().filePath(edited.completeBaseName() + QStringLiteral("-trim.mp4")));
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(
        Last_Informative(*t->dialogs),
        QStringLiteral("Video file saved successfully.\n\n125 frames, 75 copied, 50 re-encoded; checked."));
    QCOMPARE(Saved_Paragraph(*t->dialogs), destination);
    QCOMPARE(t->dialogs->alerts.last().buttons, (QStringList {"Show in Folder", "Close"}));
    QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(t->home.path())});
    // 1.32 to 3.48 then 5.2 to the end: 55 + 70 pictures, the left segment first.
    QVERIFY2(Decode_Errors(destination).isEmpty(), qPrintable(Decode_Errors(destination)));
    QCOMPARE(Decoded_Frames(destination), 125);
    const QStringList source = Frame_Hashes(b_frames);
    const QStringList output = Frame_Hashes(destination);
    // The left segment opens with a head of 17, so output pictures 17 to 41 are the source's 50 to
    // 74.
    QCOMPARE(output.mid(17, 25), source.mid(50, 25)); // first segment's copied middle
    // The second segment starts at output picture 55 and has a head of 20, so its copy begins at
    // output picture 75 and takes the source's 150 to 199.
    QCOMPARE(output.mid(55 + 20, 50), source.mid(150, 50)); // second segment's, to the last picture
    QCOMPARE(Probe_Stream_Kinds(destination),
             (QStringList {QStringLiteral("video"), QStringLiteral("audio")}));
    const QString audio = Run_Output(QStringLiteral("ffprobe"),
                                     {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=duration", "-of", "csv=p=0", destination});
    // 125 pictures of 0.04 s are 5 seconds. The sound must match the sum of both segments, or the
    // gap would be heard as drift after the seam.
    QVERIFY2(std::abs(audio.toDouble() - 5.0) < 0.05, qPrintable(audio));
    QVERIFY(Fast_Files(t->app->s_Output_Folder).isEmpty());
    // The progress sheet must be gone and the command marked as ended, since another command could
    // not start otherwise.
    QVERIFY(!t->app->windowProgress);
    QVERIFY(!t->app->Command_Running());
}

void Tst_Fast_Cut::Trim_Output_Plays_In_The_Player()
{
    Use(b_frames, true);
    t->app->array_Segments << Segment_Of(0.6, 3.5, 8) << Segment_Of(4.3, 7.7, 8);
    const QString destination = t->home.filePath(QStringLiteral("to play.mp4"));
    t->dialogs->save_answers << destination;
    Await(t->app->OnToolbarFastTrim());
    QCOMPARE(Last_Message(*t->dialogs), QStringLiteral("Success"));
    // The application's own player takes it as it is: no preparation copy, video, the right length.
    Test_App viewer;
    viewer.Start();
    // The spy is connected before the file is opened, so that a signal sent early is recorded.
    QSignalSpy finished(viewer.app.get(), &AppDelegate::Preparation_Finished);
    viewer.app->OpenFile(destination);
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.app->player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
    QVERIFY(viewer.app->player->hasVideo());
    QVERIFY(viewer.app->b_Use_Original_File);
    // 0.6 to 3.5 and 4.3 to 7.7 are 2.9 and 3.4 seconds, 6.3 together.
    QVERIFY2(std::abs(viewer.app->duration() - 6.3) < 0.1,
             qPrintable(QString::number(viewer.app->duration())));
}

void Tst_Fast_Cut::Failed_Check_Redoes_The_Segment_Slowly_data()
{
    QTest::addColumn<bool>("slice");
    QTest::newRow("slice: the segment's own check") << true;
    QTest::newRow("trim: the joined video's check, then the segments'") << false;
}

// A copy that ends well but writes no picture (ffmpeg finds nothing at that keyframe) is no failure of the
// command: that segment is cut the slow way.
void Tst_Fast_Cut::Part_Without_Pictures_Takes_The_Slow_Way()
{
    Use(b_frames, true);
    t->app->setSffmpegPath(Fake_Beside_Probe());
    // The name picks the copy of the first segment's middle. The run reports success, so the
    // missing pictures have to be noticed from what it wrote.
    Set_Fake_Mode("empty-when:fast_1_middle");
    t->app->array_Segments << Segment_Of(1.3, 5.5, 8);
    const QString destination = t->home.filePath(QStringLiteral("trimmed.mp4"));
    t->dialogs->save_answers << destination;
    Await(t->app->OnToolbarFastTrim());
    QCOMPARE(Last_Message(*t->dialogs), QStringLiteral("Success"));
    QVERIFY2(Last_Informative(*t->dialogs).contains(QLatin1String("a part of its copy wrote no picture")),
             qPrintable(Last_Informative(*t->dialogs)));
    // The full count shows that the slow cut replaced the whole segment: a result of head and tail
    // alone would hold 30 pictures.
    QCOMPARE(Decoded_Frames(destination), 105);
    QVERIFY(Fast_Files(t->app->s_Output_Folder).isEmpty());
}

// The first segment is encoded fully by its plan and the second only after its check failed, so
// the message must give a different reason for each.
void Tst_Fast_Cut::Failed_Check_Redoes_The_Segment_Slowly()
{
    QFETCH(bool, slice);
    Use(b_frames, true);
    t->app->setSffmpegPath(Fake_Beside_Probe());
    Set_Fake_Mode("short-when:fast_2_middle"); // the copy loses five pictures
    // 0.5 to 1.5 is pictures 13 to 37, 25 in all, with no whole group inside. 1.3 to 5.5 is 105
    // pictures, of which the spoiled copy delivers five too few.
    t->app->array_Segments << Segment_Of(0.5, 1.5, 8) << Segment_Of(1.3, 5.5, 8);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    // Answers for both dialogs are queued because the same code serves both rows. The command of
    // each row uses the one it asks for.
    t->dialogs->folder_answers << folder;
    const QString destination = t->home.filePath(QStringLiteral("trimmed.mp4"));
    t->dialogs->save_answers << destination;
    if (slice)
        Await(t->app->OnToolbarFastSlice());
    else
        Await(t->app->OnToolbarFastTrim());
    QCOMPARE(Last_Message(*t->dialogs), QStringLiteral("Success"));
    QCOMPARE(Last_Informative(*t->dialogs),
             (slice ? QStringLiteral("Video segment(s) created successfully.")
                    : QStringLiteral("Video file saved successfully."))
                 + QStringLiteral(
                     "\n\n130 frames, 0 copied, 130 re-encoded; checked.\n\n2 of 2 segment(s) took the slow "
                     "way and were re-encoded fully: segment 1 (it "
                     "holds no whole group of pictures between keyframes); segment 2 (its check failed: "
                     "It holds 100 pictures instead of 105.)."));
    const QString output = slice ? QDir(folder).filePath(QStringLiteral("segment_2.mp4")) : destination;
    // A slice holds the second segment alone, 105 pictures. The trim joins both, 25 + 105 = 130.
    QCOMPARE(Decoded_Frames(output), slice ? 105 : 130);
    QVERIFY(Fast_Files(t->app->s_Output_Folder).isEmpty());
}

// The text after the colon selects the run that fails, by the name of the file it works on, and
// the step is how the message must name that run to the user.
void Tst_Fast_Cut::Failing_Part_Is_Reported_With_Its_Step_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("step");
    QTest::newRow("head") << QByteArray("fail-when:fast_1_head") << "Re-encoding the start of segment 1";
    QTest::newRow("middle") << QByteArray("fail-when:fast_1_middle") << "Copying the middle of segment 1";
    QTest::newRow("tail") << QByteArray("fail-when:fast_2_tail") << "Re-encoding the end of segment 2";
    QTest::newRow("sound") << QByteArray("fail-when:fast_sound") << "Encoding the sound";
    QTest::newRow("segment join") << QByteArray("fail-when:fast_2_parts") << "Joining the parts of segment 2";
    QTest::newRow("final join") << QByteArray("fail-when:fast_segments") << "Joining the segments";
    QTest::newRow("check") << QByteArray("fail-when:output.mp4.check") << "Checking the joined video";
}

void Tst_Fast_Cut::Failing_Part_Is_Reported_With_Its_Step()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, step);
    Use(b_frames, true);
    t->app->setSffmpegPath(Fake_Beside_Probe());
    Set_Fake_Mode(mode);
    // Both segments cross whole groups, so each has a head, a middle, a tail and a join. That is
    // why a row may name a part of either one.
    t->app->array_Segments << Segment_Of(1.3, 3.5, 8) << Segment_Of(4.3, 6.5, 8);
    t->dialogs->save_answers << t->home.filePath(QStringLiteral("never.mp4"));
    Await(t->app->OnToolbarFastTrim());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Trim failed.")});
    const QString informative = t->dialogs->alerts.first().informative;
    QVERIFY2(informative.startsWith(step + QStringLiteral(" did not succeed.")), qPrintable(informative));
    // The message must carry the tool's own last words. The check is exempt, because its failure
    // is reported in another way.
    QVERIFY2(informative.contains(QStringLiteral("Conversion failed!"))
                 || step.startsWith(QStringLiteral("Checking")),
             qPrintable(informative));
    QCOMPARE(t->dialogs->save_requests.size(), 1); // asked before the work
    QVERIFY(!QFileInfo::exists(t->home.filePath(QStringLiteral("never.mp4"))));
    // The names of any files left over are printed with the failure, which shows at once which
    // part was not removed.
    QVERIFY2(Fast_Files(t->app->s_Output_Folder).isEmpty(),
             qPrintable(Fast_Files(t->app->s_Output_Folder).join(u' ')));
    QVERIFY(!t->app->windowProgress);
    QVERIFY(!t->app->Command_Running());
}

// One row for each stage at which Cancel can be pressed, from the reading of the keyframes to the
// last check. The selected run hangs, which holds the command in that stage until the test presses
// Cancel.
void Tst_Fast_Cut::Cancel_In_Every_Stage_Removes_Every_Part_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("slice");
    QTest::newRow("trim head") << QByteArray("hang-when:fast_2_head") << false;
    QTest::newRow("trim middle") << QByteArray("hang-when:fast_2_middle") << false;
    QTest::newRow("trim tail") << QByteArray("hang-when:fast_1_tail") << false;
    QTest::newRow("trim segment join") << QByteArray("hang-when:fast_2_parts") << false;
    QTest::newRow("slice check") << QByteArray("hang-when:segment_2.mp4.check") << true;
    QTest::newRow("slice length") << QByteArray("hang-when:segment_2.mp4.length") << true;
    QTest::newRow("trim sound") << QByteArray("hang-when:fast_sound") << false;
    QTest::newRow("trim final join") << QByteArray("hang-when:fast_segments") << false;
    QTest::newRow("trim final check") << QByteArray("hang-when:output.mp4.check") << false;
    QTest::newRow("slice segment sound") << QByteArray("hang-when:fast_2_sound") << true;
    QTest::newRow("slice whole segment") << QByteArray("hang-when:fast_3_whole") << true;
    QTest::newRow("keyframe reading") << QByteArray("hang-when:-show_entries") << true;
}

void Tst_Fast_Cut::Cancel_In_Every_Stage_Removes_Every_Part()
{
    QFETCH(QByteArray, mode);
    QFETCH(bool, slice);
    // The keyframes are deliberately not read first, so that the command has to read them and the
    // row that hangs this reading has something to hold.
    Use_Video(*t->app, b_frames, true);
    t->app->setSffmpegPath(Fake_Beside_Probe());
    Set_Fake_Mode(mode);
    // The third segment lies inside the last group and is therefore one whole encode, which the
    // row for fast_3_whole needs.
    t->app->array_Segments << Segment_Of(1.3, 3.5, 8) << Segment_Of(4.3, 6.5, 8) << Segment_Of(7.1, 7.5, 8);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    t->dialogs->folder_answers << folder;
    t->dialogs->save_answers << t->home.filePath(QStringLiteral("never.mp4"));
    bool cancelled = false;
    QTimer press;
    press.setInterval(50);
    // The command runs inside Await, so the press has to come from a timer that fires meanwhile.
    // The locals taken by reference outlive it, because the command ends before the function does.
    QObject::connect(&press, &QTimer::timeout, [&] {
        const QString folder = t->app->s_Output_Folder;
        // The hanging run has written its "partial" output: press Cancel then.
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QFile file(QDir(folder).filePath(name));
            // Requires the progress sheet, since it sends the cancel signal. The size is compared
            // first, so that big files of finished parts are not read through every 50 ms.
            if (t->app->windowProgress && file.size() == 7 && file.open(QIODevice::ReadOnly)
                && file.readAll() == "partial") {
                cancelled = true;
                // Stopped before the signal is sent, so that the press cannot be repeated while
                // the command is winding up.
                press.stop();
                emit t->app->windowProgress->Cancel_Requested();
                return;
            }
        }
        // Reading keyframes writes no output file, so this stage is recognised by the index being
        // busy.
        if (mode.contains("show_entries") && t->app->windowProgress
            && t->app->keyframeIndex()->Is_Reading()) {
            cancelled = true;
            press.stop();
            emit t->app->windowProgress->Cancel_Requested();
        }
    });
    press.start();
    if (slice)
        Await(t->app->OnToolbarFastSlice());
    else
        Await(t->app->OnToolbarFastTrim());
    // Without this a run that never hung would end normally and the checks on left files could
    // pass without any cancel.
    QVERIFY(cancelled);
    // A cancel is the user's own wish and must not be answered with an alert, not even one that
    // says the command failed.
    QVERIFY2(t->dialogs->alerts.isEmpty(), qPrintable(t->dialogs->Messages().join(u'|')));
    QVERIFY(!QFileInfo::exists(t->home.filePath(QStringLiteral("never.mp4"))));
    QVERIFY2(Fast_Files(t->app->s_Output_Folder).isEmpty(),
             qPrintable(Fast_Files(t->app->s_Output_Folder).join(u' ')));
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    QVERIFY(!t->app->windowProgress);
    QVERIFY(!t->app->Command_Running());
}

// A part that ends as the Cancel is pressed (its end seen before the runner's next turn) is taken as having
// ended well, and no other part starts after it: every run after the press is one begun before.
void Tst_Fast_Cut::No_Part_Starts_After_The_Cancel()
{
    Use_Video(*t->app, b_frames, true);
    t->app->Read_Keyframes();
    // The index is filled before the tool is replaced, so the slowed runs are only those of the
    // command.
    QVERIFY(Wait_For_Keyframes(t->app->keyframeIndex(), 30000));
    t->app->setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    // Every run starts late, so that the first parts are still running when the press is prepared.
    Set_Fake_Mode("slow-real");
    const QString log = t->app->s_Output_Folder + QStringLiteral("/fake-runs.log");
    qputenv("FAKE_TOOL_LOG", log.toLocal8Bit());
    // The guard clears the variable on every way out, including the early return of a failed
    // QVERIFY. Later tests would go on writing to the log otherwise.
    const auto unset = qScopeGuard([] { qunsetenv("FAKE_TOOL_LOG"); });
    // Counts the runs begun so far by the marks in the log. A log that does not exist yet counts
    // as none.
    const auto runs = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("RUN ") : 0;
    };
    t->app->array_Segments << Segment_Of(1.3, 3.5, 8) << Segment_Of(4.3, 6.5, 8) << Segment_Of(7.1, 7.5, 8);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    t->dialogs->folder_answers << folder;
    // Started but not awaited here, so that the test can act while it runs. The task object has to
    // stay in scope until the command is done.
    Task<> slice = t->app->OnToolbarFastSlice();
    // The parts side by side: the sheet is up and several children run (the probes before run one at a time).
    const auto running = [&] {
        int count = 0;
        for (const Tool_Run *run : t->app->findChildren<Tool_Run *>())
            count += run->Is_Running() ? 1 : 0;
        return count;
    };
    // With at least two parts running, one can end while another is still at work, which is the
    // moment the test needs for its press.
    QVERIFY(Wait_For([&] { return t->app->windowProgress && running() >= 2; }, 30000));
    qsizetype at_press = -1;
    // Owns the connections below. It is declared after the variables that the handlers use and so
    // is destroyed before them, which ends the connections while those variables still exist.
    QObject context;
    for (Tool_Run *run : t->app->findChildren<Tool_Run *>()) {
        if (!run->Is_Running())
            continue;
        QObject::connect(run, &Tool_Run::Finished, &context, [&] {
            // Only the first part to end presses Cancel. The others find the count already set, or
            // the sheet gone, and do nothing.
            if (at_press >= 0 || !t->app->windowProgress)
                return;
            // The count is taken before the signal is sent, so that a run started in answer to the
            // press would make the final count larger.
            at_press = runs();
            emit t->app->windowProgress->Cancel_Requested();
        });
    }
    QVERIFY(Wait_For([&] { return slice.Is_Done(); }, 60000));
    QVERIFY(at_press >= 0);
    // Equal counts mean that no run began after the press. The parts already under way were in the
    // count.
    QCOMPARE(runs(), at_press);
    QVERIFY2(t->dialogs->alerts.isEmpty(), qPrintable(t->dialogs->Messages().join(u'|')));
    QVERIFY2(Fast_Files(t->app->s_Output_Folder).isEmpty(),
             qPrintable(Fast_Files(t->app->s_Output_Folder).join(u' ')));
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

// Goes through the conditions in the order a user meets them: no video, no segment, an empty
// segment and a closed folder dialog. Each must stop the command before it writes anything.
void Tst_Fast_Cut::Checks_And_Texts_Are_The_Trims()
{
    // No video: nothing at all.
    Await(t->app->OnToolbarFastTrim());
    Await(t->app->OnToolbarFastSlice());
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY(t->dialogs->folder_messages.isEmpty());
    Use_Video(*t->app, b_frames, true);
    Await(t->app->OnToolbarFastTrim());
    QCOMPARE(t->dialogs->Messages(),
             QStringList {QStringLiteral("At least one segment is required to enable trimming.")});
    Object_Segment empty;
    // Start and end are equal, which is what the check calls empty.
    empty.f_Start = empty.f_End = 20.0f;
    t->app->array_Segments << empty;
    Await(t->app->OnToolbarFastSlice());
    QCOMPARE(Last_Message(*t->dialogs),
             QStringLiteral("Empty segment found. Empty segments are not allowed."));
    t->app->array_Segments = {Segment_Of(1, 2, 8)};
    // No answer was queued for the folder, which the scripted dialog treats as a cancel. The
    // recorded message shows that the question was asked.
    Await(t->app->OnToolbarFastSlice()); // the folder chooser is cancelled: nothing written
    QCOMPARE(t->dialogs->folder_messages,
             QStringList {QStringLiteral("Select an output folder to save the video segment(s).")});
    QVERIFY(Fast_Files(t->app->s_Output_Folder).isEmpty());
    // The two commands are in the File menu beside trim and slice, with keys of their own.
    QList<QKeySequence> keys;
    for (QAction *action : t->app->mainWindow()->findChildren<QAction *>()) {
        if (!action->shortcut().isEmpty())
            keys << action->shortcut();
    }
    QAction *fast_trim = t->app->mainWindow()->findChild<QAction *>(QStringLiteral("actionFastTrim"));
    QAction *fast_slice = t->app->mainWindow()->findChild<QAction *>(QStringLiteral("actionFastSlice"));
    QVERIFY(fast_trim && fast_slice);
    QCOMPARE(fast_trim->iconText(), QStringLiteral("Fast Trim…"));
    QCOMPARE(fast_slice->iconText(), QStringLiteral("Fast Slice…"));
    // The list holds the shortcuts of every action in the window, so a count of one means that no
    // other action uses the same keys.
    QCOMPARE(keys.count(fast_trim->shortcut()), 1);
    QCOMPARE(keys.count(fast_slice->shortcut()), 1);
    QVERIFY(fast_trim->shortcut() != QKeySequence(QStringLiteral("Ctrl+Alt+T")));
}

// The check compares each segment's first and last pictures; copied ones must decode as the source does.
void Tst_Fast_Cut::Edge_Pictures_Of_The_Plan()
{
    Fast_Source source;
    source.video = QStringLiteral("/v/in.mp4");
    source.list = Synthetic_List(8);
    source.has_audio = true;
    source.duration = 8;
    // On keyframes: the middle copy alone. Between them: a head and a tail are encoded. Too short: encoded.
    const QList<Fast_Segment> segments = {Plan_Fast_Segment(source, 1.0, 3.0, 1, "/w/s1.mp4", "/w", false),
                                          Plan_Fast_Segment(source, 3.3, 5.5, 2, "/w/s2.mp4", "/w", false),
                                          Plan_Fast_Segment(source, 6.1, 6.5, 3, "/w/s3.mp4", "/w", false)};
    const QList<Edge_Picture> edges = Edge_Pictures(segments, source.list.frames);
    QCOMPARE(edges.size(), 6);
    // Two entries for each segment, its first and its last picture. The outputs count through the
    // joined video, while the sources are picture numbers of the original.
    const QList<int> outputs = {0, 49, 50, 104, 105, 114};
    const QList<qint64> sources = {25, 74, 83, 137, 153, 162};
    // Only the first segment starts and ends with copied pictures. The second begins with its head
    // and ends with its tail, so both of its edges are encoded even though its middle is copied.
    const QList<bool> copied = {true, true, false, false, false, false};
    for (qsizetype k = 0; k < edges.size(); ++k) {
        QCOMPARE(edges.at(k).segment, int(k / 2 + 1));
        QCOMPARE(edges.at(k).last, k % 2 == 1);
        QCOMPARE(edges.at(k).output, outputs.at(k));
        QCOMPARE(edges.at(k).source, sources.at(k));
        QCOMPARE(edges.at(k).copied, copied.at(k));
    }
    // Decoded: every segment's first and last 8 pictures, the encoded head (50-66), tail (92-104) and whole
    // (105-114) with the 8 pictures after each; the rest of each middle is compared by its packets, read
    // from the source as its copy read them.
    QList<QPair<int, int>> windows;
    for (const Decoded_Window &window : Decoded_Windows(segments))
        windows << qMakePair(window.first, window.last);
    // Touching or overlapping ranges are merged. 42 to 49 closes segment 1 and meets the head, 50
    // to 66, with 8 more pictures to 74. The tail at 92 runs straight into the whole third
    // segment.
    QCOMPARE(windows, (QList<QPair<int, int>> {{0, 7}, {42, 74}, {92, 114}}));
    const QList<Copied_Middle> middles = Copied_Middles(segments);
    QCOMPARE(middles.size(), 2);
    QCOMPARE(middles.at(0).first, 0);
    QCOMPARE(middles.at(0).count, 50);
    QCOMPARE(middles.at(1).segment, 2);
    // Segment 2 starts at output picture 50 and its head takes 17, so the copy begins at 67. In
    // the source it starts at picture 100, which is the 4 seconds of the seek.
    QCOMPARE(middles.at(1).first, 67);
    QCOMPARE(middles.at(1).count, 25);
    QCOMPARE(middles.at(1).input, (QStringList {"-ss", "4.000000"}));
    QCOMPARE(middles.at(1).video, source.video);
    // Each window is decoded from the keyframe at or before it: in MP4 a seek just past that keyframe,
    // keeping every picture from it; in Matroska an exact seek to the window itself.
    const QString report_text = [] {
        QString text = QStringLiteral("format|start_time=0.000000\n");
        for (int k = 0; k < 115; ++k)
            text += QStringLiteral("packet|codec_type=video|pts_time=%1|duration_time=0.04|flags=%2\n")
                        .arg(k * 0.04, 0, 'f', 6)
                        .arg(k % 25 == 0 || k == 92 ? QStringLiteral("K_") : QStringLiteral("__"));
        return text;
    }();
    const Packet_Report report = Parse_Packet_Report(report_text);
    QCOMPARE(report.pictures.size(), 115);
    QCOMPARE(report.keyframes, (QList<int> {0, 25, 50, 75, 92, 100}));
    // Each window is decoded by a run of its own, side by side with the others; unturned, as the source's
    // pictures are.
    const Packet_Check_Run mp4 = Plan_Packet_Check("/w/out.mp4", segments, edges, report, "h264", "/w/c_");
    QCOMPARE(mp4.windows.size(), 3);
    QCOMPARE(mp4.windows.at(0).arguments.mid(3, 3), (QStringList {"-noautorotate", "-i", "/w/out.mp4"}));
    QCOMPARE(mp4.windows.at(1).arguments.mid(3, 6),
             (QStringList {"-noaccurate_seek", "-ss", "1.010000", "-noautorotate", "-i", "/w/out.mp4"}));
    QCOMPARE(mp4.windows.at(2).arguments.mid(3, 6),
             (QStringList {"-noaccurate_seek", "-ss", "3.690000", "-noautorotate", "-i", "/w/out.mp4"}));
    // Picture numbers count from the keyframe at 25. 25 to 74 are 50 pictures, and the edges 49
    // and 50 become 24 and 25.
    QVERIFY(mp4.windows.at(1).arguments.join(u' ').contains(
        QLatin1String("trim=end_frame=50,select=eq(n\\,24)+eq(n\\,25),")));
    QCOMPARE(mp4.windows.at(1).arguments.last(), mp4.windows.at(1).pictures);
    QVERIFY(mp4.windows.at(1).pictures.endsWith(QLatin1String(".raw")));
    const Packet_Check_Run mkv = Plan_Packet_Check("/w/out.mkv", segments, edges, report, "h264", "/w/c_");
    QVERIFY(!mkv.windows.at(1).arguments.contains(QStringLiteral("-noaccurate_seek")));
    // Picture 42 stands at 1.68 s and the exact seek aims a quarter of a picture earlier. Counting
    // then starts at the window itself: 33 pictures, with the edges at 7 and 8.
    QVERIFY(mkv.windows.at(1).arguments.join(u' ').contains(
        QLatin1String("-ss 1.670000 -noautorotate -i /w/out.mkv")));
    QVERIFY(mkv.windows.at(1).arguments.join(u' ').contains(
        QLatin1String("trim=end_frame=33,select=eq(n\\,7)+eq(n\\,8),")));
    // The finished file's packets are hashed apart from the source's, which each middle reads as its copy
    // did.
    QVERIFY(!mp4.arguments.contains(source.video));
    QCOMPARE(mp4.middle_arguments.size(), 2);
    QVERIFY(mp4.middle_arguments.at(1).join(u' ').contains(
        QLatin1String("-ss 4.000000 -i /v/in.mp4 -map 0:v:0 -frames:v 25 -c:v copy")));
    QCOMPARE(mp4.middle_arguments.at(1).last(), mp4.middle_hashes.at(1));
    // One packet that differs is found, and named.
    QStringList hashes;
    for (int k = 0; k < 115; ++k)
        hashes << QString::number(k);
    // Stands for the hashes read back from the source, one list for each middle. Their places in
    // the output are 0 to 49 and 67 to 91.
    QList<QStringList> read = {hashes.mid(0, 50), hashes.mid(67, 25)};
    QCOMPARE(Copied_Packets_Problem(middles, hashes, read), QString());
    // Index 12 is packet 13 in the message, which counts from one within the middle and not within
    // the output.
    read[1][12] = QStringLiteral("x");
    QCOMPARE(
        Copied_Packets_Problem(middles, hashes, read),
        QStringLiteral("The copied middle of segment 2 differs from the source at its packet 13 of 25."));
    // One hash too few must be reported as a failed reading. Comparing the shifted lists would
    // blame the first packet of a copy that may be right.
    QCOMPARE(
        Copied_Packets_Problem(middles, hashes, {read.at(0), read.at(1).mid(1)}),
        QStringLiteral("The source's packets of the middle of segment 2 could not be read back (24 of 25)."));
    // The source's, re-encoded ones with their neighbours, a few seeks a run.
    const QList<Source_Pictures_Run> runs =
        Plan_Source_Pictures(source.video, source.list.frames, edges, QStringLiteral("/w/src_"));
    QCOMPARE(runs.size(), 1);
    // The copied edges 25 and 74 are fetched alone, as they must match exactly. Each encoded edge
    // brings the pictures on both sides, so that a cut off by one can be recognised and named.
    QCOMPARE(runs.first().pictures,
             (QList<qint64> {25, 74, 82, 83, 84, 136, 137, 138, 152, 153, 154, 161, 162, 163}));
    QCOMPARE(runs.first().arguments.count(QStringLiteral("-i")), 6);
    QCOMPARE(runs.first().arguments.at(3), QStringLiteral("0.990000")); // picture 25, a quarter early
    QCOMPARE(runs.first().arguments.last(), QStringLiteral("/w/src_0.raw"));
    // A copied picture on a keyframe is sought just past it, keeping it, not from the keyframe before.
    const QList<Source_Pictures_Run> keyed = Plan_Source_Pictures(
        source.video, source.list.frames, edges, QStringLiteral("/w/src_"), {}, source.list.keyframes);
    // Picture 25 is a keyframe, so seeking 0.01 s past it and keeping what the seek lands on gives
    // it without decoding the group before.
    QCOMPARE(keyed.first().arguments.mid(2, 3), (QStringList {"-noaccurate_seek", "-ss", "1.010000"}));
    QCOMPARE(keyed.first().arguments.mid(10, 2), (QStringList {"-ss", "2.950000"})); // picture 74, in a group
    // Each encoded part's own check: its packets hashed as the finished file's are, its first and last
    // pictures written; only the copied middles' first pictures are decoded in the finished file, and a
    // segment's last where it was copied.
    const Part_Check_Run head = Plan_Part_Check(segments.at(1).parts.first(), QStringLiteral("h264"));
    QCOMPARE(head.arguments.mid(3, 3),
             (QStringList {"-noautorotate", "-i", segments.at(1).parts.first().path}));
    // The head has 17 pictures, so its first and last are numbers 0 and 16 in its own file.
    QVERIFY(head.arguments.join(u' ').contains(QLatin1String("select=eq(n\\,0)+eq(n\\,16),")));
    QCOMPARE(head.arguments.at(head.arguments.indexOf(head.hashes) - 1), QStringLiteral("framemd5"));
    QCOMPARE(head.arguments.last(), head.pictures);
    QList<QPair<int, int>> seams;
    for (const Decoded_Window &window : Seam_Windows(segments))
        seams << qMakePair(window.first, window.last);
    // 0 to 7 opens the first copy, 49 is the last picture of a segment that ends in a copy, and 67
    // to 74 opens the second. The encoded ends need no window, because their own part checks
    // decoded them.
    QCOMPARE(seams, (QList<QPair<int, int>> {{0, 7}, {49, 49}, {67, 74}}));
    QList<Part_Packets> parts = Picture_Part_Packets(segments);
    QCOMPARE(parts.size(), 5); // middle; head, middle, tail; whole
    QCOMPARE(parts.at(3).kind, Fast_Part::Tail);
    QCOMPARE(parts.at(3).first, 92);
    QCOMPARE(parts.at(3).count, 13);
    // Each part takes the hashes of its own stretch of the output, as if it had been joined
    // unchanged, so the comparison below starts out without a difference.
    for (Part_Packets &part : parts)
        part.hashes = hashes.mid(part.first, part.count);
    QCOMPARE(Part_Packets_Problem(parts, hashes), QString());
    parts[3].hashes[4] = QStringLiteral("x");
    QCOMPARE(
        Part_Packets_Problem(parts, hashes),
        QStringLiteral("The re-encoded end of segment 2 differs from its own file at its packet 5 of 13."));
    // A copy hashes what it copies in a first output of its own run, its output seek kept for both, its own
    // file still the last argument.
    Fast_Part copy;
    copy.kind = Fast_Part::Middle;
    copy.frames = 25;
    copy.path = QStringLiteral("/w/m.mp4");
    // The first four arguments are the input with its seek. Everything from index 4 belongs to the
    // output, including a second, exact seek of 0.5 s.
    copy.arguments = QStringList {"-ss",   "10",   "-i",   "/v/in.ts",  "-ss", "0.5",     "-map",
                                  "0:v:0", "-c:v", "copy", "-frames:v", "25",  "/w/m.mp4"};
    const QStringList hashed = With_Packet_Hashes(copy.arguments, copy, "h264", "/w/h.txt");
    const qsizetype hashes_at = hashed.indexOf(QStringLiteral("/w/h.txt"));
    // ffmpeg applies output options only to the next output. The seek, the map and the picture
    // limit therefore have to be given for the hashes and again for the copy, or the two would
    // cover different packets.
    QCOMPARE(hashed.mid(0, 10),
             (QStringList {"-ss", "10", "-i", "/v/in.ts", "-ss", "0.5", "-map", "0:v:0", "-frames:v", "25"}));
    QCOMPARE(hashed.mid(hashes_at - 2, 2), (QStringList {"-f", "framemd5"}));
    QCOMPARE(hashed.mid(hashes_at + 1), copy.arguments.mid(4));
}

// Each picture is four grey bytes, and the source's pictures are eight levels apart, so the
// decibel values in the messages can be worked out by hand.
void Tst_Fast_Cut::Edge_Picture_Problem_data()
{
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QByteArray>("got"); // the output's picture, four grey pixels
    QTest::addColumn<QString>("problem");
    // Source pictures 9, 10, 11, each a shade lighter.
    QTest::newRow("copied, identical") << true << QByteArray::fromHex("50505050") << QString();
    QTest::newRow("copied, one pixel off")
        << true << QByteArray::fromHex("50505051")
        << "The first picture of segment 1 was copied but does not decode as the source's picture 10 does "
           "(PSNR 54.2 dB).";
    // The first two bytes are off by +2 and -2, a mean squared error of 2 or about 45 dB. That is
    // accepted as the loss of an encode.
    QTest::newRow("encoded, close") << false << QByteArray::fromHex("524e5050") << QString();
    // Every byte is 1 away from picture 11 (48.1 dB) but 7 away from picture 10 (31.2 dB), so the
    // neighbour is plainly the better match and is named.
    QTest::newRow("encoded, the next picture")
        << false << QByteArray::fromHex("57575757")
        << "The first picture of segment 1 shows the source's picture 11 instead of 10 (PSNR 48.1 dB against "
           "31.2 dB).";
    // Picture 11 is a hair closer here, 5.6 dB against 5.5 dB, but neither is a match. The message
    // therefore calls the picture wrong instead of naming a neighbour.
    QTest::newRow("encoded, damaged")
        << false << QByteArray::fromHex("ff00ff00")
        << "The first picture of segment 1 is not the source's picture 10 (PSNR "
           "5.5 dB).";
}

void Tst_Fast_Cut::Edge_Picture_Problem()
{
    QFETCH(bool, copied);
    QFETCH(QByteArray, got);
    QFETCH(QString, problem);
    const QMap<qint64, QByteArray> source = {{9, QByteArray::fromHex("48484848")},
                                             {10, QByteArray::fromHex("50505050")},
                                             {11, QByteArray::fromHex("58585858")}};
    // The same picture stands for the segment's first and last: a segment of one picture.
    const QList<Edge_Picture> edges = {{1, false, 0, 10, copied}, {1, true, 0, 10, copied}};
    QCOMPARE(::Edge_Picture_Problem(edges, got, source), problem);
    // A source picture that did not decode is not judged; a short output is.
    QCOMPARE(::Edge_Picture_Problem({{1, false, 0, 12, copied}}, got, source), QString());
    QCOMPARE(
        ::Edge_Picture_Problem({{1, false, 0, 10, copied}, {1, true, 5, 10, copied}}, got.left(3), source),
        QStringLiteral("Its first and last pictures could not be read back."));
}

// A head that starts one picture late keeps the count and the length; the picture check finds it, and the
// segment is redone the slow way.
void Tst_Fast_Cut::Picture_Late_By_One_Redoes_The_Segment_Slowly()
{
    Use(b_frames, true);
    t->app->setSffmpegPath(Fake_Beside_Probe());
    // Spoils only the encoded head, whose first picture should be the source's 33. The picture
    // count stays at 105, as the count taken after the slow cut does too, so the reason in the
    // message is what shows that the check worked.
    Set_Fake_Mode("late-when:fast_1_head");
    t->app->array_Segments << Segment_Of(1.3, 5.5, 8);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    t->dialogs->folder_answers << folder;
    Await(t->app->OnToolbarFastSlice());
    QCOMPARE(Last_Message(*t->dialogs), QStringLiteral("Success"));
    QVERIFY2(
        Last_Informative(*t->dialogs)
            .contains(QLatin1String("its check failed: The first picture of segment 1 shows the source's "
                                    "picture 34 instead of 33")),
        qPrintable(Last_Informative(*t->dialogs)));
    QCOMPARE(Decoded_Frames(QDir(folder).filePath(QStringLiteral("segment_1.mp4"))), 105);
    QVERIFY(Fast_Files(t->app->s_Output_Folder).isEmpty());
}

void Tst_Fast_Cut::Altered_Copied_Packet_Redoes_The_Segment_Slowly_data()
{
    QTest::addColumn<bool>("slice");
    QTest::newRow("slice: the segment's own check") << true;
    QTest::newRow("trim: the joined video's check, then the segment's") << false;
}

// A copied packet halfway through a long middle, seconds from every decoded seam, altered after its copy:
// nothing decodes it, but its hash differs from the source's packet, and the segment is redone the slow way.
void Tst_Fast_Cut::Altered_Copied_Packet_Redoes_The_Segment_Slowly()
{
    QFETCH(bool, slice);
    Use(b_frames, true);
    t->app->setSffmpegPath(Fake_Beside_Probe());
    Set_Fake_Mode("altered-when:fast_1_middle");
    // Pictures 33 to 187 make a head of 17, a copied middle of 125 from 2 s to 7 s and a tail of
    // 13, 155 in all. Packet 63 is the one in the middle of the copy.
    t->app->array_Segments << Segment_Of(1.3, 7.5, 8);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    t->dialogs->folder_answers << folder;
    const QString destination = t->home.filePath(QStringLiteral("trimmed.mp4"));
    t->dialogs->save_answers << destination;
    if (slice)
        Await(t->app->OnToolbarFastSlice());
    else
        Await(t->app->OnToolbarFastTrim());
    QCOMPARE(Last_Message(*t->dialogs), QStringLiteral("Success"));
    // The reason names the segment, the kind of part and the packet. The trim has to trace the
    // fault from the joined file back to this segment to give the same text as the slice.
    QVERIFY2(
        Last_Informative(*t->dialogs)
            .contains(QLatin1String("segment 1 (its check failed: The copied middle of segment 1 differs "
                                    "from the source at its packet 63 of 125.)")),
        qPrintable(Last_Informative(*t->dialogs)));
    const QString output = slice ? QDir(folder).filePath(QStringLiteral("segment_1.mp4")) : destination;
    QCOMPARE(Decoded_Frames(output), 155);
    QVERIFY(Fast_Files(t->app->s_Output_Folder).isEmpty());
}

void Tst_Fast_Cut::Encoded_Packet_Altered_After_Its_Check_Is_Found_data()
{
    // The same two rows serve here, one for each command.
    Altered_Copied_Packet_Redoes_The_Segment_Slowly_data();
}

// An encoded part is decoded and hashed from its own file as soon as it is made; the file made of it is
// only compared with it by its packets. One of them altered after that (here by the segment's join) is
// found by its hash, though nothing decodes it again, and the command fails without leaving a file: the
// segment, inside one group of pictures, was re-encoded fully already.
void Tst_Fast_Cut::Encoded_Packet_Altered_After_Its_Check_Is_Found()
{
    QFETCH(bool, slice);
    Use(b_frames, true);
    t->app->setSffmpegPath(Fake_Beside_Probe());
    Set_Fake_Mode("altered-when:fast_1_parts");
    // Pictures 153 to 172 all lie in the group that starts at 6 s, so the plan is one whole encode
    // and its join, with nothing copied.
    t->app->array_Segments << Segment_Of(6.1, 6.9, 8);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    t->dialogs->folder_answers << folder;
    const QString destination = t->home.filePath(QStringLiteral("trimmed.mp4"));
    t->dialogs->save_answers << destination;
    if (!slice)
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("the joined video failed its check: The re-encoded "
                                              "segment 1 differs from its own file at its packet")));
    if (slice)
        Await(t->app->OnToolbarFastSlice());
    else
        Await(t->app->OnToolbarFastTrim());
    QCOMPARE(Last_Message(*t->dialogs),
             slice ? QStringLiteral("Slice failed.") : QStringLiteral("Trim failed."));
    // The trim's joined file fails by that hash; its segment file, checked next on its own, already when
    // ffmpeg reads its first pictures to learn its streams.
    const QString found = Last_Informative(*t->dialogs);
    // Both commands must blame segment 1. Only the slice is held to the exact wording of the hash
    // check, as the trim may meet a different complaint when it checks the segment's file.
    QVERIFY2(found.startsWith(QLatin1String("Checking segment 1 did not succeed. "))
                 && (!slice
                     || found.contains(
                         QLatin1String("The re-encoded segment 1 differs from its own file at its packet"))),
             qPrintable(found));
    QVERIFY(!QFileInfo::exists(destination));
    // The folder was created empty by the test, so anything in it now would be a slice that failed
    // its check and was delivered all the same.
    QVERIFY(QDir(folder).isEmpty());
    QVERIFY(Fast_Files(t->app->s_Output_Folder).isEmpty());
}

QTEST_MAIN(Tst_Fast_Cut)
#include "tst_fast_cut.moc"
