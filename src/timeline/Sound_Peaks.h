#pragma once

#include <QList>
#include <QString>
#include <atomic>

// The loudness of a sound over time, for the waveform lane of the timeline: the highest sample of every
// channel in each bucket of 1/kBuckets_Per_Second s, as a fraction of the loudest sample of the whole
// file, so that a quiet recording fills the lane as a loud one does.
struct Sound_Peaks
{
    static constexpr int kBuckets_Per_Second = 400;
    QList<float> buckets; // 0..1
    bool Is_Empty() const { return buckets.isEmpty(); }
    double Seconds() const { return double(buckets.size()) / kBuckets_Per_Second; }
    // One value per pixel column for the span [start, end) seconds over `columns` columns: the highest
    // bucket each column covers (a column narrower than a bucket takes the bucket under its middle).
    QList<float> Columns(double start, double end, int columns) const;
};

// Reads a 16-bit PCM WAV file (as the preparation extracts it); empty when it is not one or cannot be
// read. `stop` is checked between chunks so that a newer read can end an older one.
Sound_Peaks Read_Wav_Peaks(const QString &path, const std::atomic_bool *stop = nullptr);
