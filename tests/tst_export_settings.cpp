#include "Test_Support.h"
#include "media/Keyframe_Index.h"
#include "settings/Export_Settings.h"
#include "settings/Full_Encode_Plan.h"
#include "stills/Object_Animation_Export.h"
#include "stills/Window_Export_Animation.h"
#include "timeline/Object_Segment_Editor.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Lets whole settings objects stand in QTest's data columns and come back through QFETCH.
Q_DECLARE_METATYPE(Export_Settings)

namespace {
// Builds settings in one expression for the data rows. Nothing is checked or clamped here, so a
// row may pass 0 for a number that its quality mode does not use.
Export_Settings Settings(Export_Settings::Quality quality, int crf, int bitrate, const QString &preset,
                         Export_Settings::Codec codec = Export_Settings::Codec::Source,
                         Export_Settings::Container container = Export_Settings::Container::Mp4)
{
    Export_Settings s;
    s.quality = quality;
    s.crf = crf;
    s.bitrate_kbps = bitrate;
    s.preset = preset;
    s.codec = codec;
    s.container = container;
    return s;
}

// What ffprobe reads of a file: "format|video codec|sound codec|seconds".
QString Probe_Kinds(const QString &path)
{
    // Within a stream ffprobe prints codec_name before codec_type, so the name is kept in codec
    // until the type line tells where it belongs. With codec_name=hevc followed by
    // codec_type=video, video becomes hevc. With several sound streams the last one wins.
    QString format, video, sound, codec;
    const QString probed =
        Probe({"-v", "error", "-show_entries", "format=format_name:stream=codec_type,codec_name", "-of",
               "default=noprint_wrappers=1", path});
    for (const QString &line : probed.split(u'\n')) {
        if (line.startsWith(QLatin1String("codec_name=")))
            codec = line.section(u'=', 1);
        else if (line.startsWith(QLatin1String("codec_type=video")))
            video = codec;
        else if (line.startsWith(QLatin1String("codec_type=audio")))
            sound = codec;
        else if (line.startsWith(QLatin1String("format_name=")))
            format = line.section(u'=', 1);
    }
    // One decimal hides the small excess that whole frames and sound packets add: 2.43 seconds
    // reads as 2.4. A kind that was not found leaves its field empty but keeps the separators, so
    // a silent file gives two bars in a row.
    return QStringLiteral("%1|%2|%3|%4").arg(format, video, sound).arg(Probe_Duration(path), 0, 'f', 1);
}

QString Encoders_List()
{
    QProcess ffmpeg;
    // ffmpeg may read its standard input for commands; the null device keeps it away from the
    // input of the test run.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-encoders"});
    // The wait ends after 30 seconds at the latest. If ffmpeg cannot be started the result is an
    // empty string, not an error.
    ffmpeg.waitForFinished(30000);
    return QString::fromUtf8(ffmpeg.readAllStandardOutput());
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
    void Encoder_Arguments_data();
    void Encoder_Arguments();
    void Full_Encode_Run_data();
    void Full_Encode_Run();
    void Available_Encoders_data();
    void Available_Encoders();
    void Containers_data();
    void Containers();
    void Full_Encode_Exports_data();
    void Full_Encode_Exports();
    void Missing_Encoder_Is_Said();
    void Animation_Arguments_data();
    void Animation_Arguments();
    void Export_Animation_Uses_Them();
};

void Tst_Export_Settings::Arguments_data()
{
    using Q = Export_Settings::Quality;
    QTest::addColumn<Export_Settings>("settings");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("result");
    // The command as a caller would hand it over, with its own preset and CRF. The rows below show
    // which words are exchanged in place while the rest keeps its order.
    const QString encode = QStringLiteral("-i a.mp4 -c:v libx264 -preset superfast -crf 14 -bf 2 out.mp4");
    QTest::newRow("default: the command's own") << Export_Settings() << encode << encode;
    QTest::newRow("crf") << Settings(Q::Crf, 30, 0, QString()) << encode
                         << "-i a.mp4 -c:v libx264 -preset superfast -crf 30 -bf 2 out.mp4";
    // The rate option takes the place of -crf 14, as the two would ask the encoder for different
    // things. The CRF of 18 in the settings is ignored in this mode.
    QTest::newRow("bitrate replaces the crf")
        << Settings(Q::Bitrate, 18, 3000, QString()) << encode
        << "-i a.mp4 -c:v libx264 -preset superfast -b:v 3000k -bf 2 out.mp4";
    // Near_Transparent keeps the command's own CRF: 14 stays although the settings hold 18. The
    // preset is a separate choice and is still applied.
    QTest::newRow("preset") << Settings(Q::Near_Transparent, 18, 0, QStringLiteral("slow")) << encode
                            << "-i a.mp4 -c:v libx264 -preset slow -crf 14 -bf 2 out.mp4";
    const QString copy = QStringLiteral("-i a.mp4 -c copy out.mp4");
    // Without a video encoder in the command there is nothing to tune, and adding encoder options
    // to a stream copy would make no sense.
    QTest::newRow("a copy stays a copy") << Settings(Q::Crf, 30, 0, QStringLiteral("slow")) << copy << copy;
}

void Tst_Export_Settings::Arguments()
{
    QFETCH(Export_Settings, settings);
    QFETCH(QString, arguments);
    QFETCH(QString, result);
    // Splitting at spaces works because no argument in the rows contains one. Comparing the joined
    // text also checks the order, which matters to ffmpeg as options apply to the file named after
    // them.
    QCOMPARE(With_Export_Settings(arguments.split(u' '), settings).join(u' '), result);
}

void Tst_Export_Settings::Text_Round_Trip_data()
{
    using Q = Export_Settings::Quality;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Export_Settings>("settings");
    // The bitrate of 8000 is set although CRF is the mode in use: it is also what reading falls
    // back to, so the round trip compares equal on that field too.
    const Export_Settings crf = Settings(Q::Crf, 23, 8000, QStringLiteral("medium"));
    QTest::newRow("written and read") << crf.Text() << crf;
    QTest::newRow("empty: defaults") << QString() << Export_Settings();
    // Each field falls back on its own. The quality stays Bitrate because that word is valid,
    // while CRF 99 becomes 18, bitrate -5 becomes 8000, the preset becomes empty, and vp9 and avi
    // give way to Source and Mp4.
    QTest::newRow("nonsense values: defaults")
        << "quality=bitrate;crf=99;bitrate=-5;preset=rm -rf;codec=vp9;container=avi"
        << Settings(Q::Bitrate, 18, 8000, QString());
    const Export_Settings h265 =
        Settings(Q::Crf, 24, 8000, QStringLiteral("slow"), Export_Settings::Codec::H265,
                 Export_Settings::Container::QuickTime);
    QTest::newRow("codec and container written and read") << h265.Text() << h265;
    // Both words are valid alone but not together. The codec is kept and the container changes;
    // quality, CRF and bitrate are missing from the text and take their defaults.
    QTest::newRow("a WebM of H.264 is not written: Matroska")
        << "codec=h264;container=webm"
        << Settings(Q::Near_Transparent, 18, 8000, QString(), Export_Settings::Codec::H264,
                    Export_Settings::Container::Matroska);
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
        // The inner block destroys the first app before the second one opens the same file, so the
        // two runs do not overlap. The folder is declared outside and outlives both.
        Test_App t;
        t.app->remembered().Open(file);
        t.Start();
        t.app->Set_Export_Settings(chosen);
    }
    Test_App t;
    // The file is opened before Start, as in the first run, so that starting finds the remembered
    // values.
    t.app->remembered().Open(file);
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
    // The export is started only once the keyframes are known, since where they lie decides what
    // has to be encoded again.
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    // 1.3 s to 3.7 s of a clip with one keyframe: the segment is encoded again, by our own encoder run.
    Object_Segment s;
    // Segment edges are percentages of the clip's length, not seconds: 1.3 of 6 seconds is about
    // 21.67 and 3.7 is about 61.67.
    s.f_Start = float(1.3 / 6.0 * 100.0);
    s.f_End = float(3.7 / 6.0 * 100.0);
    app.array_Segments << s;
    app.Set_Export_Settings(Settings(Export_Settings::Quality::Crf, 30, 8000, QStringLiteral("veryfast")));
    const QString runs = t.Work(QStringLiteral("runs.txt"));
    // The fake tool gets the path of its record through the environment, which a child process
    // inherits when it starts; it must therefore be set before the trim.
    qputenv("FAKE_TOOL_COUNT", runs.toLocal8Bit());
    Set_Fake_Mode("count-real");
    app.setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    const QString destination = t.home.filePath(QStringLiteral("trimmed.mp4"));
    t.dialogs->save_answers << destination;
    Await(app.OnToolbarFastTrim());
    // A failing QCOMPARE leaves the function at once, so the mode is cleared before the first
    // check and not at the end. Otherwise a failure here would spill over into later tests.
    Set_Fake_Mode("");
    QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("Success"));
    QFile file(runs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(file.readAll());
    const int encodes = int(recorded.count(QStringLiteral("-c:v libx264")));
    QVERIFY2(encodes >= 1, qPrintable(recorded));
    // Counting both texts shows that no encoder run missed the settings: two runs with libx264
    // need two matches of the preset and CRF. The check before it rules out that 0 equals 0.
    QCOMPARE(int(recorded.count(QStringLiteral("-preset veryfast -crf 30"))), encodes);
    // 3.7 less 1.3 leaves 2.4 seconds. The tolerance of 0.1 allows for edges that fall on whole
    // frames.
    QVERIFY(std::abs(Probe_Duration(destination) - 2.4) < 0.1);
}

void Tst_Export_Settings::Encoder_Arguments_data()
{
    using Q = Export_Settings::Quality;
    QTest::addColumn<Export_Settings>("settings");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("arguments");
    // With no preset and no CRF chosen each encoder gets values of its own. Near-transparent is
    // CRF 18 for x264, and in the rows of this test and the next 20 for x265 and 28 for SVT-AV1,
    // as their scales differ.
    QTest::newRow("x264 near-transparent, its own preset") << Export_Settings() << "libx264"
                                                           << "-c:v libx264 -preset medium -crf 18";
    QTest::newRow("x265 CRF and preset") << Settings(Q::Crf, 26, 0, QStringLiteral("fast")) << "libx265"
                                         << "-c:v libx265 -preset fast -crf 26 -x265-params log-level=error";
    // SVT-AV1 numbers its presets and a higher number is faster, so the x264 names are mapped:
    // ultrafast gives 12, veryslow gives 4, and an empty preset gives 7 in Full_Encode_Run_data.
    QTest::newRow("SVT-AV1 presets run 12 to 4")
        << Settings(Q::Near_Transparent, 0, 0, QStringLiteral("ultrafast")) << "libsvtav1"
        << "-c:v libsvtav1 -preset 12 -crf 28";
    QTest::newRow("SVT-AV1 bitrate") << Settings(Q::Bitrate, 0, 2500, QStringLiteral("veryslow"))
                                     << "libsvtav1"
                                     << "-c:v libsvtav1 -preset 4 -b:v 2500k";
    // With libaom a CRF together with a bitrate of 0 asks for constant quality; with a bitrate
    // above 0 the CRF would only bound the quality.
    QTest::newRow("libaom constant quality needs no bitrate")
        << Settings(Q::Crf, 30, 0, QString()) << "libaom-av1"
        << "-c:v libaom-av1 -cpu-used 3 -row-mt 1 -crf 30 -b:v 0";
    // The quantizer of rav1e runs to 255 and the CRF scale of AV1 to 63, so the highest CRF must
    // land on the highest quantizer.
    QTest::newRow("rav1e quantizer from the CRF")
        << Settings(Q::Crf, 63, 0, QStringLiteral("medium")) << "librav1e"
        << "-c:v librav1e -speed 5 -qp 255";
}

void Tst_Export_Settings::Encoder_Arguments()
{
    QFETCH(Export_Settings, settings);
    QFETCH(QString, encoder);
    QFETCH(QString, arguments);
    QCOMPARE(Full_Encoder_Arguments(settings, encoder).join(u' '), arguments);
}

void Tst_Export_Settings::Full_Encode_Run_data()
{
    using C = Export_Settings::Codec;
    using K = Export_Settings::Container;
    QTest::addColumn<Export_Settings>("settings");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QStringList>("languages"); // of the sound tracks; none: the first track alone
    QTest::addColumn<QString>("arguments");
    // The file is opened once per span, with the seek and the length in front of -i so that they
    // limit the input. Span 1.0 to 3.0 becomes -ss 1 -t 2, and 4.0 to 4.5 becomes -ss 4 -t 0.5.
    const QString inputs =
        QStringLiteral("-ss 1.000000 -t 2.000000 -i a.mp4 -ss 4.000000 -t 0.500000 -i a.mp4");
    // Each picture stream restarts at time 0. Each sound is padded and then cut to exactly the
    // length of its span, so a short track cannot pull the following span out of step. concat
    // wants its inputs span by span, hence v0, a0, v1, a1. The faststart flag puts the index at
    // the front of the file.
    QTest::newRow("two spans with sound joined, AAC, MP4 for the web")
        << Settings(Export_Settings::Quality::Near_Transparent, 0, 0, QString(), C::H264, K::Mp4) << true
        << QStringList()
        << inputs
            + " -filter_complex [0:v:0]setpts=PTS-STARTPTS[v0];"
              "[0:a:0]aresample=async=1:first_pts=0,apad=whole_dur=2.000000,atrim=duration=2.000000,"
              "asetpts=N/SR/TB[a0];[1:v:0]setpts=PTS-STARTPTS[v1];"
              "[1:a:0]aresample=async=1:first_pts=0,apad=whole_dur=0.500000,atrim=duration=0.500000,"
              "asetpts=N/SR/TB[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[v][a] -map [v] -map [a]"
              " -c:v libx264 -preset medium -crf 18 -c:a aac -b:a 192k -movflags +faststart out";
    // Without sound the graph has no audio chain and concat is told a=0, so neither a sound map
    // nor a sound codec may follow. Apple's players expect HEVC under the hvc1 tag.
    QTest::newRow("silent, H.265 tagged for QuickTime")
        << Settings(Export_Settings::Quality::Near_Transparent, 0, 0, QString(), C::H265, K::QuickTime)
        << false << QStringList()
        << inputs
            + " -filter_complex [0:v:0]setpts=PTS-STARTPTS[v0];[1:v:0]setpts=PTS-STARTPTS[v1];"
              "[v0][v1]concat=n=2:v=1:a=0[v] -map [v]"
              " -c:v libx265 -preset medium -crf 20 -x265-params log-level=error -tag:v hvc1"
              " -movflags +faststart out";
    // WebM takes Opus or Vorbis but not AAC. The faststart flag belongs to the MP4 family and is
    // left out here.
    QTest::newRow("WebM: Opus sound")
        << Settings(Export_Settings::Quality::Near_Transparent, 0, 0, QString(), C::Av1, K::WebM) << true
        << QStringList()
        << inputs
            + " -filter_complex [0:v:0]setpts=PTS-STARTPTS[v0];"
              "[0:a:0]aresample=async=1:first_pts=0,apad=whole_dur=2.000000,atrim=duration=2.000000,"
              "asetpts=N/SR/TB[a0];[1:v:0]setpts=PTS-STARTPTS[v1];"
              "[1:a:0]aresample=async=1:first_pts=0,apad=whole_dur=0.500000,atrim=duration=0.500000,"
              "asetpts=N/SR/TB[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[v][a] -map [v] -map [a]"
              " -c:v libsvtav1 -preset 7 -crf 28 -c:a libopus -b:a 160k out";
    // Labels carry span and track, so a1_0 is the first track of the second span. concat gets a=2
    // and returns one output per track, in the order in which the languages are written to the
    // output.
    QTest::newRow("every sound track, with its language")
        << Settings(Export_Settings::Quality::Near_Transparent, 0, 0, QString(), C::H264, K::Matroska) << true
        << QStringList {"eng", "fra"}
        << inputs
            + " -filter_complex [0:v:0]setpts=PTS-STARTPTS[v0];"
              "[0:a:0]aresample=async=1:first_pts=0,apad=whole_dur=2.000000,atrim=duration=2.000000,"
              "asetpts=N/SR/TB[a0_0];"
              "[0:a:1]aresample=async=1:first_pts=0,apad=whole_dur=2.000000,atrim=duration=2.000000,"
              "asetpts=N/SR/TB[a0_1];[1:v:0]setpts=PTS-STARTPTS[v1];"
              "[1:a:0]aresample=async=1:first_pts=0,apad=whole_dur=0.500000,atrim=duration=0.500000,"
              "asetpts=N/SR/TB[a1_0];"
              "[1:a:1]aresample=async=1:first_pts=0,apad=whole_dur=0.500000,atrim=duration=0.500000,"
              "asetpts=N/SR/TB[a1_1];[v0][a0_0][a0_1][v1][a1_0][a1_1]concat=n=2:v=1:a=2[v][a0][a1]"
              " -map [v] -map [a0] -map [a1] -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra"
              " -c:v libx264 -preset medium -crf 18 -c:a aac -b:a 192k out";
}

void Tst_Export_Settings::Full_Encode_Run()
{
    QFETCH(Export_Settings, settings);
    QFETCH(bool, sound);
    QFETCH(QStringList, languages);
    QFETCH(QString, arguments);
    // An empty language list leaves this list empty as well, and the graph then takes track 0 of
    // each input.
    QList<Source_Stream> sounds;
    for (const QString &language : std::as_const(languages)) {
        Source_Stream stream;
        stream.kind = QStringLiteral("audio");
        stream.language = language;
        sounds << stream;
    }
    // Takes the first candidate for the codec whether or not it is installed. Nothing is run here,
    // so the expected text is the same on any machine.
    const QString encoder = Codec_Encoders(settings.codec).first();
    QCOMPARE(Full_Encode_Arguments(QStringLiteral("a.mp4"), sound, {{1.0, 3.0}, {4.0, 4.5}}, settings,
                                   encoder, QStringLiteral("out"), sounds)
                 .join(u' '),
             arguments);
}

void Tst_Export_Settings::Available_Encoders_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("encoder");
    // Laid out like ffmpeg's own list: a legend, then flags, name and description. libaom-av1
    // stands before libsvtav1, so the first row passes only if our order of preference decides and
    // not the order of the list.
    const QString both =
        QStringLiteral("Encoders:\n V..... = Video\n ------\n V....D libaom-av1           libaom AV1\n"
                       " V..... libsvtav1            SVT-AV1\n V....D libx264              H.264\n");
    QTest::newRow("the fastest AV1 encoder first") << int(Export_Settings::Codec::Av1) << both << "libsvtav1";
    QTest::newRow("H.265 missing") << int(Export_Settings::Codec::H265) << both << "";
    // libx265 appears only in the description of another encoder. A plain search of the text would
    // find it; the name column has to be compared.
    QTest::newRow("a name in a description does not count")
        << int(Export_Settings::Codec::H265) << " V....D hevc_nvenc  NVIDIA encoder, not libx265 \n"
        << "";
    // This row runs ffmpeg while the table is being built, and it needs a build with libx264.
    QTest::newRow("the ffmpeg in use") << int(Export_Settings::Codec::H264) << Encoders_List() << "libx264";
}

void Tst_Export_Settings::Available_Encoders()
{
    QFETCH(int, codec);
    QFETCH(QString, listed);
    QFETCH(QString, encoder);
    QCOMPARE(Available_Encoder(Export_Settings::Codec(codec), listed), encoder);
}

void Tst_Export_Settings::Containers_data()
{
    using C = Export_Settings::Codec;
    using K = Export_Settings::Container;
    QTest::addColumn<int>("container");
    QTest::addColumn<QString>("holds");
    QTest::newRow("MP4 holds all") << int(K::Mp4) << "h264 h265 av1";
    QTest::newRow("Matroska holds all") << int(K::Matroska) << "h264 h265 av1";
    QTest::newRow("QuickTime: no AV1") << int(K::QuickTime) << "h264 h265";
    QTest::newRow("WebM: AV1 only") << int(K::WebM) << "av1";
    Q_UNUSED(C::Source);
}

void Tst_Export_Settings::Containers()
{
    using C = Export_Settings::Codec;
    QFETCH(int, container);
    QFETCH(QString, holds);
    QStringList held;
    // The names are gathered in this fixed order, so the expected texts must list h264, h265 and
    // av1 in the same order.
    for (const auto &[codec, name] : {std::pair {C::H264, "h264"}, {C::H265, "h265"}, {C::Av1, "av1"}}) {
        if (Container_Holds(Export_Settings::Container(container), codec))
            held << QLatin1String(name);
    }
    QCOMPARE(held.join(u' '), holds);
}

void Tst_Export_Settings::Full_Encode_Exports_data()
{
    using C = Export_Settings::Codec;
    using K = Export_Settings::Container;
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("container");
    QTest::addColumn<bool>("slice");
    QTest::addColumn<QString>("probed"); // of the trim, or of each slice
    // ffprobe gives Matroska and WebM the same format name, and likewise MP4 and QuickTime, so the
    // codecs carry much of the check. Two spans of 1.2 seconds make 2.4 in one trimmed file, but
    // 1.2 in each slice.
    QTest::newRow("Fast Trim as H.265 in Matroska")
        << int(C::H265) << int(K::Matroska) << false << "matroska,webm|hevc|aac|2.4";
    QTest::newRow("Fast Trim as AV1 in WebM")
        << int(C::Av1) << int(K::WebM) << false << "matroska,webm|av1|opus|2.4";
    QTest::newRow("Fast Slice as H.264 in QuickTime")
        << int(C::H264) << int(K::QuickTime) << true << "mov,mp4,m4a,3gp,3g2,mj2|h264|aac|1.2";
}

void Tst_Export_Settings::Full_Encode_Exports()
{
    QFETCH(int, codec);
    QFETCH(int, container);
    QFETCH(bool, slice);
    QFETCH(QString, probed);
    // ffmpeg builds differ in their encoders. QSKIP leaves the function for this row alone, and
    // the other rows still run.
    if (Available_Encoder(Export_Settings::Codec(codec), Encoders_List()).isEmpty())
        QSKIP("the ffmpeg in use has no encoder of this codec");
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QTemporaryDir media;
    const QString clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 6, true);
    Use_Video(app, clip, true);
    app.Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    // 1-2.2 s and 3-4.2 s.
    for (const auto &[start, end] : {std::pair {1.0, 2.2}, {3.0, 4.2}}) {
        Object_Segment s;
        // Seconds become percentages of the 6 second clip: 1.0 to 2.2 is about 16.67 to 36.67.
        s.f_Start = float(start / 6.0 * 100.0);
        s.f_End = float(end / 6.0 * 100.0);
        app.array_Segments << s;
    }
    app.Set_Export_Settings(Settings(Export_Settings::Quality::Crf, 30, 8000, QStringLiteral("ultrafast"),
                                     Export_Settings::Codec(codec), Export_Settings::Container(container)));
    // The output name follows the container and not the clip, which is an MP4 in each row.
    const QString extension = Container_Extension(Export_Settings::Container(container));
    QStringList outputs;
    // Slicing asks for a folder and numbers the files from 1, trimming asks for one file name. The
    // answer must be queued before the export starts, as the dialogs take it from there.
    if (slice) {
        t.dialogs->folder_answers << t.home.path();
        Await(app.OnToolbarFastSlice());
        outputs << t.home.filePath(QStringLiteral("segment_1.") + extension)
                << t.home.filePath(QStringLiteral("segment_2.") + extension);
    } else {
        outputs << t.home.filePath(QStringLiteral("trimmed.") + extension);
        t.dialogs->save_answers << outputs.first();
        Await(app.OnToolbarFastTrim());
    }
    QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("Success"));
    // Asked first, told at the end: the alert names what was saved and how it was encoded.
    const QString told = t.dialogs->alerts.last().informative;
    QVERIFY2(told.contains(Codec_Name(Export_Settings::Codec(codec))), qPrintable(told));
    // For slices the alert has to name the folder, for a trim the file itself.
    QVERIFY2(told.contains(slice ? t.home.path() : outputs.first()), qPrintable(told));
    for (const QString &output : std::as_const(outputs))
        QCOMPARE(Probe_Kinds(output), probed);
}

void Tst_Export_Settings::Missing_Encoder_Is_Said()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QTemporaryDir media;
    const QString clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 4, false);
    Use_Video(app, clip, false);
    Object_Segment s;
    // 10 and 60 percent of 4 seconds: the segment runs from 0.4 to 2.4 seconds.
    s.f_Start = 10;
    s.f_End = 60;
    app.array_Segments << s;
    app.Set_Export_Settings(Settings(Export_Settings::Quality::Near_Transparent, 18, 8000, QString(),
                                     Export_Settings::Codec::Av1, Export_Settings::Container::WebM));
    // A fake ffmpeg whose encoder list has no AV1 encoder: nothing is encoded, and the alert says why.
    const QString runs = t.Work(QStringLiteral("runs.txt"));
    qputenv("FAKE_TOOL_COUNT", runs.toLocal8Bit());
    Set_Fake_Mode("no-av1");
    app.setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    Await(app.OnToolbarFastTrim());
    Set_Fake_Mode("");
    QCOMPARE(t.dialogs->Messages().last(), QStringLiteral("Trim failed."));
    QVERIFY2(t.dialogs->alerts.last().informative.contains(QStringLiteral("no AV1 encoder")),
             qPrintable(t.dialogs->alerts.last().informative));
    QFile file(runs);
    // No record at all is as good as one without an encoder option. If the file exists it must
    // also open, or the check fails instead of passing unread.
    QVERIFY(!file.exists() || (file.open(QIODevice::ReadOnly) && !file.readAll().contains("-c:v")));
}

void Tst_Export_Settings::Animation_Arguments_data()
{
    using Q = Export_Settings::Quality;
    QTest::addColumn<Export_Settings>("settings");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("result");
    const QString webp = QStringLiteral("-i a.mp4 -c:v libwebp_anim -lossless 0 -q:v 75 -loop 0 out.webp");
    QTest::newRow("default: the command's own") << Export_Settings() << webp << webp;
    // Quality rises where the CRF falls. Two points per CRF step from 100 fit the tests: 10 gives
    // 80 here, and 20 gives 60 in Export_Animation_Uses_Them.
    QTest::newRow("a CRF becomes the quality")
        << Settings(Q::Crf, 10, 0, QString()) << webp
        << "-i a.mp4 -c:v libwebp_anim -lossless 0 -q:v 80 -loop 0 out.webp";
    // The lossless switch is turned on and -q:v stays at 75, so CRF 0 does not become quality 100.
    QTest::newRow("CRF 0 is lossless") << Settings(Q::Crf, 0, 0, QString()) << webp
                                       << "-i a.mp4 -c:v libwebp_anim -lossless 1 -q:v 75 -loop 0 out.webp";
    QTest::newRow("a bitrate cannot be aimed at")
        << Settings(Q::Bitrate, 18, 3000, QString()) << webp << webp;
    // The preset adds an option right after the quality instead of replacing one. veryslow gives
    // 6, the most effort libwebp offers, and ultrafast gives 0 in the export test below.
    QTest::newRow("the preset: compression level")
        << Settings(Q::Near_Transparent, 18, 0, QStringLiteral("veryslow")) << webp
        << "-i a.mp4 -c:v libwebp_anim -lossless 0 -q:v 75 -compression_level 6 -loop 0 out.webp";
    const QString gif = QStringLiteral("-i a.mp4 -filter_complex x -loop 0 -f gif out.gif");
    // The GIF command has no quality or effort option, so both a CRF and a preset must leave it
    // untouched.
    QTest::newRow("a GIF stays as it is") << Settings(Q::Crf, 10, 0, QStringLiteral("fast")) << gif << gif;
}

void Tst_Export_Settings::Animation_Arguments()
{
    QFETCH(Export_Settings, settings);
    QFETCH(QString, arguments);
    QFETCH(QString, result);
    QCOMPARE(With_Animation_Settings(arguments.split(u' '), settings).join(u' '), result);
}

void Tst_Export_Settings::Export_Animation_Uses_Them()
{
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QTemporaryDir media;
    const QString clip =
        Make_Clip(media.path(), QStringLiteral("clip.mp4"), 4, false, QStringLiteral("320x240"));
    Use_Video(app, clip, false);
    Object_Segment s;
    s.f_Start = 25;
    // 25 to 50 percent of 4 seconds, so one second is exported. The segment is selected before the
    // export sheet is opened.
    s.f_End = 50;
    app.array_Segments << s;
    app.segmentEditor()->Select(0);
    app.Set_Export_Settings(Settings(Export_Settings::Quality::Crf, 20, 8000, QStringLiteral("ultrafast")));
    app.OnToolbarExportAnimation();
    // The export object is tested before its sheet is asked for; the pointers are used without a
    // further test below.
    QVERIFY(app.animationExport() && app.animationExport()->Sheet());
    Window_Export_Animation *sheet = app.animationExport()->Sheet();
    // The first format has to be WebP, because the options looked for at the end belong to its
    // encoder.
    sheet->comboFormat->setCurrentIndex(0);
    const QString runs = t.Work(QStringLiteral("runs.txt"));
    qputenv("FAKE_TOOL_COUNT", runs.toLocal8Bit());
    Set_Fake_Mode("count-real");
    app.setSffmpegPath(QStringLiteral(FAKE_TOOL_PATH));
    const QString destination = t.home.filePath(QStringLiteral("moving.webp"));
    t.dialogs->save_answers << destination;
    // The spy must exist before the button is pressed, or an early Ended would be missed.
    QSignalSpy ended(app.animationExport(), &Object_Animation_Export::Ended);
    sheet->Press_Export();
    // Ended may already have come while Press_Export ran. wait sees only signals that arrive after
    // it is called, so the count is looked at first.
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    Set_Fake_Mode("");
    QCOMPARE(ended.first().first().toBool(), true);
    // The size of a file that does not exist is 0, so this covers a missing file as well as an
    // empty one.
    QVERIFY(QFileInfo(destination).size() > 0);
    QFile file(runs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(file.readAll());
    // CRF 20 and ultrafast must reach the real command line, as quality 60 and compression level 0
    // side by side.
    QVERIFY2(recorded.contains(QStringLiteral("-q:v 60 -compression_level 0")), qPrintable(recorded));
}

// The export sheet is made of widgets, so unlike a test of plain values this one needs a full
// application object.
QTEST_MAIN(Tst_Export_Settings)
#include "tst_export_settings.moc"
