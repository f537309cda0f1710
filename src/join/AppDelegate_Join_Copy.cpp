/*
 * Joins videos by copying their streams, encoding again just what the plan asks for, and checks
 * the result before delivering it. There are two phases, each a Copy_Join_Work kept in m_Copy_Join
 * while its Step_Chain runs: the first probes the chosen files and ends in Copy_Join_Probed, which
 * opens the order window; the second is built by Start_Copy_Join and ends in Copy_Join_Ended.
 * Between them m_Copy_Join_Sources holds the probe results and array_Concatenate the order. A
 * failed or cancelled second phase brings the order window back for another try.
 */
#include "app/AppDelegate.h"

#include "app/Files.h"
#include "app/Object_Ask_First.h"
#include "join/Copy_Join_Plan.h"
#include "join/Step_Chain.h"
#include "join/Window_Order_Concatenate.h"
#include "media/Keyframe_Index.h"
#include "media/Media_Names.h"
#include "tools/Window_Progress.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QToolBar>

// The join without re-encoding as it goes on: its probes, then its runs and its check.
struct Copy_Join_Work
{
    Copy_Join_Work(AppDelegate &app, const QString &what)
        : busy(std::in_place, app, what)
    { }
    // Optional so that Copy_Join_Ended can end the busy state before the work itself goes.
    // Declared first, it is otherwise destroyed last, after the chain.
    std::optional<AppDelegate::Command_Scope> busy;
    Step_Chain chain;
    Copy_Join_Plan plan;
    QString destination; // asked before the first run
    // With two planned runs and three items of which just the second has a new part, this holds
    // -1, 2, -1 and packet_listing is 3.
    QList<int> part_probes; // for each item: the chain's result holding its part's probe, -1 for the source's
    int packet_listing = -1;
};

namespace {
const QString Failed = QStringLiteral("Join failed.");

// Puts the probed sources into the order of the paths; a path without a source is left out. The
// break matters when a file was chosen twice: two equal paths and two equal sources give two
// entries, not four.
QList<Join_Source> In_Order(const QList<Join_Source> &sources, const QStringList &order)
{
    QList<Join_Source> ordered;
    for (const QString &path : order) {
        for (const Join_Source &source : sources) {
            if (source.path == path) {
                ordered << source;
                break;
            }
        }
    }
    return ordered;
}

// The join's files are its alone, unless one of `in_use` (the video being edited, a joined video not yet
// saved) lives there.
void Remove_Join_Folder(const QString &folder, const QStringList &in_use)
{
    // An empty path would make QDir mean the current directory, and that would then be removed
    // with its contents.
    if (folder.isEmpty())
        return;
    // One such file lying directly in the folder keeps the whole folder.
    for (const QString &path : in_use) {
        if (!path.isEmpty() && Same_File(QFileInfo(path).path(), folder))
            return;
    }
    QDir(folder).removeRecursively();
}
} // namespace

// Needed for both phases, before the chain starts: it registers each run in m_Waiting_Runs while
// it lasts, which is how a Cancel reaches the chain. The lambdas hold the chain by reference, and
// the connections end with the chain because it is the sender.
void AppDelegate::Watch_Chain(Step_Chain &chain)
{
    connect(&chain, &Step_Chain::Run_Started, this, [this, &chain](Tool_Run *run) {
        m_Waiting_Runs.Add(run);
        // A Cancel between two runs stops the next one at once.
        if (m_Waiting_Runs.Cancel_Requested())
            chain.Cancel();
    });
    connect(&chain, &Step_Chain::Run_Ended, this, [this](Tool_Run *run) { m_Waiting_Runs.Remove(run); });
    // The chain reports fractions and the window wants percent: 0.25 becomes 25. The window is
    // checked because the probing phase does not open a progress sheet here.
    connect(&chain, &Step_Chain::Progress, this, [this](double fraction) {
        if (windowProgress)
            windowProgress->Set_Percent(float(fraction * 100.0));
    });
}

void AppDelegate::OnToolbarConcatenateWithoutReencoding(QObject *)
{
    if (Refuse_If_Busy() || !Unsaved_Join_Settled()
        || !Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        return;
    const QStringList chosen = dialogs().Open_Files(Video_Extensions(), true);
    if (chosen.size() < 2)
        return;
    if (!m_Join_Folder.Make(s_Output_Folder)) {
        dialogs().Alert(
            Failed,
            QStringLiteral("No folder for the join's files could be made in %1.").arg(s_Output_Folder),
            {QStringLiteral("Close")});
        return;
    }
    array_Concatenate = chosen;
    // Copy_Join_Probed appends to this list, so sources of an earlier join must go first.
    m_Copy_Join_Sources.clear();
    m_Copy_Join = std::make_shared<Copy_Join_Work>(
        *this, QStringLiteral("Join Without Re-encoding: reading the videos…"));
    Watch_Chain(m_Copy_Join->chain);
    // Queued, because the slot takes over the work and destroys it with its chain on return; that
    // must not happen while the chain is still emitting the signal.
    connect(&m_Copy_Join->chain, &Step_Chain::Finished, this, &AppDelegate::Copy_Join_Probed,
            Qt::QueuedConnection);
    // Only the streams are read (the packets counted, nothing decoded): a cancelled order costs nothing more.
    QList<Chain_Step> probes;
    const QString ffprobe = Probe_Program_Path(sffmpegPath, s_Application_Dir);
    // One probe for each file in the chosen order, so result k belongs to entry k of
    // array_Concatenate when Copy_Join_Probed reads them. The last field is true on the steps
    // whose output is parsed afterwards.
    for (const QString &source : chosen)
        probes << Chain_Step {QStringLiteral("Reading %1").arg(QFileInfo(source).fileName()),
                              ffprobe,
                              Join_Probe_Arguments(source),
                              {},
                              {},
                              {},
                              0,
                              true};
    m_Copy_Join->chain.Start(probes);
}

void AppDelegate::Copy_Join_Probed()
{
    // Moving the pointer out leaves m_Copy_Join empty, so a repeated call returns at once. The
    // local pointer ends the work, and with it the busy state, on whichever return is taken.
    const std::shared_ptr<Copy_Join_Work> work = std::move(m_Copy_Join);
    if (!work)
        return;
    // Asked before Ok, so that a cancelled chain ends quietly instead of being reported as a
    // failure.
    if (work->chain.Cancelled())
        return;
    if (!work->chain.Ok()) {
        Show_Failure(
            Failed,
            QStringLiteral("%1 did not succeed. %2").arg(work->chain.Failed_Step(), work->chain.Problem()),
            work->chain.Failed_Result());
        return;
    }
    const QList<Run_Result> results = work->chain.Results();
    m_Join_Details.clear();
    for (qsizetype k = 0; k < array_Concatenate.size(); ++k) {
        const QString &path = array_Concatenate.at(k);
        const Join_Source source = Parse_Join_Probe(path, results.value(k).output, QFileInfo(path).size());
        // One unusable file stops the join before the order window opens.
        if (!source.problem.isEmpty()) {
            dialogs().Alert(
                Failed,
                QStringLiteral("%1 cannot be joined. %2").arg(QFileInfo(path).fileName(), source.problem),
                {QStringLiteral("Close")});
            return;
        }
        m_Copy_Join_Sources << source;
        m_Join_Details.insert(path,
                              {Join_Duration_Text(source), Join_Size_Text(source), Join_Codec_Text(source)});
    }
    if (p_Window_Order_Concatenate)
        p_Window_Order_Concatenate->deleteLater();
    p_Window_Order_Concatenate = new Window_Order_Concatenate(this, window, true);
    p_Window_Order_Concatenate->show();
}

// The key is the original file for this join and the converted file for the re-encoding one. An
// unknown path gives an empty list.
QStringList AppDelegate::Join_Row_Details(const QString &path) const
{
    return m_Join_Details.value(path);
}

// Planned anew at each call, because changing the order can change which files must be encoded
// again to match the first. The plan serves just the note; Start_Copy_Join makes its own.
QString AppDelegate::Join_Order_Note(bool copy_join) const
{
    if (!copy_join)
        return QString();
    return Copy_Join_Note(Plan_Copy_Join(In_Order(m_Copy_Join_Sources, array_Concatenate),
                                         m_Join_Folder.Sources_Folder(), m_Join_Folder.Path()));
}

// Clears up after either kind of join: the converted files of the one and the probed sources of
// the other. The work folder stays if the edited video or an unsaved join is in it.
void AppDelegate::Cancel_Join_Order()
{
    if (p_Window_Order_Concatenate) {
        p_Window_Order_Concatenate->deleteLater();
        p_Window_Order_Concatenate = nullptr;
    }
    Remove_Join_Folder(m_Join_Folder.Path(), {s_File_Path, s_Unsaved_Join});
    arrayMPGs.clear();
    m_Copy_Join_Sources.clear();
    m_Join_Details.clear();
}

void AppDelegate::Start_Copy_Join()
{
    // Shows the order window again on the early returns below, so the user's order is not lost.
    const auto again = [this] {
        if (p_Window_Order_Concatenate)
            p_Window_Order_Concatenate->show();
    };
    if (Refuse_If_Busy() || !Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        return again();
    const QList<Join_Source> sources = In_Order(m_Copy_Join_Sources, array_Concatenate);
    // A name nothing has: no earlier result, least of all the video being edited, is replaced.
    QString base = m_Join_Folder.Path() + QStringLiteral("/joined");
    // Looks for a base name that no file has with any extension, since the plan settles the
    // extension later. With joined.mp4 and joined-2.mkv present, the first test moves on to
    // joined-2, the second to joined-3, and the third finds it free.
    for (int n = 2;
         !QDir(m_Join_Folder.Path()).entryList({QFileInfo(base).fileName() + QStringLiteral(".*")}).isEmpty();
         ++n)
        base = m_Join_Folder.Path() + QStringLiteral("/joined-%1").arg(n);
    Copy_Join_Plan plan = Plan_Copy_Join(sources, m_Join_Folder.Sources_Folder(), base);
    if (!plan.refusal.isEmpty()) {
        dialogs().Alert(Failed, plan.refusal, {QStringLiteral("Close")});
        return again();
    }
    // Asked before the work, as the other commands of ours do; the join is made in the work folder and
    // moved there when it has passed its check.
    const QString destination = Object_Ask_First(*m_Destinations, remembered())
                                    .Ask_File(QStringLiteral("Save the joined video"), sources.first().path,
                                              QStringLiteral("joined"), QFileInfo(plan.output).suffix());
    // No destination was chosen: nothing has run yet, so going back to the order window is enough.
    if (destination.isEmpty())
        return again();
    auto work = std::make_shared<Copy_Join_Work>(*this, QStringLiteral("Join Without Re-encoding: joining…"));
    work->plan = plan;
    work->destination = destination;
    QList<Chain_Step> steps;
    QStringList parts;
    // The part of each item, whether a new file or the source itself, for the step that reads the
    // concat list.
    for (const Join_Item &item : std::as_const(plan.items))
        parts << item.part;
    for (const Fast_Part &part : std::as_const(plan.steps)) {
        Chain_Step step {part.step,    sffmpegPath,    Our_Encoder_Arguments(part.arguments),
                         {part.path},  part.list_path, part.list_text,
                         part.seconds, false};
        // The files of the concat list are named in no argument: the run's box must let it read them.
        if (!part.list_path.isEmpty())
            step.inputs = parts;
        steps << step;
    }
    // The self-check reads what was made: each new part's packets, then the joined file's.
    const QString ffprobe = Probe_Program_Path(sffmpegPath, s_Application_Dir);
    for (const Join_Item &item : std::as_const(plan.items)) {
        // The item is joined from the user's own file, which the first phase has already probed;
        // -1 tells Copy_Join_Ended to use that result.
        if (item.part == item.source.path) {
            work->part_probes << -1;
            continue;
        }
        // The size before appending is the index this step's result will have in the chain.
        work->part_probes << int(steps.size());
        steps << Chain_Step {QStringLiteral("Checking %1").arg(QFileInfo(item.part).fileName()),
                             ffprobe,
                             Join_Probe_Arguments(item.part),
                             {},
                             {},
                             {},
                             0,
                             true};
    }
    work->packet_listing = int(steps.size());
    steps << Chain_Step {QStringLiteral("Checking the joined video"),
                         ffprobe,
                         Join_Packet_Arguments(plan.output),
                         {},
                         {},
                         {},
                         0,
                         true};
    // Stored before the chain starts, since Copy_Join_Ended finds its work through this member.
    m_Copy_Join = work;
    Watch_Chain(work->chain);
    connect(&work->chain, &Step_Chain::Finished, this, &AppDelegate::Copy_Join_Ended, Qt::QueuedConnection);
    Begin_Progress_Sheet();
    work->chain.Start(steps);
}

void AppDelegate::Copy_Join_Ended()
{
    const std::shared_ptr<Copy_Join_Work> work = std::move(m_Copy_Join);
    if (!work)
        return;
    // Done ahead of the early returns, so the progress sheet is gone before a message or the order
    // window appears.
    End_Progress_Sheet();
    const Copy_Join_Plan &plan = work->plan;
    // A part can be the user's own source; the comparison keeps that file from being deleted.
    const auto remove_parts = [&plan] {
        for (const Join_Item &item : plan.items) {
            if (item.part != item.source.path)
                Remove_File(item.part);
        }
        for (const Fast_Part &step : plan.steps) {
            if (!step.list_path.isEmpty())
                Remove_File(step.list_path);
        }
    };
    const auto again = [this] {
        if (p_Window_Order_Concatenate)
            p_Window_Order_Concatenate->show();
    };
    if (work->chain.Cancelled())
        return again();
    if (!work->chain.Ok()) {
        Show_Failure(
            Failed,
            QStringLiteral("%1 did not succeed. %2").arg(work->chain.Failed_Step(), work->chain.Problem()),
            work->chain.Failed_Result());
        return again();
    }
    const QList<Run_Result> results = work->chain.Results();
    QList<Join_Source> parts;
    for (qsizetype k = 0; k < plan.items.size(); ++k) {
        const Join_Item &item = plan.items.at(k);
        // Falls back to -1, and so to the source's earlier probe, when no index was recorded.
        const int probe = work->part_probes.value(k, -1);
        parts << (probe < 0 ? item.source
                            : Parse_Join_Probe(item.part, results.value(probe).output,
                                               QFileInfo(item.part).size()));
    }
    const QString problem =
        Copy_Join_Check_Problem(parts, plan.sound_tracks, results.value(work->packet_listing).output);
    // Must follow the loop above, which still reads the sizes of the parts from disk.
    remove_parts();
    if (!problem.isEmpty()) {
        Remove_File(plan.output);
        dialogs().Alert(Failed, QStringLiteral("The joined video did not pass its check. %1").arg(problem),
                        {QStringLiteral("Close")});
        return again();
    }
    // Closed only now that the check has passed; until here a failure could still need it.
    if (p_Window_Order_Concatenate) {
        p_Window_Order_Concatenate->close();
        p_Window_Order_Concatenate->deleteLater();
        p_Window_Order_Concatenate = nullptr;
    }
    Object_Ask_First ask(*m_Destinations, remembered());
    // If the delivery does not succeed, the edited video and its segments stay as they are.
    if (!ask.Deliver(plan.output, work->destination))
        return;
    // Comes after Deliver, which needs the joined file from this folder. s_File_Path still names
    // the video edited so far, so an earlier join that is open keeps the folder.
    Remove_Join_Folder(m_Join_Folder.Path(), {s_File_Path, s_Unsaved_Join});
    work->busy.reset(); // the work is done: the window is free again while the user reads the result
    ask.Tell_Saved(QStringLiteral("Videos joined successfully."), work->destination);
    // The joined video is saved, so it is edited from where it was saved, with nothing left to ask about.
    array_Segments.clear();
    s_File_Path = work->destination;
    s_File_URL = QUrl::fromLocalFile(work->destination);
    b_Open_File_Processed = false;
    SetupVideoPreview();
}
