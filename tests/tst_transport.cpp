// Transport streams as camcorders and broadcasts write them (M2TS with its clock starting at 10 s, TS),
// through Fast Slice and Fast Trim: the pictures between keyframes copied as the source's, the re-encoded
// ones close to them, the sound kept in its codec and on the pictures, the file still a transport stream.
#include "Test_Support.h"
#include "export/Fast_Tracks.h"
#include "export/Picture_Check.h"
#include "media/Keyframe_Index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>

namespace {

struct Transport_Source
{
    QString name;
    QStringList codecs; // ffmpeg's encoder options
    QString sound_codec; // as ffprobe names it
};

// 8 s at 25 pictures a second, a keyframe every second; the tone steps from 440 Hz to 880 Hz at 4 s, so
// that where the sound lies against the pictures can be measured.
QList<Transport_Source> Transport_Sources()
{
    return {
        {QStringLiteral("00001.m2ts"),
         {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-bf", "2", "-c:a", "ac3",
          "-output_ts_offset", "10", "-mpegts_m2ts_mode", "1"},
         QStringLiteral("ac3")},
        {QStringLiteral("broadcast.ts"),
         {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-bf", "1", "-c:a", "aac"},
         QStringLiteral("aac")},
    };
}

QString Make_Transport(const QString &folder, const Transport_Source &source)
{
    const QString path = QDir(folder).filePath(source.name);
    return Make_With_Ffmpeg(QStringList {"-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
                                         "aevalsrc=exprs=sin(2*PI*if(lt(t\\,4)\\,440\\,880)*t):s=48000:d=8",
                                         "-pix_fmt", "yuv420p", "-g", "25", "-sc_threshold", "0"}
                                + source.codecs + QStringList {"-f", "mpegts", path},
                            path);
}

// One segment of the table below, sliced or trimmed, in the source's pictures: its first, the pictures
// re-encoded before the copied middle, the middle's, and all of them.
struct Expect
{
    int first, head, middle, frames;
};
// Several groups (in the first 5 s, where a transport stream cannot be sought to), starting on a keyframe,
// inside one group, to the last picture.
const QList<Expect> k_Segments = {
    {33, 17, 75, 105},
    {50, 0, 25, 37},
    {155, 15, 0, 15},
    {175, 0, 25, 25},
};
const QString k_Finding = QStringLiteral(
    "182 frames, 125 copied, 57 re-encoded; checked.\n\n1 of 4 segment(s) took the slow way and were "
    "re-encoded fully: segment 3 (it holds no whole group of pictures between keyframes).");
constexpr double k_Picture = 0.04;

QString Decode_Errors(const QString &path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "null", "-"});
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardError()).trimmed();
}

QString Codec(const QString &path, const char *stream)
{
    return Probe({"-v", "error", "-select_streams", QLatin1String(stream), "-show_entries",
                  "stream=codec_name", "-of", "csv=p=0", path})
        .section(u'\n', 0, 0) // a program lists its streams again
        .trimmed();
}

// The first time and the end of a stream's packets.
QPair<double, double> Extent(const QString &path, const char *stream)
{
    double first = 1e300, end = -1e300;
    const QString packets = Probe({"-v", "error", "-select_streams", QLatin1String(stream), "-show_entries",
                                   "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    for (const QString &line : packets.split(u'\n', Qt::SkipEmptyParts)) {
        const double pts = line.section(u',', 0, 0).toDouble();
        first = std::min(first, pts);
        end = std::max(end, pts + line.section(u',', 1, 1).toDouble());
    }
    return {first, end};
}

// Seconds from the first picture to where the tone steps up to 880 Hz; -1 when it does not.
double Tone_Step(const QString &path)
{
    const double video = Extent(path, "v:0").first, sound = Extent(path, "a:0").first;
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
    ffmpeg.waitForFinished(60000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const auto *samples = reinterpret_cast<const qint16 *>(raw.constData());
    // Upward crossings of zero; eight periods in a row near 880 Hz's (54.5 samples) are the higher tone, what
    // a sound encoder's start rings with is not.
    QList<qsizetype> crossings;
    bool low = true;
    for (qsizetype i = 0; i < raw.size() / 2; ++i) {
        if (low && samples[i] > 1000) {
            crossings << i;
            low = false;
        } else if (!low && samples[i] < -1000) {
            low = true;
        }
    }
    for (qsizetype k = 0; k + 8 < crossings.size(); ++k) {
        bool high = true;
        for (qsizetype j = k; j < k + 8; ++j)
            high = high && std::abs(crossings.at(j + 1) - crossings.at(j) - 54.5) < 3;
        if (high)
            return sound - video + double(crossings.at(k)) / 48000.0;
    }
    return -1;
}

// The success alert without the paragraph that names the saved file or folder.
QString Finding(const Scripted_Dialogs &dialogs)
{
    if (dialogs.alerts.isEmpty())
        return QStringLiteral("(no alert)");
    QStringList paragraphs = dialogs.alerts.last().informative.split(QStringLiteral("\n\n"));
    if (dialogs.alerts.last().message != QLatin1String("Success"))
        return paragraphs.join(QStringLiteral("\n\n"));
    return paragraphs.mid(2).join(QStringLiteral("\n\n"));
}

} // namespace

class Tst_Transport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Source_Pictures_Are_Those_Asked_data();
    void Source_Pictures_Are_Those_Asked();
    void Fast_Slice_Copies_Between_Keyframes_data();
    void Fast_Slice_Copies_Between_Keyframes();
    void Fast_Trim_Copies_Between_Keyframes_data();
    void Fast_Trim_Copies_Between_Keyframes();
    void Capture_Is_The_Picture_Asked_data();
    void Capture_Is_The_Picture_Asked();
    void Subtitles_Left_Out_Are_Named_data();
    void Subtitles_Left_Out_Are_Named();
    void Subtitles_Written_By_Ffmpeg_Are_Named();

private:
    void Use_With_Segments(const QString &path);
    // Every picture of the kept spans, laid end to end in file: copied ones the source's, re-encoded ones
    // close to them; the sound in the source's codec, as long as the pictures and on them.
    void Verify_Pictures_And_Sound(const QString &file, const QString &source, const QString &sound_codec,
                                   const QList<Expect> &segments);

    QTemporaryDir media;
    QMap<QString, QString> paths;
    QMap<QString, QStringList> source_hashes;
    std::unique_ptr<Test_App> t;
};

void Tst_Transport::initTestCase()
{
    for (const Transport_Source &source : Transport_Sources()) {
        const QString path = Make_Transport(media.path(), source);
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(Probe_Format(path), QStringLiteral("mpegts"));
        paths.insert(source.name, path);
        source_hashes.insert(source.name, Frame_Hashes(path));
        QCOMPARE(source_hashes.value(source.name).size(), 200);
    }
}

void Tst_Transport::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

void Tst_Transport::cleanup()
{
    t.reset();
}

void Tst_Transport::Use_With_Segments(const QString &path)
{
    Use_Video(*t->app, path, true);
    t->app->Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(t->app->keyframeIndex(), 30000));
    // The segments on the source's own picture times, which start later than its clock as its sound
    // encoder's delay has it.
    const QList<double> &frames = t->app->keyframeIndex()->List().frames;
    QCOMPARE(frames.size(), 200);
    for (const Expect &e : k_Segments) {
        const double end =
            e.first + e.frames < frames.size() ? frames.at(e.first + e.frames) : frames.last() + k_Picture;
        t->app->array_Segments << Segment_Of(frames.at(e.first), end, t->app->f_Exact_Duration_in_Seconds);
    }
}

void Tst_Transport::Source_Pictures_Are_Those_Asked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("picture");
    for (const Transport_Source &source : Transport_Sources()) {
        const QByteArray name = source.name.toUtf8();
        QTest::newRow(name + ": the first picture") << source.name << 0;
        QTest::newRow(name + ": in the first second") << source.name << 8;
        QTest::newRow(name + ": in the first 5 s, late in its group") << source.name << 33;
        QTest::newRow(name + ": just before a keyframe") << source.name << 49;
        QTest::newRow(name + ": on a keyframe") << source.name << 50;
        QTest::newRow(name + ": past 5 s") << source.name << 163;
        QTest::newRow(name + ": the last picture") << source.name << 199;
    }
}

// The check's own decode of the source around an edge gives the pictures it names: a transport stream's
// seek lands on the first keyframe after the time asked, which in the first 5 s is past the picture.
void Tst_Transport::Source_Pictures_Are_Those_Asked()
{
    QFETCH(QString, name);
    QFETCH(int, picture);
    const QString path = paths.value(name);
    const Keyframe_List list =
        Parse_Keyframe_Packets(Run_Output(QStringLiteral("ffprobe"), Keyframe_Probe_Arguments(path)));
    QCOMPARE(list.frames.size(), 200);
    const QList<Edge_Picture> edges {Edge_Picture {1, false, 0, picture, false}};
    const QList<Source_Pictures_Run> runs = Plan_Source_Pictures(
        path, list.frames, edges, t->home.filePath(QStringLiteral("source_")), list.keyframes);
    QCOMPARE(runs.size(), 1);
    Run_Output(QStringLiteral("ffmpeg"), runs.first().arguments);
    QFile file(runs.first().path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> got = Split_Pictures(file.readAll(), runs.first().pictures.size());
    QCOMPARE(got.size(), runs.first().pictures.size());
    for (qsizetype k = 0; k < got.size(); ++k) {
        const qint64 p = runs.first().pictures.at(k);
        // The same picture decoded from the start, counted.
        QProcess ffmpeg;
        ffmpeg.setStandardInputFile(QProcess::nullDevice());
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-i", path, "-map", "0:v:0", "-vf",
                      QStringLiteral("select=eq(n\\,%1),%2").arg(p).arg(Compared_Picture_Filter()),
                      "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QVERIFY2(got.at(k) == ffmpeg.readAllStandardOutput(),
                 qPrintable(QStringLiteral("picture %1 of the stretch around %2").arg(p).arg(picture)));
    }
}

void Tst_Transport::Fast_Slice_Copies_Between_Keyframes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sound_codec");
    for (const Transport_Source &source : Transport_Sources())
        QTest::newRow(qPrintable(source.name)) << source.name << source.sound_codec;
}

void Tst_Transport::Fast_Slice_Copies_Between_Keyframes()
{
    QFETCH(QString, name);
    QFETCH(QString, sound_codec);
    const QString source = paths.value(name);
    Use_With_Segments(source);
    if (QTest::currentTestFailed())
        return;
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    t->dialogs->folder_answers << folder;
    Await(t->app->OnToolbarFastSlice(), 120000);
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(Finding(*t->dialogs), k_Finding);
    for (qsizetype k = 0; k < k_Segments.size(); ++k) {
        // In the source's own container.
        const QString path =
            QDir(folder).filePath(QStringLiteral("segment_%1.%2").arg(k + 1).arg(QFileInfo(source).suffix()));
        Verify_Pictures_And_Sound(path, name, sound_codec, {k_Segments.at(k)});
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("segment %1").arg(k + 1)));
    }
}

void Tst_Transport::Fast_Trim_Copies_Between_Keyframes_data()
{
    Fast_Slice_Copies_Between_Keyframes_data();
}

void Tst_Transport::Fast_Trim_Copies_Between_Keyframes()
{
    QFETCH(QString, name);
    QFETCH(QString, sound_codec);
    const QString source = paths.value(name);
    Use_With_Segments(source);
    if (QTest::currentTestFailed())
        return;
    const QString trimmed = t->home.filePath(QStringLiteral("trimmed.") + QFileInfo(source).suffix());
    t->dialogs->save_answers << trimmed;
    Await(t->app->OnToolbarFastTrim(), 120000);
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QCOMPARE(Finding(*t->dialogs), k_Finding);
    // The save panel proposes the source's own extension.
    QCOMPARE(QFileInfo(t->dialogs->save_requests.value(0).second).suffix(), QFileInfo(source).suffix());
    Verify_Pictures_And_Sound(trimmed, name, sound_codec, k_Segments);
}

void Tst_Transport::Capture_Is_The_Picture_Asked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("picture");
    QTest::addColumn<bool>("keyframes"); // read when the capture is taken
    for (const Transport_Source &source : Transport_Sources()) {
        const QByteArray name = source.name.toUtf8();
        QTest::newRow(name + ": in the first 5 s, late in its group") << source.name << 33 << true;
        QTest::newRow(name + ": past 5 s, late in its group") << source.name << 163 << true;
        QTest::newRow(name + ": the last picture") << source.name << 199 << true;
        QTest::newRow(name + ": keyframes not read yet") << source.name << 163 << false;
    }
}

// A capture of a transport stream is the picture at the playhead, not the keyframe after it.
void Tst_Transport::Capture_Is_The_Picture_Asked()
{
    QFETCH(QString, name);
    QFETCH(int, picture);
    QFETCH(bool, keyframes);
    const QString source = paths.value(name);
    Use_Video(*t->app, source, true);
    const Keyframe_List list =
        Parse_Keyframe_Packets(Run_Output(QStringLiteral("ffprobe"), Keyframe_Probe_Arguments(source)));
    if (keyframes) {
        t->app->Read_Keyframes();
        QVERIFY(Wait_For_Keyframes(t->app->keyframeIndex(), 30000));
    }
    // Three quarters into it: the picture on screen, not the one after the playhead's clock.
    t->app->f_Current_Position =
        float((list.frames.at(picture) + k_Picture * 3 / 4) / t->app->f_Exact_Duration_in_Seconds * 100.0);
    const QString captured = t->home.filePath(QStringLiteral("capture.png"));
    t->dialogs->save_answers << captured;
    Await(t->app->OnToolbarPhoto());
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    const QString wanted = t->home.filePath(QStringLiteral("wanted.png"));
    Run_Output(QStringLiteral("ffmpeg"),
               {"-v", "error", "-i", source, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(picture),
                "-vframes", "1", "-update", "1", wanted});
    QVERIFY(!QImage(wanted).isNull());
    QVERIFY2(QImage(captured) == QImage(wanted),
             qPrintable(QStringLiteral("not the source's picture %1").arg(picture)));
}

void Tst_Transport::Subtitles_Left_Out_Are_Named_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("DVB subtitles of a transport stream")
        << "mpegts"
        << "subtitle"
        << "dvb_subtitle"
        << "The fast way does not cut the subtitles and data of a transport or program stream (the "
           "dvb_subtitle subtitle "
           "track (eng)), so it was left out.";
    QTest::newRow("text written as data by ffmpeg")
        << "mpegts"
        << "data"
        << "bin_data"
        << "The fast way does not cut the subtitles and data of a transport or program stream (the bin_data "
           "data track "
           "(eng)), so it was left out.";
    QTest::newRow("a program stream's DVD subtitles")
        << "mpeg"
        << "subtitle"
        << "dvd_subtitle"
        << "The fast way does not cut the subtitles and data of a transport or program stream (the "
           "dvd_subtitle subtitle "
           "track (eng)), so it was left out.";
    QTest::newRow("data in Matroska, which the container does not hold")
        << "matroska,webm"
        << "data"
        << "bin_data"
        << "The fast way's MKV file cannot hold the bin_data data track (eng), so it was left out.";
}

// What the fast way leaves out of a transport stream is named with why, and the rest is kept.
void Tst_Transport::Subtitles_Left_Out_Are_Named()
{
    QFETCH(QString, format);
    QFETCH(QString, kind);
    QFETCH(QString, codec);
    QFETCH(QString, sentence);
    Source_Tracks tracks;
    tracks.known = true;
    tracks.format_name = format;
    const QString path = format == QLatin1String("mpegts") ? QStringLiteral("/m/00001.m2ts")
        : format == QLatin1String("mpeg")                  ? QStringLiteral("/m/VTS_01_1.vob")
                                                           : QStringLiteral("/m/a.mkv");
    tracks.streams << Source_Stream {0, "video", "h264", false, "", "", 0, 0, "progressive", 0, -1, 0, ""};
    tracks.streams << Source_Stream {1, "audio", "ac3", false, "eng", "", 0, 0, "", 0, -1, 48000, "stereo"};
    tracks.streams << Source_Stream {2, kind, codec, false, "eng", "", 0, 0, "", 0, -1, 0, ""};
    const Fast_Tracks plan = Plan_Fast_Tracks(path, tracks);
    QCOMPARE(plan.audio.size(), 1);
    QVERIFY(plan.subtitles.isEmpty());
    QCOMPARE(Fast_Left_Out_Sentence(plan), sentence);
}

// ffmpeg writes text subtitles into a transport stream as a data track: Fast Slice leaves it out and says so.
void Tst_Transport::Subtitles_Written_By_Ffmpeg_Are_Named()
{
    const QString lines = media.filePath(QStringLiteral("lines.srt"));
    QFile srt(lines);
    QVERIFY(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:01,000 --> 00:00:03,000\nHello\n\n2\n00:00:05,000 --> 00:00:06,000\nAgain\n");
    srt.close();
    const QString path = media.filePath(QStringLiteral("subtitled.ts"));
    Make_With_Ffmpeg({"-v",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "testsrc2=size=320x240:rate=25:duration=8",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:sample_rate=48000:duration=8",
                      "-i",
                      lines,
                      "-map",
                      "0",
                      "-map",
                      "1",
                      "-map",
                      "2",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "veryfast",
                      "-g",
                      "25",
                      "-c:a",
                      "ac3",
                      "-c:s",
                      "text",
                      "-metadata:s:s:0",
                      "language=eng",
                      "-f",
                      "mpegts",
                      path},
                     path);
    QVERIFY(Probe_Stream_Kinds(path).contains(QStringLiteral("data")));
    Use_Video(*t->app, path, true);
    t->app->Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(t->app->keyframeIndex(), 30000));
    t->app->array_Segments << Segment_Of(1.3, 5.5, t->app->f_Exact_Duration_in_Seconds);
    const QString folder = t->home.filePath(QStringLiteral("slices"));
    QDir().mkpath(folder);
    t->dialogs->folder_answers << folder;
    Await(t->app->OnToolbarFastSlice(), 120000);
    QCOMPARE(t->dialogs->Messages(), QStringList {QStringLiteral("Success")});
    QVERIFY2(t->dialogs->alerts.last().informative.endsWith(QStringLiteral(
                 "The fast way does not cut the subtitles and data of a transport or program stream (the "
                 "bin_data data track), so it was left out.")),
             qPrintable(t->dialogs->alerts.last().informative));
    const QStringList kinds = Probe_Stream_Kinds(QDir(folder).filePath(QStringLiteral("segment_1.ts")));
    QVERIFY2(kinds.contains(QStringLiteral("video")) && kinds.contains(QStringLiteral("audio"))
                 && !kinds.contains(QStringLiteral("data")),
             qPrintable(kinds.join(u' ')));
}

void Tst_Transport::Verify_Pictures_And_Sound(const QString &file, const QString &source_name,
                                              const QString &sound_codec, const QList<Expect> &segments)
{
    const QString source = paths.value(source_name);
    QCOMPARE(Probe_Format(file), QStringLiteral("mpegts"));
    QCOMPARE(Codec(file, "v:0"), QStringLiteral("h264"));
    QCOMPARE(Codec(file, "a:0"), sound_codec);
    QVERIFY2(Decode_Errors(file).isEmpty(), qPrintable(Decode_Errors(file)));
    const QStringList hashes = Frame_Hashes(file);
    const QStringList &original = source_hashes[source_name];
    int at = 0, frames = 0;
    for (const Expect &e : segments)
        frames += e.frames;
    QCOMPARE(hashes.size(), frames);
    for (const Expect &e : segments) {
        QCOMPARE(hashes.mid(at + e.head, e.middle), original.mid(e.first + e.head, e.middle));
        if (e.head > 0)
            QVERIFY2(Lowest_Psnr(file, at, source, e.first, e.head) >= 40.0, qPrintable(file));
        if (const int tail = e.frames - e.head - e.middle; tail > 0)
            QVERIFY2(Lowest_Psnr(file, at + e.head + e.middle, source, e.first + e.head + e.middle, tail)
                         >= 40.0,
                     qPrintable(file));
        at += e.frames;
    }
    // The sound starts with the pictures and lasts as long, within a picture (and the sound frame its
    // encoder pads the end to).
    const auto [video_start, video_end] = Extent(file, "v:0");
    const auto [sound_start, sound_end] = Extent(file, "a:0");
    QVERIFY2(std::abs(video_end - video_start - frames * k_Picture) < 0.001,
             qPrintable(QString::number(video_end - video_start)));
    QVERIFY2(std::abs(sound_start - video_start) <= k_Picture,
             qPrintable(QStringLiteral("%1 against %2").arg(sound_start).arg(video_start)));
    QVERIFY2(std::abs(sound_end - sound_start - frames * k_Picture) <= k_Picture + 0.032,
             qPrintable(QString::number(sound_end - sound_start)));
    // Where the tone steps lies on the same picture as in the source.
    if (segments.first().first < 100 && segments.first().first + segments.first().frames > 100) {
        const double step = Tone_Step(file);
        const double wanted = Tone_Step(source) - segments.first().first * k_Picture;
        QVERIFY2(std::abs(step - wanted) <= k_Picture,
                 qPrintable(QStringLiteral("the tone steps at %1 s instead of %2 s").arg(step).arg(wanted)));
    }
}

QTEST_MAIN(Tst_Transport)
#include "tst_transport.moc"
