#pragma once

#include "timeline/Strip_Pictures.h"
#include "timeline/Strip_Plan.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class Keyframe_Index;
struct Keyframe_List;
class Tool_Run;

// Reads one set of strip pictures from the children Plan_Strip planned, each picture handed on as it
// arrives. A set is read once: a new set takes a new reader, and Stop() silences this one at once, so
// that nothing of an older set is ever handed on. A stopped reader deletes itself once its children have
// ended.
class Strip_Reader : public QObject
{
    Q_OBJECT
public:
    explicit Strip_Reader(QObject *parent = nullptr);

    // `time_limit_ms`: per picture a child makes; one that runs past its pictures' time together is stopped.
    void Start(const QString &ffmpeg, const QList<Strip_Run> &runs, int time_limit_ms);
    // Plans with `video`'s keyframes when `index` holds them; when it is reading them, once the read ends
    // or `wait_ms` have passed, whichever comes first (with none after the wait); else at once without.
    void Start_When_Keyed(const QString &ffmpeg, const Keyframe_Index *index, const QString &video,
                          int wait_ms, const std::function<QList<Strip_Run>(const Keyframe_List &)> &plan,
                          int time_limit_ms);
    void Stop();
    bool Is_Reading() const { return !m_stopped; }

signals:
    void Picture(int cell, const Ppm_Picture &picture);
    // Pictures already handed on that cannot be trusted to be their cells' (a child brought fewer or
    // more than planned, or a stream that was not one of pictures): to be dropped.
    void Withdrawn(const QList<int> &cells);
    // Every child has ended; the reader then deletes itself. `retry`: the cells that are to be made one by
    // one, each by a run of its own (a child that failed or brought too few; not one that hung, whose cells
    // had their time already, nor one stopped from outside, as when the program ends).
    void Finished(const QList<int> &retry);

private:
    struct Child
    {
        Tool_Run *run = nullptr;
        QList<QList<int>> cells; // per picture, the cells it fills
        QByteArray stream;
        qsizetype received = 0;
        bool broken = false;
    };
    void On_Data(int child, const QByteArray &chunk);
    void On_Ended(int child);

    QTimer m_wait; // for the keyframes
    QMetaObject::Connection m_index_ready;
    QList<Child> m_children;
    QList<int> m_retry;
    int m_live = 0;
    bool m_stopped = false;
};
