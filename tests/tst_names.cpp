// Odd names through the real commands: thumbnails, waveform, capture, frame series in PNG and WebP.
// ffmpeg's picture muxer reads a '%' in an output path as a pattern, wherever it stands.
#include "Test_Support.h"
#include "media/Media_Names.h"
#include "stills/Stills_Plan.h"
#include "stills/Window_Export_To_Photos.h"
#include "timeline/View_Video_Timeline.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {
bool Run_Ffmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

// Every file under a folder, relative to it.
QStringList All_Files(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}
} // namespace

class Tst_Names : public QObject
{
    Q_OBJECT
private slots:
    void Odd_Names_Through_Every_Picture_Command_data();
    void Odd_Names_Through_Every_Picture_Command();
};

void Tst_Names::Odd_Names_Through_Every_Picture_Command_data()
{
    QTest::addColumn<QString>("video"); // the video's file name
    QTest::addColumn<QString>("folder"); // the folder chosen for the frames and saved pictures
    QTest::addColumn<QString>("home"); // the home folder's name, before the temporary suffix
    const QString long_name = QString(248, u'a') + QStringLiteral(".mp4"); // 252 bytes
    QTest::newRow("percent d") << "100%done.mp4"
                               << "pct%d"
                               << "home %d";
    QTest::newRow("double percent") << "a%%b %1 %s.mp4"
                                    << "x%%y% %2"
                                    << "h%%% %1%2";
    QTest::newRow("spaces") << "my holiday  clip.mp4"
                            << "my frames"
                            << "my home";
    QTest::newRow("quotes") << "it's \"quoted\".mp4"
                            << "\"q\" 'f'"
                            << "q'\"";
    QTest::newRow("leading minus") << "-i clip.mp4"
                                   << "-frames"
                                   << "-home";
    QTest::newRow("letters beyond ASCII") << "café ñ 日本 Ωσ.mp4"
                                          << "kare Ω ü"
                                          << "hôme 家";
    QTest::newRow("252-byte name") << long_name << QString(250, u'b') << "plain";
}

void Tst_Names::Odd_Names_Through_Every_Picture_Command()
{
    QFETCH(QString, video);
    QFETCH(QString, folder);
    QFETCH(QString, home);
    QTemporaryDir media;
    const QString clip_folder = media.filePath(folder);
    QDir().mkpath(clip_folder);
    const QString clip = Make_Clip(clip_folder, video, 3, true);
    QVERIFY(QFileInfo::exists(clip));

    Test_App t(QDir::tempPath() + u'/' + home + QStringLiteral("-XXXXXX"));
    QVERIFY(t.home.isValid());
    t.Start();
    AppDelegate &app = *t.app;
    QVERIFY(app.s_Output_Folder.startsWith(t.home.path()));
    Use_Video(app, clip, true);
    QCOMPARE(app.i_Duration_in_Seconds, quint64(3));
    const QString chosen = t.home.filePath(folder);
    QDir().mkpath(chosen);

    // Thumbnails: four cells over 3 s, the last one at the very end.
    QSignalSpy complete(&app, &AppDelegate::Thumbnails_Complete);
    app.viewTimeline->setFixedSize(324, 130);
    app.mainWindow()->resize(724, 700);
    QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
    app.viewTimeline->repaint();
    QVERIFY(complete.wait(60000));
    int pictures = 0;
    for (const QImage &picture : std::as_const(app.array_Thumbnails))
        pictures += picture.isNull() ? 0 : 1;
    QVERIFY2(pictures >= 3, qPrintable(QString::number(pictures)));

    // Waveform, from the sound the preparation extracts under the video's work name.
    const QString wav = Wav_Path(app.s_Output_Folder, Work_Name(clip));
    QVERIFY(Run_Ffmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), clip,
                        QStringLiteral("-vn"), QStringLiteral("-acodec"), QStringLiteral("pcm_s16le"), wav}));
    app.s_Audio_URL = QUrl::fromLocalFile(wav);
    app.TimerCreateSpectrumThumbnailRoutine();
    QTRY_VERIFY_WITH_TIMEOUT(!QImage(app.sCurrentSpectrumFile).isNull(), 30000);
    QCOMPARE(QFileInfo(app.sCurrentSpectrumFile).absolutePath(), app.s_Output_Folder);

    // Capture at 50 %, saved under the video's own name.
    app.f_Current_Position = 50.0f;
    const QString still = QDir(chosen).filePath(QFileInfo(video).completeBaseName() + QStringLiteral(".png"));
    t.dialogs->save_answers << still;
    t.dialogs->alert_answers << 1;
    Await(app.OnToolbarPhoto());
    QCOMPARE(t.dialogs->Messages(), QStringList {QStringLiteral("Success")});
    // 1.5 s of 25 pictures a second lies inside the picture that began at 1.48 s: that one is on screen.
    QCOMPARE(QImage(still).convertToFormat(QImage::Format_RGB32),
             Direct_Frame(clip, 1.48, media.filePath(QStringLiteral("direct.png"))));

    // Frame series, PNG, into the odd folder: frames at 1 s and 2 s, the folder shown.
    const QString frames = QDir(chosen).filePath(QStringLiteral("png ") + folder.left(200));
    QDir().mkpath(frames);
    app.OnToolbarExportToPhotos();
    Window_Export_To_Photos *sheet = app.p_Window_Export_To_Photos;
    QVERIFY(sheet);
    sheet->textInterval->setText(QStringLiteral("1"));
    t.dialogs->folder_answers << frames;
    sheet->OnStart();
    QVERIFY(Wait_For([&] { return !app.Command_Running(); }, 60000)); // the series goes on in the loop
    QCOMPARE(t.dialogs->Messages().size(), 1); // no alert beyond the capture's
    QCOMPARE(t.dialogs->opened.last(), QUrl::fromLocalFile(frames));
    QCOMPARE(QDir(frames).entryList(QDir::Files),
             (QStringList {QStringLiteral("frame00000001.png"), QStringLiteral("frame00000002.png")}));
    for (int k = 1; k <= 2; ++k)
        QCOMPARE(QImage(Frame_Path(frames, quint64(k))).convertToFormat(QImage::Format_RGB32),
                 Direct_Frame(clip, k, media.filePath(QStringLiteral("direct.png"))));

    // Frame series, WebP, saved under the video's own name.
    const QString webp_frames = QDir(chosen).filePath(QStringLiteral("webp ") + folder.left(200));
    QDir().mkpath(webp_frames);
    const QString animation =
        QDir(chosen).filePath(QFileInfo(video).completeBaseName() + QStringLiteral(".webp"));
    app.OnToolbarExportToPhotos();
    sheet = app.p_Window_Export_To_Photos;
    QVERIFY(sheet);
    sheet->textInterval->setText(QStringLiteral("1"));
    sheet->radio2->setChecked(true);
    sheet->txtLoops->setText(QStringLiteral("3"));
    t.dialogs->folder_answers << webp_frames;
    t.dialogs->save_answers << animation;
    sheet->OnStart();
    QVERIFY(Wait_For([&] { return !app.Command_Running(); }, 60000)); // the series goes on in the loop
    QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("Success"));
    QFile file(animation);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    QVERIFY(data.startsWith("RIFF"));
    QCOMPARE(int(data.count("ANMF")), 2);

    // Nothing was written beside the chosen folders, and the work folder keeps no stray pictures.
    QStringList beside = {QStringLiteral("Documents"), folder};
    beside.sort();
    QCOMPARE(QDir(t.home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), beside);
    QCOMPARE(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4);
    const QStringList work = All_Files(app.s_Output_Folder);
    for (const QString &name : work)
        QVERIFY2(!name.endsWith(QLatin1String(".bmp")), qPrintable(name));
}

QTEST_MAIN(Tst_Names)
#include "tst_names.moc"
