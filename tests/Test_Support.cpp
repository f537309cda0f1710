/*
 * Lets tests drive the application with nobody at the screen: dialog calls are recorded and
 * answered from queues filled beforehand, and the application object lives in a temporary home.
 * Clips are made, and results measured, by ffmpeg and ffprobe children, which block the caller
 * until they end or a time limit passes. The waiting helpers keep the event loop turning instead,
 * so that the application's own asynchronous work goes on meanwhile. The environment variables set
 * here belong to the whole test process, and children inherit them.
 */
#include "Test_Support.h"

#include "media/Keyframe_Index.h"
#include "tools/Clock_Strings.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

// The record is made first, then the hook runs, and only then is the queue looked at, so on_alert
// can still queue the answer to the very alert it is told of. With nothing queued the last button
// is chosen: three buttons give 2, an empty list gives -1.
int Scripted_Dialogs::Alert(const QString &message, const QString &informative, const QStringList &buttons)
{
    alerts.append({message, informative, buttons});
    if (on_alert)
        on_alert(alerts.last());
    if (!alert_answers.isEmpty())
        return alert_answers.takeFirst();
    return int(buttons.size()) - 1;
}

int Scripted_Dialogs::Alert_With_Details(const QString &message, const QString &informative,
                                         const QString &details, const QStringList &buttons)
{
    const int answer = Alert(message, informative, buttons);
    // Filled in only after Alert has returned, so on_alert sees the record without its details.
    alerts.last().details = details;
    return answer;
}

QString Scripted_Dialogs::Save_Path(const QString &title, const QString &initial_path)
{
    save_requests.append({title, initial_path});
    // Runs before the answer is taken, so the hook can change the disk or queue the path this
    // request will get. An empty queue gives a null string.
    if (on_destination)
        on_destination(title);
    return save_answers.isEmpty() ? QString() : save_answers.takeFirst();
}

QString Scripted_Dialogs::Choose_Folder(const QString &message)
{
    folder_messages.append(message);
    if (on_destination)
        on_destination(message);
    const QString answer = folder_answers.isEmpty() ? QString() : folder_answers.takeFirst();
    // Called only when a folder was really answered, after that answer has left the queue.
    if (on_folder && !answer.isEmpty())
        on_folder();
    return answer;
}

QStringList Scripted_Dialogs::Open_Files(const QStringList &extensions, bool multiple)
{
    open_requests.append({extensions, multiple});
    return open_answers.isEmpty() ? QStringList() : open_answers.takeFirst();
}

// Nothing is opened: the address is noted, and urls_open decides whether the caller is told it
// worked.
bool Scripted_Dialogs::Open_Url(const QUrl &url)
{
    opened.append(url);
    return urls_open;
}

void Scripted_Dialogs::Show_Text(const QString &title, const QString &html)
{
    texts_shown.append({title, html});
}

std::optional<QString> Scripted_Dialogs::Ask_Text(const QString &title, const QString &)
{
    text_requests.append(title);
    // An empty queue means no answer at all, which differs from a queued empty string: that one is
    // returned as the text entered.
    if (text_answers.isEmpty())
        return std::nullopt;
    return text_answers.takeFirst();
}

std::optional<QString> Scripted_Dialogs::Ask_Text_Filled(const QString &title, const QString &label,
                                                         const QString &text)
{
    // The prefilled text is only recorded. It never becomes the answer by itself, so a test that
    // wants it accepted must queue it.
    text_fills.append(text);
    return Ask_Text(title, label);
}

QString Scripted_Dialogs::Choose_Folder_From(const QString &message, const QString &start)
{
    folder_starts.append(start);
    return Choose_Folder(message);
}

QStringList Scripted_Dialogs::Messages() const
{
    QStringList messages;
    for (const Alert_Record &alert : alerts)
        messages << alert.message;
    return messages;
}

// The environment and the test mode are set before the AppDelegate is built, so that paths it
// looks up while being constructed already lead into the temporary home. Moving its creation
// further up would break that.
Test_App::Test_App(const QString &home_template)
    : home(home_template.isEmpty() ? QDir::tempPath() + QStringLiteral("/kestrana-test-XXXXXX")
                                   : home_template)
{
    qputenv("HOME", home.path().toLocal8Bit());
    // By the XDG rules this variable wins over HOME, so one inherited from the user's session
    // would lead out of the temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    // The sound client's own folder, one for the test program, gone when it ends (and private, as the client
    // wants it). Without one, each new home made a new /tmp/pulse-* folder that stayed, and the client tried
    // every name made before (the same random names in the same order) before it found a free one: one mkdir
    // per folder left in every player's start, 22 000 of them after a day's runs.
    static const QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/kestrana-runtime-XXXXXX"));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // The settings file lands under the temporary home's ~/.qttest, never in the user's.
    QStandardPaths::setTestModeEnabled(true);
    auto scripted = std::make_unique<Scripted_Dialogs>();
    // Taken before the move gives ownership away. The pointer only observes, and must not be
    // deleted through this class.
    dialogs = scripted.get();
    app = std::make_unique<AppDelegate>(std::move(scripted));
    // An exit the application asks for is noted with its status instead of ending the test
    // program, so a test can go on and check it.
    app->Exit_Process = [this](int status) { exits.append(status); };
}

Test_App::~Test_App()
{
    // Destroyed explicitly before the members go, so that the application's teardown still finds
    // the home folder and the exits list, whatever order they are declared in.
    app.reset();
}

void Test_App::Start()
{
    // Construction alone does not launch, which leaves room to queue answers and set hooks before
    // this call.
    app->applicationDidFinishLaunching();
}

QString Test_App::Work(const QString &name) const
{
    return app->s_Output_Folder + u'/' + name;
}

// Without a colour the picture is a moving test pattern, so that frames differ from one another;
// with one it is a plain field. At 25 frames a second, 2 seconds make 50 frames.
QString Make_Clip(const QString &folder, const QString &name, double seconds, bool audio, const QString &size,
                  const QString &colour)
{
    const QString path = QDir(folder).filePath(name);
    const QString length = QString::number(seconds);
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i")};
    if (colour.isEmpty())
        arguments << QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size, length);
    else
        arguments << QStringLiteral("color=c=%1:size=%2:rate=25:duration=%3").arg(colour, size, length);
    if (audio)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(length);
    arguments << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    // Only these two endings, in lower case, name the encoder. For others ffmpeg picks the default
    // codec of the container.
    if (path.endsWith(QLatin1String(".mp4")) || path.endsWith(QLatin1String(".mov")))
        arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                  << QStringLiteral("ultrafast");
    arguments << path;
    return Make_With_Ffmpeg(arguments, path, 60000);
}

// Two 10-second fields joined into 20 seconds: red before 10, blue from there on. The colour at a
// time thus tells which part of the source a picture came from.
QString Make_Red_Blue_Clip(const QString &folder, const QString &name, bool audio)
{
    const QString path = QDir(folder).filePath(name);
    QStringList arguments = {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-y"),
                             QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("color=c=red:s=160x120:r=25:d=10"),
                             QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("color=c=blue:s=160x120:r=25:d=10")};
    // The graph names inputs by their place in the arguments: 0 and 1 are the colours, 2 and 3 the
    // tones. An input put in between would shift these numbers.
    QString graph = QStringLiteral("[0:v][1:v]concat=n=2:v=1:a=0,format=yuv420p[v]");
    if (audio) {
        // A tone of its own under each colour, so that the order of sound can be told too.
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=10")
                  << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=880:sample_rate=44100:duration=10");
        graph += QStringLiteral(";[2:a][3:a]concat=n=2:v=0:a=1[a]");
    }
    arguments << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
              << QStringLiteral("[v]");
    if (audio)
        arguments << QStringLiteral("-map") << QStringLiteral("[a]");
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("ultrafast") << path;
    return Make_With_Ffmpeg(arguments, path, 60000);
}

// Decodes the stretch to one channel of 16-bit samples at 44100 a second and counts its periods.
// In half a second, 22050 samples with 220 crossings give 220 * 44100 / 22050 = 440. One crossing
// more or less at the edges moves that result by 2 Hz, so compare with a tolerance.
double Tone_Frequency(const QString &path, double start, double length)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                  QString::number(start), QStringLiteral("-t"), QString::number(length), QStringLiteral("-i"),
                  path, QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"),
                  QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-f"),
                  QStringLiteral("s16le"), QStringLiteral("-")});
    ffmpeg.waitForFinished(30000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const auto *samples = reinterpret_cast<const qint16 *>(raw.constData());
    const qsizetype count = raw.size() / 2;
    // Less than 10 milliseconds of sound is too little to measure. This also covers a run that
    // gave no output, and keeps samples[0] and the division below valid.
    if (count < 441)
        return 0.0;
    // Upward crossings of zero, with a margin against noise near it: one per period.
    int crossings = 0;
    // The signal has to fall below -1000 before another rise above 1000 counts, so small wobbles
    // around zero add nothing and silence gives 0.
    bool low = samples[0] < 0;
    for (qsizetype i = 1; i < count; ++i) {
        if (low && samples[i] > 1000) {
            ++crossings;
            low = false;
        } else if (!low && samples[i] < -1000) {
            low = true;
        }
    }
    return crossings * 44100.0 / double(count);
}

// Returns ffprobe's standard output without the line end. When there is none the string is empty,
// which Probe_Duration turns into 0 and Probe_Stream_Kinds into an empty list.
QString Probe(const QStringList &arguments)
{
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"), arguments);
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

double Probe_Duration(const QString &path)
{
    return Probe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                  QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
        .toDouble();
}

QString Probe_Format(const QString &path)
{
    return Probe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                  QStringLiteral("format=format_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                  path});
}

// One entry per stream, in the file's order. The lines "video," and "audio" become "video" and
// "audio".
QStringList Probe_Stream_Kinds(const QString &path)
{
    QStringList kinds;
    const QStringList lines =
        Probe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
               QStringLiteral("stream=codec_type"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
            .split(u'\n', Qt::SkipEmptyParts);
    for (QString line : lines) {
        line = line.trimmed();
        while (line.endsWith(u','))
            line.chop(1); // side data adds empty fields
        if (!line.isEmpty())
            kinds << line;
    }
    return kinds;
}

// Takes the pixel at the centre, (80, 60) in a 160x120 picture, away from any edge. The frame goes
// through a PNG written beside the clip, so that folder must be writable.
QColor Frame_Colour(const QString &path, double seconds)
{
    const QString png = path + QStringLiteral(".probe.png");
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"),
                  QString::number(seconds), QStringLiteral("-i"), path, QStringLiteral("-vframes"),
                  QStringLiteral("1"), png});
    ffmpeg.waitForFinished(30000);
    const QImage image(png);
    // The image is already loaded into memory by its constructor, so the file can go before the
    // pixel is read.
    QFile::remove(png);
    // No picture was written, as for a time past the clip's end. The invalid colour tells this
    // apart from black.
    if (image.isNull())
        return QColor();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

void Set_Fake_Mode(const QByteArray &mode)
{
    // Inherited by children started from now on. It stays set until the next call, also across
    // tests.
    qputenv("FAKE_TOOL_MODE", mode);
}

// Both names link to the same program. Only the ffmpeg path is returned; ffprobe lies beside it.
// Links already there are left as they are, since QFile::link does not overwrite.
QString Fake_Tools_In(const QString &folder)
{
    const QString tools = QDir(folder).filePath(QStringLiteral("tools"));
    QDir().mkpath(tools);
    QFile::link(QStringLiteral(FAKE_TOOL_PATH), QDir(tools).filePath(QStringLiteral("ffmpeg")));
    QFile::link(QStringLiteral(FAKE_TOOL_PATH), QDir(tools).filePath(QStringLiteral("ffprobe")));
    return QDir(tools).filePath(QStringLiteral("ffmpeg"));
}

void Use_Video(AppDelegate &app, const QString &path, bool has_audio)
{
    app.s_File_Path = path;
    app.Remember_Opened_Source();
    app.sVideoFile = path;
    app.bHasAudio = has_audio ? 1 : 0;
    app.i_Duration_in_Seconds = Return_Seconds_From_Duration_Str(Await(app.GetMediaFileDuration_Async(path)));
    // Has to come after the awaited duration probe above, because it works on the last probe's
    // report.
    app.f_Exact_Duration_in_Seconds = Exact_Seconds_From_Report(app.Last_Probe_Report());
}

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of 0. Between tests qWait handles events, without which timers, signals and the coroutines
// waiting on them would stand still. The condition runs about every 20 milliseconds, so it should
// be cheap.
bool Wait_For(const std::function<bool()> &condition, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool Wait_Until_Idle(AppDelegate &app, int timeout_ms)
{
    return Wait_For([&] { return !app.Command_Running() && !app.Watched_Run_Waiting(); }, timeout_ms);
}

bool Wait_For_Keyframes(const Keyframe_Index *index, int timeout_ms)
{
    // Also ends when reading has stopped without a result, rather than sitting out the whole
    // limit. Reading must have begun before the call: an index that is neither ready nor reading
    // returns false at once.
    Wait_For([&] { return index->Is_Ready() || !index->Is_Reading(); }, timeout_ms);
    return index->Is_Ready();
}

// Finds direct children only, by comparing each process's parent in /proc with this one. It thus
// relies on Linux.
QList<qint64> Living_Children()
{
    QList<qint64> children;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        // Skips entries that are not processes, and processes that ended between the listing and
        // this open.
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces, never the last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // State Z is a child that has ended but was not yet collected, so it does not count as
        // living. For "812 (a tool) S 700 ..." the fields start at "S", and 700 is the parent.
        if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1) == self)
            children << pid;
    }
    return children;
}

Segment_List Segments(std::initializer_list<std::pair<float, float>> spans)
{
    Segment_List list;
    for (const auto &[start, end] : spans)
        list.append(Segment(start, end));
    return list;
}

Object_Segment Segment(float start, float end)
{
    Object_Segment s;
    s.f_Start = start;
    s.f_End = end;
    return s;
}

// Segments are held in percent of the whole length, not seconds: 5 to 10 seconds of a 20-second
// clip become 25 to 50. The duration must not be 0.
Object_Segment Segment_Of(double start, double end, double duration)
{
    return Segment(float(start * 100.0 / duration), float(end * 100.0 / duration));
}

// Gives a list one comparable text, such as "0-25 50-75", and an empty string for an empty list.
QString Segments_Text(const Segment_List &list)
{
    QStringList parts;
    for (const Object_Segment &s : list)
        parts << QStringLiteral("%1-%2").arg(double(s.f_Start)).arg(double(s.f_End));
    return parts.join(u' ');
}

// Returns standard output alone. At the time limit it returns what has arrived so far, and a child
// still running is killed as the QProcess is destroyed.
QString Run_Output(const QString &program, const QStringList &arguments, int timeout_ms)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(timeout_ms);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString Make_With_Ffmpeg(const QStringList &arguments, const QString &path, int timeout_ms)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    ffmpeg.waitForFinished(timeout_ms);
    // A nonzero exit code is logged with ffmpeg's own message, not returned: the path comes back
    // either way.
    if (ffmpeg.exitCode() != 0)
        qWarning("fixture failed: %s", ffmpeg.readAllStandardError().constData());
    return path;
}

// Hashes the decoded pictures of the first video stream, one per frame in order, so files that
// differ in container but decode to the same pictures give equal lists.
QStringList Frame_Hashes(const QString &path)
{
    const QString text = Run_Output(QStringLiteral("ffmpeg"),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                     path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                                     QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    // "stream, dts, pts, duration, size, hash" under a few # lines.
    QStringList hashes;
    for (const QString &line : text.split(u'\n')) {
        if (!line.startsWith(u'#') && line.contains(u','))
            hashes << line.section(u',', -1).trimmed();
    }
    return hashes;
}

QImage Direct_Frame(const QString &clip, double seconds, const QString &png)
{
    // Without this, a decode that writes nothing would hand back the picture of an earlier call.
    QFile::remove(png);
    Run_Output(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                QString::number(seconds), QStringLiteral("-i"), clip, QStringLiteral("-frames:v"),
                QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-c:v"),
                QStringLiteral("png"), png},
               30000);
    // One fixed pixel format, so that images can be compared directly. A missing picture stays a
    // null image.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// A file already at the path is reused whatever its size and length, so a clip with other values
// needs a path of its own.
bool Make_Keyed_Clip(const QString &path, const QString &size, int seconds)
{
    if (QFileInfo::exists(path))
        return true;
    std::printf("making the %d-second %s clip at %s...\n", seconds, qPrintable(size), qPrintable(path));
    // Puts the message on screen before the encode blocks, which can last long.
    std::fflush(stdout);
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // A key frame every 50 frames, at 25 a second, is one every 2 seconds. Scene detection is off
    // so that no others slip in: a 10-second clip has them at 0, 2, 4, 6 and 8.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size, length),
                  "-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(length),
                  "-pix_fmt",
                  "yuv420p",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "veryfast",
                  "-g",
                  "50",
                  "-keyint_min",
                  "50",
                  "-sc_threshold",
                  "0",
                  "-c:a",
                  "aac",
                  path});
    // No time limit, since the encode grows with the length asked for.
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Physical memory held by this process, without its children. The kernel reports kilobytes, so
// "204800 kB" gives 200; -1 means it could not be read.
double Resident_Mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Compares count frames of both files pairwise and returns the worst value. Frames are numbered
// from 0 and between() includes both ends, hence the -1: from 100, 50 frames are 100 to 149.
// Renumbering each selection with setpts=N makes both start at 0, so they pair by position and not
// by their old times.
double Lowest_Psnr(const QString &output, int from, const QString &source, int source_from, int count)
{
    QTemporaryDir dir;
    const QString stats = dir.filePath(QStringLiteral("psnr.txt"));
    Run_Output(QStringLiteral("ffmpeg"),
               {"-v", "error", "-i", output, "-i", source, "-lavfi",
                QStringLiteral(
                    "[0:v]select='between(n,%1,%2)',setpts=N[a];[1:v]select='between(n,%3,%4)',setpts=N[b];"
                    "[a][b]psnr=stats_file=%5")
                    .arg(from)
                    .arg(from + count - 1)
                    .arg(source_from)
                    .arg(source_from + count - 1)
                    .arg(stats),
                "-f", "null", "-"});
    QFile file(stats);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    double lowest = 1000;
    int lines = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int at = line.indexOf("psnr_avg:");
        if (at < 0)
            continue;
        ++lines;
        const QByteArray value = line.mid(at + 9).split(' ').first();
        // Identical frames have an infinite value, printed as "inf"; 1000 takes its place, above
        // what real differences give.
        lowest = std::min(lowest, value == "inf" ? 1000.0 : value.toDouble());
    }
    // Fewer lines than frames means that part was never compared, so the result is 0, the worst,
    // and not the minimum of what was there.
    return lines == count ? lowest : 0;
}
