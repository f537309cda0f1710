/*
 * Reduces a WAV file to one peak per short time bucket and then to one value per pixel column.
 * Read_Wav_Peaks walks the chunks to the samples, reads them in blocks and at the end divides all
 * buckets by the loudest one. Columns picks from those buckets for any span and width, so zooming
 * needs no new read.
 */
#include "Sound_Peaks.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Each byte goes through quint8 first, as a signed char of 0x80 or more would fill the higher bits
// with ones.
quint32 Le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}
quint16 Le16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}
} // namespace

Sound_Peaks Read_Wav_Peaks(const QString &path, const std::atomic_bool *stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    char header[12];
    if (file.read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WAVE", 4) != 0)
        return {};
    quint16 channels = 0, bits = 0, format = 0;
    quint32 rate = 0;
    qint64 data_size = -1;
    // Chunks until "data"; ffmpeg writes "LIST" before it, and its data size may be 0 or wrong for a
    // stream it could not seek back in: the rest of the file is then the data.
    for (;;) {
        char chunk[8];
        if (file.read(chunk, 8) != 8)
            return {};
        const quint32 size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            QByteArray fmt = file.read(size);
            if (fmt.size() < 16)
                return {};
            format = Le16(fmt.constData());
            channels = Le16(fmt.constData() + 2);
            rate = Le32(fmt.constData() + 4);
            bits = Le16(fmt.constData() + 14);
            // RIFF chunks are padded to an even length, and the size does not count the padding
            // byte.
            if (size % 2)
                file.read(1);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            const qint64 rest = file.size() - file.pos();
            data_size = (size == 0 || size == 0xffffffffu || qint64(size) > rest) ? rest : qint64(size);
            break;
        } else if (!file.seek(file.pos() + size + (size % 2))) {
            return {};
        }
    }
    // The fields start at zero, so a data chunk met before any "fmt " chunk is refused here.
    if ((format != 1 && format != 0xfffe) || bits != 16 || channels == 0 || rate == 0)
        return {};
    const qint64 frame_bytes = qint64(channels) * 2;
    const double frames_per_bucket = double(rate) / Sound_Peaks::kBuckets_Per_Second;
    Sound_Peaks peaks;
    peaks.buckets.reserve(qsizetype(data_size / frame_bytes / frames_per_bucket) + 2);
    qint64 frame = 0;
    int peak = 0, loudest = 0;
    qint64 bucket_end = qint64(std::llround(frames_per_bucket));
    QByteArray block;
    // An incomplete frame at the end is left out.
    qint64 left = data_size - data_size % frame_bytes;
    const qint64 block_bytes = frame_bytes * 65536;
    while (left > 0) {
        // A stopped read gives an empty result, just as an unreadable file does, so the caller
        // looks at the flag itself.
        if (stop && stop->load())
            return {};
        block = file.read(qMin(left, block_bytes));
        if (block.isEmpty())
            break;
        left -= block.size();
        const auto *samples = reinterpret_cast<const uchar *>(block.constData());
        const qint64 frames = block.size() / frame_bytes;
        for (qint64 i = 0; i < frames; ++i, ++frame) {
            for (int c = 0; c < channels; ++c) {
                const uchar *s = samples + (i * channels + c) * 2;
                // Widened to int before abs, so that -32768 becomes 32768, which 16 bits cannot
                // hold.
                const int value = std::abs(int(qint16(quint16(s[0] | s[1] << 8))));
                peak = std::max(peak, value);
            }
            if (frame + 1 >= bucket_end) {
                peaks.buckets << float(peak);
                loudest = std::max(loudest, peak);
                peak = 0;
                // Worked out from the bucket count and not by adding a rounded length, so buckets
                // do not drift. At 44100 Hz a bucket is 110.25 frames and the ends fall at 110,
                // 221, 331 and 441.
                bucket_end = qint64(std::llround(frames_per_bucket * double(peaks.buckets.size() + 1)));
            }
        }
    }
    if (frame > 0 && frame + 1 < bucket_end && peak > 0) {
        peaks.buckets << float(peak);
        loudest = std::max(loudest, peak);
    }
    // A silent file keeps its zeros and avoids a division by zero.
    if (loudest > 0) {
        for (float &value : peaks.buckets)
            value /= float(loudest);
    }
    return peaks;
}

QList<float> Sound_Peaks::Columns(double start, double end, int columns) const
{
    // An empty sound or span still gives one zero per column, so the result can be drawn as it is.
    QList<float> values(qMax(0, columns), 0.0f);
    if (buckets.isEmpty() || columns <= 0 || end <= start)
        return values;
    const double per_column = (end - start) / columns * kBuckets_Per_Second;
    for (int x = 0; x < columns; ++x) {
        const double from = (start * kBuckets_Per_Second) + x * per_column;
        const double to = from + per_column;
        qsizetype first = qsizetype(std::floor(from));
        // The bucket that starts at `to` belongs to the next column: 4 to 8 takes buckets 4 to 7.
        qsizetype last = qsizetype(std::ceil(to)) - 1;
        // At a quarter bucket per column, column 5 spans 1.25 to 1.5 and takes bucket 1.
        if (per_column < 1.0)
            first = last = qsizetype(std::floor((from + to) / 2));
        first = qMax<qsizetype>(0, first);
        // A column past the last bucket ends up with first above last, so the loop does not run
        // and it stays 0.
        last = qMin<qsizetype>(buckets.size() - 1, last);
        float value = 0.0f;
        for (qsizetype b = first; b <= last; ++b)
            value = std::max(value, buckets.at(b));
        values[x] = value;
    }
    return values;
}
