// Our own commands ask where their result goes before any work starts. A fake in front of the real ffmpeg
// writes a line for every run into a log, and every question (save panel or folder chooser) writes one
// too: the log's order is the order of the command's steps. Export Animation's row is in tst_animation.
#include "Test_Support.h"
#include "join/Window_Order_Concatenate.h"
#include "media/Keyframe_Index.h"
#include "preview/Window_Preview_Render.h"
#include "settings/Export_Settings.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QtTest>

namespace {
QString Make_Source(const QString &folder, const QString &name, int tone)
{
    const QString path = QDir(folder).filePath(name);
    return Make_With_Ffmpeg({"-v",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc2=size=320x240:rate=25:duration=8",
                             "-f",
                             "lavfi",
                             "-i",
                             QStringLiteral("sine=frequency=%1:duration=8").arg(tone),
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
                             "-c:a",
                             "aac",
                             path},
                            path);
}

} // namespace

class Tst_Ask_First : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void Asks_Before_The_First_Run_data();
    void Asks_Before_The_First_Run();

private:
    QTemporaryDir media;
    QString first, second;
};

void Tst_Ask_First::initTestCase()
{
    first = Make_Source(media.path(), QStringLiteral("first.mp4"), 440);
    second = Make_Source(media.path(), QStringLiteral("second.mp4"), 880);
    QVERIFY(QFileInfo(first).size() > 0 && QFileInfo(second).size() > 0);
}

void Tst_Ask_First::cleanup()
{
    Set_Fake_Mode(QByteArray());
    qunsetenv("FAKE_TOOL_COUNT");
}

void Tst_Ask_First::Asks_Before_The_First_Run_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("codec"); // "": the fast way; "h264": everything encoded again
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("runs");
    const auto row = [](const char *name, const char *command, const char *codec, const char *question,
                        int runs) {
        QTest::newRow(name) << QString::fromUtf8(command) << QString::fromUtf8(codec)
                            << QString::fromUtf8(question) << runs;
    };
    const char *const trim_question = "Select a folder to save the trimmed video";
    const char *const slice_question = "Select an output folder to save the video segment(s).";
    // Fast Trim of two segments, each cut between keyframes: per segment its re-encoded head and tail and
    // its copied middle, which hashes what it copies (6), each segment's pictures joined (2), the sound of
    // both (1), the joined file (1); beside the parts, per segment, the check reads the source's edge
    // pictures (2), and each re-encoded part is decoded and hashed from its own file (4); then it hashes
    // the joined file's packets (1) and decodes the first pictures of each copied middle (2).
    row("Fast Trim", "Fast Trim", "", trim_question, 19);
    // The same parts and each segment's sound (8), each segment in its file (2), the source read beside
    // them (2), the re-encoded parts checked (4), each segment checked: its packets hashed and its
    // middle's first pictures decoded (2 × 2).
    row("Fast Slice", "Fast Slice", "", slice_question, 20);
    // One run encodes the spans into the file, or each span into its own.
    row("Fast Trim, everything encoded again", "Fast Trim", "h264", trim_question, 1);
    row("Fast Slice, everything encoded again", "Fast Slice", "h264", slice_question, 2);
    // Two files alike: one run copies both into the joined file (the probes are ffprobe's).
    row("Join Without Re-encoding", "Join", "", "Save the joined video", 1);
    // Nothing is saved, so nothing is asked; the render is a Fast Trim of the pieces around the seams
    // (here each segment is short enough to be one piece), without the check.
    row("Preview Fast Cuts", "Preview", "", "", 10);
}

void Tst_Ask_First::Asks_Before_The_First_Run()
{
    QFETCH(QString, command);
    QFETCH(QString, codec);
    QFETCH(QString, question);
    QFETCH(int, runs);
    Test_App t;
    t.Start();
    // In the work folder, where a run's box lets it write.
    const QString log = QDir(t.app->s_Output_Folder).filePath(QStringLiteral("order.txt"));
    t.app->setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    Set_Fake_Mode("count-real");
    qputenv("FAKE_TOOL_COUNT", log.toLocal8Bit());
    if (codec == QLatin1String("h264")) {
        Export_Settings settings;
        settings.codec = Export_Settings::Codec::H264;
        settings.preset = QStringLiteral("ultrafast");
        t.app->Set_Export_Settings(settings);
    }
    t.dialogs->on_destination = [&](const QString &title) {
        QFile file(log);
        QVERIFY(file.open(QIODevice::Append));
        file.write("asked " + title.toUtf8() + '\n');
    };
    if (command == QLatin1String("Join")) {
        t.dialogs->open_answers << QStringList {first, second};
        t.dialogs->save_answers << t.home.filePath(QStringLiteral("joined.mp4"));
        t.app->OnToolbarConcatenateWithoutReencoding();
        QVERIFY(Wait_For([&] { return t.app->p_Window_Order_Concatenate != nullptr; }, 60000));
        t.app->p_Window_Order_Concatenate->OnConcatenate();
        QVERIFY(Wait_For([&] { return !t.app->Copy_Join_Running(); }, 120000));
    } else {
        Use_Video(*t.app, first, true);
        t.app->Read_Keyframes();
        QVERIFY(Wait_For_Keyframes(t.app->keyframeIndex(), 30000));
        t.app->array_Segments << Segment_Of(1.3, 3.5, 8) << Segment_Of(5.2, 7.3, 8);
        t.dialogs->save_answers << t.home.filePath(QStringLiteral("trimmed.mp4"));
        t.dialogs->folder_answers << t.home.filePath(QStringLiteral("slices"));
        QDir().mkpath(t.home.filePath(QStringLiteral("slices")));
        if (command == QLatin1String("Fast Trim"))
            t.app->OnToolbarFastTrim();
        else if (command == QLatin1String("Fast Slice"))
            t.app->OnToolbarFastSlice();
        else
            t.app->Preview_Fast_Cuts();
        QVERIFY(Wait_For([&] { return !t.app->Command_Running(); }, 120000));
    }
    for (const auto &alert : t.dialogs->alerts)
        qInfo("%s: %s", qPrintable(alert.message), qPrintable(alert.informative));
    if (command == QLatin1String("Preview")) {
        QVERIFY(Wait_For([&] { return t.app->mainWindow()->findChild<Window_Preview_Render *>(); }, 10000));
        QCOMPARE(t.dialogs->Messages(), QStringList());
        t.app->mainWindow()->findChild<Window_Preview_Render *>()->reject();
    } else {
        QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("Success")});
    }

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Looking, not work: which encoders this ffmpeg has, and the source's header read to see that it has
    // not changed since it was opened. Both come before the question.
    lines.removeIf([](const QString &line) {
        return line.contains(QLatin1String("-encoders"))
            || QRegularExpression(QStringLiteral("^-i \\S+$")).match(line).hasMatch();
    });
    const QStringList asked = lines.filter(QRegularExpression(QStringLiteral("^asked ")));
    if (question.isEmpty()) {
        QCOMPARE(asked, QStringList());
    } else {
        QCOMPARE(asked, QStringList {QStringLiteral("asked ") + question});
        QCOMPARE(lines.first(), QStringLiteral("asked ") + question);
    }
    if (lines.size() - asked.size() != runs)
        qWarning("%s", qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.size() - asked.size(), runs);
}

QTEST_MAIN(Tst_Ask_First)
#include "tst_ask_first.moc"
