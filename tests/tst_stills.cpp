#include "Test_Support.h"
#include "stills/Stills_Plan.h"
#include "stills/Window_Export_To_Photos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {
QImage Direct_Frame(const QString &clip, const QString &clock, const QString &folder)
{
    const QString png = QDir(folder).filePath(QStringLiteral("direct.png"));
    QFile::remove(png);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), Single_Frame_Arguments(clock, clip, png));
    ffmpeg.waitForFinished(30000);
    return QImage(png);
}

int Count(const QByteArray &data, const char *chunk)
{
    return int(data.count(chunk));
}
} // namespace

class Tst_Stills : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Interval_3_Takes_Seconds_1_4_7();
    void Interval_Texts_data();
    void Interval_Texts();
    void Short_Video_Makes_No_Webp_And_Says_So();
    void Fraction_Past_The_Last_Whole_Second_Counts();
    void Animated_Webp_Has_Its_Frames_And_Loops();
    void Cancel_Stops_The_Series();
    void Destination_Is_Asked_About_data();
    void Destination_Is_Asked_About();
    void Radio_Buttons();
    void Capture_At_25_Percent();
    void Missing_Video_Is_Reported_data();
    void Missing_Video_Is_Reported();

private:
    void Run_Series(const QString &interval, bool webp, const QString &loops = QStringLiteral("0"));
    QTemporaryDir media;
    QString clip, blip;
    std::unique_ptr<Test_App> t;
    QString folder;
};

void Tst_Stills::initTestCase()
{
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 10, false);
    blip = Make_Clip(media.path(), QStringLiteral("blip.mp4"), 0.8, false);
}

void Tst_Stills::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
    Use_Video(*t->app, clip, false);
    folder = t->home.filePath(QStringLiteral("frames"));
    QDir().mkpath(folder);
}

void Tst_Stills::cleanup()
{
    t.reset();
}

void Tst_Stills::Run_Series(const QString &interval, bool webp, const QString &loops)
{
    t->app->OnToolbarExportToPhotos();
    Window_Export_To_Photos *sheet = t->app->p_Window_Export_To_Photos;
    QVERIFY(sheet);
    sheet->textInterval->setText(interval);
    if (webp)
        sheet->radio2->setChecked(true);
    sheet->txtLoops->setText(loops);
    t->dialogs->folder_answers << folder;
    sheet->OnStart();
}

void Tst_Stills::Interval_3_Takes_Seconds_1_4_7()
{
    Run_Series(QStringLiteral("3"), false);
    QCOMPARE(t->dialogs->folder_messages, QStringList {QStringLiteral("Select a folder to save the images")});
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList {"frame00000001.png", "frame00000002.png", "frame00000003.png"}));
    const QStringList clocks = {"00:00:01.000", "00:00:04.000", "00:00:07.000"};
    const QString direct_folder = t->home.filePath(QStringLiteral("direct"));
    QDir().mkpath(direct_folder);
    for (int k = 0; k < 3; ++k) {
        const QImage taken(Frame_Path(folder, quint64(k + 1)));
        QVERIFY(!taken.isNull());
        QCOMPARE(taken, Direct_Frame(clip, clocks.at(k), direct_folder));
    }
    QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(folder)}); // PNG mode shows the folder
    QVERIFY(!t->app->p_Window_Export_To_Photos);
}

void Tst_Stills::Interval_Texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("frames"); // -1: nothing happens, not even the folder chooser
    QTest::newRow("1 gives seconds 1 to 9") << "1" << 9;
    QTest::newRow("2.7 counts as 2") << "2.7" << 5;
    QTest::newRow("abc counts as 0") << "abc" << -1;
    QTest::newRow("0") << "0" << -1;
    QTest::newRow("-3") << "-3" << -1;
}

void Tst_Stills::Interval_Texts()
{
    QFETCH(QString, text);
    QFETCH(int, frames);
    Run_Series(text, false);
    if (frames < 0) {
        QVERIFY(t->dialogs->folder_messages.isEmpty());
        QVERIFY(t->app->p_Window_Export_To_Photos); // the sheet stays for another try
        return;
    }
    QCOMPARE(int(QDir(folder).entryList(QDir::Files).size()), frames);
}

void Tst_Stills::Short_Video_Makes_No_Webp_And_Says_So()
{
    Use_Video(*t->app, blip, false);
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(0));
    QVERIFY(t->app->f_Exact_Duration_in_Seconds > 0.0); // opened all the same
    Run_Series(QStringLiteral("1"), true);
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("No animated picture was made.")});
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void Tst_Stills::Fraction_Past_The_Last_Whole_Second_Counts()
{
    // 1.5 s: the frame at 1 s lies inside the video, though its whole seconds say 1.
    Use_Video(*t->app, Make_Clip(media.path(), QStringLiteral("one and a half.mp4"), 1.5, false), false);
    QCOMPARE(t->app->i_Duration_in_Seconds, quint64(1));
    Run_Series(QStringLiteral("1"), false);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("frame00000001.png")});
    QVERIFY(!QImage(Frame_Path(folder, 1)).isNull());
}

void Tst_Stills::Animated_Webp_Has_Its_Frames_And_Loops()
{
    const QString destination = t->home.filePath(QStringLiteral("anim.webp"));
    t->dialogs->save_answers << destination;
    Run_Series(QStringLiteral("3"), true, QStringLiteral("2"));
    QCOMPARE(t->dialogs->save_requests.first(),
             (QPair<QString, QString>(QStringLiteral("Select a folder to save the WebP image"),
                                      QStringLiteral("output.webp"))));
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QFile file(destination);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    QVERIFY(data.startsWith("RIFF"));
    QCOMPARE(Count(data, "ANMF"), 3);
    const int anim = int(data.indexOf("ANIM"));
    QVERIFY(anim > 0);
    const int loops = uchar(data.at(anim + 12)) | (uchar(data.at(anim + 13)) << 8);
    QCOMPARE(loops, 2);
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("output.webp"))));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("frame*.png")}).size(), 3); // the frames stay
}

void Tst_Stills::Cancel_Stops_The_Series()
{
    t->app->sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode("hang");
    t->app->i_Frame_Parallel = 2;
    QTimer::singleShot(400, this, [&] { t->app->p_Window_Export_To_Photos->OnActionClose(); });
    QElapsedTimer clock;
    clock.start();
    Run_Series(QStringLiteral("1"), false);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty()); // partial frames are removed
    QVERIFY(t->dialogs->alerts.isEmpty());
    QVERIFY(t->dialogs->opened.isEmpty());
    QVERIFY(t->app->p_Window_Export_To_Photos); // the sheet stays
    QVERIFY(!t->app->Command_Running());
}

void Tst_Stills::Destination_Is_Asked_About_data()
{
    QTest::addColumn<bool>("webp");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("in_work_folder"); // the work folder is chosen first
    QTest::addColumn<int>("answer"); // to the replace question: 0 Replace, 1 Cancel
    QTest::addColumn<QString>("question");
    QTest::newRow("earlier frames, replaced")
        << false << QStringList {"frame00000001.png", "frame00000003.png", "frame00000004.png"} << false << 0
        << QStringLiteral("Replace 2 existing files?");
    QTest::newRow("earlier frames, cancelled") << false << QStringList {"frame00000002.png"} << false << 1
                                               << QStringLiteral("Replace 1 existing file?");
    QTest::newRow("output.webp there, cancelled")
        << true << QStringList {"output.webp"} << false << 1 << QStringLiteral("Replace 1 existing file?");
    QTest::newRow("work folder refused, then a free folder")
        << false << QStringList() << true << -1 << QString();
}

void Tst_Stills::Destination_Is_Asked_About()
{
    QFETCH(bool, webp);
    QFETCH(QStringList, present);
    QFETCH(bool, in_work_folder);
    QFETCH(int, answer);
    QFETCH(QString, question);
    for (const QString &name : present) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    QStringList expected_alerts;
    if (in_work_folder) {
        t->dialogs->folder_answers << t->app->s_Output_Folder;
        t->dialogs->alert_answers << 0; // Choose Again
        expected_alerts << QStringLiteral("Your files cannot be saved in Kestrana's work folder.");
    }
    if (!question.isEmpty()) {
        t->dialogs->alert_answers << answer;
        expected_alerts << question;
    }
    Run_Series(QStringLiteral("3"), webp); // 3 frames
    QCOMPARE(t->dialogs->Messages().mid(0, expected_alerts.size()), expected_alerts);
    const bool made = answer != 1;
    for (const QString &name : present) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const bool untouched = file.readAll() == "the user's own";
        QCOMPARE(untouched, !made || name == QLatin1String("frame00000004.png"));
    }
    QCOMPARE(bool(t->app->p_Window_Export_To_Photos), !made); // cancelled: the sheet stays for another try
    if (made) {
        QVERIFY(!QImage(Frame_Path(folder, 3)).isNull());
        QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(folder)});
        QVERIFY(QDir(t->app->s_Output_Folder).entryList({QStringLiteral("frame*")}).isEmpty());
    } else {
        QVERIFY(t->dialogs->opened.isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files), present);
    }
}

void Tst_Stills::Radio_Buttons()
{
    t->app->OnToolbarExportToPhotos();
    Window_Export_To_Photos *sheet = t->app->p_Window_Export_To_Photos;
    sheet->radio2->setChecked(true);
    QVERIFY(!sheet->radio1->isChecked());
    QVERIFY(sheet->txtLoops->isEnabled());
    sheet->radio1->setChecked(true);
    QVERIFY(!sheet->radio2->isChecked());
    QVERIFY(!sheet->txtLoops->isEnabled());
    sheet->OnActionClose();
    QVERIFY(!t->app->p_Window_Export_To_Photos);
}

void Tst_Stills::Capture_At_25_Percent()
{
    t->app->f_Current_Position = 25.0f;
    const QString destination = t->home.filePath(QStringLiteral("still.png"));
    t->dialogs->save_answers << destination;
    t->dialogs->alert_answers << 0;
    t->app->OnToolbarPhoto();
    QCOMPARE(t->dialogs->save_requests.size(), 1);
    QCOMPARE(t->dialogs->save_requests.first().first,
             QStringLiteral("Select a folder to save the captured image"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.png$"))
                .match(t->dialogs->save_requests.first().second)
                .hasMatch());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(t->dialogs->alerts.first().informative, QStringLiteral("Image file saved successfully."));
    QCOMPARE(t->dialogs->alerts.first().buttons,
             (QStringList {QStringLiteral("View Image File"), QStringLiteral("Close")}));
    QCOMPARE(t->dialogs->opened, QList<QUrl> {QUrl::fromLocalFile(destination)});
    QCOMPARE(QImage(destination), Direct_Frame(clip, QStringLiteral("00:00:02.500"), media.path()));
}

void Tst_Stills::Missing_Video_Is_Reported_data()
{
    QTest::addColumn<bool>("series");
    QTest::newRow("capture") << false;
    QTest::newRow("frame series") << true;
}

void Tst_Stills::Missing_Video_Is_Reported()
{
    QFETCH(bool, series);
    t->app->s_File_Path = media.filePath(QStringLiteral("gone.mp4"));
    if (series)
        Run_Series(QStringLiteral("1"), false);
    else
        t->app->OnToolbarPhoto();
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("The video is missing.")});
    QVERIFY(t->dialogs->save_requests.isEmpty());
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(Tst_Stills)
#include "tst_stills.moc"
