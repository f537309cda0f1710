#include "Strip_Reader.h"

#include "media/Keyframe_Index.h"
#include "tools/Tool_Run.h"

#include <utility>

Strip_Reader::Strip_Reader(QObject *parent)
    : QObject(parent)
{ }

void Strip_Reader::Start(const QString &ffmpeg, const QList<Strip_Run> &runs, int time_limit_ms)
{
    for (const Strip_Run &planned : runs) {
        Child child;
        child.run = new Tool_Run(this);
        child.cells = planned.Picture_Cells();
        m_children.append(child);
    }
    m_live = int(m_children.size());
    for (int k = 0; k < m_children.size(); ++k) {
        Tool_Run *run = m_children.at(k).run;
        connect(run, &Tool_Run::Output_Data, this, [this, k](const QByteArray &chunk) { On_Data(k, chunk); });
        connect(run, &Tool_Run::Finished, this, [this, k] { On_Ended(k); });
        run->Set_Time_Limit(time_limit_ms * int(m_children.at(k).cells.size()));
    }
    // Started after all are known: one that cannot start ends at once, inside Start.
    for (int k = 0; k < runs.size(); ++k)
        m_children.at(k).run->Start(ffmpeg, runs.at(k).arguments);
    if (m_children.isEmpty()) {
        m_stopped = true;
        emit Finished({});
        deleteLater();
    }
}

void Strip_Reader::Start_When_Keyed(const QString &ffmpeg, const Keyframe_Index *index, const QString &video,
                                    int wait_ms,
                                    const std::function<QList<Strip_Run>(const Keyframe_List &)> &plan,
                                    int time_limit_ms)
{
    const auto keyframes = [index, video] {
        const bool known = index && index->Is_Ready() && index->List().valid && index->Video() == video;
        return known ? index->List() : Keyframe_List();
    };
    if (!index || !index->Is_Reading() || index->Video() != video || wait_ms <= 0)
        return Start(ffmpeg, plan(keyframes()), time_limit_ms);
    const auto go = [this, ffmpeg, plan, keyframes, time_limit_ms] {
        if (m_stopped || !m_wait.isActive())
            return; // stopped, or already gone on
        m_wait.stop();
        disconnect(m_index_ready);
        Start(ffmpeg, plan(keyframes()), time_limit_ms);
    };
    m_wait.setSingleShot(true);
    m_wait.start(wait_ms);
    connect(&m_wait, &QTimer::timeout, this, [this, ffmpeg, plan, time_limit_ms] {
        disconnect(m_index_ready);
        if (!m_stopped)
            Start(ffmpeg, plan(Keyframe_List()), time_limit_ms);
    });
    // Goes on from the loop, never inside the read's end: one stopped as the program ends (Stop_All)
    // must not start children that nothing stops any more.
    m_index_ready = connect(index, &Keyframe_Index::Ready, this, go, Qt::QueuedConnection);
}

void Strip_Reader::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_wait.stop();
    disconnect(m_index_ready);
    for (const Child &child : std::as_const(m_children))
        if (child.run)
            child.run->Cancel();
    if (m_live == 0)
        deleteLater();
}

void Strip_Reader::On_Data(int k, const QByteArray &chunk)
{
    if (m_stopped)
        return;
    Child &child = m_children[k];
    if (child.broken)
        return;
    child.stream.append(chunk);
    const QList<Ppm_Picture> pictures = Take_Ppm_Pictures(child.stream, &child.broken);
    for (const Ppm_Picture &picture : pictures) {
        if (child.received >= child.cells.size()) {
            child.broken = true; // more than planned: which is whose cannot be told
            break;
        }
        for (const int cell : child.cells.at(child.received))
            emit Picture(cell, picture);
        ++child.received;
        if (m_stopped)
            return; // a receiver began a new set
    }
}

void Strip_Reader::On_Ended(int k)
{
    --m_live;
    Child &child = m_children[k];
    // Gone once control is back in the loop: a later Stop() must not reach it.
    Tool_Run *const run = std::exchange(child.run, nullptr);
    run->deleteLater();
    if (m_stopped) {
        if (m_live == 0)
            deleteLater();
        return;
    }
    const Run_Result result = run->Result();
    QList<int> all, rest;
    for (qsizetype p = 0; p < child.cells.size(); ++p) {
        all += child.cells.at(p);
        if (p >= child.received)
            rest += child.cells.at(p);
    }
    if (child.broken || !child.stream.isEmpty() || (result.ok() && child.received != child.cells.size())) {
        // A picture missing in the middle shifts every later one onto the wrong cell: none is kept.
        if (child.received > 0)
            emit Withdrawn(all);
        m_retry += all;
    } else if (!result.ok() && !result.timed_out && !result.cancelled) {
        m_retry += rest; // those that came before it failed are in their places
    }
    if (m_live == 0) {
        m_stopped = true; // read to its end: nothing more comes from it
        emit Finished(m_retry);
        deleteLater();
    }
}
