#pragma once

#include "export/Fast_Cut_Plan.h"
#include "export/Picture_Check.h"
#include "tools/Task.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QPointer>
#include <functional>

class AppDelegate;
class Keyframe_Index;
class Tool_Run;
class Window_Progress;
struct Run_Result;

// What a fast cut is made from and where it shows its progress, given by the command that runs it.
struct Fast_Cut_Setup
{
    QString failure_message;
    QString video;
    Source_Tracks tracks;
    bool has_audio = false;
    double duration = 0; // exact, seconds
    QString work_folder; // where its parts and segments are written
    QString container; // the extension the finished file is saved under; empty: the source's own
    QString ffmpeg;
    QString ffprobe;
    QPointer<Window_Progress> sheet; // its bar, and the Cancel that a wait for the keyframes answers
    // Sets the length a watched run's progress is measured against, in seconds.
    std::function<void(double seconds)> set_progress_scale;
    // False for a render that is only looked at (Preview Fast Cuts): its joined file is not decoded and
    // compared with the source, which would take longer than making it.
    bool check = true;
};

// Carries out a fast cut under the controller's progress sheet: every part through its watched run (so
// Cancel, the failure alert and the destination rules are those of the other exports), each finished
// file checked, a segment whose check fails redone the slow way: each encoded part is decoded and hashed
// from its own file as soon as it is made, beside the parts still running, and so is the source around
// every edge; the finished file then has its packets compared with those of its parts (a copied middle's
// with the source's) and only its copied middles' first pictures decoded. A trim checks only its
// joined file, and its segments one by one only when that fails. Every intermediate
// file it writes is removed when it is destroyed; on failure or cancel its outputs are removed at once.
// Its steps are awaited, never waited for in a loop of their own: the command that holds the runner
// awaits each of them, and the runner must outlive that.
class Fast_Cut_Runner
{
public:
    // The controller runs its watched runs, reads their outputs back and reports failures; everything
    // else comes in setup.
    Fast_Cut_Runner(AppDelegate &app, Fast_Cut_Setup setup);
    ~Fast_Cut_Runner();

    // Takes (or waits for) the keyframes of the edited video from its index; false when cancelled.
    Task<bool> Prepare(QPointer<Keyframe_Index> index);
    // Cuts each [start, end] (seconds, timeline order) into "segment_<first_index + k>.mp4" of the work
    // folder. with_sound: each segment file carries its sound. False when a step failed (reported) or
    // was cancelled.
    Task<bool> Cut(QList<QPair<double, double>> times, bool with_sound, int first_index);
    // Fast Trim: the cut segments and their sound into output; false as Cut.
    Task<bool> Join(QString output);

    QStringList Segment_Paths() const;
    // The source as Prepare read it: its keyframes and what the finished files keep of its tracks.
    const Fast_Source &Source() const { return m_source; }
    const QList<Fast_Segment> &Segments() const { return m_segments; }
    QString Slow_Way_Summary() const;
    // What the check found, in one line; empty when nothing was checked (the source's pictures were not
    // read).
    QString Check_Finding() const;

private:
    // Why a part that ran did not give what it should, or empty.
    Task<QString> Part_Problem(Fast_Part part, Run_Result result);
    Task<bool> Run_Parts(QList<Fast_Part> parts);
    // One run of those side by side: a part, which may wait for others, or a run of the check that reads the
    // source alone, whose failure is the check's to report.
    struct Side_Job
    {
        Side_Job() = default;
        explicit Side_Job(Fast_Part part_, QStringList after_ = {})
            : part(std::move(part_))
            , after(std::move(after_))
        { }
        Fast_Part part;
        QStringList after; // the parts (by path) it follows; dropped when one of them wrote no picture
        bool check = false;
        QStringList outputs; // a check run's
    };
    // Runs them several at once, each as soon as what it follows has ended; false as Run_Parts.
    Task<bool> Run_Side_By_Side(QList<Side_Job> jobs);
    // Writes the lists and texts a part reads; false when one could not be written (reported).
    bool Write_Texts(const Fast_Part &part);
    QList<Source_Pictures_Run> Source_Pictures_Runs(const QList<Edge_Picture> &edges,
                                                    const QString &path_prefix) const;
    // The source's pictures around every segment's edges, decoded beside the parts.
    QList<Side_Job> Source_Picture_Jobs();
    // Awaits what was read beside the parts (the source's pictures, each encoded part's own check) and
    // keeps it.
    Task<> Take_Early_Checks();
    void Stop_Pending_Checks();
    void Take_Source_Pictures(const Source_Pictures_Run &run);
    QList<Fast_Part> Trim_Sound_Parts() const;
    // What a check found: empty when the file decodes cleanly with the pictures and length of its segments
    // laid end to end, their copied packets and first and last pictures the source's; else the problem.
    struct Check_Result
    {
        QString problem;
        bool cancelled = false; // the user stopped the check
    };
    Task<Check_Result> Check(QString path, QList<Fast_Segment> segments);
    // Starts the check of an encoded part that has just been made, among the jobs still to run.
    void Add_Part_Check(const Fast_Part &part, QList<Side_Job> &jobs);
    // Every encoded part of these segments is checked from its own file (or is being): the file made of them
    // then needs its packets compared and only its copied middles' first pictures decoded.
    bool Parts_Checked(const QList<Fast_Segment> &segments) const;
    QString Codec_Name() const;
    // Where a middle's copy writes the hashes of the packets it copies.
    static QString Copy_Hashes_Path(const Fast_Part &copy);
    // The finished file's edge pictures, in Edge_Picture_Problem's order: the encoded ones from their parts'
    // checks, the copied ones from the file's own windows (copied_pictures, in picture order); empty when one
    // is missing.
    QByteArray Edge_Pictures_Of_Parts(const QList<Fast_Segment> &segments, const QList<Edge_Picture> &edges,
                                      const QByteArray &copied_pictures) const;
    Task<Check_Result> Check_Edge_Pictures(QString path, QList<Edge_Picture> edges, QByteArray pictures);
    // A run of the check among others at once.
    struct Check_Run
    {
        QString program;
        QStringList arguments;
        QStringList outputs;
    };
    // Runs them side by side, as many at once as the machine has cores; their results in their order (a run a
    // Cancel kept from starting is cancelled).
    Task<QList<Run_Result>> Run_Together(QList<Check_Run> runs);
    // Segment `index` of m_segments; one that fails its check is redone the slow way.
    Task<bool> Check_Segment(qsizetype index, QPair<double, double> times, bool with_sound);
    bool Supported() const;
    // The check can run: the keyframe index read the source's pictures, whether or not they are copied.
    bool Checkable() const;
    void Fail(const QString &step, const QString &problem, const Run_Result &result);
    void Remove_Outputs();

    AppDelegate &m_app;
    Fast_Cut_Setup m_setup;
    Fast_Source m_source;
    QList<Fast_Segment> m_segments;
    QList<QPair<double, double>> m_times;
    bool m_with_sound = false;
    QStringList m_parts; // intermediate files, always removed
    QMap<QString, QString> m_no_picture; // picture parts that wrote none, with the reason
    QStringList m_outputs; // segment files and the joined file, removed when the command fails
    QList<QPair<Tool_Run *, QString>>
        m_pending_checks; // the check's runs beside the parts, with their output
    QList<Source_Pictures_Run> m_early_pictures;
    QMap<qint64, QByteArray> m_source_pictures; // the source's decoded pictures, by index
    QSet<qint64> m_sought; // the pictures already decoded, or sought in vain
    QMap<QString, QStringList> m_middle_hashes; // the source's packet hashes of each copied middle
    bool m_checking = false; // the parts are checked beside their runs
    // What the check of an encoded part found in its own file.
    struct Part_Found
    {
        QString problem; // it did not decode cleanly
        bool cancelled = false;
        QString errors; // the decoder's error output
        QStringList hashes;
        QList<QByteArray> pictures; // its first and last, small and grey (one when it holds one)
    };
    QMap<QString, Part_Found> m_part_checks; // by the part's path
    QList<QPair<QString, Part_Check_Run>> m_early_parts; // a part's check under way, by the part's path
};
