/*
 * Plans still pictures without running anything: builds argument lists for ffmpeg, ffprobe and
 * img2webp, names the output files, reads the sheet's texts and the probe's answer, and checks a
 * PNG's structure. For a frame series, the request gives the interval, Frame_Seconds turns it into
 * times, and Seconds_Before_Video_End cuts those at the end Video_End_From_Probe reads. The
 * functions share no changing state, so their results depend on their arguments alone. Refusals
 * come back as text, empty when there is nothing to refuse.
 */
#include "Stills_Plan.h"

#include "export/Fast_Cut_Plan.h"
#include "media/Time_Model.h"

#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <array>

#include <cmath>
#include <limits>
#include <optional>

QString Capture_File_Name(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) + QStringLiteral(".png");
}

QStringList Single_Frame_Arguments(const QString &clock, const QString &input, const QString &output)
{
    return {QStringLiteral("-ss"),
            clock,
            QStringLiteral("-i"),
            input,
            QStringLiteral("-vframes"),
            QStringLiteral("1"),
            QStringLiteral("-update"),
            QStringLiteral("1"),
            output};
}

QStringList Single_Frame_Arguments_On_Clock(const QString &clock, const QString &input, const QString &output,
                                            const QList<double> &keyframes, double first_picture)
{
    // "0:01:30.5" has three parts and gives 90.5; a clock without colons is read as plain seconds.
    const QStringList parts = clock.split(u':');
    const double t = parts.size() == 3
        ? parts.at(0).toDouble() * 3600.0 + parts.at(1).toDouble() * 60.0 + parts.at(2).toDouble()
        : clock.toDouble();
    const double from = Rough_Seek_Start(keyframes, t);
    QStringList arguments;
    if (from > 0)
        arguments << QStringLiteral("-ss") << QString::number(from, 'f', 6);
    // The second "-ss" counts from where reading begins. With t = 90.5 and from = 84 it skips 6.5
    // s; with no input seek and first_picture = 1.4 it skips 89.1 s. The clamp keeps a time before
    // the first picture from giving a negative seek.
    arguments << QStringLiteral("-i") << input << QStringLiteral("-ss")
              << QString::number(std::max(0.0, t - (from > 0 ? from : first_picture)), 'f', 6)
              << QStringLiteral("-vframes") << QStringLiteral("1") << QStringLiteral("-update")
              << QStringLiteral("1") << output;
    return arguments;
}

QStringList Picture_Capture_Arguments(double seconds, const QList<double> &keyframes, const QString &input,
                                      const QString &output)
{
    // The microsecond of slack lets a time that rounding left just under a keyframe still find
    // that keyframe.
    const auto after = std::upper_bound(keyframes.cbegin(), keyframes.cend(), seconds + 1e-6);
    const double key = after == keyframes.cbegin() ? -1.0 : *(after - 1);
    // With no keyframe at or before the time, or with the time on the keyframe itself, there is
    // nothing to skip after the input seek, so one seek is enough.
    if (key < 0 || seconds - key < 1e-6)
        return Single_Frame_Arguments(Cut_Clock_String(seconds), input, output);
    QStringList arguments = Single_Frame_Arguments(Cut_Clock_String(key), input, output);
    const qsizetype at = arguments.indexOf(QStringLiteral("-vframes"));
    // Both insertions use the same index, so the value goes in first and "-ss" then pushes it
    // right. Keyframes 0, 10, 20 and seconds 12.5 give an input seek to 10 and an output seek of
    // 2.5 between the input and "-vframes".
    arguments.insert(at, Cut_Clock_String(seconds - key));
    arguments.insert(at, QStringLiteral("-ss"));
    return arguments;
}

QList<quint64> Frame_Seconds(quint64 duration, int interval)
{
    QList<quint64> seconds;
    // An interval of 0 would keep the loop below from ending, and a negative one would turn huge
    // as quint64. Duration 10 with interval 3 gives 1, 4, 7; 10 itself is left out.
    if (interval < 1 || duration <= 1)
        return seconds;
    for (quint64 t = 1; t < duration; t += quint64(interval))
        seconds.append(t);
    return seconds;
}

QStringList Video_End_Probe_Arguments(const QString &input)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=start_time,duration:format=start_time"),
            QStringLiteral("-of"),
            QStringLiteral("compact"),
            input};
}

double Video_End_From_Probe(const QString &output)
{
    const auto field = [](const QString &line, const QString &key) -> std::optional<double> {
        for (const QString &part : line.split(QLatin1Char('|'))) {
            if (part.startsWith(key + QLatin1Char('='))) {
                bool ok = false;
                const double value = part.mid(key.size() + 1).toDouble(&ok);
                if (ok && std::isfinite(value))
                    return value;
            }
        }
        return std::nullopt;
    };
    std::optional<double> stream_start, duration;
    double file_start = 0.0;
    for (const QString &raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // The first stream line that gives a duration wins; a later one cannot replace it or its
        // start.
        if (line.startsWith(QLatin1String("stream|")) && !duration) {
            stream_start = field(line, QStringLiteral("start_time"));
            duration = field(line, QStringLiteral("duration"));
        } else if (line.startsWith(QLatin1String("format|"))) {
            file_start = field(line, QStringLiteral("start_time")).value_or(0.0);
        }
    }
    if (!duration || *duration <= 0.0)
        return 0.0;
    // A stream start of 1.5, a duration of 10 and a file start of 1.4 give 10.1. Without a stream
    // start the file's stands in, and the result is the bare duration.
    return qMax(0.0, stream_start.value_or(file_start) + *duration - file_start);
}

QList<quint64> Seconds_Before_Video_End(const QList<quint64> &seconds, double video_end)
{
    if (video_end <= 0.0)
        return seconds;
    QList<quint64> before;
    for (const quint64 t : seconds)
        if (double(t) < video_end)
            before.append(t);
    return before;
}

namespace {
quint32 Crc32(const char *data, qsizetype size)
{
    // Built on the first call and then reused: entry n is the remainder of byte n after eight
    // shifts, low bit first, so the loop below takes a byte per step.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xffffffffu;
    for (qsizetype k = 0; k < size; ++k)
        crc = table[(crc ^ quint8(data[k])) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}
} // namespace

QString Png_Problem(const QByteArray &data)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!data.startsWith(signature))
        return QStringLiteral("It is not a PNG picture.");
    qsizetype at = signature.size();
    bool pictures = false;
    for (int chunk = 0;; ++chunk) {
        // A chunk takes at least 12 bytes: length, type and CRC, 4 each. This also keeps the
        // remainder in the next check from being negative, which the unsigned conversion would
        // make huge.
        if (data.size() - at < 12)
            return QStringLiteral("It ends before its last chunk.");
        const quint32 length = qFromBigEndian<quint32>(data.constData() + at);
        const QByteArray type = data.mid(at + 4, 4);
        if (length > quint32(data.size() - at - 12))
            return QStringLiteral("Its %1 chunk is cut short.").arg(QString::fromLatin1(type));
        const quint32 crc = qFromBigEndian<quint32>(data.constData() + at + 8 + length);
        // The CRC covers the type and the data but not the length, hence the start at +4 and the 4
        // extra bytes.
        if (Crc32(data.constData() + at + 4, qsizetype(length) + 4) != crc)
            return QStringLiteral("Its %1 chunk is damaged.").arg(QString::fromLatin1(type));
        if (chunk == 0 && type != "IHDR")
            return QStringLiteral("It does not begin with its header.");
        pictures = pictures || type == "IDAT";
        // A header with 13 data bytes moves the position from 8 to 33. It grows by at least 12 a
        // turn, so the loop ends at the end chunk or at a refusal.
        at += 12 + qsizetype(length);
        if (type == "IEND") {
            if (!pictures)
                return QStringLiteral("It holds no picture data.");
            return at == data.size() ? QString() : QStringLiteral("Something follows its end.");
        }
    }
}

QString Frame_Path(const QString &folder, quint64 number)
{
    // Both values go in through one arg call, so a "%2" in the folder's name is not taken for a
    // place to fill. Number 7 gives "frame00000007.png".
    return QStringLiteral("%1/%2.png")
        .arg(folder, QString::asprintf("frame%08llu", static_cast<unsigned long long>(number)));
}

QString Webp_Output_Path(const QString &folder)
{
    return folder + QStringLiteral("/output.webp");
}

QStringList Frame_Series_File_Names(qsizetype frames, bool webp)
{
    QStringList names;
    // Numbers start at 1. The names come from the path functions with an empty folder, less the
    // leading slash, so that they cannot drift from the paths.
    for (qsizetype k = 1; k <= frames; ++k)
        names << Frame_Path(QString(), quint64(k)).mid(1);
    if (webp)
        names << Webp_Output_Path(QString()).mid(1);
    return names;
}

QStringList Img2webp_Arguments(int loops, const QStringList &frames, const QString &output)
{
    QStringList arguments = {QStringLiteral("-loop"), QString::asprintf("%d", loops)};
    arguments << frames << QStringLiteral("-o") << output;
    return arguments;
}

namespace {
// A plain decimal number, an optional plus sign and fraction; -1 when the text is none or too large.
qint64 Whole_Number(const QString &text)
{
    // "+2.7" gives 2 and "5." gives 5; "-3", ".5" and "1e3" do not match.
    static const QRegularExpression number(QStringLiteral("^\\+?(\\d+)(?:\\.\\d*)?$"));
    const QRegularExpressionMatch match = number.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    // The limit lets the caller convert to int without loss; a number too long even for qint64 has
    // already cleared ok.
    return ok && value <= std::numeric_limits<int>::max() ? value : -1;
}
} // namespace

Frame_Series_Request Read_Frame_Series_Request(const QString &interval, const QString &loops, bool webp)
{
    Frame_Series_Request request;
    const qint64 seconds = Whole_Number(interval);
    // "0.9" drops to 0 and is refused here, as is the -1 for unreadable text.
    if (seconds < 1) {
        request.refusal = QStringLiteral("The interval \"%1\" cannot be used.").arg(interval.trimmed());
        request.reason = QStringLiteral("Give a whole number of seconds, 1 or more.");
        return request;
    }
    request.interval = int(seconds);
    if (!webp)
        return request;
    const qint64 count = Whole_Number(loops);
    // Zero is valid here, unlike for the interval. On refusal the interval is already filled in,
    // so the refusal text decides whether the request can be used.
    if (count < 0 || count > 65535) {
        request.refusal = QStringLiteral("The loop count \"%1\" cannot be used.").arg(loops.trimmed());
        request.reason = QStringLiteral("Give a whole number from 0 (forever) to 65535.");
        return request;
    }
    request.loops = int(count);
    return request;
}
