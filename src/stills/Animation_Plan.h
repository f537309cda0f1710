#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// An animation made from a span of the video by one ffmpeg run: a picture every `interval` seconds of the
// span, each shown for interval / speed, so that at speed 1 the animation lasts as long as the span.
enum class Animation_Format { Webp, Gif };

struct Animation_Settings
{
    Animation_Format format = Animation_Format::Webp;
    double start = 0; // seconds of the source, on "-ss"'s scale
    double end = 0;
    double interval = 0.2; // seconds of the source between two pictures, 0.04 or more
    int width = 480; // pixels; the height follows the picture's shape
    int plays = 0; // times the animation plays; 0: for ever
    double speed = 1.0;
};

// The sheet's texts read before any work starts; anything that cannot be used is refused with the reason.
struct Animation_Reading
{
    Animation_Settings settings;
    QString refusal; // empty when every field can be used
    QString reason;
};
Animation_Reading Read_Animation_Texts(const QString &interval, const QString &width, const QString &plays,
                                       const QString &speed);

constexpr double kAnimation_Least_Interval = 0.04;
constexpr int kAnimation_Widest = 3840;

class Animation_Plan
{
public:
    explicit Animation_Plan(const Animation_Settings &settings);

    // The one ffmpeg run, reading only the span of the video's first picture stream.
    QStringList Arguments(const QString &input, const QString &output) const;
    QString Extension() const; // "webp" or "gif"
    int Frame_Count() const; // pictures at start, start + interval, … before end
    int Frame_Milliseconds() const; // how long each is shown
    double Output_Seconds() const; // the animation's length, for the progress bar
    // The filter graph: pictures at their rate, scaled; for GIF a palette of the span's own colours.
    QString Filter_Graph() const;
    // The muxer's loop option for the number of plays.
    QStringList Loop_Arguments() const;

private:
    Animation_Settings m_s;
};

// What an animation file holds, read from its bytes: one entry per frame, its duration in milliseconds,
// and the number of plays stored (0: for ever, -1: a GIF without a loop block, which plays once).
struct Animation_Contents
{
    bool valid = false;
    QList<int> durations_ms;
    int loops = 0;
};
Animation_Contents Read_Animation_Contents(const QByteArray &bytes);
