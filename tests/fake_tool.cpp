// Behaves as FAKE_TOOL_MODE says; the last argument is taken as the output file, as with ffmpeg.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The real ffmpeg (FAKE_TOOL_FFMPEG, when this fake is found on PATH under that name) for every run
// the mode does not stand in for.
int Forward_To_Ffmpeg(const QStringList &arguments)
{
    QProcess real;
    real.setProcessChannelMode(QProcess::ForwardedChannels);
    real.setStandardInputFile(QProcess::nullDevice());
    real.start(qEnvironmentVariable("FAKE_TOOL_FFMPEG", QStringLiteral("ffmpeg")), arguments);
    real.waitForFinished(-1);
    return real.exitCode();
}

// A length probe is "-i FILE" and nothing else (beside the protocol whitelist every ffmpeg run gets).
bool Is_Probe(QStringList arguments)
{
    if (const qsizetype at = arguments.indexOf(QLatin1String("-protocol_whitelist")); at >= 0)
        arguments.remove(at, qMin<qsizetype>(2, arguments.size() - at));
    return arguments.size() == 2 && arguments.first() == QLatin1String("-i");
}

volatile std::sig_atomic_t g_terminated = 0;

// Becomes the real ffmpeg with the same arguments, in this very process.
int Exec_Real_Ffmpeg(char *argv[])
{
    const QByteArray program =
        qEnvironmentVariable("FAKE_TOOL_FFMPEG", QStringLiteral("ffmpeg")).toLocal8Bit();
    argv[0] = const_cast<char *>(program.constData());
    execvp(program.constData(), argv);
    std::perror("execvp ffmpeg");
    return 127;
}
// A 24-bit BMP of one colour.
QByteArray Red_Bmp(int width, int height)
{
    const int row = (width * 3 + 3) / 4 * 4;
    const int size = 54 + row * height;
    QByteArray data(size, '\0');
    const auto put = [&data](int at, quint32 value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            data[at + k] = char((value >> (8 * k)) & 0xff);
    };
    data[0] = 'B';
    data[1] = 'M';
    put(2, quint32(size), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, quint32(width), 4);
    put(22, quint32(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, quint32(row * height), 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data[54 + y * row + x * 3 + 2] = char(0xff); // blue, green, red
    return data;
}
} // namespace

// One line a run in FAKE_TOOL_LOG when it is set: its process id and arguments, "HANG" first for a run
// that hangs, so that a test can tell what was started and whether a hanging child is still there.
void Log_Run(const char *what, const QStringList &arguments)
{
    const QString log = qEnvironmentVariable("FAKE_TOOL_LOG");
    if (log.isEmpty())
        return;
    QFile file(log);
    if (file.open(QIODevice::Append))
        file.write(QStringLiteral("%1 %2 %3\n")
                       .arg(QLatin1String(what), QString::number(::getpid()), arguments.join(u' '))
                       .toUtf8());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = qgetenv("FAKE_TOOL_MODE");
    Log_Run("RUN", app.arguments().mid(1));
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[argc - 1]) : QString();
    if (mode == "fail") {
        std::fprintf(stderr, "Input #0, lavfi\nsegment.mp4: Invalid argument\nConversion failed!\n");
        return 1;
    }
    if (mode == "hang") {
        QFile partial(output);
        if (partial.open(QIODevice::WriteOnly))
            partial.write("partial");
        partial.close();
        Log_Run("HANG", app.arguments().mid(1));
        std::fprintf(stderr, "frame=    1 time=00:00:01.00 bitrate=N/A\r");
        std::fflush(stderr);
        for (;;)
            QThread::sleep(1);
    }
    if (mode == "progress") {
        // Odd progress: a negative clock, N/A, then real lines split at awkward places.
        const char *lines[] = {"size=0kB time=-00:00:00.03 bitrate=N/A\r", "size=0kB time=N/A bitrate=N/A\r",
                               "size=1kB time=00:00:02.00 bitrate=1\r",
                               "size=2kB time=00:00:04.00 bitrate=1\r"};
        for (const char *line : lines) {
            std::fputs(line, stderr);
            std::fflush(stderr);
            QThread::msleep(150);
        }
        QFile out(output);
        if (out.open(QIODevice::WriteOnly))
            out.write("done");
        return 0;
    }
    const QStringList arguments = app.arguments().mid(1);
    // "read:FILE", "write:FILE", "connect:PORT", "udp:PORT" (on 127.0.0.1): what a crafted input would make
    // a decoder do. Status 0 when it worked (the output is written too), 3 when it was refused.
    if (const qsizetype colon = mode.indexOf(':'); colon > 0
        && (mode.startsWith("read:") || mode.startsWith("write:") || mode.startsWith("connect:")
            || mode.startsWith("udp:"))) {
        const QByteArray what = mode.left(colon);
        const QByteArray target = mode.mid(colon + 1);
        bool done = false;
        if (what == "read") {
            QFile file(QString::fromLocal8Bit(target));
            done = file.open(QIODevice::ReadOnly);
            if (done)
                std::fwrite(file.readAll().constData(), 1, size_t(file.size()), stdout);
        } else if (what == "write") {
            QFile file(QString::fromLocal8Bit(target));
            done = file.open(QIODevice::WriteOnly) && file.write("written") == 7;
        } else {
            const int socket = ::socket(AF_INET, what == "udp" ? SOCK_DGRAM : SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(quint16(target.toUInt()));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            done = socket >= 0
                && ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                && ::write(socket, "hello", 5) == 5;
            if (socket >= 0)
                ::close(socket);
        }
        if (!done) {
            std::fprintf(stderr, "%s %s: %s\n", what.constData(), target.constData(), std::strerror(errno));
            return 3;
        }
        QFile out(output);
        if (out.open(QIODevice::WriteOnly))
            out.write("done");
        return 0;
    }
    if (mode == "fail-audio-copy") {
        // The real ffmpeg for everything but the audio copies.
        if (arguments.contains(QStringLiteral("-vn"))) {
            std::fprintf(stderr, "Stream map '' matches no streams.\nAudio copy failed\n");
            return 1;
        }
        return Forward_To_Ffmpeg(arguments);
    }
    if (mode == "hang-probe") {
        // A probe of a file on a stalled mount: it never answers.
        if (!Is_Probe(arguments))
            return Forward_To_Ffmpeg(arguments);
        std::fprintf(stderr, "ffmpeg version fake\n");
        std::fflush(stderr);
        for (;;)
            QThread::sleep(1);
    }
    if (mode == "slow") {
        // The real ffmpeg on a slow disk: every run starts late.
        QThread::msleep(qEnvironmentVariableIntValue("FAKE_TOOL_DELAY_MS"));
        return Forward_To_Ffmpeg(arguments);
    }
    if (mode == "fail-probe") {
        if (!Is_Probe(arguments))
            return Forward_To_Ffmpeg(arguments);
        std::fprintf(stderr, "%s: Invalid data found when processing input\n", qPrintable(arguments.last()));
        return 1;
    }
    // "<what>-when:<text>": the real program (ffmpeg, or ffprobe when called by that name) for every run
    // but those with an argument containing <text>, which fail, hang, lose five pictures, start a picture
    // late, write one picture's packet altered, or start FAKE_TOOL_DELAY_MS late (slow).
    if (const qsizetype colon = mode.indexOf(':'); colon > 0 && mode.left(colon).endsWith("-when")) {
        const QByteArray what = mode.left(colon - 5);
        const QString text = QString::fromUtf8(mode.mid(colon + 1));
        QStringList arguments = app.arguments().mid(1);
        const bool chosen = std::any_of(arguments.cbegin(), arguments.cend(),
                                        [&](const QString &argument) { return argument.contains(text); });
        if (chosen && what == "empty") {
            std::fprintf(stderr, "frame=    0 fps=0.0 q=0.0 Lsize=       0kB time=00:00:00.00\n");
            return 0; // ended well, wrote nothing
        }
        if (chosen && what == "fail") {
            std::fprintf(stderr, "Error while processing the part\nConversion failed!\n");
            return 1;
        }
        if (chosen && what == "hang") {
            // The output it would write: after "-o" or "-progress", else the last argument when it is new
            // (a pipe or standard output is no file).
            qsizetype o = arguments.indexOf(QStringLiteral("-o"));
            if (o < 0)
                o = arguments.indexOf(QStringLiteral("-progress"));
            const QString target = o >= 0 && o + 1 < arguments.size() ? arguments.at(o + 1) : output;
            QFile partial(target);
            if (!target.startsWith(QLatin1String("pipe:")) && target != QLatin1String("-")
                && !QFileInfo::exists(target) && partial.open(QIODevice::WriteOnly))
                partial.write("partial");
            partial.close();
            Log_Run("HANG", arguments); // after the partial output: a test that reads it finds that too
            std::fprintf(stderr, "frame=    1 time=00:00:00.04 bitrate=N/A\r");
            std::fflush(stderr);
            for (;;)
                QThread::sleep(1);
        }
        if (chosen && what == "late") {
            // As many pictures, from one picture (of 25 a second) later.
            const qsizetype at = arguments.indexOf(QStringLiteral("-ss"));
            if (at >= 0 && at + 1 < arguments.size())
                arguments[at + 1] = QString::number(arguments.at(at + 1).toDouble() + 0.04, 'f', 6);
        }
        if (chosen && what == "short") {
            // Every output of the run (a copy also hashes what it copies).
            for (qsizetype at = 0; at + 1 < arguments.size(); ++at) {
                if (arguments.at(at) == QLatin1String("-frames:v"))
                    arguments[at + 1] = QString::number(std::max(1, arguments.at(at + 1).toInt() - 5));
            }
        }
        const bool probe = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() == QLatin1String("ffprobe");
        if (!chosen) {
            // Becomes the real program: stopping this process stops the run, and no child of it goes on
            // writing after it.
            char program[] = "ffmpeg";
            char probe_program[] = "ffprobe";
            argv[0] = probe ? probe_program : program;
            // FAKE_TOOL_REALTIME_SPEED: pictures held to their time come slower than that, as from a decode
            // that cannot keep up.
            const QByteArray speed = qgetenv("FAKE_TOOL_REALTIME_SPEED");
            QList<QByteArray> slowed;
            for (int k = 1; k < argc && !speed.isEmpty(); ++k)
                if (QByteArray(argv[k]).endsWith(",realtime")) {
                    slowed << QByteArray(argv[k]) + "=speed=" + speed;
                    argv[k] = slowed.last().data();
                }
            execvp(argv[0], argv);
            std::perror("execvp");
            return 127;
        }
        if (what == "slow")
            QThread::msleep(qEnvironmentVariableIntValue("FAKE_TOOL_DELAY_MS"));
        QProcess real;
        real.setProcessChannelMode(QProcess::ForwardedChannels);
        real.setStandardInputFile(QProcess::nullDevice());
        real.start(probe ? QStringLiteral("ffprobe") : QStringLiteral("ffmpeg"), arguments);
        real.waitForFinished(-1);
        const int status = real.exitStatus() == QProcess::NormalExit ? real.exitCode() : 1;
        if (chosen && what == "altered" && status == 0) {
            // One byte changed inside a picture packet halfway through the file, a non-key one.
            QProcess packets;
            packets.setStandardInputFile(QProcess::nullDevice());
            packets.start(QStringLiteral("ffprobe"),
                          {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos,size,flags",
                           "-of", "compact=p=0", output});
            packets.waitForFinished(-1);
            const QStringList lines =
                QString::fromUtf8(packets.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            for (qsizetype k = lines.size() / 2; k < lines.size(); ++k) {
                QMap<QString, QString> fields;
                for (const QString &field : lines.at(k).split(u'|'))
                    fields.insert(field.section(u'=', 0, 0), field.section(u'=', 1));
                if (fields.value(QStringLiteral("flags")).contains(u'K'))
                    continue;
                QFile file(output);
                if (!file.open(QIODevice::ReadWrite)
                    || !file.seek(fields.value(QStringLiteral("pos")).toLongLong()
                                  + fields.value(QStringLiteral("size")).toLongLong() / 2))
                    return 1;
                char byte = 0;
                file.getChar(&byte);
                file.seek(file.pos() - 1);
                file.putChar(char(byte ^ 0x55));
                break;
            }
        }
        return status;
    }
    if (mode == "file-size-limit") {
        // The real ffmpeg on a disk that fills up: a write past FAKE_TOOL_FILE_SIZE bytes fails.
        const rlim_t limit = rlim_t(qEnvironmentVariableIntValue("FAKE_TOOL_FILE_SIZE"));
        const rlimit size = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_IGN);
        return Exec_Real_Ffmpeg(argv);
    }
    if (mode == "count-real") {
        // One line a run in FAKE_TOOL_COUNT, then the real ffmpeg: a test tells how often it was run.
        QFile count(qEnvironmentVariable("FAKE_TOOL_COUNT"));
        if (count.open(QIODevice::Append))
            count.write(arguments.join(u' ').toUtf8() + '\n');
        count.close();
        return Exec_Real_Ffmpeg(argv);
    }
    if (mode == "no-av1") {
        // An ffmpeg built without any AV1 encoder; its other runs are counted and done by the real one.
        if (arguments.contains(QStringLiteral("-encoders"))) {
            std::fputs("Encoders:\n V....D libx264              libx264 H.264\n"
                       " V....D libx265              libx265 H.265 / HEVC\n",
                       stdout);
            return 0;
        }
        QFile count(qEnvironmentVariable("FAKE_TOOL_COUNT"));
        if (count.open(QIODevice::Append))
            count.write(arguments.join(u' ').toUtf8() + '\n');
        count.close();
        return Exec_Real_Ffmpeg(argv);
    }
    if (mode == "slow-real") {
        QThread::msleep(600);
        return Exec_Real_Ffmpeg(argv);
    }
    if (mode == "first-picture-then-hang") {
        // A strip's run that sends its first picture, red, and then hangs before the next.
        if (output == QLatin1String("pipe:1")) {
            const QByteArray header("P6\n81 61\n255\n");
            QByteArray red = header + QByteArray(81 * 61 * 3, '\0');
            for (qsizetype p = header.size(); p < red.size(); p += 3)
                red[p] = char(255);
            std::fwrite(red.constData(), 1, size_t(red.size()), stdout);
            std::fflush(stdout);
        }
        for (;;)
            QThread::sleep(1);
    }
    if (mode == "late-picture") {
        // Waits for terminate, then still writes a red picture at its output, as a child that ends
        // its work during the grace does. Written by this process itself, so that nothing writes
        // once it has ended.
        std::signal(SIGTERM, [](int) { g_terminated = 1; });
        while (!g_terminated)
            QThread::msleep(20);
        QThread::msleep(200);
        if (output == QLatin1String("pipe:1")) {
            // Pictures on a pipe: a red one for every input, as a strip's run would send them.
            const QByteArray red = QByteArray("P6\n81 61\n255\n") + QByteArray(81 * 61 * 3, '\0');
            QByteArray all;
            for (int k = 1; k < argc; ++k)
                if (std::strcmp(argv[k], "-i") == 0) {
                    QByteArray one = red;
                    for (int p = 14; p < one.size(); p += 3)
                        one[p] = char(255);
                    all += one;
                }
            std::fwrite(all.constData(), 1, size_t(all.size()), stdout);
            std::fflush(stdout);
            return 0;
        }
        QFile picture(output);
        if (picture.open(QIODevice::WriteOnly))
            picture.write(Red_Bmp(160, 120));
        return 0;
    }
    if (mode == "truncated-wav") {
        // The real ffmpeg, but the sound extraction stops after a second as on a full disk.
        QStringList arguments = app.arguments().mid(1);
        const bool wav = output.endsWith(QLatin1String(".wav"));
        if (wav) {
            arguments.insert(arguments.size() - 1, QStringLiteral("-t"));
            arguments.insert(arguments.size() - 1, QStringLiteral("1"));
        }
        QProcess real;
        real.setProcessChannelMode(QProcess::ForwardedChannels);
        real.setStandardInputFile(QProcess::nullDevice());
        real.start(QStringLiteral("ffmpeg"), arguments);
        real.waitForFinished(-1);
        if (!wav)
            return real.exitCode();
        std::fprintf(stderr, "[out#0/wav] Error writing trailer: No space left on device\n");
        return 1;
    }
    if (mode == "slow-to-stop") {
        // Writes nothing and takes half a second to end once it is told to, as a child busy with a slow disk.
        std::signal(SIGTERM, [](int) { g_terminated = 1; });
        while (!g_terminated)
            QThread::msleep(20);
        QThread::msleep(500);
        return 0;
    }
    if (mode == "silent-success")
        return 0; // exits 0 and writes nothing
    std::fprintf(stderr, "fake_tool: unknown mode\n");
    return 2;
}
