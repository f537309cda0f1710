#include "media/Still_Preview_Plan.h"

#include "media/Time_Model.h"

namespace {
// `dar` is the display aspect: a picture of non-square pixels is drawn as a player draws it.
QString Fit_Filter(QSize box)
{
    const int w = qMax(2, box.width());
    const int h = qMax(2, box.height());
    return QStringLiteral("scale=w='max(1,min(%1,trunc(%2*dar)))':h='max(1,min(%2,trunc(%1/dar)))'"
                          ",setsar=1")
        .arg(w)
        .arg(h);
}
} // namespace

QStringList Still_Picture_Arguments(const QString &video, double seconds, QSize box)
{
    return {QStringLiteral("-v"),        QStringLiteral("error"),      QStringLiteral("-ss"),
            Picture_Seek_Clock(seconds), QStringLiteral("-i"),         video,
            QStringLiteral("-map"),      QStringLiteral("0:v:0"),      QStringLiteral("-frames:v"),
            QStringLiteral("1"),         QStringLiteral("-vf"),        Fit_Filter(box),
            QStringLiteral("-f"),        QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
            QStringLiteral("ppm"),       QStringLiteral("pipe:1")};
}

QStringList Still_Stream_Arguments(const QString &video, double seconds, QSize box)
{
    // `realtime` holds each picture until its time has come, counted from the first one out: the pipe
    // carries pictures as they are to be shown, never a film's worth ahead of them.
    return {QStringLiteral("-v"),    QStringLiteral("error"),
            QStringLiteral("-ss"),   Picture_Seek_Clock(seconds),
            QStringLiteral("-i"),    video,
            QStringLiteral("-map"),  QStringLiteral("0:v:0"),
            QStringLiteral("-vf"),   Fit_Filter(box) + QStringLiteral(",realtime"),
            QStringLiteral("-f"),    QStringLiteral("image2pipe"),
            QStringLiteral("-c:v"),  QStringLiteral("ppm"),
            QStringLiteral("pipe:1")};
}

std::optional<Still_Request> Still_Queue::Ask(double seconds, QSize box)
{
    Still_Request request {seconds, box, m_next++};
    if (m_running) {
        // The picture being made is the newest wish again: nothing more to make after it.
        if (m_running->Same_Picture(request))
            m_waiting.reset();
        else
            m_waiting = request;
        return std::nullopt;
    }
    if (m_shown && m_shown->Same_Picture(request))
        return std::nullopt;
    m_running = request;
    return request;
}

Still_Queue::Ended_Answer Still_Queue::Ended(quint64 number, bool ok)
{
    Ended_Answer answer;
    if (!m_running || m_running->number != number)
        return answer; // forgotten: asked for another video
    if (ok) {
        answer.draw = true;
        m_shown = m_running;
    }
    m_running.reset();
    if (m_waiting && !(m_shown && m_shown->Same_Picture(*m_waiting))) {
        m_running = m_waiting;
        answer.next = m_waiting;
    }
    m_waiting.reset();
    return answer;
}

void Still_Queue::Clear()
{
    m_running.reset();
    m_waiting.reset();
    m_shown.reset();
}
