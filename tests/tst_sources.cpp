// What people bring to a cutter, made at test time: each opens, shows its pictures and goes through the
// exports, and ffprobe checks that every output holds the user's own pictures and tracks.
#include "Test_Support.h"
#include "export/Fast_Tracks.h"
#include "export/Track_Plan.h"
#include "media/Media_Names.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// The recipe for one test file: the ffmpeg arguments that make it and, where one pass is not
// enough, those of a second pass.
struct Source
{
    // Serves as the file name, as the key in the paths map and as the name of the data row. Its
    // extension also lets ffmpeg pick the container, save where -f names one.
    QString name;
    QStringList arguments; // ffmpeg's, output last; "{dir}" stands for the media folder
    QStringList remux; // a second pass over the first one's output ("{in}"), for what a first pass cannot set
};

// Built anew at each call: initTestCase makes the files from it, and two data functions take their
// rows from it. Every source lasts 3 s, which the tests rely on when they cut the second from 1 s
// to 2 s and expect the chapter "Play" in it.
QList<Source> Sources()
{
    // %1 is the size and %2 the rate; the two-argument arg() fills both in one call.
    const QString picture = QStringLiteral("testsrc2=size=%1:rate=%2:duration=3");
    const QString tone = QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=3");
    // One call gives one input, and ffmpeg numbers inputs in the order they appear. In the first
    // source the picture is 0, the tones are 1 and 2, and the chapter file is 3, the numbers its
    // -map options use.
    auto lavfi = [](const QString &graph) { return QStringList {"-f", "lavfi", "-i", graph}; };
    QList<Source> sources;
    // Two sound tracks with their own languages and titles, and three chapters. With -g 50 at 25
    // pictures a second, keyframes may lie 2 s apart, so a cut at 1 s does not start on one.
    sources << Source {"obs.mkv",
                       lavfi(picture.arg("320x240", "25")) + lavfi(tone.arg(440)) + lavfi(tone.arg(880))
                           + QStringList {"-i",
                                          "{dir}/chapters.txt",
                                          "-map",
                                          "0",
                                          "-map",
                                          "1",
                                          "-map",
                                          "2",
                                          "-map_chapters",
                                          "3",
                                          "-c:v",
                                          "libx264",
                                          "-profile:v",
                                          "high",
                                          "-g",
                                          "50",
                                          "-preset",
                                          "ultrafast",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-c:a",
                                          "aac",
                                          "-metadata:s:a:0",
                                          "language=eng",
                                          "-metadata:s:a:0",
                                          "title=Game",
                                          "-metadata:s:a:1",
                                          "language=fre",
                                          "-metadata:s:a:1",
                                          "title=Microphone"},
                       {}};
    // A phone's HEVC Main 10 with dropped pictures (a variable rate), turned a quarter in its display matrix.
    sources << Source {"phone.mov",
                       lavfi(picture.arg("320x240", "30")) + lavfi(tone.arg(440))
                           + QStringList {"-vf", "select='not(eq(mod(n\\,4)\\,3))'", "-fps_mode",
                                          "passthrough", "-c:v", "libx265", "-preset", "ultrafast",
                                          "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
                                          "-tag:v", "hvc1", "-c:a", "aac", "-metadata",
                                          "creation_time=2024-05-01T10:00:00Z"},
                       {"-i", "{in}", "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90"}};
    // The mastering display and light level values are given to x265 itself, which writes them
    // into the stream. The commands test looks for them again in the first picture of the fast
    // cut.
    sources << Source {"hdr10.mp4",
                       lavfi(picture.arg("320x240", "25")) + lavfi(tone.arg(440))
                           + QStringList {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt",
                                          "yuv420p10le", "-color_primaries", "bt2020", "-color_trc",
                                          "smpte2084", "-colorspace", "bt2020nc", "-x265-params",
                                          "log-level=error:hdr10=1:master-display=G(13250,34500)B(7500,3000)"
                                          "R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400",
                                          "-tag:v", "hvc1", "-c:a", "aac"},
                       {}};
    // The offset makes the times in the file start at about 10 s instead of 0. A cut that took the
    // file's own times for seconds from the start would miss the place.
    sources << Source {"camcorder.m2ts",
                       lavfi(picture.arg("320x240", "25")) + lavfi(tone.arg(440))
                           + QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                          "-c:a", "ac3", "-output_ts_offset", "10", "-mpegts_m2ts_mode", "1",
                                          "-f", "mpegts"},
                       {}};
    // A keyframe each 25 pictures, that is each second. The test of other containers uses this
    // file too, for a name that must be refused.
    sources << Source {"web.webm",
                       lavfi(picture.arg("320x240", "25")) + lavfi(tone.arg(440))
                           + QStringList {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                          "-b:v", "200k", "-g", "25", "-c:a", "libopus"},
                       {}};
    // The -map options name each input, since ffmpeg by itself would take one stream of a kind and
    // drop the second subtitle track. Copying the subtitles keeps one as SubRip and the other as
    // ASS. The attached text file needs a MIME type for Matroska to accept it.
    sources << Source {"subtitles.mkv",
                       lavfi(picture.arg("320x240", "25")) + lavfi(tone.arg(440))
                           + QStringList {"-i",
                                          "{dir}/lines.srt",
                                          "-i",
                                          "{dir}/lines.ass",
                                          "-map",
                                          "0",
                                          "-map",
                                          "1",
                                          "-map",
                                          "2",
                                          "-map",
                                          "3",
                                          "-attach",
                                          "{dir}/lines.srt",
                                          "-metadata:s:t",
                                          "mimetype=text/plain",
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "ultrafast",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-c:a",
                                          "aac",
                                          "-c:s",
                                          "copy",
                                          "-metadata",
                                          "title=Lines",
                                          "-metadata:s:s:0",
                                          "language=eng",
                                          "-metadata:s:s:1",
                                          "language=fre"},
                       {}};
    // Its name matters: the rows of the commands test expect a preview copy for names that contain
    // "422".
    sources << Source {
        "h264_422.mp4",
        lavfi(picture.arg("320x240", "25")) + lavfi(tone.arg(440))
            + QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv422p", "-c:a", "aac"},
        {}};
    // Interlaced H.265, top field first: ffmpeg 5.1 neither codes H.265 by field nor reads a field coding, so
    // the container's field order is all there is to keep.
    sources << Source {"interlaced_h265.mkv",
                       lavfi(picture.arg("320x240", "25")) + lavfi(tone.arg(440))
                           + QStringList {"-vf", "setfield=tff", "-c:v", "libx265", "-preset", "ultrafast",
                                          "-x265-params", "log-level=error", "-field_order", "tt", "-c:a",
                                          "aac"},
                       {}};
    // Also named "422", so a preview copy is expected here too. The fast way is expected to
    // propose MP4 for it, not its own MOV.
    sources << Source {"prores_422.mov",
                       lavfi(picture.arg("320x240", "25")) + lavfi(tone.arg(440))
                           + QStringList {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le",
                                          "-c:a", "pcm_s16le"},
                       {}};
    // No codec is named, so ffmpeg takes the default one for each extension.
    for (const char *sound : {"sound.m4a", "sound.mp3", "sound.flac"})
        sources << Source {QString::fromLatin1(sound), lavfi(tone.arg(440)), {}};
    return sources;
}

// Gives an empty string when ffmpeg ends with code 0, and otherwise what it wrote to its error
// output, so that callers can test for emptiness and print the result as the reason.
QString Run_Ffmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    // ffmpeg reads key presses from its standard input while it works; the null device keeps it
    // from taking those of the terminal that runs the tests.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // -y overwrites without asking, as nobody could answer the question.
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList {"-v", "error", "-y"} + arguments);
    ffmpeg.waitForFinished(120000);
    return ffmpeg.exitCode() == 0 ? QString() : QString::fromUtf8(ffmpeg.readAllStandardError());
}

// Output that is not JSON gives an empty object. Looking up keys in it yields empty values, so the
// comparisons of the callers fail with a message instead of crashing.
QJsonObject Probe_Json(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_streams", "-show_format", "-show_chapters", "-of", "json", path});
    ffprobe.waitForFinished(30000);
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// Returns an empty object when there is no video stream, as for the files with sound alone. A
// cover picture has the type "video" as well and would be taken if it came first.
QJsonObject First_Video(const QJsonObject &probe)
{
    for (const QJsonValue &stream : probe.value("streams").toArray())
        if (stream.toObject().value("codec_type").toString() == QLatin1String("video"))
            return stream.toObject();
    return {};
}

// Pictures of the first video stream, counted from its packets.
int Picture_Count(const QString &path)
{
    QProcess ffprobe;
    // Counting packets spares decoding the pictures; for these codecs one packet is one picture.
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                   "stream=nb_read_packets", "-of", "csv=p=0", path});
    ffprobe.waitForFinished(30000);
    // A transport stream is listed under its program too, so the number can be printed more than
    // once, or with a comma behind it. The first field of the first line is enough, and anything
    // that is not a number counts as 0.
    return ffprobe.readAllStandardOutput().trimmed().split('\n').first().split(',').first().toInt();
}

// The side data of the first picture ("Mastering display metadata", ...).
QStringList First_Frame_Side_Data(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), Hdr_Probe_Arguments(path));
    ffprobe.waitForFinished(30000);
    QStringList types;
    const QJsonArray frames =
        QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object().value("frames").toArray();
    // first() on an empty JSON array gives an undefined value, so a file without pictures ends in
    // an empty list.
    for (const QJsonValue &data : frames.first().toObject().value("side_data_list").toArray())
        types << data.toObject().value("side_data_type").toString();
    return types;
}

// The turn in degrees, signed as ffprobe gives it, from the first side data entry that has one; 0
// when the stream carries no display matrix.
int Rotation(const QJsonObject &video)
{
    for (const QJsonValue &data : video.value("side_data_list").toArray())
        if (data.toObject().contains("rotation"))
            return data.toObject().value("rotation").toInt();
    return 0;
}

// The codec names of one kind of stream, in the order of the file. Comparing two such lists checks
// the number of tracks, their order and their coding in one step.
QStringList Codecs(const QJsonObject &probe, const QString &kind)
{
    QStringList codecs;
    for (const QJsonValue &stream : probe.value("streams").toArray())
        if (stream.toObject().value("codec_type").toString() == kind)
            codecs << stream.toObject().value("codec_name").toString();
    return codecs;
}

// The picture's size as it is shown: a display matrix turned a quarter swaps its sides.
QSize Shown_Size(const QJsonObject &video)
{
    // The stored size. A 320x240 picture turned by 90 or -90 degrees is shown at 240x320; the
    // absolute value and the remainder by 180 also cover 270.
    const QSize size(video.value("width").toInt(), video.value("height").toInt());
    return qAbs(Rotation(video)) % 180 == 90 ? size.transposed() : size;
}

// Whether every sound track of the file at path starts with its first picture and lasts as long as its
// pictures, within one picture (interval seconds), from the times of their packets. Empty when they do.
QString Sound_Alignment_Problem(const QString &path, double interval)
{
    QProcess ffprobe;
    // Streams and packets come in one report, one per line, as key=value fields between bars.
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries",
                   "stream=index,codec_type:packet=stream_index,pts_time,duration_time", "-of",
                   "compact=p=0:nk=0", path});
    ffprobe.waitForFinished(30000);
    QMap<int, QString> kinds;
    QMap<int, QPair<double, double>> spans; // stream: first and last time its packets cover
    // The two sorts of line are told apart by their fields: a stream line has codec_type, a packet
    // line has stream_index. Packets without a time cannot be placed and are passed over.
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n')) {
        QMap<QString, QString> fields;
        for (const QByteArray &field : line.trimmed().split('|')) {
            const qsizetype equals = field.indexOf('=');
            if (equals > 0)
                fields.insert(QString::fromLatin1(field.left(equals)),
                              QString::fromLatin1(field.mid(equals + 1)));
        }
        if (fields.contains("codec_type")) {
            kinds.insert(fields.value("index").toInt(), fields.value("codec_type"));
        } else if (fields.contains("stream_index") && fields.value("pts_time") != QLatin1String("N/A")) {
            const int stream = fields.value("stream_index").toInt();
            const double start = fields.value("pts_time").toDouble();
            const double end = start + fields.value("duration_time").toDouble();
            // The first packet has to set the span. The default entry of the map is 0 to 0, and
            // its 0 would win the minimum for a track that starts later, say at 0.5 s.
            if (!spans.contains(stream))
                spans.insert(stream, {start, end});
            // Minimum and maximum over the packets, not just the first and the last one: pictures
            // that refer to later ones are stored out of the order of their times.
            spans[stream] = {qMin(spans.value(stream).first, start), qMax(spans.value(stream).second, end)};
        }
    }
    // key() searches by value and gives the lowest stream index of that kind, or -1 when there is
    // none.
    const int video = kinds.key(QStringLiteral("video"), -1);
    // Without pictures there is nothing to hold the sound against, so no problem is reported.
    if (video < 0 || !spans.contains(video))
        return QString();
    const auto [picture_start, picture_end] = spans.value(video);
    QStringList problems;
    // Start and length are tested separately. At 25 pictures a second the limit is 0.041 s:
    // against pictures from 0 to 1.000 s, sound from 0 to 1.030 s passes, while sound from 0 to
    // 1.050 s is reported.
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        if (it.value() != QLatin1String("audio"))
            continue;
        // Nothing plays before 0: MP4's AAC starts with a frame of priming that its edit list skips.
        const double start = qMax(0.0, spans.value(it.key()).first), end = spans.value(it.key()).second;
        // Within one picture, up to the rounding of the times.
        if (qAbs(start - picture_start) > interval + 0.001
            || qAbs((end - start) - (picture_end - picture_start)) > interval + 0.001)
            problems << QStringLiteral("sound %1 lies at %2-%3, the pictures at %4-%5")
                            .arg(it.key())
                            .arg(start, 0, 'f', 3)
                            .arg(end, 0, 'f', 3)
                            .arg(picture_start, 0, 'f', 3)
                            .arg(picture_end, 0, 'f', 3);
    }
    return problems.join("; ");
}

// The file's own tags the output lost or changed: its title and creation time. Empty when it kept them.
QString Tags_Problem(const QJsonObject &source, const QJsonObject &output)
{
    // A tag the source does not have is not asked for: just those present in the source are
    // compared.
    const QJsonObject want = source.value("format").toObject().value("tags").toObject(),
                      got = output.value("format").toObject().value("tags").toObject();
    QStringList problems;
    for (const char *key : {"title", "creation_time"}) {
        // The first 19 characters of a time are "2024-05-01T10:00:00". What follows may differ
        // between containers, as "Z" and ".000000Z" do, without changing the time to the second.
        if (want.contains(key) && got.value(key).toString().left(19) != want.value(key).toString().left(19))
            problems << QStringLiteral("%1 %2 instead of %3")
                            .arg(key, got.value(key).toString(), want.value(key).toString());
    }
    return problems.join("; ");
}

// How a plain cut's pictures differ from the source's: the size as shown, the pixel format, the colour tags.
QString Picture_Problem(const QJsonObject &original, const QJsonObject &output)
{
    QStringList problems;
    // Compares the size as shown, so a cut may either keep the display matrix or turn the pictures
    // themselves: 320x240 with a quarter turn and a plain 240x320 count as the same.
    if (Shown_Size(output) != Shown_Size(original))
        problems << QStringLiteral("shown at %1x%2")
                        .arg(Shown_Size(output).width())
                        .arg(Shown_Size(output).height());
    // A key that is absent on both sides compares as two empty strings, which is no difference;
    // one lost or gained is reported.
    for (const char *key : {"pix_fmt", "color_primaries", "color_transfer", "color_space", "field_order"}) {
        if (output.value(key).toString() != original.value(key).toString())
            problems << QStringLiteral("%1 %2 instead of %3")
                            .arg(key, output.value(key).toString(), original.value(key).toString());
    }
    return problems.join("; ");
}

// Turns a fraction such as "30000/1001" into 29.97. A text without a single slash, or with 0 below
// it, gives 0 instead of a division by zero.
double Rate(const QString &fraction)
{
    const QStringList parts = fraction.split(u'/');
    return parts.size() == 2 && parts.at(1).toDouble() != 0 ? parts.at(0).toDouble() / parts.at(1).toDouble()
                                                            : 0;
}

// The tracks an output must keep of its source: every picture, sound and (text) subtitle stream in order,
// with their languages; the chapters of the kept span, on the output's clock. Empty when it does.
QString Tracks_Problem(const QJsonObject &source, const QJsonObject &output)
{
    // Lists one entry per track of a kind: its language, or "-" when there is none or it is "und".
    // Containers differ in how they state an unknown language, and the dash makes both ways equal
    // while the track still counts.
    const auto streams = [](const QJsonObject &probe, const QString &kind) {
        QStringList found;
        for (const QJsonValue &value : probe.value("streams").toArray()) {
            const QJsonObject stream = value.toObject();
            // A cover picture is stored as a video stream but is not a track that has to be kept.
            if (stream.value("codec_type").toString() != kind
                || stream.value("disposition").toObject().value("attached_pic").toInt() == 1)
                continue;
            const QString language = stream.value("tags").toObject().value("language").toString();
            found << (language.isEmpty() || language == QLatin1String("und") ? QStringLiteral("-")
                                                                             : language);
        }
        return found;
    };
    QStringList problems;
    for (const char *kind : {"video", "audio", "subtitle"}) {
        const QStringList want = streams(source, kind), got = streams(output, kind);
        // Video tracks are compared by number alone, sound and subtitles by language and order
        // too. For the first source the sound must read "eng,fre"; with the languages lost it
        // would read "-,-", and swapped tracks would show as "fre,eng".
        if (QString(kind) == QLatin1String("video") ? want.size() != got.size() : want != got)
            problems << QStringLiteral("%1: %2 instead of %3").arg(kind, got.join(','), want.join(','));
    }
    const QJsonArray chapters = output.value("chapters").toArray();
    // Chapters are judged just when the source has some. The titles asked for below fit a cut from
    // 1 s to 2 s, so this check does not hold for other spans.
    if (!source.value("chapters").toArray().isEmpty()) {
        QStringList titles;
        const double length = output.value("format").toObject().value("duration").toString().toDouble();
        for (const QJsonValue &chapter : chapters) {
            titles << chapter.toObject().value("tags").toObject().value("title").toString();
            // The end of a chapter is on the output's clock, so one that kept its source time, 2 s
            // in a file of 1 s, is caught here.
            if (chapter.toObject().value("end_time").toString().toDouble() > length + 0.05)
                problems << QStringLiteral("a chapter ends past the output's end");
        }
        // The middle second of three holds the chapter "Play" (1 s to 2 s), and nothing before it.
        if (!titles.contains(QStringLiteral("Play")) || titles.contains(QStringLiteral("Intro")))
            problems << QStringLiteral("chapters %1").arg(titles.join(','));
    }
    return problems.join(QStringLiteral("; "));
}

} // namespace

using Spans = QList<QPair<double, double>>;

// Tests in three layers. Some feed hand-written reports to the functions that read probes and plan
// tracks; others open real files made by ffmpeg; the last run the commands on them and probe what
// was written. The files are made once in initTestCase and found by name through paths, while the
// app is new for each test.
class Tst_Sources : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Probe_Reports_data();
    void Probe_Reports();
    void Panel_Filters();
    void Tracks_Kept_In_Mp4();
    void Fast_Way_Keeps_The_Container_data();
    void Fast_Way_Keeps_The_Container();
    void Chapters_Of_The_Kept_Spans_data();
    void Chapters_Of_The_Kept_Spans();
    void Opens_From_The_Command_Line_data();
    void Opens_From_The_Command_Line();
    void Goes_Through_The_Commands_data();
    void Goes_Through_The_Commands();
    void Saved_Under_Another_Container_data();
    void Saved_Under_Another_Container();
    void Subtitles_Clipped_To_The_Cut_data();
    void Subtitles_Clipped_To_The_Cut();

private:
    bool Open_And_Wait(const std::function<void()> &open);
    // Holds the sources, which no test may change, and the trimmed and captured files of the
    // commands test as well.
    QTemporaryDir media;
    // From a source's name to its full path. An entry is made once the file exists; the lookup of
    // an unknown name gives an empty path.
    QMap<QString, QString> paths;
    std::unique_ptr<Test_App> t;
};

// Makes all the media before the first test. Qt Test runs none of the tests when a check in here
// fails, so they can take the files for granted.
void Tst_Sources::initTestCase()
{
    // Times are in thousandths of a second: Intro from 0 to 1 s, Play from 1 to 2 s, Outro from 2
    // to 3 s. The text files must be there before the loop below, whose sources read them through
    // "{dir}".
    QFile chapters(media.filePath("chapters.txt"));
    QVERIFY(chapters.open(QIODevice::WriteOnly));
    chapters.write(";FFMETADATA1\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Intro\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Play\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\ntitle=Outro\n");
    // Closing writes out what is still buffered, before ffmpeg opens the file in another process.
    chapters.close();
    QFile srt(media.filePath("lines.srt"));
    QVERIFY(srt.open(QIODevice::WriteOnly));
    // One line from 0.2 to 1 s, another from 1.5 to 2.5 s. A cut from 0.6 to 1.8 s goes through
    // both.
    srt.write("1\n00:00:00,200 --> 00:00:01,000\nHello\n\n2\n00:00:01,500 --> 00:00:02,500\nWorld\n");
    srt.close();
    QFile ass(media.filePath("lines.ass"));
    QVERIFY(ass.open(QIODevice::WriteOnly));
    // The same times as in the SRT file, in hundredths, so that one expected result serves both
    // tracks of a file.
    ass.write(
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour\n"
        "Style: Default,Arial,20,&H00FFFFFF\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:00.20,0:00:01.00,Default,,0,0,0,,Bonjour\n"
        "Dialogue: 0,0:00:01.50,0:00:02.50,Default,,0,0,0,,Monde\n");
    ass.close();
    QFile long_srt(media.filePath("long.srt"));
    QVERIFY(long_srt.open(QIODevice::WriteOnly));
    // The first line runs from 0.5 to 13 s, so at a cut at 12 s it has been showing for 11.5 s.
    // The second starts at 13.1 s and does not overlap it.
    long_srt.write("1\n00:00:00,500 --> 00:00:13,000\nLong\n\n2\n00:00:13,100 --> 00:00:13,800\nLate\n");
    long_srt.close();
    QFile long_ass(media.filePath("long.ass"));
    QVERIFY(long_ass.open(QIODevice::WriteOnly));
    // The counterpart of long.srt with the same times, for the second track of the Matroska files.
    long_ass.write(
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour\n"
        "Style: Default,Arial,20,&H00FFFFFF\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:00.50,0:00:13.00,Default,,0,0,0,,Longue\n"
        "Dialogue: 0,0:00:13.10,0:00:13.80,Default,,0,0,0,,Tard\n");
    long_ass.close();
    // Fourteen seconds, for a line begun more than ten seconds before a cut.
    const QStringList long_source = {
        "-f",   "lavfi",   "-i",       "testsrc2=size=160x120:rate=25:duration=14",
        "-f",   "lavfi",   "-i",       "sine=frequency=440:sample_rate=48000:duration=14",
        "-c:v", "libx264", "-preset",  "ultrafast",
        "-g",   "50",      "-pix_fmt", "yuv420p",
        "-c:a", "aac"};
    // The subtitle files come first and are inputs 0 and 1, which makes the picture 2 and the tone
    // 3. The -map options then put the output in the usual order: picture, sound, subtitles.
    const QString long_error = Run_Ffmpeg(
        QStringList {"-i", media.filePath("long.srt"), "-i", media.filePath("long.ass")} + long_source
        + QStringList {"-map", "2", "-map", "3", "-map", "0", "-map", "1", "-c:s", "copy",
                       media.filePath("long_lines.mkv")});
    QVERIFY2(long_error.isEmpty(), qPrintable(long_error));
    // One subtitle file here, so the picture is input 1 and the tone 2. MP4 cannot take SubRip as
    // it is; it is converted to timed text.
    const QString mp4_error = Run_Ffmpeg(QStringList {"-i", media.filePath("long.srt")} + long_source
                                         + QStringList {"-map", "1", "-map", "2", "-map", "0", "-c:s",
                                                        "mov_text", media.filePath("long_lines.mp4")});
    QVERIFY2(mp4_error.isEmpty(), qPrintable(mp4_error));
    QStringList mpeg4_source = long_source;
    // Replaces the encoder's name in the copy of the list and leaves the other options in place.
    // The result has pictures the fast way does not copy, for the rows that fall back to the plain
    // cut.
    mpeg4_source.replace(mpeg4_source.indexOf("libx264"), "mpeg4");
    const QString mpeg4_error = Run_Ffmpeg(
        QStringList {"-i", media.filePath("long.srt"), "-i", media.filePath("long.ass")} + mpeg4_source
        + QStringList {"-map", "2", "-map", "3", "-map", "0", "-map", "1", "-c:s", "copy", "-pix_fmt",
                       "yuv420p", media.filePath("long_lines_mpeg4.mkv")});
    QVERIFY2(mpeg4_error.isEmpty(), qPrintable(mpeg4_error));
    paths.insert("long_lines_mpeg4.mkv", media.filePath("long_lines_mpeg4.mkv"));
    paths.insert("long_lines.mkv", media.filePath("long_lines.mkv"));
    paths.insert("long_lines.mp4", media.filePath("long_lines.mp4"));
    for (const Source &source : Sources()) {
        const QString path = media.filePath(source.name);
        // A source with a second pass goes to a file named "first-..." to begin with, because
        // ffmpeg cannot read and write the same file at once. The second pass then writes the
        // final name.
        const QString first = source.remux.isEmpty() ? path : media.filePath("first-" + source.name);
        QStringList arguments = source.arguments;
        // Works on the copy made above: the placeholder becomes the real folder, known only at run
        // time.
        arguments.replaceInStrings(QStringLiteral("{dir}"), media.path());
        // The operator appends the output path, which ffmpeg expects last, and hands the list on.
        const QString error = Run_Ffmpeg(arguments << first);
        QVERIFY2(error.isEmpty(), qPrintable(source.name + ": " + error));
        if (!source.remux.isEmpty()) {
            QStringList again = source.remux;
            again.replaceInStrings(QStringLiteral("{in}"), first);
            const QString remux_error = Run_Ffmpeg(again << path);
            QVERIFY2(remux_error.isEmpty(), qPrintable(source.name + ": " + remux_error));
        }
        // Reached just when the passes succeeded, so a name in the map stands for a finished file.
        paths.insert(source.name, path);
    }
}

// Opens nothing: each test that needs a file opens it itself, since the way of opening is part of
// what is tested.
void Tst_Sources::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
}

// Runs after each test and data row, failed ones included, so the next one starts without segments
// or recorded alerts.
void Tst_Sources::cleanup()
{
    t.reset();
}

// Runs the given way of opening and waits up to a minute for the preparation to end. The duration
// is checked as well, so that an end of the preparation that left the app without a usable file
// counts as a failure.
bool Tst_Sources::Open_And_Wait(const std::function<void()> &open)
{
    // The spy exists before open() is called. wait() looks for a signal that arrives while it
    // waits, so the preparation has to end after open() has returned, from the event loop.
    QSignalSpy finished(t->app.get(), &AppDelegate::Preparation_Finished);
    open();
    return finished.wait(60000) && t->app->f_Exact_Duration_in_Seconds > 0.0;
}

// Each report line is a stream's kind, then a flag that is 1 for a cover picture. needs_video
// marks the stricter case of a file to be joined, where sound alone is not enough.
void Tst_Sources::Probe_Reports_data()
{
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("needs_video");
    QTest::addColumn<QString>("refusal"); // empty: opens
    QTest::newRow("video and sound") << 0 << "video,0\naudio,0\n" << false << QString();
    QTest::newRow("sound alone opens") << 0 << "audio,0\n" << false << QString();
    // The same report as in the row above: what opens for editing is refused as a join source.
    QTest::newRow("sound alone is no join source")
        << 0 << "audio,0\n"
        << true << "/m/a.x cannot be joined because it holds sound but no picture.";
    // There is a video stream, but its flag is 1, so the file counts as one without a picture.
    QTest::newRow("a cover picture is no video")
        << 0 << "audio,0\nvideo,1\n"
        << true << "/m/a.x cannot be joined because it holds sound but no picture.";
    // A comma after the flag must not keep the line from being understood.
    QTest::newRow("video with a trailing field") << 0 << "video,0,\n" << true << QString();
    // Streams of other kinds do not help: with neither picture nor sound the file is refused even
    // where needs_video is false.
    QTest::newRow("no stream") << 0 << "data,0\n"
                               << false
                               << "/m/a.x cannot be opened because it holds no picture and no sound.";
    // The reason in brackets is ffmpeg's message without the path before it, beginning with a
    // small letter to fit the sentence.
    QTest::newRow("not media")
        << 1 << "/m/a.x: Invalid data found when processing input\n"
        << false
        << "/m/a.x cannot be opened because ffmpeg cannot read it as a video or sound file (invalid data "
           "found when processing input).";
    // With no words from the tool, the sentence ends without brackets rather than with an empty
    // pair.
    QTest::newRow("nothing said")
        << 1 << "" << false
        << "/m/a.x cannot be opened because ffmpeg cannot read it as a video or sound file.";
}

void Tst_Sources::Probe_Reports()
{
    QFETCH(int, exit_code);
    QFETCH(QString, output);
    QFETCH(bool, needs_video);
    QFETCH(QString, refusal);
    // The one text is passed for both of the outputs, so a row need not say which of the two it
    // came from.
    QCOMPARE(Open_Refusal("/m/a.x", Media_Content_From_Probe(exit_code, output, output), needs_video),
             refusal);
}

void Tst_Sources::Panel_Filters()
{
    // Videos, sounds and "All files": the mixed list of extensions has to be sorted into groups.
    const QStringList filters = Open_Panel_Filters(Open_Panel_Video_Extensions() + Sound_Extensions());
    QCOMPARE(filters.size(), 3);
    // The eighteen first, in their order, then the new ones.
    QVERIFY2(filters.at(0).startsWith("Videos (*.wmv *.WMV *.mov *.MOV *.mpg"), qPrintable(filters.at(0)));
    // The blank after the extension makes the match exact: "*.mts " is not found in a longer name
    // that begins alike. It is there in any place of the list, because the capital form follows
    // each small one.
    for (const char *extension : {"mjpg", "mkv", "webm", "m2ts", "mts", "ogv", "mxf", "vob", "dv", "3g2"})
        QVERIFY2(filters.at(0).contains(QStringLiteral("*.%1 ").arg(extension)), extension);
    QVERIFY(filters.at(0).indexOf("*.mjpg") < filters.at(0).indexOf("*.mkv"));
    QCOMPARE(filters.at(1),
             "Sound files (*.m4a *.M4A *.mp3 *.MP3 *.wav *.WAV *.flac *.FLAC *.opus *.OPUS *.ogg "
             "*.OGG *.aac *.AAC)");
    QCOMPARE(filters.at(2), "All files (*)");
    // A list without media gets its own heading and no empty groups for videos and sounds.
    QCOMPARE(Open_Panel_Filters({"csv"}), QStringList({"Segment lists (*.csv *.CSV)", "All files (*)"}));
}

// Follows one report from the probe to the plan for MP4, then to the options of a cut and those of
// a join. Nothing is encoded; the option lists themselves are compared.
void Tst_Sources::Tracks_Kept_In_Mp4()
{
    // Seven streams: four that MP4 can take, as they are or converted, and three that it cannot,
    // namely picture subtitles, an attached font and a cover. The container's clock starts at 10
    // s.
    const QByteArray report = R"({"streams": [
        {"index": 0, "codec_name": "h264", "codec_type": "video", "disposition": {"attached_pic": 0}},
        {"index": 1, "codec_name": "aac", "codec_type": "audio", "tags": {"language": "eng", "title": "Game"}},
        {"index": 2, "codec_name": "opus", "codec_type": "audio", "tags": {"language": "fre"}},
        {"index": 3, "codec_name": "ass", "codec_type": "subtitle", "tags": {"language": "ger"}},
        {"index": 4, "codec_name": "hdmv_pgs_subtitle", "codec_type": "subtitle", "tags": {"language": "eng"}},
        {"index": 5, "codec_name": "ttf", "codec_type": "attachment", "tags": {"filename": "a.ttf"}},
        {"index": 6, "codec_name": "mjpeg", "codec_type": "video", "disposition": {"attached_pic": 1}}],
        "chapters": [{"start_time": "11.000000", "end_time": "12.500000", "tags": {"title": "One"}}],
        "format": {"start_time": "10.000000"}})";
    const Source_Tracks tracks = Tracks_From_Probe(report);
    QVERIFY(tracks.known);
    QCOMPARE(tracks.chapters.size(), 1);
    // The report puts the chapter at 11 s in a file that starts at 10 s, which makes 1 s from the
    // start.
    QCOMPARE(tracks.chapters.first().start, 1.0); // on the clock the cuts count by
    const Mp4_Tracks plan = Plan_Mp4_Tracks(tracks);
    // One, not two: the cover picture in stream 6 is left out of the count. In the same way the
    // subtitles count 1, for the ASS track without the picture one.
    QCOMPARE(plan.video, 1);
    QCOMPARE(plan.audio, 2);
    QCOMPARE(plan.subtitles, 1);
    // The maps use the source's stream numbers, 0 to 3, while the metadata options count within a
    // kind of the output: stream 2 is the second sound track, a:1. A title is written twice, as
    // title and as handler_name, and a track without a title gets neither.
    QCOMPARE(plan.cut_options,
             QStringList({"-map",
                          "0:0",
                          "-map",
                          "0:1",
                          "-map",
                          "0:2",
                          "-map",
                          "0:3",
                          "-af",
                          "aresample=async=1:first_pts=0,apad",
                          "-c:s",
                          "mov_text",
                          "-metadata:s:a:0",
                          "language=eng",
                          "-metadata:s:a:0",
                          "title=Game",
                          "-metadata:s:a:0",
                          "handler_name=Game",
                          "-metadata:s:a:1",
                          "language=fre",
                          "-metadata:s:s:0",
                          "language=ger"}));
    // Each part left out is named by codec and kind, with its language where it has one, in the
    // order of the streams.
    QCOMPARE(Left_Out_Sentence(plan.left_out),
             "MP4 cannot hold the hdmv_pgs_subtitle subtitle track (eng), the ttf attached file, the mjpeg "
             "cover picture, so they were left out.");
    // The join: every sound track through the filter, subtitles and chapters beside it, names again.
    const QStringList join =
        Keep_Tracks_In_Join({"-i", "a.mp4", "-i", "b.mp4", "-lavfi", "concat=n=2:a=1:v=1", "out.mp4"}, plan,
                            2, "subs.txt", "chapters.txt");
    // The filter's a=1 has become a=2, since the plan holds two sound tracks.
    QCOMPARE(join.mid(0, 6), QStringList({"-i", "a.mp4", "-i", "b.mp4", "-lavfi", "concat=n=2:a=2:v=1"}));
    // Inputs are numbered as they come: a.mp4 is 0 and b.mp4 is 1, so subs.txt becomes 2 and
    // chapters.txt 3. That is where "2:s" and the value after -map_chapters come from.
    QCOMPARE(join.mid(6, 13),
             QStringList({"-f", "concat", "-safe", "0", "-i", "subs.txt", "-map", "2:s", "-c:s", "mov_text",
                          "-i", "chapters.txt", "-map_chapters"}));
    QCOMPARE(join.at(19), "3");
    // The added options have to go before the output name, because ffmpeg applies options to the
    // file that follows them.
    QCOMPARE(join.last(), "out.mp4");
    // With the cuts' lengths, every sound track is held to its picture's length, as a single one is.
    QCOMPARE(Join_Graph(2, 2, 1, {1.0, 0.5}),
             "[0:a:0]atrim=duration=1.000000,apad=whole_dur=1.000000[a0_0];"
             "[0:a:1]atrim=duration=1.000000,apad=whole_dur=1.000000[a0_1];"
             "[1:a:0]atrim=duration=0.500000,apad=whole_dur=0.500000[a1_0];"
             "[1:a:1]atrim=duration=0.500000,apad=whole_dur=0.500000[a1_1];"
             "[0:v:0][a0_0][a0_1][1:v:0][a1_0][a1_1]concat=n=2:a=2:v=1");
    // One video and one sound track: the join stays as it was; the cut names them by their maps, its sound
    // padded to the cut's length.
    const Mp4_Tracks plain = Plan_Mp4_Tracks(Tracks_From_Probe(
        R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "h264"},
                        {"index": 1, "codec_type": "audio", "codec_name": "aac"}]})"));
    // Streams without tags add no metadata options; the maps and the sound filter are all there
    // is.
    QCOMPARE(plain.cut_options,
             QStringList({"-map", "0:0", "-map", "0:1", "-af", "aresample=async=1:first_pts=0,apad"}));
    // With one track of each sort and no subtitles or chapters to add, the arguments come back
    // unchanged.
    QCOMPARE(
        Keep_Tracks_In_Join({"-i", "a.mp4", "-lavfi", "concat=n=1:a=1:v=1", "out.mp4"}, plain, 1, "", ""),
        QStringList({"-i", "a.mp4", "-lavfi", "concat=n=1:a=1:v=1", "out.mp4"}));
    // A report that cannot be read changes nothing.
    QCOMPARE(Plan_Mp4_Tracks(Tracks_From_Probe("not json")).cut_options, QStringList {});
}

// The left columns describe a source, the right ones the plan expected for it: which container the
// fast way writes, how each sound track would be encoded, what becomes of the subtitles, and how
// many tracks are dropped.
void Tst_Sources::Fast_Way_Keeps_The_Container_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("sound"); // the codecs of the source's sound tracks
    QTest::addColumn<QString>("subtitles");
    QTest::addColumn<QString>("extension"); // of the finished files
    QTest::addColumn<QString>("encoders"); // of the sound tracks
    QTest::addColumn<QString>("subtitle_codec");
    QTest::addColumn<int>("left_out");
    // Matroska holds picture subtitles too, so they are copied beside the text ones and nothing is
    // left out.
    QTest::newRow("MKV stays MKV, every track as it is") << "/m/obs.mkv"
                                                         << "matroska,webm"
                                                         << "h264"
                                                         << "aac,opus"
                                                         << "ass,hdmv_pgs_subtitle"
                                                         << "mkv"
                                                         << "aac,libopus"
                                                         << "copy" << 0;
    // The name ends in capitals, the expected extension does not.
    QTest::newRow("MOV keeps PCM") << "/m/cam.MOV"
                                   << "mov,mp4,m4a,3gp,3g2,mj2"
                                   << "hevc"
                                   << "pcm_s16le"
                                   << ""
                                   << "mov"
                                   << "pcm_s16le"
                                   << "" << 0;
    // Of the two subtitle tracks the text one is converted and the one made of pictures is
    // dropped, which gives the count of 1.
    QTest::newRow("MP4 converts text subtitles, leaves out pictures") << "/m/a.mp4"
                                                                      << "mov,mp4,m4a,3gp,3g2,mj2"
                                                                      << "h264"
                                                                      << "aac"
                                                                      << "subrip,dvd_subtitle"
                                                                      << "mp4"
                                                                      << "aac"
                                                                      << "mov_text" << 1;
    // Two tracks, two encoders: the list has one entry per track even when they are alike.
    QTest::newRow("camcorder M2TS stays a transport stream with AC-3") << "/m/00001.m2ts"
                                                                       << "mpegts"
                                                                       << "h264"
                                                                       << "ac3,ac3"
                                                                       << ""
                                                                       << "m2ts"
                                                                       << "ac3,ac3"
                                                                       << "" << 0;
    // WebM is limited to VP8, VP9 and AV1 pictures. Matroska is the nearest container that holds
    // H.264 with the Opus sound as it is.
    QTest::newRow("WebM of H.264 cannot stay WebM") << "/m/a.webm"
                                                    << "matroska,webm"
                                                    << "h264"
                                                    << "opus"
                                                    << ""
                                                    << "mkv"
                                                    << "libopus"
                                                    << "" << 0;
    // Both sound codecs are allowed in WebM and stay; SubRip is not, and becomes WebVTT.
    QTest::newRow("WebM of VP9 stays WebM with its Opus") << "/m/a.webm"
                                                          << "matroska,webm"
                                                          << "vp9"
                                                          << "opus,vorbis"
                                                          << "subrip"
                                                          << "webm"
                                                          << "libopus,libvorbis"
                                                          << "webvtt" << 0;
    // Here the container is changed for the sake of the pictures, which are to be copied rather
    // than encoded anew.
    QTest::newRow("VP8 in MP4 goes in Matroska") << "/m/a.mp4"
                                                 << "mov,mp4,m4a,3gp,3g2,mj2"
                                                 << "vp8"
                                                 << "opus"
                                                 << ""
                                                 << "mkv"
                                                 << "libopus"
                                                 << "" << 0;
    // These pictures are not copied by the fast way, so the file takes the container of the plain
    // cut, whatever the source's was.
    QTest::newRow("uncopied pictures take the plain cut's MP4") << "/m/a.webm"
                                                                << "matroska,webm"
                                                                << "av1"
                                                                << "opus"
                                                                << ""
                                                                << "mp4"
                                                                << "libopus"
                                                                << "" << 0;
    // AVI is not written. In the MP4 that replaces it, Vorbis gives way to AAC.
    QTest::newRow("AVI writes MP4, Vorbis becomes AAC") << "/m/a.avi"
                                                        << "avi"
                                                        << "h264"
                                                        << "vorbis"
                                                        << ""
                                                        << "mp4"
                                                        << "aac"
                                                        << "" << 0;
}

// Builds the tracks of a source by hand from a data row, plans the fast cut for them, and checks
// the plan along with the option lists and sentences made from it.
void Tst_Sources::Fast_Way_Keeps_The_Container()
{
    QFETCH(QString, path);
    QFETCH(QString, format);
    QFETCH(QString, video);
    QFETCH(QString, sound);
    QFETCH(QString, subtitles);
    QFETCH(QString, extension);
    QFETCH(QString, encoders);
    QFETCH(QString, subtitle_codec);
    QFETCH(int, left_out);
    Source_Tracks tracks;
    tracks.known = true;
    tracks.format_name = format;
    // One tag that belongs to the recording and one that a muxer writes about its own file. The
    // metadata text below must hold just the first.
    tracks.tags = {{"creation_time", "2024-05-01T10:00:00Z"}, {"major_brand", "qt  "}};
    int index = 0;
    // The last value is the turn in degrees, 90 for the picture in each row and 0 for the other
    // streams. index counts on through the three kinds, as ffprobe numbers streams across a file.
    tracks.streams << Source_Stream {index++, "video", video, false, "", "", 0, 90};
    // Skipping empty parts matters for the rows with no entry: splitting an empty text would
    // otherwise give one track with an empty codec name.
    for (const QString &codec : sound.split(',', Qt::SkipEmptyParts))
        tracks.streams << Source_Stream {index++, "audio", codec, false, "eng", "Voice", 128000, 0};
    for (const QString &codec : subtitles.split(',', Qt::SkipEmptyParts))
        tracks.streams << Source_Stream {index++, "subtitle", codec, false, "fre", "", 0, 0};
    const Fast_Tracks plan = Plan_Fast_Tracks(path, tracks);
    QCOMPARE(plan.extension, extension);
    QCOMPARE(plan.audio_encoders.join(','), encoders);
    QCOMPARE(plan.subtitle_codec, subtitle_codec);
    // Every row's picture is turned a quarter: a container that cannot hold the turn says it was left out.
    const bool turn_held = extension == QLatin1String("mp4") || extension == QLatin1String("mov");
    // The turn counts as one more thing left out when the container cannot hold it. The MKV row
    // has 0 dropped tracks and so expects 1; the row from MP4 to MP4 has 1 and stays at 1.
    QCOMPARE(plan.left_out.size(), left_out + (turn_held ? 0 : 1));
    QCOMPARE(Fast_Left_Out_Sentence(plan).contains(QStringLiteral("the picture's rotation (90°)")),
             !turn_held);
    // The user is told nothing just when the tracks and the turn were all kept.
    QCOMPARE(Fast_Left_Out_Sentence(plan).isEmpty(), left_out == 0 && turn_held);
    // The file's own tags go with the chapters; what a muxer writes of itself does not.
    QCOMPARE(Fast_Metadata_Text(plan, {}),
             QStringLiteral(";FFMETADATA1\ncreation_time=2024-05-01T10:00:00Z\n"));
    // Every sound track by its index, with its name; the turn only where the container writes it.
    const QStringList maps = Fast_Sound_Maps(plan, 0);
    // One -map per sound track, so none is merged or lost; a row with two codecs expects two.
    QCOMPARE(maps.count("-map"), sound.split(',').size());
    QVERIFY(Fast_Sound_Encoders(plan).contains("language=eng"));
    // The last argument, 2, is the number of the input that holds the chapters, and it has to come
    // back as the value of -map_chapters below.
    const QStringList finish = Fast_Finish_Options(plan, int(plan.audio.size()), -1, false, 2);
    // The turn is written for MOV and MP4 alone, matching turn_held above; elsewhere the option
    // must be absent, not just without effect.
    QCOMPARE(finish.contains("rotate=90"), extension == "mov" || extension == "mp4");
    QCOMPARE(finish.mid(finish.indexOf("-map_chapters"), 2), QStringList({"-map_chapters", "2"}));
    // A transport stream seeks on its clock: the fast way must seek before the keyframe it wants.
    QCOMPARE(plan.rough_seek, format == "mpegts");
}

// The chapters are those of Chapters_Of_The_Kept_Spans: Intro from 0 to 1, Play from 1 to 2, Outro
// from 2 to 3. The expected text gives what is left of each, in seconds of the output.
void Tst_Sources::Chapters_Of_The_Kept_Spans_data()
{
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<QString>("kept"); // "title start-end" on the output's clock
    // The part from 1.2 to 1.7 moves to the start of the output, so 1.2 is taken off both ends.
    QTest::newRow("inside one chapter") << Spans {{1.2, 1.7}} << "Play 0-0.5";
    // Intro keeps 0.5 to 1 and Play 1 to 1.5; less the cut's start of 0.5 these are 0 to 0.5 and
    // 0.5 to 1.
    QTest::newRow("across two") << Spans {{0.5, 1.5}} << "Intro 0-0.5, Play 0.5-1";
    // Intro ends and Outro starts exactly at an edge. An overlap of no length must not leave an
    // empty chapter.
    QTest::newRow("touching edges keep nothing of the neighbours") << Spans {{1.0, 2.0}} << "Play 0-1";
    // The second span begins in the output where the first ends, at 0.5. Outro's part from 2.5 to
    // 3 therefore lands at 0.5 to 1, and the gap between the spans does not show.
    QTest::newRow("two spans follow each other")
        << Spans {{0.0, 0.5}, {2.5, 3.0}} << "Intro 0-0.5, Outro 0.5-1";
    QTest::newRow("past the last chapter") << Spans {{3.0, 4.0}} << "";
}

void Tst_Sources::Chapters_Of_The_Kept_Spans()
{
    QFETCH(Spans, spans);
    QFETCH(QString, kept);
    const QList<Source_Chapter> chapters = {{0, 1, "Intro"}, {1, 2, "Play"}, {2, 3, "Outro"}};
    QStringList got;
    // Turns the chapters into one line of text, so that a failure prints the titles and times
    // themselves.
    for (const Source_Chapter &chapter : Chapters_In_Spans(chapters, spans))
        got << QStringLiteral("%1 %2-%3").arg(chapter.title).arg(chapter.start).arg(chapter.end);
    QCOMPARE(got.join(", "), kept);
    // Seconds become thousandths: 0.5 is 500 and 1.25 is 1250. An equals sign separates key and
    // value in this format, so one within a title has to be escaped with a backslash.
    QCOMPARE(Chapters_Metadata_Text({{0.5, 1.25, "a=b"}}),
             ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1250\ntitle=a\\=b\n");
}

// One row for each made source. The long subtitle files are not in this list; the subtitle test
// opens them the same way.
void Tst_Sources::Opens_From_The_Command_Line_data()
{
    QTest::addColumn<QString>("name");
    for (const Source &source : Sources())
        QTest::newRow(qPrintable(source.name)) << source.name;
}

// Opening must bring no alert, keep the user's path as the edited file, and find the length of 3
// s. The tolerance of 0.15 s leaves room for sound that is coded in whole frames and runs a little
// past the pictures.
void Tst_Sources::Opens_From_The_Command_Line()
{
    QFETCH(QString, name);
    QVERIFY(Open_And_Wait([&] { t->app->Open_Command_Line_File(paths.value(name)); }));
    QCOMPARE(t->dialogs->Messages(), QStringList {});
    QCOMPARE(t->app->s_File_Path, paths.value(name));
    QVERIFY2(qAbs(t->app->f_Exact_Duration_in_Seconds - 3.0) < 0.15,
             qPrintable(QString::number(t->app->f_Exact_Duration_in_Seconds)));
}

void Tst_Sources::Goes_Through_The_Commands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("copy"); // the preview plays a copy made for it
    QTest::addColumn<QString>("fast"); // the container Fast Trim proposes
    // The fast way writes the source's container where it copies the pictures; the plain cut's MP4 elsewhere.
    const QMap<QString, QString> fast = {
        {"obs.mkv", "mkv"},       {"phone.mov", "mov"},    {"hdr10.mp4", "mp4"}, {"camcorder.m2ts", "m2ts"},
        {"subtitles.mkv", "mkv"}, {"h264_422.mp4", "mp4"}, {"web.webm", "webm"}};
    for (const Source &source : Sources()) {
        // Told by the extension, the same way the app sorts its file filters.
        const bool sound = Sound_Extensions().contains(QFileInfo(source.name).suffix());
        // A source missing from the map above falls back to "mp4": the interlaced and the ProRes
        // file, whose pictures are not copied, and the files with sound alone.
        QTest::newRow(qPrintable(source.name))
            << source.name << !sound << source.name.contains("422") << fast.value(source.name, "mp4");
    }
}

// Opens a source through the panel and runs it through Trim, Slice, Photo and Fast Trim in turn,
// comparing each result with the source by ffprobe. Files with sound alone skip the picture
// checks, Slice and the capture. The recorded alerts are cleared between commands, because each
// step reads the first one.
void Tst_Sources::Goes_Through_The_Commands()
{
    QFETCH(QString, name);
    QFETCH(bool, video);
    QFETCH(bool, copy);
    QFETCH(QString, fast);
    const QString path = paths.value(name);
    const QJsonObject original = Probe_Json(path);
    const QJsonObject original_video = First_Video(original);
    t->dialogs->open_answers << QStringList {path};
    // Both spies are set before the file is opened, since either signal may come while the
    // preparation is still running. That is also why their counts are looked at before waiting:
    // wait() would miss a signal that is already in.
    QSignalSpy thumbnails(t->app.get(), &AppDelegate::Thumbnails_Complete);
    QSignalSpy converted(t->app.get(), &AppDelegate::Conversion_Ended);
    QVERIFY(Open_And_Wait([&] { t->app->OnToolbarOpenVideo(); }));
    QCOMPARE(t->dialogs->Messages(), QStringList {});
    QCOMPARE(t->app->s_File_Path, path);
    // The copy the preview plays is made beside the editing.
    if (copy)
        QVERIFY(converted.count() > 0 || converted.wait(60000));
    // sVideoFile is what the preview plays. It must differ from the source when a copy is
    // expected, and be the source itself when not.
    QCOMPARE(t->app->sVideoFile != path, copy);
    if (video) {
        QVERIFY(thumbnails.count() > 0 || thumbnails.wait(60000));
        QVERIFY(!t->app->array_Thumbnails.isEmpty());
        QVERIFY(!t->app->array_Thumbnails.first().isNull());
    }

    // The middle second, as Trim and Slice cut it.
    Object_Segment segment;
    // Segments are in percent of the video: a third of 3 s is 1 s and two thirds are 2 s.
    segment.f_Start = 100.0f / 3.0f;
    segment.f_End = 200.0f / 3.0f;
    // Set directly, not through the toolbar, which gives an exact end as well as a start.
    t->app->array_Segments = {segment};
    const QString trimmed = media.filePath(QStringLiteral("trimmed-%1.mp4").arg(QFileInfo(name).baseName()));
    // The name is built without the extension, so the three sound files share trimmed-sound.mp4.
    // The file left by the row before has to go, or the command would find one in its way.
    QFile::remove(trimmed);
    t->dialogs->save_answers << trimmed;
    Await(t->app->OnToolbarTrim());
    // value(0) gives an empty text when there was no alert, where first() would fail on an empty
    // list. On failure the alert's own explanation is printed.
    QVERIFY2(t->dialogs->Messages().value(0) == QLatin1String("Success"),
             qPrintable(t->dialogs->alerts.value(0).informative));
    const QJsonObject output = Probe_Json(trimmed);
    // The pictures and the sound; a subtitle line running on past the cut makes the file longer.
    double longest = 0;
    // The longest picture or sound stream stands for the length of the cut; the length in the
    // container would include subtitles.
    for (const QJsonValue &stream : output.value("streams").toArray()) {
        const QString kind = stream.toObject().value("codec_type").toString();
        if (kind == QLatin1String("video") || kind == QLatin1String("audio"))
            longest = qMax(longest, stream.toObject().value("duration").toString().toDouble());
    }
    QVERIFY2(qAbs(longest - 1.0) < 0.1, qPrintable(name + ": " + QString::number(longest)));
    QVERIFY2(Tracks_Problem(original, output).isEmpty(),
             qPrintable(name + ": " + Tracks_Problem(original, output)));
    QVERIFY2(Tags_Problem(original, output).isEmpty(),
             qPrintable(name + ": " + Tags_Problem(original, output)));
    // One picture of the source: the sound may be off by no more.
    const double interval = video ? 1.0 / Rate(original_video.value("r_frame_rate").toString()) : 0.0;
    if (video) {
        // The user's pictures, never the preview copy's 720x480 at 29.97.
        const QJsonObject out_video = First_Video(output);
        QVERIFY2(Picture_Problem(original_video, out_video).isEmpty(),
                 qPrintable(name + ": " + Picture_Problem(original_video, out_video)));
        QVERIFY2(Sound_Alignment_Problem(trimmed, interval).isEmpty(),
                 qPrintable(name + ": " + Sound_Alignment_Problem(trimmed, interval)));
        // The average could differ for a source with dropped pictures, so the base rate is
        // compared.
        QVERIFY2(qAbs(Rate(out_video.value("r_frame_rate").toString())
                      - Rate(original_video.value("r_frame_rate").toString()))
                     < 0.01,
                 qPrintable(out_video.value("r_frame_rate").toString()));

        // Slice keeps them as well, in a file of its own.
        t->dialogs->alerts.clear();
        // A folder of its own, as the file name is fixed as segment_1.mp4. Being new and empty, it
        // also keeps the question about replacing files from coming up.
        QTemporaryDir sliced;
        t->dialogs->folder_answers << sliced.path();
        Await(t->app->OnToolbarSlice());
        QCOMPARE(t->dialogs->Messages().value(0), QStringLiteral("Success"));
        const QJsonObject slice = Probe_Json(sliced.filePath("segment_1.mp4"));
        QVERIFY2(Tracks_Problem(original, slice).isEmpty(),
                 qPrintable(name + ": " + Tracks_Problem(original, slice)));
        QVERIFY2(Tags_Problem(original, slice).isEmpty(),
                 qPrintable(name + ": " + Tags_Problem(original, slice)));
        QVERIFY2(Picture_Problem(original_video, First_Video(slice)).isEmpty(),
                 qPrintable(name + ": " + Picture_Problem(original_video, First_Video(slice))));
        QVERIFY2(
            Sound_Alignment_Problem(sliced.filePath("segment_1.mp4"), interval).isEmpty(),
            qPrintable(name + ": " + Sound_Alignment_Problem(sliced.filePath("segment_1.mp4"), interval)));

        // A capture is the original's picture, at its size.
        t->dialogs->alerts.clear();
        const QString picture =
            media.filePath(QStringLiteral("capture-%1.png").arg(QFileInfo(name).baseName()));
        QFile::remove(picture);
        t->dialogs->save_answers << picture;
        Await(t->app->OnToolbarPhoto());
        const QImage captured(picture);
        // A null image means that the file is absent or cannot be read, so the messages are
        // printed to tell why.
        QVERIFY2(!captured.isNull(), qPrintable(t->dialogs->Messages().join(" | ")));
        // Compares the number of pixels rather than the sides, so a turned picture captured at
        // 240x320 matches the stored 320x240.
        QCOMPARE(captured.width() * captured.height(),
                 original_video.value("width").toInt() * original_video.value("height").toInt());
    }

    // Fast Trim: the same pictures and tracks, in the source's own container where it copies them.
    t->dialogs->alerts.clear();
    // Cleared so that the first request read below is the one made by Fast Trim, not the one made
    // by Trim.
    t->dialogs->save_requests.clear();
    const QString fast_trimmed =
        media.filePath(QStringLiteral("fast-%1.%2").arg(QFileInfo(name).baseName(), fast));
    QFile::remove(fast_trimmed);
    t->dialogs->save_answers << fast_trimmed;
    Await(t->app->OnToolbarFastTrim());
    QVERIFY2(t->dialogs->Messages().value(0) == QLatin1String("Success"),
             qPrintable(name + ": " + t->dialogs->alerts.value(0).informative));
    // The second part of a save request is the proposed file name; its extension tells which
    // container the app chose.
    QCOMPARE(QFileInfo(t->dialogs->save_requests.value(0).second).suffix(), fast);
    const QJsonObject fast_output = Probe_Json(fast_trimmed);
    QVERIFY2(Tracks_Problem(original, fast_output).isEmpty(),
             qPrintable(name + ": " + Tracks_Problem(original, fast_output)));
    QVERIFY2(Tags_Problem(original, fast_output).isEmpty(),
             qPrintable(name + ": " + Tags_Problem(original, fast_output)));
    const QString format = fast_output.value("format").toObject().value("format_name").toString();
    // ffprobe names a family, not one format: "matroska,webm" for both of these and "mov,mp4,..."
    // for MP4 and MOV. Comparing the beginning is therefore enough.
    const QString want_format = fast == QLatin1String("mkv") || fast == QLatin1String("webm") ? "matroska"
        : fast == QLatin1String("m2ts")                                                       ? "mpegts"
                                                                                              : "mov";
    QVERIFY2(format.startsWith(want_format), qPrintable(format));
    // When the container stayed the same, nothing had to be converted to fit, so the codecs must
    // be those of the source, and attached files must be there in the same number.
    if (fast == QFileInfo(name).suffix()) {
        QCOMPARE(Codecs(fast_output, "video"), Codecs(original, "video"));
        QCOMPARE(Codecs(fast_output, "audio"), Codecs(original, "audio"));
        QCOMPARE(Codecs(fast_output, "attachment").size(), Codecs(original, "attachment").size());
    }
    if (!video)
        return;
    // The fast way and the exact trim must cut the same pictures: a cut that began at the keyframe
    // before would hold more of them.
    QCOMPARE(Picture_Count(fast_trimmed), Picture_Count(trimmed));
    QVERIFY2(Sound_Alignment_Problem(fast_trimmed, interval).isEmpty(),
             qPrintable(name + ": " + Sound_Alignment_Problem(fast_trimmed, interval)));
    const QJsonObject fast_video = First_Video(fast_output);
    // Matroska tells a stream's length in its tags ("00:00:01.000000000").
    const QStringList clock = fast_video.value("tags").toObject().value("DURATION").toString().split(u':');
    // The stream's own length is used when there is one. Otherwise the tag is split at its colons:
    // "00:00:01.000000000" gives 0 hours, 0 minutes and 1 second.
    const double fast_length = fast_video.contains("duration") || clock.size() != 3
        ? fast_video.value("duration").toString().toDouble()
        : clock.at(0).toDouble() * 3600 + clock.at(1).toDouble() * 60 + clock.at(2).toDouble();
    // For a transport stream this length is not held to the limit; the count of pictures above
    // covers it.
    QVERIFY2(qAbs(fast_length - 1.0) < 0.1 || fast == "m2ts", qPrintable(QString::number(fast_length)));
    // The stored width is compared here, not the shown one, and the turn separately below: the
    // fast way must not turn the pictures themselves.
    QCOMPARE(fast_video.value("width").toInt(), original_video.value("width").toInt());
    QCOMPARE(fast_video.value("pix_fmt").toString(), original_video.value("pix_fmt").toString());
    QCOMPARE(Rotation(fast_video), Rotation(original_video));
    for (const char *colour : {"color_primaries", "color_transfer", "color_space", "field_order"})
        QCOMPARE(fast_video.value(colour).toString(), original_video.value(colour).toString());
    // Asked of the source first, so the check applies to files that carry this data, such as
    // hdr10.mp4, and passes over the rest.
    if (First_Frame_Side_Data(path).contains("Mastering display metadata"))
        QVERIFY2(First_Frame_Side_Data(fast_trimmed).contains("Mastering display metadata"),
                 qPrintable(First_Frame_Side_Data(fast_trimmed).join(',')));
}

// Each row saves a source under an extension other than its own. Either a format is expected or a
// refusal, and "told" is the remark about a loss that has to follow the success message.
void Tst_Sources::Saved_Under_Another_Container_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension"); // typed in the save panel
    QTest::addColumn<QString>("format"); // ffprobe's, empty when refused
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("told"); // what the success alert ends with
    // The source with two sound tracks and chapters: they have to survive the change of container.
    QTest::newRow("MKV saved as MP4") << "obs.mkv"
                                      << "mp4"
                                      << "mov,mp4,m4a,3gp,3g2,mj2" << QString() << QString();
    QTest::newRow("MP4 saved as MKV") << "h264_422.mp4"
                                      << "mkv"
                                      << "matroska,webm" << QString() << QString();
    QTest::newRow("WebM saved as MP4") << "web.webm"
                                       << "mp4"
                                       << "mov,mp4,m4a,3gp,3g2,mj2" << QString() << QString();
    // The refusal has to name the pictures' codec, the source file and the extensions that would
    // work.
    QTest::newRow("WebM refused as MOV") << "web.webm"
                                         << "mov" << QString()
                                         << "A .mov file cannot hold the VP9 pictures the fast way copies "
                                            "from web.webm: save it as .webm, .mkv "
                                            "or .mp4."
                                         << QString();
    // ffmpeg 5.1 writes no display matrix into Matroska: the copied pictures are shown unturned, and said so.
    QTest::newRow("turned phone MOV saved as MKV")
        << "phone.mov"
        << "mkv"
        << "matroska,webm" << QString()
        << "The fast way's MKV file cannot hold the picture's rotation (90°), so it was left out.";
}

// The fast way writes the container of the name the user saves under, with every track it holds, or says
// which names it can write.
void Tst_Sources::Saved_Under_Another_Container()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, format);
    QFETCH(QString, refusal);
    QFETCH(QString, told);
    const QString path = paths.value(name);
    QVERIFY(Open_And_Wait([&] { t->app->Open_Command_Line_File(path); }));
    Object_Segment segment;
    // From 1 s to 2 s of the 3 s source, the span for which Tracks_Problem knows the chapters to
    // expect.
    segment.f_Start = 100.0f / 3.0f;
    segment.f_End = 200.0f / 3.0f;
    t->app->array_Segments = {segment};
    QTemporaryDir folder;
    const QString output = folder.filePath("fast." + extension);
    t->dialogs->save_answers << output;
    Await(t->app->OnToolbarFastTrim());
    // A refusal is the sole message, and no file may be left under the chosen name, not even an
    // empty one.
    if (!refusal.isEmpty()) {
        QCOMPARE(t->dialogs->Messages(), QStringList {refusal});
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QVERIFY2(t->dialogs->Messages().value(0) == QLatin1String("Success"),
             qPrintable(t->dialogs->alerts.value(0).informative));
    const QJsonObject probe = Probe_Json(output);
    // Compared in full, as the rows hold ffprobe's complete name of the format.
    QCOMPARE(probe.value("format").toObject().value("format_name").toString(), format);
    QVERIFY2(Tracks_Problem(Probe_Json(path), probe).isEmpty(),
             qPrintable(Tracks_Problem(Probe_Json(path), probe)));
    // The pictures are copied even into another container, so their codec cannot change.
    QCOMPARE(Codecs(probe, "video"), Codecs(Probe_Json(path), "video"));
    const QString informative = t->dialogs->alerts.value(0).informative;
    // A row without a remark must not mention anything left out; a row with one must end with
    // exactly that sentence.
    QVERIFY2(told.isEmpty() ? !informative.contains("left out") : informative.endsWith(told),
             qPrintable(informative));
    // Where the alert says that the rotation was dropped, the output must really have none;
    // otherwise it must equal the source's.
    QCOMPARE(Rotation(First_Video(probe)),
             told.contains("rotation") ? 0 : Rotation(First_Video(Probe_Json(path))));
}

void Tst_Sources::Subtitles_Clipped_To_The_Cut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("command");
    QTest::addColumn<double>("from"); // seconds
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("lines"); // of every subtitle track, "start-end" on the output's clock
    // From 0.6 s to 1.8 s: "Hello" (0.2 to 1 s) and "World" (1.5 to 2.5 s) cross its edges.
    // From 12 s to 13.4 s: "Long" began at 0.5 s and shows until 13 s; "Late" shows from 13.1 s to 13.8 s.
    // (MP4's timed text shows one line at a time: they do not overlap.)
    for (const char *command : {"Trim", "Slice", "Fast Trim", "Fast Slice"}) {
        // The cut starts at 0.6 s, which is taken off each time. "Hello" is clipped to 0.6 to 1 s
        // and gives 0 to 0.4; "World" is clipped to 1.5 to 1.8 s and gives 0.9 to 1.2.
        QTest::addRow("%s, SRT and ASS in MKV", command)
            << "subtitles.mkv" << command << 0.6 << 1.8 << "0.00-0.40,0.90-1.20";
        // Less the 12 s of the start, the long line still shows from 0 to 1 s, and the late one
        // from 1.1 s to the end of the cut at 1.4 s.
        QTest::addRow("%s, SRT and ASS in MKV, a line begun 11.5 s before", command)
            << "long_lines.mkv" << command << 12.0 << 13.4 << "0.00-1.00,1.10-1.40";
        // The same times in one track of timed text, where the gap between the lines is stored as
        // an empty sample.
        QTest::addRow("%s, timed text in MP4, a line begun 11.5 s before", command)
            << "long_lines.mp4" << command << 12.0 << 13.4 << "0.00-1.00,1.10-1.40";
    }
    // Pictures the fast way cannot copy are cut by the plain cut, which reads the lines as the trim does.
    for (const char *command : {"Fast Trim", "Fast Slice"})
        QTest::addRow("%s, MPEG-4 Part 2 pictures, a line begun 11.5 s before", command)
            << "long_lines_mpeg4.mkv" << command << 12.0 << 13.4 << "0.00-1.00,1.10-1.40";
}

// A line showing at the cut starts with it, however long before it began; one running on past the cut ends
// with it; in every track and every command.
void Tst_Sources::Subtitles_Clipped_To_The_Cut()
{
    QFETCH(QString, name);
    QFETCH(QString, command);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, lines);
    const QString path = paths.value(name);
    QVERIFY(Open_And_Wait([&] { t->app->Open_Command_Line_File(path); }));
    // The percentages below are taken from the length the app measured, not from a nominal 3 or 14
    // s, so they lead back to the wanted seconds.
    const double length = t->app->f_Exact_Duration_in_Seconds;
    Object_Segment segment;
    // For a length of 14 s, 12 s becomes 85.71 %. The app keeps this as a float, which is exact
    // enough to find the same picture.
    segment.f_Start = float(from / length * 100.0);
    segment.f_End = float(to / length * 100.0);
    t->app->array_Segments = {segment};
    QTemporaryDir folder;
    const bool fast = command.startsWith("Fast");
    // The fast way keeps the source's container, save for the MPEG-4 file, whose pictures it does
    // not copy. That one and the plain commands give MP4.
    const QString extension =
        fast && !name.contains("mpeg4") ? QFileInfo(name).suffix() : QStringLiteral("mp4");
    QString output = folder.filePath("cut." + extension);
    // Matches both slicing commands. They ask for a folder and name the file themselves, so the
    // path to probe is replaced; the trims ask for the file name.
    if (command.endsWith("Slice")) {
        t->dialogs->folder_answers << folder.path();
        Await(fast ? t->app->OnToolbarFastSlice() : t->app->OnToolbarSlice());
        output = folder.filePath("segment_1." + extension);
    } else {
        t->dialogs->save_answers << output;
        Await(fast ? t->app->OnToolbarFastTrim() : t->app->OnToolbarTrim());
    }
    QVERIFY2(t->dialogs->Messages().value(0) == QLatin1String("Success"),
             qPrintable(t->dialogs->alerts.value(0).informative));
    QProcess ffprobe;
    // Reads the subtitle packets of the output: one per line of text, with its stream, start,
    // length and size in bytes.
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "s", "-show_entries",
                   "packet=stream_index,pts_time,duration_time,size", "-of", "csv=p=0", output});
    ffprobe.waitForFinished(30000);
    QMap<QString, QList<QPair<double, double>>> found; // stream: each line
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // MP4's timed text fills the gaps between lines with empty samples of two bytes.
        if (fields.size() < 4 || fields.at(3).toInt() <= 2)
            continue;
        const double start = fields.at(1).toDouble();
        found[QString::fromLatin1(fields.at(0))] << qMakePair(start, start + fields.at(2).toDouble());
    }
    // A track whose lines were all lost has no entry here, so the number of entries shows whether
    // each of the source's subtitle tracks came through with content.
    QCOMPARE(found.size(), int(Codecs(Probe_Json(path), "subtitle").size()));
    const QStringList wanted = lines.split(u',');
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        QStringList got;
        // Starts false when a line is lacking or one too many, so that matching times alone cannot
        // pass the track.
        bool near = it.value().size() == wanted.size();
        for (qsizetype k = 0; k < it.value().size(); ++k) {
            const auto [start, end] = it.value().at(k);
            got << QStringLiteral("%1-%2").arg(start, 0, 'f', 2).arg(end, 0, 'f', 2);
            // value(k) gives an empty text for a line beyond those wanted, so an extra line is
            // still listed in the message without reading past the end.
            const QStringList want = wanted.value(k).split(u'-');
            // Within a picture: the cut lies on the pictures nearest the times asked.
            near = near && qAbs(start - want.value(0).toDouble()) < 0.045
                && qAbs(end - want.value(1).toDouble()) < 0.045;
        }
        // Checked after the whole track has been read, so a failure prints each of its lines and
        // not just the first that is off.
        QVERIFY2(near, qPrintable(QStringLiteral("stream %1: %2").arg(it.key(), got.join(','))));
    }
}

// Makes the main function for the class above. The moc output is included after it because
// Q_OBJECT is used in a source file, where the build adds no separate moc unit.
QTEST_MAIN(Tst_Sources)
#include "tst_sources.moc"
