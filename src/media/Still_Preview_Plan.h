#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// A file the player cannot show is previewed by pictures ffmpeg decodes from the original, one at a time,
// at the playhead, until the copy made for playing is ready.

// One picture asked for: the start of the picture under the playhead and the box it must fit in.
struct Still_Request
{
    double seconds = 0.0;
    QSize box;
    quint64 number = 0; // the order of asking, so that an ending run is told from a forgotten one
    bool Same_Picture(const Still_Request &other) const
    {
        return seconds == other.seconds && box == other.box;
    }
};

// ffmpeg decodes the picture starting at `seconds` (an input seek that lands on it), scaled to fit the box
// at its display aspect, and writes it as one PPM picture on its standard output.
QStringList Still_Picture_Arguments(const QString &video, double seconds, QSize box);
// While it plays: every picture from the one starting at `seconds` on, each written when its time has come.
QStringList Still_Stream_Arguments(const QString &video, double seconds, QSize box);

// Which decode runs next. One runs at a time; what is asked meanwhile waits, a newer request replacing the
// one waiting, so that a drag asks for at most one picture beyond the one being made. Pictures are drawn in
// the order they were asked: none older than the one shown ever follows it.
class Still_Queue
{
public:
    // Returns the request to start now; nothing when one runs (it waits) or the picture is the one shown or
    // being made.
    std::optional<Still_Request> Ask(double seconds, QSize box);
    struct Ended_Answer
    {
        bool draw = false; // the run's picture is to be shown
        std::optional<Still_Request> next; // to start now
    };
    // The run of that request has ended, with a picture when `ok`.
    Ended_Answer Ended(quint64 number, bool ok);
    // Another video: what runs is forgotten (its end draws nothing), and nothing is shown.
    void Clear();
    bool Running() const { return m_running.has_value(); }
    std::optional<Still_Request> Shown() const { return m_shown; }

private:
    std::optional<Still_Request> m_running, m_waiting, m_shown;
    quint64 m_next = 1;
};
