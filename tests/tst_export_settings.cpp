#include "Test_Support.h"
#include "media/Keyframe_Index.h"
#include "settings/Export_Settings.h"

#include <QFile>
#include <QProcess>
#include <QTest>

Q_DECLARE_METATYPE(Export_Settings)

namespace {
Export_Settings Settings(Export_Settings::Quality quality, int crf, int bitrate, const QString &preset)
{
    Export_Settings s;
    s.quality = quality;
    s.crf = crf;
    s.bitrate_kbps = bitrate;
    s.preset = preset;
    return s;
}
} // namespace

class Tst_Export_Settings : public QObject
{
    Q_OBJECT
private slots:
    void Arguments_data();
    void Arguments();
    void Text_Round_Trip_data();
    void Text_Round_Trip();
    void Remembered_Between_Runs();
    void Fast_Trim_Edges_Use_Them();
};

void Tst_Export_Settings::Arguments_data()
{
    using Q = Export_Settings::Quality;
    QTest::addColumn<Export_Settings>("settings");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("result");
    const QString encode = QStringLiteral("-i a.mp4 -c:v libx264 -preset superfast -crf 14 -bf 2 out.mp4");
    QTest::newRow("default: the command's own") << Export_Settings() << encode << encode;
    QTest::newRow("crf") << Settings(Q::Crf, 30, 0, QString()) << encode
                         << "-i a.mp4 -c:v libx264 -preset superfast -crf 30 -bf 2 out.mp4";
    QTest::newRow("bitrate replaces the crf")
        << Settings(Q::Bitrate, 18, 3000, QString()) << encode
        << "-i a.mp4 -c:v libx264 -preset superfast -b:v 3000k -bf 2 out.mp4";
    QTest::newRow("preset") << Settings(Q::Near_Transparent, 18, 0, QStringLiteral("slow")) << encode
                            << "-i a.mp4 -c:v libx264 -preset slow -crf 14 -bf 2 out.mp4";
    const QString copy = QStringLiteral("-i a.mp4 -c copy out.mp4");
    QTest::newRow("a copy stays a copy") << Settings(Q::Crf, 30, 0, QStringLiteral("slow")) << copy << copy;
}

void Tst_Export_Settings::Arguments()
{
    QFETCH(Export_Settings, settings);
    QFETCH(QString, arguments);
    QFETCH(QString, result);
    QCOMPARE(With_Export_Settings(arguments.split(u' '), settings).join(u' '), result);
}

void Tst_Export_Settings::Text_Round_Trip_data()
{
    using Q = Export_Settings::Quality;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Export_Settings>("settings");
    const Export_Settings crf = Settings(Q::Crf, 23, 8000, QStringLiteral("medium"));
    QTest::newRow("written and read") << crf.Text() << crf;
    QTest::newRow("empty: defaults") << QString() << Export_Settings();
    QTest::newRow("nonsense values: defaults")
        << "quality=bitrate;crf=99;bitrate=-5;preset=rm -rf" << Settings(Q::Bitrate, 18, 8000, QString());
}

void Tst_Export_Settings::Text_Round_Trip()
{
    QFETCH(QString, text);
    QFETCH(Export_Settings, settings);
    QVERIFY(Export_Settings::From_Text(text) == settings);
}

void Tst_Export_Settings::Remembered_Between_Runs()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Kestrana.conf"));
    const Export_Settings chosen = Settings(Export_Settings::Quality::Crf, 27, 8000, QStringLiteral("fast"));
    {
        Test_App t;
        t.app->Use_Settings_File(file);
        t.Start();
        t.app->Set_Export_Settings(chosen);
    }
    Test_App t;
    t.app->Use_Settings_File(file);
    t.Start();
    QVERIFY(t.app->Our_Export_Settings() == chosen);
}

void Tst_Export_Settings::Fast_Trim_Edges_Use_Them()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QTemporaryDir media;
    const QString clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 6, true);
    Use_Video(app, clip, true);
    app.Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    // 1.3 s to 3.7 s of a clip with one keyframe: the segment is encoded again, by our own encoder run.
    Object_Segment s;
    s.f_Start = float(1.3 / 6.0 * 100.0);
    s.f_End = float(3.7 / 6.0 * 100.0);
    app.array_Segments << s;
    app.Set_Export_Settings(Settings(Export_Settings::Quality::Crf, 30, 8000, QStringLiteral("veryfast")));
    const QString runs = t.Work(QStringLiteral("runs.txt"));
    qputenv("FAKE_TOOL_COUNT", runs.toLocal8Bit());
    Set_Fake_Mode("count-real");
    app.setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    const QString destination = t.home.filePath(QStringLiteral("trimmed.mp4"));
    t.dialogs->save_answers << destination;
    app.OnToolbarFastTrim();
    Set_Fake_Mode("");
    QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("Success"));
    QFile file(runs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(file.readAll());
    const int encodes = int(recorded.count(QStringLiteral("-c:v libx264")));
    QVERIFY2(encodes >= 1, qPrintable(recorded));
    QCOMPARE(int(recorded.count(QStringLiteral("-preset veryfast -crf 30"))), encodes);
    QVERIFY(std::abs(Probe_Duration(destination) - 2.4) < 0.1);
}

QTEST_MAIN(Tst_Export_Settings)
#include "tst_export_settings.moc"
