/*
 * Tests the finding of cuts, black spans and silence in three steps: detector output is read into
 * times and scores, scores become spans, and spans become segments of the app. The first two steps
 * run from tables and need no video. The app tests share one clip, made once in initTestCase with
 * changes at 2 s and 3 s, but each starts an app of its own. They call Detect_Cuts, wait until the
 * sheet shows its settings or cancel before that, and then look at the segments.
 */
#include "Test_Support.h"
#include "find/Cut_Detection.h"
#include "find/Window_Find_Cuts.h"
#include "timeline/Object_Segment_Editor.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>

// The test tables carry a Cut_Detector in a column, and QtTest stores such values by their Qt
// meta-type.
Q_DECLARE_METATYPE(Cut_Detector)

namespace {
// Writes the spans as one string, so a single comparison covers the whole list and a failure
// prints it. Two decimals are enough for the 0.04 s of a picture at 25 fps; no spans give an empty
// string.
QString Spans(const QList<Found_Span> &spans)
{
    QStringList parts;
    for (const Found_Span &s : spans)
        parts << QStringLiteral("%1-%2").arg(s.start, 0, 'f', 2).arg(s.end, 0, 'f', 2);
    return parts.join(u' ');
}

QList<Detector_Score> Scores(std::initializer_list<std::pair<double, double>> list)
{
    QList<Detector_Score> scores;
    for (const auto &[time, score] : list)
        scores.append({time, score});
    return scores;
}

// Counts newline characters, so a last line without one is not counted. A file that cannot be
// opened counts as 0, the same as no run recorded.
int Lines(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}
} // namespace

class Tst_Find_Cuts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Scores_Read_data();
    void Scores_Read();
    void Spans_From_Scores_data();
    void Spans_From_Scores();
    void Found_Spans_Join_The_Segments();
    void Finds_The_Known_Cuts_data();
    void Finds_The_Known_Cuts();
    void Settings_Move_Without_Another_Run();
    void Cancel_Stops_The_Run();

private:
    // Removed with its contents when the test object goes, so the clip outlasts the tests.
    QTemporaryDir media;
    QString clip;
};

void Tst_Find_Cuts::initTestCase()
{
    // 5 s at 25 fps: red to 2 s, black to 3 s, a test pattern to the end; a tone, silence from 2 s to 3 s,
    // another tone.
    clip = media.filePath(QStringLiteral("cuts.mp4"));
    QProcess ffmpeg;
    // ffmpeg reads key presses from its standard input; the null device keeps it from waiting
    // there.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // The filter graph names the inputs by their order: 0 to 2 are the pictures, 3 to 5 the
    // sounds. An input put in between shifts these numbers.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "color=red:s=160x120:r=25:d=2",
                  "-f",
                  "lavfi",
                  "-i",
                  "color=black:s=160x120:r=25:d=1",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=s=160x120:r=25:d=2",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=f=440:r=44100:d=2",
                  "-f",
                  "lavfi",
                  "-i",
                  "anullsrc=r=44100:cl=mono:d=1",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=f=880:r=44100:d=2",
                  "-filter_complex",
                  "[0:v][1:v][2:v]concat=n=3:v=1:a=0,format=yuv420p[v];[3:a][4:a][5:a]concat=n=3:v=0:a=1[a]",
                  "-map",
                  "[v]",
                  "-map",
                  "[a]",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-c:a",
                  "aac",
                  clip});
    // Also false when ffmpeg could not be started. A failure here keeps QtTest from running the
    // tests that need the clip.
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);
}

void Tst_Find_Cuts::Scores_Read_data()
{
    QTest::addColumn<Cut_Detector>("detector");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("scores");
    // The progress line ends in a carriage return, not a newline, so the first score stands behind
    // it on the same line. The text gives the score before the time, the expected string the time
    // before the score.
    QTest::newRow("scdet, after a progress line in the same read")
        << Cut_Detector::Scenes
        << "frame=    1 fps=0.0 q=-0.0 size=N/A time=00:00:00.04 speed=5.75x    \r[scdet @ 0x5653] "
           "lavfi.scd.score: 25.391, lavfi.scd.time: 2\n[scdet @ 0x5653] lavfi.scd.score: 0.002, "
           "lavfi.scd.time: 3.08\n"
        << "2=25.391 3.08=0.002";
    // The time is taken from t and the score from pblack; frame and pts are numbers too and must
    // not be mistaken for them.
    QTest::newRow("blackframe")
        << Cut_Detector::Black
        << "[Parsed_blackframe_0 @ 0x55c4] frame:50 pblack:100 pts:25600 t:2.000000 type:P last_keyframe:0\n"
           "[Parsed_blackframe_0 @ 0x55c4] frame:75 pblack:3 pts:38400 t:3.000000 type:P last_keyframe:0\n"
        << "2=100 3=3";
    // Time and level stand on separate lines and have to be paired. The expected -21.1605 is
    // -21.160471 in the six digits that arg() prints by default.
    QTest::newRow("sound levels, digital silence as -inf")
        << Cut_Detector::Silence
        << "[Parsed_ametadata_3 @ 0x5576] frame:39   pts:31200   pts_time:1.95\n[Parsed_ametadata_3 @ "
           "0x5576] "
           "lavfi.astats.Overall.RMS_level=-21.160471\n[Parsed_ametadata_3 @ 0x5576] frame:41   pts:32800   "
           "pts_time:2.05\n[Parsed_ametadata_3 @ 0x5576] lavfi.astats.Overall.RMS_level=-inf\n"
        << "1.95=-21.1605 2.05=-inf";
    // The 10 could be the beginning of 100, so an unfinished line must give nothing.
    QTest::newRow("a line cut off at the end is no score")
        << Cut_Detector::Black << "[Parsed_blackframe_0 @ 0x55c4] frame:50 pblack:10"
        << "";
}

void Tst_Find_Cuts::Scores_Read()
{
    QFETCH(Cut_Detector, detector);
    QFETCH(QString, text);
    QFETCH(QString, scores);
    QStringList read;
    for (const Detector_Score &s : Detection_Scores(detector, text))
        read << QStringLiteral("%1=%2").arg(s.time).arg(s.score);
    QCOMPARE(read.join(u' '), scores);
}

void Tst_Find_Cuts::Spans_From_Scores_data()
{
    QTest::addColumn<Cut_Detector>("detector");
    QTest::addColumn<QList<Detector_Score>>("scores");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("min_length");
    QTest::addColumn<QString>("spans");
    // At 10 the scores 25, 12 and 37 are cuts, and three cuts make four scenes: the first begins
    // at 0 and the last ends with the video at 5 s.
    const auto scenes = Scores({{0.04, 0.5}, {2.0, 25.0}, {2.48, 12.0}, {3.0, 37.0}, {4.0, 0.2}});
    QTest::newRow("scenes at 10") << Cut_Detector::Scenes << scenes << 10.0 << 0.0
                                  << "0.00-2.00 2.00-2.48 2.48-3.00 3.00-5.00";
    QTest::newRow("scenes at 30") << Cut_Detector::Scenes << scenes << 30.0 << 0.0 << "0.00-3.00 3.00-5.00";
    // The cut at 2.48 is only 0.48 s after the one at 2.0 and is dropped. The cut at 3.0 is
    // exactly 1 s after it and stays, so a scene of just the minimum length is long enough.
    QTest::newRow("scenes shorter than 1 s join the next")
        << Cut_Detector::Scenes << scenes << 10.0 << 1.0 << "0.00-2.00 2.00-3.00 3.00-5.00";
    QTest::newRow("no cut: one scene") << Cut_Detector::Scenes << scenes << 50.0 << 0.0 << "0.00-5.00";
    const auto black = Scores(
        {{1.92, 0}, {1.96, 0}, {2.0, 100}, {2.04, 99}, {2.08, 100}, {2.12, 3}, {4.92, 100}, {4.96, 100}});
    // 100, 99 and 100 reach 98, and the span ends at 2.12, the time of the 3. The second span has
    // no later picture to end it, so it runs to 5 s.
    QTest::newRow("black at 98: to the first picture that is not")
        << Cut_Detector::Black << black << 98.0 << 0.0 << "2.00-2.12 4.92-5.00";
    QTest::newRow("black at 100 breaks at 99")
        << Cut_Detector::Black << black << 100.0 << 0.0 << "2.00-2.04 2.08-2.12 4.92-5.00";
    // The first span lasts 0.12 s and stays; the second lasts 0.08 s.
    QTest::newRow("black shorter than the minimum is left out")
        << Cut_Detector::Black << black << 98.0 << 0.1 << "2.00-2.12";
    // -1.0 / 0.0 is minus infinity, the level of digital silence. Here the low scores are the
    // hits, unlike with the other two detectors.
    const auto sound =
        Scores({{1.9, -21}, {1.95, -21}, {2.0, -1.0 / 0.0}, {2.05, -70}, {2.1, -60}, {2.15, -21}});
    // The first loud level is at 2.15 s, which is 53.75 pictures at 25 fps; the span ends at
    // picture 54, or 2.16 s.
    QTest::newRow("silence at -50, snapped to pictures")
        << Cut_Detector::Silence << sound << -50.0 << 0.0 << "2.00-2.16";
    // Now the -60 at 2.1 s is too loud. That is 52.5 pictures, and the end goes up to picture 53,
    // or 2.12 s.
    QTest::newRow("silence at -65") << Cut_Detector::Silence << sound << -65.0 << 0.0 << "2.00-2.12";
}

void Tst_Find_Cuts::Spans_From_Scores()
{
    QFETCH(Cut_Detector, detector);
    QFETCH(QList<Detector_Score>, scores);
    QFETCH(double, threshold);
    QFETCH(double, min_length);
    QFETCH(QString, spans);
    // 5.0 is the length in seconds, which closes the last span, and 25.0 the frame rate, which
    // sets the pictures to snap to.
    QCOMPARE(Spans(Found_Spans(detector, scores, {threshold, min_length}, 5.0, 25.0)), spans);
}

void Tst_Find_Cuts::Found_Spans_Join_The_Segments()
{
    Segment_List existing;
    Object_Segment s;
    // Segments hold percent of the video's length, found spans hold seconds: 10 and 30 are 1 s and
    // 3 s of 10 s.
    s.f_Start = 10.0f;
    s.f_End = 30.0f;
    existing.append(s);
    // On a 10 s video: 0-1 s and 5-6 s are added, 2-4 s overlaps 1-3 s and is left out.
    const Segment_List after = Segments_With_Found(existing, {{0.0, 1.0}, {2.0, 4.0}, {5.0, 6.0}}, 10.0);
    QCOMPARE(after.size(), 3);
    // Added segments go behind the existing one, even when they begin earlier.
    QCOMPARE(after.at(1).f_Start, 0.0f);
    QCOMPARE(after.at(1).f_End, 10.0f);
    QCOMPARE(after.at(2).f_Start, 50.0f);
}

void Tst_Find_Cuts::Finds_The_Known_Cuts_data()
{
    QTest::addColumn<Cut_Detector>("detector");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QList<double>>("edges"); // seconds of the segments' edges, in order
    // Neighbouring scenes share an edge, so 2 and 3 stand twice: three segments have six edges.
    QTest::newRow("scenes") << Cut_Detector::Scenes << "2 cuts found" << QList<double> {0, 2, 2, 3, 3, 5};
    QTest::newRow("black") << Cut_Detector::Black << "1 black spans found" << QList<double> {2, 3};
    QTest::newRow("silence") << Cut_Detector::Silence << "1 silent spans found" << QList<double> {2, 3};
}

void Tst_Find_Cuts::Finds_The_Known_Cuts()
{
    QFETCH(Cut_Detector, detector);
    QFETCH(QString, count);
    QFETCH(QList<double>, edges);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, clip, true);
    app.f_Frame_Rate = 25.0;
    QCOMPARE(app.f_Exact_Duration_in_Seconds, 5.0);
    app.Detect_Cuts(detector);
    QVERIFY(app.findCutsSheet());
    QVERIFY(app.Command_Running());
    // The condition is evaluated again and again while events run, so the sheet is tested for null
    // each time before it is asked.
    QTRY_VERIFY_WITH_TIMEOUT(app.findCutsSheet() && app.findCutsSheet()->Settings_Shown(), 60000);
    QVERIFY(!app.Command_Running());
    QCOMPARE(app.findCutsSheet()->Count_Text(), count);
    app.findCutsSheet()->applyButton->click();
    QVERIFY(!app.findCutsSheet());
    // The three scenes make one entry in the history, not one each.
    QCOMPARE(app.segmentEditor()->History().count(), 1);
    QList<double> found;
    // Three is the most a row expects. With fewer segments the list of edges stays short and the
    // size check fails, instead of an index running past the end.
    for (const int i : QList<int> {0, 1, 2}) {
        if (i < app.array_Segments.size())
            found << double(app.array_Segments.at(i).f_Start) * 5.0 / 100.0
                  << double(app.array_Segments.at(i).f_End) * 5.0 / 100.0;
    }
    QCOMPARE(found.size(), edges.size());
    // Within one picture of where the colour or the sound changes.
    for (qsizetype i = 0; i < edges.size(); ++i)
        QVERIFY2(
            qAbs(found.at(i) - edges.at(i)) <= 0.04 + 1e-6,
            qPrintable(QStringLiteral("edge %1 at %2 s, not %3 s").arg(i).arg(found.at(i)).arg(edges.at(i))));
}

void Tst_Find_Cuts::Settings_Move_Without_Another_Run()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, clip, true);
    app.f_Frame_Rate = 25.0;
    // In the work folder: the only place a confined run may write beside its outputs.
    const QString runs = t.Work(QStringLiteral("runs.txt"));
    // The count has to start from nothing.
    QFile::remove(runs);
    // A child process gets its environment when it starts, so this must come before Detect_Cuts.
    qputenv("FAKE_TOOL_COUNT", runs.toLocal8Bit());
    Set_Fake_Mode("count-real");
    app.setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    app.Detect_Cuts(Cut_Detector::Scenes);
    QTRY_VERIFY_WITH_TIMEOUT(app.findCutsSheet() && app.findCutsSheet()->Settings_Shown(), 60000);
    Set_Fake_Mode("");
    Window_Find_Cuts *sheet = app.findCutsSheet();
    QCOMPARE(Lines(runs), 1);
    QCOMPARE(sheet->Count_Text(), QStringLiteral("2 cuts found"));
    // 30: only the change from black to the pattern (37) is a cut; 0.1: every change of the pattern too.
    sheet->Set_Threshold(30.0);
    QCOMPARE(sheet->Count_Text(), QStringLiteral("1 cuts found"));
    // The minimum goes to 0 first, or neighbouring changes of the pattern would be joined and the
    // low threshold would show few cuts.
    sheet->Set_Min_Length(0.0);
    sheet->Set_Threshold(0.1);
    const int many = sheet->Count_Text().section(u' ', 0, 0).toInt();
    QVERIFY2(many > 10, qPrintable(sheet->Count_Text()));
    // A minimum scene of 1.5 s leaves out the cut at 3 s, one second after the one at 2 s.
    sheet->Set_Threshold(10.0);
    sheet->Set_Min_Length(1.5);
    QCOMPARE(sheet->Count_Text(), QStringLiteral("1 cuts found"));
    // Still one line: the counts above came from the scores of the first run.
    QCOMPARE(Lines(runs), 1);
    // Cancel leaves the segments as they were.
    sheet->reject();
    QVERIFY(!app.findCutsSheet());
    QVERIFY(app.array_Segments.isEmpty());
    QCOMPARE(Lines(runs), 1);
}

void Tst_Find_Cuts::Cancel_Stops_The_Run()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, clip, true);
    app.f_Frame_Rate = 25.0;
    // The hanging fake writes "partial" at its last argument, which is "-" here: into the media folder.
    QDir::setCurrent(media.path());
    Set_Fake_Mode("hang");
    app.setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    app.Detect_Cuts(Cut_Detector::Black);
    QVERIFY(app.Command_Running());
    // Gives the tool time to start, so that the cancel meets a running process.
    QTest::qWait(300);
    app.findCutsSheet()->reject();
    // Unlike a cancel after the run, the sheet may stay until the process has ended, so this is
    // polled.
    QTRY_VERIFY_WITH_TIMEOUT(!app.findCutsSheet(), 10000);
    Set_Fake_Mode("");
    QVERIFY(!app.Command_Running());
    QVERIFY(app.array_Segments.isEmpty());
    // A cancel is the user's wish and not a failure, so no alert may appear.
    QVERIFY(t.dialogs->alerts.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(Living_Children().isEmpty(), 10000);
}

// The class has Q_OBJECT in a .cpp file, so the moc output must be included below it.
QTEST_MAIN(Tst_Find_Cuts)
#include "tst_find_cuts.moc"
