/*
 * Turns an animation's settings into one ffmpeg command line, and reads finished WebP and GIF
 * files back from their bytes. Read_Animation_Texts checks the four typed fields and leaves
 * format, start and end for the caller to set. Animation_Plan keeps a copy of the settings and
 * derives the timing, filter graph and arguments from it; it runs nothing itself.
 * Read_Animation_Contents picks a parser by the file's signature and returns an invalid result for
 * bytes it does not recognise.
 */
#include "Animation_Plan.h"

#include "media/Time_Model.h"

#include <QLocale>
#include <cmath>
#include <numeric>

namespace {
// Because each comma becomes a point, "1,000" reads as 1 and "1,000.5" is refused. Infinity and
// NaN are refused as well.
std::optional<double> Decimal(const QString &text)
{
    QString t = text.trimmed();
    t.replace(u',', u'.'); // "0,2" as typed where the comma is the decimal sign
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Refuses fractions such as "480.5" and numbers too large for an int.
std::optional<int> Whole(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Little-endian number of up to four bytes: D0 02 gives 208 + 2 * 256 = 720. The caller must
// already know that all the bytes lie inside b.
quint32 Le(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int k = 0; k < bytes; ++k)
        value |= quint32(uchar(b.at(at + k))) << (8 * k);
    return value;
}

// Walks the RIFF chunks, each a four-letter name, a four-byte size and the data, starting after
// the 12 bytes of file header. A chunk that claims more than the file holds makes the whole
// reading invalid.
Animation_Contents Read_Webp(const QByteArray &b)
{
    Animation_Contents c;
    qsizetype at = 12;
    bool image = false;
    while (at + 8 <= b.size()) {
        const QByteArray fourcc = b.mid(at, 4);
        const qsizetype size = qsizetype(Le(b, at + 4, 4));
        const qsizetype data = at + 8;
        if (data + size > b.size())
            return {};
        // ANIM holds four bytes of background colour before the loop count; ANMF holds twelve
        // bytes of position and size before the frame's duration.
        if (fourcc == "ANIM" && size >= 6)
            c.loops = int(Le(b, data + 4, 2));
        else if (fourcc == "ANMF" && size >= 16)
            c.durations_ms << int(Le(b, data + 12, 3));
        else if (fourcc == "VP8 " || fourcc == "VP8L")
            image = true;
        // Chunks are padded to an even length: a size of 5 moves on by 6.
        at = data + size + (size & 1);
    }
    // An animation's VP8 data sits inside its ANMF chunks and is skipped with them, so an image
    // chunk met here belongs to a still.
    if (c.durations_ms.isEmpty() && image)
        c.durations_ms << 0; // a still picture
    c.valid = !c.durations_ms.isEmpty();
    return c;
}

// Sub-blocks until the empty one; the position after it, or -1 past the end.
qsizetype Skip_Blocks(const QByteArray &b, qsizetype at)
{
    while (at < b.size()) {
        const int size = uchar(b.at(at));
        at += 1 + size;
        if (size == 0)
            return at;
    }
    return -1;
}

// Walks the blocks after the 13 bytes of signature and screen description. The result is valid
// only if the end marker is reached with at least one image before it.
Animation_Contents Read_Gif(const QByteArray &b)
{
    Animation_Contents c;
    c.loops = -1;
    if (b.size() < 13)
        return {};
    qsizetype at = 13;
    // The top bit announces a colour table and the low three bits give its size: 7 means 256
    // colours, 768 bytes.
    if (const int packed = uchar(b.at(10)); packed & 0x80)
        at += 3 * (1 << ((packed & 7) + 1));
    int delay_cs = 0;
    while (at >= 0 && at < b.size()) {
        const int kind = uchar(b.at(at));
        if (kind == 0x3B) { // the end
            c.valid = !c.durations_ms.isEmpty();
            return c;
        }
        if (kind == 0x21 && at + 2 < b.size()) {
            const int label = uchar(b.at(at + 1));
            // The delay stands in a block before its image, so it is kept until that image is met
            // and then reset.
            if (label == 0xF9 && at + 7 < b.size())
                delay_cs = int(Le(b, at + 4, 2));
            if (label == 0xFF && b.mid(at + 3, 11) == "NETSCAPE2.0" && at + 18 < b.size())
                c.loops = int(Le(b, at + 16, 2));
            at = Skip_Blocks(b, at + 2);
        } else if (kind == 0x2C && at + 10 < b.size()) {
            const int packed = uchar(b.at(at + 9));
            at += 10;
            if (packed & 0x80)
                at += 3 * (1 << ((packed & 7) + 1));
            at = Skip_Blocks(b, at + 1); // past the LZW code size
            // GIF counts in hundredths of a second: 20 becomes 200 ms.
            c.durations_ms << delay_cs * 10;
            delay_cs = 0;
        } else {
            return {};
        }
    }
    return {}; // cut short
}
} // namespace

// Only the first field that fails is reported, and settings keeps its defaults unless all four
// pass. The 1e-9 margins keep a value on the limit from being refused for a rounding error.
Animation_Reading Read_Animation_Texts(const QString &interval, const QString &width, const QString &plays,
                                       const QString &speed)
{
    Animation_Reading r;
    const std::optional<double> i = Decimal(interval);
    const std::optional<int> w = Whole(width);
    const std::optional<int> p = Whole(plays);
    const std::optional<double> s = Decimal(speed);
    if (!i || *i < kAnimation_Least_Interval - 1e-9 || *i > 3600) {
        r.refusal = QStringLiteral("The interval must be from 0.04 to 3600 seconds.");
        r.reason = QStringLiteral("0.04 s is 25 pictures a second; 0.2 s is 5.");
    } else if (!w || *w < 16 || *w > kAnimation_Widest) {
        r.refusal = QStringLiteral("The width must be a whole number of pixels from 16 to %1.").arg(kAnimation_Widest);
        r.reason = QStringLiteral("The height follows the picture's shape.");
    } else if (!p || *p < 0 || *p > 65535) {
        r.refusal = QStringLiteral("The number of plays must be a whole number from 0 to 65535.");
        r.reason = QStringLiteral("0 plays the animation for ever.");
    } else if (!s || *s < 0.1 - 1e-9 || *s > 10 + 1e-9) {
        r.refusal = QStringLiteral("The speed must be from 0.1 to 10.");
        r.reason = QStringLiteral("At 1 the animation lasts as long as the span of the video; at 2, half as long.");
    } else {
        // Thousandths are what Filter_Graph works in, so rounding here keeps it in step with the
        // other timings: 0.3333 becomes 0.333.
        r.settings.interval = std::round(*i * 1000.0) / 1000.0;
        r.settings.width = *w;
        r.settings.plays = *p;
        r.settings.speed = std::round(*s * 1000.0) / 1000.0;
    }
    return r;
}

Animation_Plan::Animation_Plan(const Animation_Settings &settings)
    : m_s(settings)
{ }

QString Animation_Plan::Extension() const
{
    return m_s.format == Animation_Format::Gif ? QStringLiteral("gif") : QStringLiteral("webp");
}

int Animation_Plan::Frame_Count() const
{
    const double span = m_s.end - m_s.start;
    if (span <= 0 || m_s.interval <= 0)
        return 0;
    // A part interval still gets a picture: 1.1 s at 0.2 s is 5.5, so 6. The small margin keeps
    // 5.0000001 at 5, and a very short span still gives one.
    return qMax(1, int(std::ceil(span / m_s.interval - 1e-6)));
}

// Speed must not be zero. 0.2 s at speed 3 is 66.67, rounded to 67 ms.
int Animation_Plan::Frame_Milliseconds() const
{
    return int(std::lround(m_s.interval * 1000.0 / m_s.speed));
}

double Animation_Plan::Output_Seconds() const
{
    return (m_s.end - m_s.start) / m_s.speed;
}

QString Animation_Plan::Filter_Graph() const
{
    // The rate as an exact fraction (pictures per second of the animation), so that every picture lasts
    // the same whole number of milliseconds: 0.2 s at speed 1 is 1000/200.
    qint64 num = std::llround(m_s.speed * 1000.0), den = std::llround(m_s.interval * 1000.0);
    // Speed 1.5 at 0.2 s gives 1500/200, reduced to 15/2 pictures a second.
    const qint64 g = std::gcd(num, den);
    num /= g;
    den /= g;
    QString graph = QStringLiteral("[0:v:0]setpts=(PTS-STARTPTS)/%1,fps=%2/%3,scale=%4:-2:flags=lanczos,setsar=1")
                        .arg(QString::number(m_s.speed, 'g', 6), QString::number(num), QString::number(den),
                             QString::number(m_s.width));
    // The palette is ready only when the whole span has been seen, so the pictures are split: one
    // copy makes the palette, the other is drawn with it.
    if (m_s.format == Animation_Format::Gif)
        graph += QStringLiteral(",split[a][b];[a]palettegen=stats_mode=diff[p];"
                                "[b][p]paletteuse=dither=bayer:bayer_scale=4:diff_mode=rectangle");
    return graph + QStringLiteral("[animation]");
}

// WebP takes the number of plays as it stands. For GIF, 0 stays 0, 1 becomes -1 and 3 becomes 2.
QStringList Animation_Plan::Loop_Arguments() const
{
    int loop = m_s.plays;
    // A GIF's loop block counts the plays after the first; without one it plays once.
    if (m_s.format == Animation_Format::Gif && m_s.plays > 0)
        loop = m_s.plays == 1 ? -1 : m_s.plays - 1;
    return {QStringLiteral("-loop"), QString::number(loop)};
}

// "-ss" and "-t" stand before "-i" and so apply to the input: the length is in seconds of the
// source, before the speed changes it.
QStringList Animation_Plan::Arguments(const QString &input, const QString &output) const
{
    QStringList a {QStringLiteral("-ss"), Cut_Clock_String(m_s.start), QStringLiteral("-t"),
                   QString::number(m_s.end - m_s.start, 'f', 6), QStringLiteral("-i"), input,
                   QStringLiteral("-filter_complex"), Filter_Graph(), QStringLiteral("-map"),
                   QStringLiteral("[animation]"), QStringLiteral("-an"), QStringLiteral("-sn"),
                   QStringLiteral("-dn")};
    if (m_s.format == Animation_Format::Webp)
        a << QStringLiteral("-c:v") << QStringLiteral("libwebp_anim") << QStringLiteral("-lossless")
          << QStringLiteral("0") << QStringLiteral("-q:v") << QStringLiteral("75");
    a << Loop_Arguments() << QStringLiteral("-f") << Extension() << output;
    return a;
}

Animation_Contents Read_Animation_Contents(const QByteArray &bytes)
{
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return Read_Webp(bytes);
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return Read_Gif(bytes);
    return {};
}
