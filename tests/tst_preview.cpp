/*
 * Checks the two ways of previewing cuts. The planning functions are tested from data tables, with
 * their lists of seconds turned into short texts such as 10.0-12.0 that are compared as strings.
 * The other tests start the application on a generated clip, run a preview and follow its spans by
 * signals. For the fast preview they also examine the rendered file while its window is open,
 * because the file is gone once the window has closed.
 */
#include "Test_Support.h"
#include "media/Keyframe_Index.h"
#include "preview/Preview_Plan.h"
#include "preview/Window_Preview_Render.h"
#include "settings/Export_Settings.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
// One decimal is kept, so 9.99999 from percent arithmetic still equals 10.0. An empty list gives
// an empty text, as the row "none" expects.
QString Text(const QList<Preview_Span> &spans)
{
    QStringList parts;
    for (const Preview_Span &s : spans)
        parts << QStringLiteral("%1-%2").arg(s.start, 0, 'f', 1).arg(s.end, 0, 'f', 1);
    return parts.join(u' ');
}
// The kind is used as an index into "HTW", so this holds only while head, tail and whole have the
// values 0, 1 and 2.
QString Text(const QList<Fast_Preview_Piece> &pieces)
{
    QStringList parts;
    for (const Fast_Preview_Piece &p : pieces)
        parts << QStringLiteral("%1%2-%3")
                     .arg(QLatin1Char("HTW"[p.kind]))
                     .arg(p.start, 0, 'f', 1)
                     .arg(p.end, 0, 'f', 1);
    return parts.join(u' ');
}

// The same times fill both lists, so a row's result doesn't depend on which of them the planner
// reads.
Keyframe_List Keyframes_At(const QList<double> &times)
{
    Keyframe_List list;
    list.keyframes = times;
    list.clean_keyframes = times;
    list.valid = true;
    return list;
}

} // namespace

// Qt Test runs the private slots in order as tests. A slot named like another plus _data fills
// that one's table, so the two must be renamed together.
class Tst_Preview : public QObject
{
    Q_OBJECT
private slots:
    void Spans_data();
    void Spans();
    void Plays_Each_Seam_In_Order_And_Escape_Stops();
    void Fast_Pieces_data();
    void Fast_Pieces();
    void Fast_Render_Spans_data();
    void Fast_Render_Spans();
    void Fast_Seams_Render_The_Exported_Pictures();
    void Fast_Seams_Of_A_Full_Encode();
};

void Tst_Preview::Spans_data()
{
    QTest::addColumn<Segment_List>("segments");
    QTest::addColumn<QString>("spans");
    // On a 100 s video, percent is seconds.
    QTest::newRow("none") << Segment_List() << "";
    // A segment of 20 s is shown by its first 2 s and its last 2 s.
    QTest::newRow("one long: its start and its end") << Segments({{10, 30}}) << "10.0-12.0 28.0-30.0";
    QTest::newRow("timeline order: each end then the next start")
        << Segments({{50, 60}, {10, 30}}) << "10.0-12.0 28.0-30.0 50.0-52.0 58.0-60.0";
    // At 3 s the two ends of 2 s would overlap, and at exactly 4 s they would touch, so one span
    // covers each segment.
    QTest::newRow("short segments play whole") << Segments({{10, 13}, {20, 24}}) << "10.0-13.0 20.0-24.0";
}

void Tst_Preview::Spans()
{
    QFETCH(Segment_List, segments);
    QFETCH(QString, spans);
    QCOMPARE(Text(Preview_Spans(segments, 100.0)), spans);
}

void Tst_Preview::Plays_Each_Seam_In_Order_And_Escape_Stops()
{
    Test_App t;
    t.Start();
    QTemporaryDir media;
    const QString clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 10, false);
    AppDelegate &app = *t.app;
    QSignalSpy prepared(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    QVERIFY(prepared.wait(60000));
    // The end of the preparation and the player's loading are separate events; both are awaited
    // before a key is pressed.
    QTRY_VERIFY_WITH_TIMEOUT(app.player && app.player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
    // 1-2 s and 6-7 s of the 10 s clip, entered out of order: played 1-2, then 6-7.
    app.array_Segments = Segments({{60, 70}, {10, 20}});
    // Connected before the key press: keyClick delivers the event before it returns, so a span may
    // start inside it.
    QSignalSpy started(&app, &AppDelegate::Preview_Span_Started);
    QSignalSpy ended(&app, &AppDelegate::Preview_Ended);
    QList<double> positions;
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(app.mainWindow(), Qt::Key_P);
    QVERIFY(app.Preview_Running());
    QVERIFY(ended.wait(20000));
    // Each segment lasts 1 s and so plays as one span, which makes two starts.
    QCOMPARE(started.size(), 2);
    QVERIFY(app.player->playbackState() != QMediaPlayer::PlayingState);
    // It played: the position stopped near the end of the last span, and it took about two seconds.
    QVERIFY2(std::abs(app.currentTime() - 7.0) < 0.3, qPrintable(QString::number(app.currentTime())));
    // Two spans of 1 s need about 2000 ms; merely jumping from one to the next would fall short of
    // 1500.
    QVERIFY2(clock.elapsed() > 1500, qPrintable(QString::number(clock.elapsed())));

    // Escape stops it at once.
    app.array_Segments = Segments({{10, 60}});
    QTest::keyClick(app.mainWindow(), Qt::Key_P);
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 5000);
    QTest::keyClick(app.mainWindow(), Qt::Key_Escape);
    QVERIFY(!app.Preview_Running());
    // The spy still holds the end of the first run, so this is the second. Nothing waits here: the
    // signal must come while the key is handled.
    QCOMPARE(ended.size(), 2);
    QVERIFY(app.player->playbackState() != QMediaPlayer::PlayingState);
    // The menu carries it with its key.
    auto *action = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionPreviewCuts"));
    // Qt shows what follows a tab in an action's text in the menu's shortcut column.
    QVERIFY(action && action->text().endsWith(QStringLiteral("\tP")));
}

// With copies true, a head ends on a keyframe and a tail starts on one, so each may last longer
// than 2 s.
void Tst_Preview::Fast_Pieces_data()
{
    QTest::addColumn<QList<double>>("keyframes");
    QTest::addColumn<bool>("copies");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("pieces");
    const QList<double> every_second = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // 1.5 + 2 = 3.5, and the next keyframe is 4; 7.5 - 2 = 5.5, and the keyframe before it is 5.
    QTest::newRow("long: to the first keyframe 2 s in, from the last 2 s before the end")
        << every_second << true << 1.5 << 7.5 << "H1.5-4.0 T5.0-7.5";
    QTest::newRow("cut on keyframes") << every_second << true << 1.0 << 7.0 << "H1.0-3.0 T5.0-7.0";
    // The head would run to 4 and the tail would start at 3; they overlap, so one piece takes the
    // whole segment.
    QTest::newRow("short: whole") << every_second << true << 1.5 << 5.5 << "W1.5-5.5";
    // From 1 + 2 = 3 the next keyframe is 5, and from 7 - 2 = 5 it is 5 as well: no gap is left
    // between head and tail.
    QTest::newRow("pieces that would meet: whole")
        << QList<double> {0, 5} << true << 1.0 << 7.0 << "W1.0-7.0";
    QTest::newRow("no keyframe after the start: whole")
        << QList<double> {0} << true << 1.0 << 8.0 << "W1.0-8.0";
    // With copies false the keyframes play no part: 1.5 + 2 = 3.5 and 7.5 - 2 = 5.5.
    QTest::newRow("encoded whole: plain seconds")
        << QList<double> {0} << false << 1.5 << 7.5 << "H1.5-3.5 T5.5-7.5";
}

// Start and end are given in seconds here, not in percent as for Preview_Spans.
void Tst_Preview::Fast_Pieces()
{
    QFETCH(QList<double>, keyframes);
    QFETCH(bool, copies);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, pieces);
    QCOMPARE(Text(Fast_Preview_Pieces({{start, end}}, Keyframes_At(keyframes), copies)), pieces);
}

void Tst_Preview::Fast_Render_Spans_data()
{
    QTest::addColumn<QString>("pieces"); // kind and length of each
    QTest::addColumn<QString>("spans");
    // Laid end to end, the pieces lie at 0-2.5, 2.5-5, 5-8 and 8-12. The first tail's last 2 s,
    // 3-5, touch the second head's first 2 s, 5-7, and merge into 3-7.
    QTest::newRow("a seam is one span across the join: tail into the next head")
        << "H2.5 T2.5 H3 T4"
        << "0.0-2.0 3.0-7.0 10.0-12.0";
    // The whole piece lies at 5-8 and is short enough to play in full, so it extends the tail's
    // 3-5 to 3-8.
    QTest::newRow("short whole pieces play whole and join their neighbours") << "H2.5 T2.5 W3"
                                                                             << "0.0-2.0 3.0-8.0";
    QTest::newRow("long whole piece: both ends") << "W10"
                                                 << "0.0-2.0 8.0-10.0";
    // The pieces play in full, 0-1 and 1-2, and merge.
    QTest::newRow("pieces shorter than 2 s") << "H1 T1"
                                             << "0.0-2.0";
}

void Tst_Preview::Fast_Render_Spans()
{
    QFETCH(QString, pieces);
    QFETCH(QString, spans);
    QList<Fast_Preview_Piece> list;
    QList<double> lengths;
    for (const QString &piece : pieces.split(u' ')) {
        // The reverse of the lookup in Text. Start and end stay 0 because the spans are in the
        // render's own time, which follows from the lengths alone.
        list.append({Fast_Preview_Piece::Kind(QStringLiteral("HTW").indexOf(piece.at(0))), 0, 0});
        lengths << piece.mid(1).toDouble();
    }
    QCOMPARE(Text(Fast_Preview_Render_Spans(list, lengths)), spans);
}

void Tst_Preview::Fast_Seams_Render_The_Exported_Pictures()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QTemporaryDir media;
    const QString clip = QDir(media.path()).filePath(QStringLiteral("keyed.mp4"));
    QProcess ffmpeg;
    // Without an input to read, ffmpeg cannot wait for keys from the terminal.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // At 25 frames a second, -g 25 with scene detection off puts a keyframe on each full second.
    // The piece bounds and frame counts below depend on that.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=320x240:rate=25:duration=10",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:duration=10",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "veryfast",
                  "-g",
                  "25",
                  "-sc_threshold",
                  "0",
                  "-bf",
                  "2",
                  "-c:a",
                  "aac",
                  clip});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    Use_Video(app, clip, true);
    app.Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    // 1.6-7.6 s and 8-9.6 s: a head 1.6-4, a tail 5-7.6 and a short whole piece 8-9.6 are rendered.
    app.array_Segments = Segments({{16, 76}, {80, 96}});
    const QString exported = t.home.filePath(QStringLiteral("trimmed.mp4"));
    // The answer must be queued before the export starts, as the export asks for the file name on
    // its way.
    t.dialogs->save_answers << exported;
    Await(app.OnToolbarFastTrim());
    QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("Success"));

    Await(app.Preview_Fast_Cuts());
    // A QPointer, because the window is destroyed while the test still looks at it; the pointer
    // then turns null.
    QPointer<Window_Preview_Render> player = app.mainWindow()->findChild<Window_Preview_Render *>();
    QVERIFY(player);
    const QString render = QDir(app.s_Output_Folder).filePath(QStringLiteral("preview_cuts.mp4"));
    // Head 2.4 s, tail 2.6 s and whole piece 1.6 s make 6.6 s.
    QVERIFY2(std::abs(Probe_Duration(render) - 6.6) < 0.1,
             qPrintable(QString::number(Probe_Duration(render))));
    // The render's pictures are the export's own, but for the second between the pieces (4-5 s of the source,
    // 2.4-3.4 s of the export): what it re-encodes at the seams it re-encodes alike.
    const QStringList cut = Frame_Hashes(exported);
    const QStringList rendered = Frame_Hashes(render);
    // 7.6 s at 25 frames a second are about 190 pictures. This keeps the comparison below from
    // passing on empty or cut-off lists.
    QVERIFY2(cut.size() > 180, qPrintable(QString::number(cut.size())));
    // The head's 2.4 s are 60 frames. The 25 frames of the skipped second follow in the export, so
    // the tail begins at frame 85.
    QCOMPARE(rendered, cut.mid(0, 60) + cut.mid(85));

    // It plays the start, then the seam from the first segment's end into the second, and closes itself.
    QSignalSpy started(player.data(), &Window_Preview_Render::Span_Started);
    QSignalSpy finished(player.data(), &QDialog::finished);
    QVERIFY(finished.wait(30000));
    // The pieces lie at 0-2.4, 2.4-5 and 5-6.6 in the render. That gives the spans 0-2 and 3-6.6,
    // the second running across the join.
    QCOMPARE(started.size(), 2);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    // The window may be destroyed only in a later turn of the event loop, so this is polled, and
    // the file is checked after it.
    QTRY_VERIFY(!player);
    QVERIFY(!QFileInfo::exists(render));

    // Shift+P again; Escape stops it and removes the render.
    app.mainWindow()->activateWindow();
    // The closed window may have held the activation until now; the key is sent once the main
    // window has it back.
    QTRY_VERIFY(app.mainWindow()->isActiveWindow());
    QTest::keyClick(app.mainWindow(), Qt::Key_P, Qt::ShiftModifier);
    // A key press gives nothing to await, so the end of the rendering is found by waiting for the
    // application to be idle.
    QVERIFY(Wait_Until_Idle(app));
    player = app.mainWindow()->findChild<Window_Preview_Render *>();
    QVERIFY(player);
    QSignalSpy first(player.data(), &Window_Preview_Render::Span_Started);
    // Escape is sent only after a span has started, so that it interrupts playing.
    QVERIFY(first.wait(20000));
    QTest::keyClick(player.data(), Qt::Key_Escape);
    QTRY_VERIFY(!player);
    QVERIFY(!QFileInfo::exists(render));
    auto *action = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionPreviewFastCuts"));
    QVERIFY(action && action->text().endsWith(QStringLiteral("\tShift+P")));
}

// Export settings that encode everything make the fast preview cut at plain seconds and use the
// export's codec and container.
void Tst_Preview::Fast_Seams_Of_A_Full_Encode()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QTemporaryDir media;
    const QString clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 8, true);
    Use_Video(app, clip, true);
    app.Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    // 1-6 s, encoded again as H.265 in Matroska: the pieces are 1-3 s and 4-6 s, encoded so.
    app.array_Segments = Segments({{12.5, 75}});
    Export_Settings settings;
    settings.codec = Export_Settings::Codec::H265;
    settings.container = Export_Settings::Container::Matroska;
    app.Set_Export_Settings(settings);
    Await(app.Preview_Fast_Cuts());
    QPointer<Window_Preview_Render> player = app.mainWindow()->findChild<Window_Preview_Render *>();
    QVERIFY(player);
    const QString render = QDir(app.s_Output_Folder).filePath(QStringLiteral("preview_cuts.mkv"));
    // Two pieces of 2 s each; 12.5 and 75 percent of the 8 s clip are 1 s and 6 s.
    QVERIFY2(std::abs(Probe_Duration(render) - 4.0) < 0.1,
             qPrintable(QString::number(Probe_Duration(render))));
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of",
                 "csv=p=0", render});
    QVERIFY(probe.waitForFinished(30000));
    // ffprobe reports H.265 under the name hevc.
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("hevc"));
    QSignalSpy first(player.data(), &Window_Preview_Render::Span_Started);
    QVERIFY(first.wait(20000));
    QTest::keyClick(player.data(), Qt::Key_Escape);
    QTRY_VERIFY(!player);
    QVERIFY(!QFileInfo::exists(render));
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(Tst_Preview)
#include "tst_preview.moc"
