/*
 * Takes chapters from parsing to muxed output, first as plain values and then through the
 * application with real ffmpeg and ffprobe runs. The setup must succeed first: it builds a plain
 * clip and a chaptered copy in one temporary folder that the later tests share. The round trip
 * opens the copy, turns its chapters into segments, trims them and reads the chapters of the saved
 * file back. That reading goes through ffprobe, not the application's own report parser, so an
 * error in the parser cannot hide itself.
 */
#include "Test_Support.h"
#include "chapters/Chapters.h"
#include "media/Keyframe_Index.h"
#include "timeline/Object_Segment_Editor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
// Flattens the list into one string, so a failed comparison prints all times and titles together.
// An empty title still leaves the space before it, which is why the untitled row expects a
// trailing space.
QString Text(const QList<Chapter> &chapters)
{
    QStringList parts;
    for (const Chapter &c : chapters)
        parts << QStringLiteral("%1-%2 %3").arg(c.start, 0, 'f', 3).arg(c.end, 0, 'f', 3).arg(c.title);
    return parts.join(QStringLiteral("; "));
}

// Chapter times as ffprobe reads them: "start-end" with milliseconds.
QStringList Probed_Chapters(const QString &path)
{
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries", "chapter=start_time,end_time", "-of", "csv=p=0", path});
    probe.waitForFinished(30000);
    QStringList chapters;
    for (const QString &line :
         QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        // value() yields an empty string for a missing field and that converts to 0, so a
        // malformed line fails the comparison instead of reading past the list.
        const QStringList fields = line.split(u',');
        chapters << QStringLiteral("%1-%2")
                        .arg(fields.value(0).toDouble(), 0, 'f', 2)
                        .arg(fields.value(1).toDouble(), 0, 'f', 2);
    }
    return chapters;
}
} // namespace

class Tst_Chapters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void Report_Chapters_data();
    void Report_Chapters();
    void Export_Chapters_Follow_The_Segments();
    void Metadata_Escapes_Titles();
    void Chapters_Round_Trip_data();
    void Chapters_Round_Trip();
    void No_Chapters_Is_Said();

private:
    QTemporaryDir media;
    QString clip;
};

// A failed check here stops Qt Test from running the remaining slots, so they can rely on both
// clips being there.
void Tst_Chapters::initTestCase()
{
    // 5 s at 25 fps with sound and a keyframe every second; chapters 0-2, 2-3.2 and 3.2-5 s.
    const QString plain = Make_Clip(media.path(), QStringLiteral("plain.mp4"), 5, true);
    const QString metadata = media.filePath(QStringLiteral("chapters.txt"));
    QFile text(metadata);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(Chapter_Metadata({{0.0, 2.0, QStringLiteral("Red")},
                                 {2.0, 3.2, QStringLiteral("Black")},
                                 {3.2, 5.0, QStringLiteral("Pattern")}})
                   .toUtf8());
    // Closing flushes the buffered text; ffmpeg, a separate process, would otherwise find an empty
    // or partial file.
    text.close();
    clip = media.filePath(QStringLiteral("chaptered.mp4"));
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), Chapter_Mux_Arguments(plain, metadata, clip));
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QCOMPARE(Probed_Chapters(clip), (QStringList {"0.00-2.00", "2.00-3.20", "3.20-5.00"}));
}

void Tst_Chapters::Report_Chapters_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("chapters");
    QTest::newRow("titled")
        << "  Duration: 00:00:05.00, start: 0.000000, bitrate: 173 kb/s\n  Chapters:\n"
           "    Chapter #0:0: start 0.000000, end 2.000000\n      Metadata:\n"
           "        title           : Red\n    Chapter #0:1: start 2.000000, end 3.200000\n"
           "      Metadata:\n        title           : Black and white\n"
           "  Stream #0:0[0x1](und): Video: h264\n"
        << "0.000-2.000 Red; 2.000-3.200 Black and white";
    QTest::newRow("untitled")
        << "  Chapters:\n    Chapter #0:0: start 1.500000, end 4.000000\n  Stream #0:0: Video\n"
        << "1.500-4.000 ";
    QTest::newRow("none") << "  Duration: 00:00:05.00\n  Stream #0:0: Video: h264\n"
                          << "";
}

void Tst_Chapters::Report_Chapters()
{
    QFETCH(QString, report);
    QFETCH(QString, chapters);
    QCOMPARE(Text(Chapters_From_Report(report)), chapters);
}

// Segments are held as percentages of the duration: of 10 s, 10-30 is 1-3 s. That chapter lasts 2
// s, so the next one starts at 2.000 although its segment starts at 6 s.
void Tst_Chapters::Export_Chapters_Follow_The_Segments()
{
    // On a 10 s video: 1-3 s and 6-7 s, listed out of order, play as 0-2 s and 2-3 s.
    QCOMPARE(Text(Export_Chapters(Segments({{60, 70}, {10, 30}}), 10.0)),
             QStringLiteral("0.000-2.000 Segment 1; 2.000-3.000 Segment 2"));
    // Chapters as segments on pictures, leaving out one that overlaps a segment there.
    const Segment_List found = Segments_With_Chapters(
        Segments({{50, 60}}), {{0.0, 1.01, QString()}, {4.0, 7.0, QString()}}, 10.0, 25.0);
    // The chapter at 4-7 s is 40-70 percent and overlaps the existing 50-60, so it is dropped. The
    // other ends at 1.01 s, which is picture 25.25 at 25 fps; picture 25 is at 1.00 s, or 10
    // percent. It is appended after the existing segment although it starts earlier.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(1).f_Start, 0.0f);
    QCOMPARE(found.at(1).f_End, 10.0f); // 1.01 s lands on the picture at 1.00 s
}

void Tst_Chapters::Metadata_Escapes_Titles()
{
    // The time base is a thousandth of a second, so 1.5 s is written as 1500. Unescaped, the
    // equals sign and semicolon would be read as metadata syntax.
    QCOMPARE(
        Chapter_Metadata({{0.0, 1.5, QStringLiteral("a=b;c")}}),
        QStringLiteral(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=a\\=b\\;c\n"));
}

void Tst_Chapters::Chapters_Round_Trip_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("Fast Trim") << true;
    QTest::newRow("Trim") << false;
}

void Tst_Chapters::Chapters_Round_Trip()
{
    QFETCH(bool, fast);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    // The spy exists before the file is opened, so a signal sent early is still recorded.
    QSignalSpy finished(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    QVERIFY(finished.wait(60000));
    QCOMPARE(app.array_Chapters.size(), 3);
    auto *from = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionSegmentsFromChapters"));
    auto *write = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionWriteChapters"));
    QVERIFY(from && write);
    from->trigger();
    QCOMPARE(app.array_Segments.size(), 3);
    QCOMPARE(app.segmentEditor()->History().undoText(), QStringLiteral("Segments from Chapters"));
    write->setChecked(true);
    const QString destination =
        t.home.filePath(fast ? QStringLiteral("fast.mp4") : QStringLiteral("exact.mp4"));
    // Queued before the trim starts, because the save dialog takes its answer from this list while
    // the trim runs.
    t.dialogs->save_answers << destination;
    if (fast) {
        QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
        Await(app.OnToolbarFastTrim());
    } else {
        Await(app.OnToolbarTrim());
    }
    QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("Success"));
    // The three segments cover the clip without a gap, so the original times must come back
    // unchanged.
    QCOMPARE(Probed_Chapters(destination), (QStringList {"0.00-2.00", "2.00-3.20", "3.20-5.00"}));
    QVERIFY(std::abs(Probe_Duration(destination) - 5.0) < 0.1);
    // Only the first two streams are compared, since an mp4 with chapters can carry a further data
    // stream for their titles.
    QCOMPARE(Probe_Stream_Kinds(destination).mid(0, 2),
             (QStringList {QStringLiteral("video"), QStringLiteral("audio")}));
    // Nothing of the chapters' own run is left in the work folder.
    QCOMPARE(QDir(app.s_Output_Folder).entryList({QStringLiteral("*chapters*")}, QDir::Files), QStringList());
}

void Tst_Chapters::No_Chapters_Is_Said()
{
    Test_App t;
    t.Start();
    Use_Video(*t.app, media.filePath(QStringLiteral("plain.mp4")), true);
    t.app->Segments_From_Chapters();
    QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("plain.mp4 has no chapters.")});
    QVERIFY(t.app->array_Segments.isEmpty());
}

QTEST_MAIN(Tst_Chapters)
#include "tst_chapters.moc"
