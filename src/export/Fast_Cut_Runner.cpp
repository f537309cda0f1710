#include "Fast_Cut_Runner.h"

#include "app/AppDelegate.h"
#include "app/Files.h"
#include "app/Qt_Dialogs.h"
#include "export/Export_Plan.h"
#include "export/Picture_Check.h"
#include "media/Keyframe_Index.h"
#include "media/Keyframe_Wait.h"
#include "tools/Tool_Run.h"
#include "tools/Window_Progress.h"

#include "tools/Job.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>

namespace {

// Gives Fail a result that ends the command without an alert.
Run_Result Cancelled()
{
    Run_Result result;
    result.cancelled = true;
    return result;
}

// What a decoder that failed said, in its first lines, or its status.
QString Decoder_Words(const Run_Result &run)
{
    const QString tail = run.error_tail.trimmed();
    if (tail.isEmpty())
        return QStringLiteral("the decoder ended with status %1.").arg(run.exit_code);
    return tail.section(u'\n', 0, 2);
}

// What a run of the check that ended badly says of the file; empty when it ended well.
QString Decoding_Problem(const Run_Result &run)
{
    if (run.started && !run.crashed && run.exit_code != 0)
        return QStringLiteral("It could not be decoded: %1").arg(Decoder_Words(run));
    if (!run.started || run.crashed)
        return QStringLiteral("The check could not run.");
    return QString();
}

bool Is_Encoded(const Fast_Part &part)
{
    return part.kind == Fast_Part::Head || part.kind == Fast_Part::Tail || part.kind == Fast_Part::Whole;
}

// The same source packets, whoever reads them.
QString Middle_Key(const Copied_Middle &middle)
{
    return (middle.input + QStringList {middle.video} + middle.output
            + QStringList {QString::number(middle.count)})
        .join(u'\n');
}

// The first of the runs that has ended, or -1.
template<typename T> qsizetype First_Ended(const QList<QPair<Tool_Run *, T>> &runs)
{
    for (qsizetype k = 0; k < runs.size(); ++k) {
        if (runs.at(k).first->Is_Finished())
            return k;
    }
    return -1;
}

// Wakes the awaiting command when one of the runs still going ends.
template<typename T> void Wake_On_Any_End(Any_Signal &finished, const QList<QPair<Tool_Run *, T>> &runs)
{
    for (const auto &run : runs) {
        if (!run.first->Is_Finished())
            finished.On(run.first, &Tool_Run::Finished);
    }
}

QString Text_Of(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

Fast_Cut_Runner::Fast_Cut_Runner(AppDelegate &app, Fast_Cut_Setup setup)
    : m_app(app)
    , m_setup(std::move(setup))
{ }

Fast_Cut_Runner::~Fast_Cut_Runner()
{
    Stop_Pending_Checks();
    for (const QString &path : std::as_const(m_parts))
        Remove_File(path);
}

Task<bool> Fast_Cut_Runner::Prepare(QPointer<Keyframe_Index> index)
{
    const bool read = co_await Keyframes_Read(index, m_setup.sheet);
    if (!read) {
        m_app.End_Progress_Sheet();
        co_return false;
    }
    m_source.video = m_setup.video;
    m_source.list = index && index->Video() == m_setup.video ? index->List() : Keyframe_List();
    m_source.has_audio = m_setup.has_audio;
    m_source.duration = m_setup.duration;
    m_source.tracks = Plan_Fast_Tracks(m_setup.video, m_setup.tracks, Supported(), m_setup.container);
    co_return true;
}

void Fast_Cut_Runner::Fail(const QString &step, const QString &problem, const Run_Result &result)
{
    Stop_Pending_Checks();
    m_app.End_Progress_Sheet();
    Remove_Outputs();
    if (!result.cancelled)
        m_app.Show_Failure(m_setup.failure_message,
                           QStringLiteral("%1 did not succeed. %2").arg(step, problem), result);
}

void Fast_Cut_Runner::Remove_Outputs()
{
    for (const QString &path : std::as_const(m_outputs))
        Remove_File(path);
    // Forgotten once removed, so a later call does not touch files that may since have been
    // written at those paths.
    m_outputs.clear();
}

bool Fast_Cut_Runner::Write_Texts(const Fast_Part &part)
{
    QList<QPair<QString, QString>> texts = part.texts;
    if (!part.list_path.isEmpty())
        texts.prepend(qMakePair(part.list_path, part.list_text));
    for (const auto &[text_path, text] : std::as_const(texts)) {
        m_parts << text_path;
        QFile list(text_path);
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || list.write(text.toUtf8()) != text.toUtf8().size()) {
            Fail(part.step, QStringLiteral("%1 could not be written.").arg(text_path), Run_Result());
            return false;
        }
    }
    return true;
}

Task<bool> Fast_Cut_Runner::Run_Side_By_Side(QList<Side_Job> jobs)
{
    for (const Side_Job &job : std::as_const(jobs)) {
        for (const QString &path : job.check ? job.outputs : QStringList {job.part.path}) {
            if (!m_outputs.contains(path) && !m_parts.contains(path))
                m_parts << path;
            Remove_File(path);
        }
    }
    // Short encodes leave cores idle (each waits on its decoder and its lookahead): as many at once as the
    // machine has cores keep them busy. The copies, which only read, go first; the encodes longest first.
    const int width = std::clamp(QThread::idealThreadCount(), 2, 8);
    auto cost = [](const Side_Job &job) {
        if (job.check)
            return 1;
        if (job.part.kind == Fast_Part::Middle)
            return 1 << 30;
        if (job.part.kind == Fast_Part::Sound)
            return 1 << 29;
        return 2 + job.part.frames;
    };
    std::stable_sort(jobs.begin(), jobs.end(),
                     [&cost](const Side_Job &a, const Side_Job &b) { return cost(a) > cost(b); });
    // The check's decoding of the source fills the cores the parts leave idle, and what has not started when
    // the parts are done starts then: it is awaited only where the check needs it.
    auto start_check = [this](const Side_Job &job) {
        auto *run = new Tool_Run(&m_app);
        run->Set_Outputs(job.outputs);
        m_app.waitingRuns().Add(run);
        qCDebug(lcTrace) << "Fast cut:" << job.part.step << job.part.arguments;
        run->Start(m_setup.ffmpeg, job.part.arguments);
        m_pending_checks.append(qMakePair(run, job.part.path));
    };
    auto checks_running = [this] {
        return std::count_if(
            m_pending_checks.cbegin(), m_pending_checks.cend(),
            [](const QPair<Tool_Run *, QString> &check) { return !check.first->Is_Finished(); });
    };
    const qsizetype total =
        std::count_if(jobs.cbegin(), jobs.cend(), [](const Side_Job &job) { return !job.check; });
    QList<Side_Job> waiting; // until the parts they follow have ended
    for (qsizetype k = jobs.size() - 1; k >= 0; --k) {
        if (!jobs.at(k).after.isEmpty())
            waiting.prepend(jobs.takeAt(k));
    }
    QStringList ended_parts;
    QList<QPair<Tool_Run *, Side_Job>> running;
    int done = 0;
    bool cancelled = false;
    bool failed = false;
    QString failed_step, failure;
    Run_Result failed_result;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // A Cancel pressed while this loop awaited a check (no child of its own ended for it) stops the
        // parts not yet begun as well: none starts after it.
        if (m_app.Cancel_Requested() && !failed)
            cancelled = true;
        // A part does not wait for the check's runs, which take the places the parts leave.
        while (!jobs.isEmpty() && !failed && !cancelled) {
            if (jobs.first().check ? running.size() + checks_running() >= width : running.size() >= width)
                break;
            const Side_Job job = jobs.takeFirst();
            if (job.check) {
                start_check(job);
                continue;
            }
            if (!Write_Texts(job.part)) {
                for (const auto &other : std::as_const(running)) {
                    m_app.waitingRuns().Remove(other.first);
                    delete other.first; // stops the child and removes what it half wrote
                }
                co_return false;
            }
            m_part_checks.remove(job.part.path);
            auto *run = new Tool_Run(&m_app);
            running.append(qMakePair(run, job));
            QStringList arguments =
                Beside_Other_Parts(job.part, m_app.Our_Encoder_Arguments(job.part.arguments), width);
            QStringList outputs {job.part.path};
            // A copy hashes what it copies as it goes: the check needs not read the source again for it.
            if (m_checking && job.part.kind == Fast_Part::Middle) {
                const QString hashes = Copy_Hashes_Path(job.part);
                arguments = With_Packet_Hashes(arguments, job.part, Codec_Name(), hashes);
                outputs << hashes;
                if (!m_parts.contains(hashes))
                    m_parts << hashes;
                Remove_File(hashes);
            }
            // Registered as the watched run is, so that quitting stops it and removes what it half wrote.
            run->Set_Outputs(outputs);
            m_app.waitingRuns().Add(run);
            qCDebug(lcTrace) << "Fast cut:" << job.part.step << arguments;
            run->Start(m_setup.ffmpeg, arguments);
        }
        // Parts left running: none queued (else they would have started), none waiting for them.
        if (running.isEmpty())
            break;
        // The first of the runs to end, in a later turn of the event loop.
        const qsizetype ended = First_Ended(running);
        if (ended < 0) {
            Any_Signal finished;
            Wake_On_Any_End(finished, running);
            Wake_On_Any_End(finished, m_pending_checks);
            co_await finished;
            continue;
        }
        const QPair<Tool_Run *, Side_Job> taken = running.takeAt(ended);
        Tool_Run *run = taken.first;
        const Side_Job &job = taken.second;
        m_app.waitingRuns().Remove(run);
        const Run_Result result = run->Result();
        run->deleteLater();
        qCInfo(lcTrace, "Fast cut: %s ended %.2f s into the parts", qUtf8Printable(job.part.step),
               clock.elapsed() / 1000.0);
        // Both Cancels (the sheet's, the status bar's) stop every registered run: no more start.
        if (result.cancelled && !failed)
            cancelled = true;
        if (!cancelled && !failed) {
            Run_Result probed = result;
            if (probed.last_time == 0.0)
                probed.last_time = -1;
            const QString problem = co_await Part_Problem(job.part, probed);
            // A read back stopped by the Cancel says nothing about the part.
            if (m_app.Cancel_Requested()) {
                cancelled = true;
            } else if (problem.isEmpty()) {
                ended_parts << job.part.path;
                if (m_checking && Is_Encoded(job.part))
                    Add_Part_Check(job.part, jobs);
                if (m_checking && job.part.kind == Fast_Part::Middle) {
                    if (const std::optional<Copied_Middle> middle = Middle_Of(job.part))
                        m_middle_hashes.insert(Middle_Key(*middle),
                                               Packet_Hashes(Text_Of(Copy_Hashes_Path(job.part))));
                    Remove_File(Copy_Hashes_Path(job.part));
                }
            } else if (result.ok() && job.part.kind != Fast_Part::Sound && job.part.kind != Fast_Part::Join
                       && job.part.kind != Fast_Part::Subtitles) {
                // A picture part that ended well but wrote no picture (a copy from a keyframe
                // ffmpeg does not seek to): its segment takes the slow way, as a failed check does.
                qWarning("Fast cut: %s wrote no picture: %s", qUtf8Printable(job.part.step),
                         qUtf8Printable(problem));
                m_no_picture.insert(job.part.path, problem);
                Remove_File(job.part.path);
                // What follows it waits for the slow way.
                const QString path = job.part.path;
                waiting.removeIf([&path](const Side_Job &later) { return later.after.contains(path); });
            } else {
                failed = true;
                failed_step = job.part.step;
                failure = problem;
                failed_result = result;
                for (const auto &other : std::as_const(running))
                    other.first->Cancel();
            }
        }
        // A segment's join goes as soon as its parts are there, before what is still queued.
        for (qsizetype k = waiting.size() - 1; k >= 0; --k) {
            const QStringList &after = waiting.at(k).after;
            if (std::all_of(after.cbegin(), after.cend(),
                            [&](const QString &path) { return ended_parts.contains(path); }))
                jobs.prepend(waiting.takeAt(k));
        }
        ++done;
        if (m_setup.sheet)
            m_setup.sheet->Set_Percent(100.0f * float(done) / float(std::max<qsizetype>(1, total)));
    }
    qCInfo(lcTrace, "Fast cut: %d runs side by side took %.2f s", int(total), clock.elapsed() / 1000.0);
    if (!cancelled && !failed) {
        for (const Side_Job &job : std::as_const(jobs))
            start_check(job);
    }
    if (cancelled) {
        Fail(QString(), QString(), Cancelled());
        co_return false;
    }
    if (failed) {
        Fail(failed_step, failure, failed_result);
        co_return false;
    }
    co_return true;
}

Task<QString> Fast_Cut_Runner::Part_Problem(Fast_Part part, Run_Result result)
{
    // A span may hold no subtitle line at all: its file is then rightly without media.
    if (part.kind == Fast_Part::Subtitles && result.ok() && QFileInfo::exists(part.path))
        co_return QString();
    co_return co_await m_app.Run_Problem_Async(part.path, result);
}

Task<bool> Fast_Cut_Runner::Run_Parts(QList<Fast_Part> parts)
{
    for (const Fast_Part &part : std::as_const(parts)) {
        if (!m_outputs.contains(part.path) && !m_parts.contains(part.path))
            m_parts << part.path;
        Remove_File(part.path);
        // Made again, alone: what a file it had before showed is no longer known (its file is decoded whole).
        m_part_checks.remove(part.path);
        if (!Write_Texts(part))
            co_return false;
        if (m_setup.set_progress_scale)
            m_setup.set_progress_scale(std::max(0.0, part.seconds));
        QElapsedTimer clock;
        clock.start();
        const QStringList arguments = m_app.Our_Encoder_Arguments(part.arguments);
        const QStringList outputs {part.path};
        const Run_Result result = co_await m_app.Run_Watched_Async(Run_Kind::Slice_Cut, arguments, outputs);
        qCInfo(lcTrace, "Fast cut: %s took %.2f s", qUtf8Printable(part.step), clock.elapsed() / 1000.0);
        // A part of a single picture reports a clock of 0: let the output be probed instead.
        Run_Result probed = result;
        if (probed.last_time == 0.0)
            probed.last_time = -1;
        const QString problem = co_await Part_Problem(part, probed);
        if (!problem.isEmpty()) {
            Fail(part.step, problem, result);
            co_return false;
        }
    }
    co_return true;
}

Task<QList<Run_Result>> Fast_Cut_Runner::Run_Together(QList<Check_Run> runs)
{
    const int width = std::clamp(QThread::idealThreadCount(), 2, 8);
    QList<Run_Result> results(runs.size());
    QList<QPair<Tool_Run *, qsizetype>> running;
    qsizetype next = 0;
    bool cancelled = false;
    for (;;) {
        if (m_app.waitingRuns().Cancel_Requested())
            cancelled = true;
        while (!cancelled && running.size() < width && next < runs.size()) {
            const Check_Run &check = runs.at(next);
            for (const QString &output : check.outputs) {
                if (!m_parts.contains(output))
                    m_parts << output;
                Remove_File(output);
            }
            auto *run = new Tool_Run(&m_app);
            run->Set_Outputs(check.outputs);
            m_app.waitingRuns().Add(run);
            qCDebug(lcTrace) << "Fast cut: check" << check.arguments;
            run->Start(check.program, check.arguments);
            running.append(qMakePair(run, next++));
        }
        if (running.isEmpty())
            break;
        const qsizetype ended = First_Ended(running);
        if (ended < 0) {
            Any_Signal finished;
            Wake_On_Any_End(finished, running);
            co_await finished;
            continue;
        }
        const QPair<Tool_Run *, qsizetype> taken = running.takeAt(ended);
        m_app.waitingRuns().Remove(taken.first);
        results[taken.second] = taken.first->Result();
        taken.first->deleteLater();
        if (results.at(taken.second).cancelled)
            cancelled = true;
    }
    // Those a Cancel kept from starting.
    for (qsizetype k = next; k < runs.size(); ++k)
        results[k].cancelled = true;
    co_return results;
}

Task<Fast_Cut_Runner::Check_Result> Fast_Cut_Runner::Check(QString path, QList<Fast_Segment> segments)
{
    int frames = 0;
    double seconds = 0;
    for (const Fast_Segment &segment : segments) {
        frames += segment.frames;
        seconds += segment.end - segment.start;
    }
    const QString report = path + QStringLiteral(".length.txt");
    const QString codec = m_source.list.stream.value(QStringLiteral("codec_name"));
    const QString prefix = path + QStringLiteral(".check_");
    const QString hashes = prefix + QStringLiteral("hashes.txt");
    // The packets, which ffprobe lists without decoding (the count, the lengths and where the pictures lie),
    // beside their hashes and the sound's decoding.
    QElapsedTimer clock;
    clock.start();
    const QList<Check_Run> reading = {{m_setup.ffprobe, Packet_Report_Arguments(path, report), {report}},
                                      {m_setup.ffmpeg, Packet_Hash_Arguments(path, codec, hashes), {hashes}}};
    const QList<Run_Result> read = co_await Run_Together(reading);
    const Run_Result &measured = read.at(0);
    if (measured.cancelled || read.at(1).cancelled)
        co_return Check_Result {QStringLiteral("It was cancelled."), true};
    if (!measured.ok())
        co_return Check_Result {QStringLiteral("The check could not run.")};
    qCInfo(lcTrace, "Fast cut: listing and hashing the packets of %s took %.2f s",
           qUtf8Printable(QFileInfo(path).fileName()), clock.elapsed() / 1000.0);
    const QString listed = Text_Of(report);
    const Packet_Report packets = Parse_Packet_Report(listed);
    // Each shown packet is one picture; the decodes below cover every picture that was not copied.
    const QString counted = QStringLiteral("frame=%1\nprogress=end\n").arg(packets.pictures.size());
    const double interval = Longest_Picture(m_source.list, segments);
    if (const QString problem = Check_Problem(counted, listed, QString(), frames, seconds, interval);
        !problem.isEmpty())
        co_return Check_Result {problem};
    const QList<Edge_Picture> edges = Edge_Pictures(segments, m_source.list.frames);
    // Encoded parts checked from their own files: here only their packets are compared, and the copied
    // middles' first pictures decoded.
    const bool parts_checked = Parts_Checked(segments);
    QList<Edge_Picture> decoded_edges = edges;
    if (parts_checked)
        decoded_edges.removeIf([](const Edge_Picture &edge) { return !edge.copied; });
    const Packet_Check_Run plan =
        Plan_Packet_Check(path, segments, decoded_edges, packets, codec, prefix,
                          parts_checked ? std::optional(Seam_Windows(segments)) : std::nullopt);
    // Every window decoded on its own, side by side, and the middles' source packets not yet read.
    const QList<Copied_Middle> middles = Copied_Middles(segments);
    QList<Check_Run> decoding;
    for (const Window_Run &window : plan.windows)
        decoding << Check_Run {m_setup.ffmpeg, window.arguments,
                               window.pictures.isEmpty() ? QStringList() : QStringList {window.pictures}};
    // A middle whose copy hashed its packets is not read again; one that was not (or whose hashes were
    // lost) is read from the source as its copy read it.
    auto middle_runs = [&](QList<Check_Run> &runs, const QStringList &skipped) {
        QMap<qsizetype, qsizetype> added; // middle, run
        for (qsizetype k = 0; k < middles.size(); ++k) {
            const QString key = Middle_Key(middles.at(k));
            if (m_middle_hashes.contains(key) || skipped.contains(key))
                continue;
            added.insert(k, runs.size());
            runs << Check_Run {m_setup.ffmpeg, plan.middle_arguments.at(k), {plan.middle_hashes.at(k)}};
        }
        return added;
    };
    const QMap<qsizetype, qsizetype> read_now = middle_runs(decoding, {});
    QList<Run_Result> decoded = co_await Run_Together(decoding);
    // What was read of the source beside the parts.
    co_await Take_Early_Checks();
    QList<Check_Run> again;
    const QMap<qsizetype, qsizetype> read_again = middle_runs(again, {});
    decoded += co_await Run_Together(again);
    qCInfo(lcTrace, "Fast cut: checking %s took %.2f s", qUtf8Printable(QFileInfo(path).fileName()),
           clock.elapsed() / 1000.0);
    for (auto it = read_now.cbegin(); it != read_now.cend(); ++it) {
        if (decoded.at(it.value()).ok())
            m_middle_hashes.insert(Middle_Key(middles.at(it.key())),
                                   Packet_Hashes(Text_Of(plan.middle_hashes.at(it.key()))));
        Remove_File(plan.middle_hashes.at(it.key()));
    }
    for (auto it = read_again.cbegin(); it != read_again.cend(); ++it) {
        if (decoded.at(decoding.size() + it.value()).ok())
            m_middle_hashes.insert(Middle_Key(middles.at(it.key())),
                                   Packet_Hashes(Text_Of(plan.middle_hashes.at(it.key()))));
        Remove_File(plan.middle_hashes.at(it.key()));
    }
    QString errors;
    QList<Part_Packets> parts = Picture_Part_Packets(segments);
    for (const Run_Result &run : QList<Run_Result> {read.at(1)} + decoded) {
        if (run.cancelled)
            co_return Check_Result {QStringLiteral("It was cancelled."), true};
    }
    for (const Part_Packets &part : std::as_const(parts)) {
        if (parts_checked && part.kind != Fast_Part::Middle && m_part_checks.value(part.path).cancelled)
            co_return Check_Result {QStringLiteral("It was cancelled."), true};
    }
    for (const Run_Result &run : QList<Run_Result> {read.at(1)} + decoded) {
        if (const QString problem = Decoding_Problem(run); !problem.isEmpty())
            co_return Check_Result {problem};
        errors += run.error_tail;
    }
    // Each encoded part's own decode stands for its pictures here: the same packets, from its own keyframe.
    for (Part_Packets &part : parts) {
        if (part.kind == Fast_Part::Middle) {
            for (const Copied_Middle &middle : middles) {
                if (middle.first == part.first)
                    part.hashes = m_middle_hashes.value(Middle_Key(middle));
            }
            continue;
        }
        if (!parts_checked)
            continue;
        const Part_Found found = m_part_checks.value(part.path);
        if (!found.problem.isEmpty())
            co_return Check_Result {found.problem};
        errors += found.errors;
        part.hashes = found.hashes;
    }
    if (const QString problem = Check_Problem(counted, listed, errors, frames, seconds, interval);
        !problem.isEmpty())
        co_return Check_Result {problem};
    if (!parts_checked)
        parts.removeIf([](const Part_Packets &part) { return part.kind != Fast_Part::Middle; });
    if (const QString problem = Part_Packets_Problem(parts, Packet_Hashes(Text_Of(hashes)));
        !problem.isEmpty())
        co_return Check_Result {problem};
    Remove_File(hashes);
    QByteArray pictures;
    for (const Window_Run &window : plan.windows) {
        if (window.pictures.isEmpty())
            continue;
        QFile file(window.pictures);
        if (file.open(QIODevice::ReadOnly))
            pictures += file.readAll();
        file.close();
        Remove_File(window.pictures);
    }
    if (parts_checked) {
        pictures = Edge_Pictures_Of_Parts(segments, edges, pictures);
        if (pictures.isEmpty() && !edges.isEmpty())
            co_return Check_Result {QStringLiteral("Its first and last pictures could not be read back.")};
    }
    const Check_Result compared = co_await Check_Edge_Pictures(path, edges, pictures);
    co_return compared;
}

Task<Fast_Cut_Runner::Check_Result>
Fast_Cut_Runner::Check_Edge_Pictures(QString path, QList<Edge_Picture> edges, QByteArray pictures)
{
    // The source's own decode of the same pictures and their neighbours.
    QElapsedTimer clock;
    clock.start();
    // Those not decoded beside the parts.
    QList<Edge_Picture> missing;
    for (const Edge_Picture &edge : std::as_const(edges)) {
        const QList<qint64> compared = Compared_Source_Pictures(edge, m_source.list.frames.size());
        if (std::any_of(compared.cbegin(), compared.cend(),
                        [this](qint64 picture) { return !m_sought.contains(picture); }))
            missing << edge;
    }
    const QList<Source_Pictures_Run> runs = Source_Pictures_Runs(missing, path + QStringLiteral(".source_"));
    for (const Source_Pictures_Run &run : runs) {
        m_parts << run.path;
        Remove_File(run.path);
        const QStringList outputs {run.path};
        const Run_Result result =
            co_await m_app.Run_Watched_Async(Run_Kind::Audio_Copy, run.arguments, outputs);
        if (result.cancelled)
            co_return Check_Result {QStringLiteral("It was cancelled."), true};
        if (!result.ok())
            co_return Check_Result {
                QStringLiteral("The source's pictures could not be decoded to compare: %1")
                    .arg(Decoder_Words(result))};
        Take_Source_Pictures(run);
    }
    const QMap<qint64, QByteArray> &source = m_source_pictures;
    const QString problem = Edge_Picture_Problem(edges, pictures, source);
    qCInfo(lcTrace, "Fast cut: comparing the %d edge pictures of %s took %.2f s", int(edges.size()),
           qUtf8Printable(QFileInfo(path).fileName()), clock.elapsed() / 1000.0);
    co_return Check_Result {problem};
}

// Checks a segment; one that fails is redone the slow way and checked again. False when it still fails
// (reported) or the user cancelled.
Task<bool> Fast_Cut_Runner::Check_Segment(qsizetype index, QPair<double, double> times, bool with_sound)
{
    const QList<Fast_Segment> first {m_segments.at(index)};
    Check_Result check = co_await Check(m_segments.at(index).path, first);
    if (!check.cancelled && !check.problem.isEmpty() && m_segments.at(index).slow_reason.isEmpty()) {
        Fast_Segment &segment = m_segments[index];
        qWarning("Fast cut: segment %d failed its check, redone the slow way: %s", segment.number,
                 qUtf8Printable(check.problem));
        segment = Plan_Slow_Segment(m_source, times.first, times.second, segment.number, segment.path,
                                    m_setup.work_folder, with_sound,
                                    QStringLiteral("its check failed: %1").arg(check.problem));
        const bool redone = co_await Run_Parts(segment.parts);
        if (!redone)
            co_return false;
        const QList<Fast_Segment> again {m_segments.at(index)};
        check = co_await Check(m_segments.at(index).path, again);
    }
    if (check.cancelled) {
        Fail(QString(), check.problem, Cancelled());
        co_return false;
    }
    if (!check.problem.isEmpty()) {
        Fail(QStringLiteral("Checking segment %1").arg(m_segments.at(index).number), check.problem,
             Run_Result());
        co_return false;
    }
    co_return true;
}

Task<bool> Fast_Cut_Runner::Cut(QList<QPair<double, double>> times, bool with_sound, int first_index)
{
    const QString folder = m_setup.work_folder;
    m_times = times;
    m_with_sound = with_sound;
    for (qsizetype k = 0; k < times.size(); ++k) {
        const QString path =
            Segment_Path(folder, first_index + int(k), Fast_Segment_Extension(m_source, with_sound));
        m_outputs << path;
        m_segments << Plan_Fast_Segment(m_source, times.at(k).first, times.at(k).second, int(k) + 1, path,
                                        folder, with_sound);
    }
    // Every part depends on the source alone but the joins and those that wait, which follow their segment's
    // other parts (and each other, in order) at once; all run side by side, and so does the check's reading
    // of the source around every cut.
    QList<Side_Job> jobs;
    for (const Fast_Segment &segment : std::as_const(m_segments)) {
        QStringList parts;
        for (const Fast_Part &part : segment.parts) {
            if (part.kind != Fast_Part::Join && !part.waits) {
                jobs << Side_Job(part);
                parts << part.path;
            }
        }
        for (const Fast_Part &part : segment.parts) {
            if (part.kind == Fast_Part::Join || part.waits) {
                jobs << Side_Job(part, parts);
                parts << part.path;
            }
        }
    }
    if (!with_sound && Supported()) {
        for (const Fast_Part &part : Trim_Sound_Parts())
            jobs << Side_Job(part);
    }
    // Segment files of their own are checked at once; those of a trim through the joined file.
    const bool checked = with_sound && Checkable();
    m_checking = checked || (Checkable() && m_setup.check);
    if (m_checking)
        jobs << Source_Picture_Jobs();
    const bool parts_done = co_await Run_Side_By_Side(jobs);
    if (!parts_done)
        co_return false;
    for (qsizetype k = 0; k < m_segments.size(); ++k) {
        const int number = m_segments.at(k).number;
        QString no_picture;
        for (const Fast_Part &part : std::as_const(m_segments.at(k).parts))
            no_picture = m_no_picture.value(part.path, no_picture);
        if (!no_picture.isEmpty() && m_segments.at(k).slow_reason.isEmpty()) {
            m_segments[k] =
                Plan_Slow_Segment(m_source, times.at(number - 1).first, times.at(number - 1).second, number,
                                  m_segments.at(k).path, folder, with_sound,
                                  QStringLiteral("a part of its copy wrote no picture: %1").arg(no_picture));
            const bool ran = co_await Run_Parts(m_segments.at(k).parts);
            if (!ran)
                co_return false;
        }
        if (checked) {
            const bool sound = co_await Check_Segment(k, times.at(number - 1), with_sound);
            if (!sound)
                co_return false;
        }
    }
    co_return true;
}

QList<Source_Pictures_Run> Fast_Cut_Runner::Source_Pictures_Runs(const QList<Edge_Picture> &edges,
                                                                 const QString &path_prefix) const
{
    return Plan_Source_Pictures(m_source.video, m_source.list.frames, edges, path_prefix,
                                m_source.tracks.rough_seek ? m_source.list.keyframes : QList<double>(),
                                m_source.list.keyframes);
}

QList<Fast_Cut_Runner::Side_Job> Fast_Cut_Runner::Source_Picture_Jobs()
{
    // A segment's edges are the same source pictures whether it is checked alone or in the joined file, and
    // however its pictures were made: one run per segment, beside the parts.
    QList<Side_Job> jobs;
    for (const Fast_Segment &segment : std::as_const(m_segments)) {
        const QList<Edge_Picture> edges = Edge_Pictures({segment}, m_source.list.frames);
        const QString prefix =
            QDir(m_setup.work_folder).filePath(QStringLiteral("fast_%1_source_").arg(segment.number));
        for (const Source_Pictures_Run &run : Source_Pictures_Runs(edges, prefix)) {
            Fast_Part part;
            part.step = QStringLiteral("Decoding the source's pictures of segment %1").arg(segment.number);
            part.path = run.path;
            part.arguments = run.arguments;
            Side_Job job(part);
            job.check = true;
            job.outputs = {run.path};
            jobs << job;
            m_early_pictures << run;
        }
    }
    return jobs;
}

Task<> Fast_Cut_Runner::Take_Early_Checks()
{
    QMap<QString, Run_Result> results;
    while (!m_pending_checks.isEmpty()) {
        Tool_Run *run = m_pending_checks.first().first;
        const Run_Result result = co_await *run;
        // Stopped meanwhile (by a failure) it is gone, and so is the rest.
        if (m_pending_checks.isEmpty() || m_pending_checks.first().first != run)
            co_return;
        results.insert(m_pending_checks.takeFirst().second, result);
        m_app.waitingRuns().Remove(run);
        run->deleteLater();
    }
    for (const Source_Pictures_Run &run : std::as_const(m_early_pictures)) {
        // One that did not run to its end is run again by the check, which reports its failure.
        if (results.value(run.path).ok())
            Take_Source_Pictures(run);
    }
    m_early_pictures.clear();
    for (const auto &[part, check] : std::as_const(m_early_parts)) {
        const Run_Result result = results.value(check.hashes);
        Part_Found found;
        found.cancelled = result.cancelled;
        found.problem = Decoding_Problem(result);
        found.errors = result.error_tail;
        found.hashes = Packet_Hashes(Text_Of(check.hashes));
        QFile file(check.pictures);
        const QByteArray raw = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        const QList<QByteArray> pictures = Split_Pictures(raw, found.hashes.size() > 1 ? 2 : 1);
        found.pictures = pictures;
        m_part_checks.insert(part, found);
        Remove_File(check.hashes);
        Remove_File(check.pictures);
    }
    m_early_parts.clear();
}

void Fast_Cut_Runner::Add_Part_Check(const Fast_Part &part, QList<Side_Job> &jobs)
{
    const Part_Check_Run check = Plan_Part_Check(part, Codec_Name());
    Fast_Part step;
    step.step = QStringLiteral("Checking \"%1\"").arg(part.step);
    step.path = check.hashes;
    step.arguments = check.arguments;
    Side_Job job(step);
    job.check = true;
    job.outputs = {check.hashes, check.pictures};
    for (const QString &path : std::as_const(job.outputs)) {
        if (!m_parts.contains(path))
            m_parts << path;
        Remove_File(path);
    }
    // After the parts still to start: the cores they leave take it.
    jobs << job;
    m_early_parts << qMakePair(part.path, check);
}

QString Fast_Cut_Runner::Codec_Name() const
{
    return m_source.list.stream.value(QStringLiteral("codec_name"));
}

QString Fast_Cut_Runner::Copy_Hashes_Path(const Fast_Part &copy)
{
    return copy.path + QStringLiteral(".hashes.txt");
}

bool Fast_Cut_Runner::Parts_Checked(const QList<Fast_Segment> &segments) const
{
    for (const Fast_Segment &segment : segments) {
        for (const Fast_Part &part : segment.parts) {
            // The plain cut of a source whose pictures cannot be matched is decoded whole.
            if (part.kind == Fast_Part::Slow)
                return false;
            if (part.frames <= 0 || part.kind == Fast_Part::Middle)
                continue;
            if (!Is_Encoded(part))
                continue;
            const bool early = std::any_of(m_early_parts.cbegin(), m_early_parts.cend(),
                                           [&part](const auto &check) { return check.first == part.path; });
            if (!early && !m_part_checks.contains(part.path))
                return false;
        }
    }
    return true;
}

QByteArray Fast_Cut_Runner::Edge_Pictures_Of_Parts(const QList<Fast_Segment> &segments,
                                                   const QList<Edge_Picture> &edges,
                                                   const QByteArray &copied_pictures) const
{
    QList<int> copied_indices, indices;
    for (const Edge_Picture &edge : edges) {
        if (edge.copied)
            copied_indices << edge.output;
        indices << edge.output;
    }
    for (QList<int> *list : {&copied_indices, &indices}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    const QList<QByteArray> copied = Split_Pictures(copied_pictures, copied_indices.size());
    if (copied.size() != copied_indices.size())
        return QByteArray();
    const QList<Part_Packets> parts = Picture_Part_Packets(segments);
    QByteArray pictures;
    for (const int index : std::as_const(indices)) {
        if (const qsizetype at = copied_indices.indexOf(index); at >= 0) {
            pictures += copied.at(at);
            continue;
        }
        // An encoded edge is the first or the last picture of its part.
        QByteArray picture;
        for (const Part_Packets &part : parts) {
            const Part_Found found = m_part_checks.value(part.path);
            if (part.kind == Fast_Part::Middle || found.pictures.isEmpty())
                continue;
            if (index == part.first)
                picture = found.pictures.first();
            else if (index == part.first + part.count - 1)
                picture = found.pictures.last();
        }
        if (picture.isEmpty())
            return QByteArray();
        pictures += picture;
    }
    return pictures;
}

void Fast_Cut_Runner::Stop_Pending_Checks()
{
    for (const auto &[run, path] : std::as_const(m_pending_checks)) {
        m_app.waitingRuns().Remove(run);
        delete run; // stops the child and removes what it half wrote
        Remove_File(path);
    }
    m_pending_checks.clear();
    m_early_pictures.clear();
    m_early_parts.clear();
}

void Fast_Cut_Runner::Take_Source_Pictures(const Source_Pictures_Run &run)
{
    QFile file(run.path);
    const QList<QByteArray> decoded =
        Split_Pictures(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), run.pictures.size());
    if (decoded.isEmpty())
        qWarning("Fast cut: the source's pictures %lld to %lld did not decode as sought; not compared",
                 run.pictures.first(), run.pictures.last());
    for (qsizetype k = 0; k < decoded.size(); ++k)
        m_source_pictures.insert(run.pictures.at(k), decoded.at(k));
    for (const qint64 picture : run.pictures)
        m_sought.insert(picture);
    file.close();
    Remove_File(run.path);
}

QList<Fast_Part> Fast_Cut_Runner::Trim_Sound_Parts() const
{
    QList<Fast_Part> sound;
    for (const Fast_Part &part : Plan_Fast_Trim_Join(m_source, m_segments, m_setup.work_folder, QString())) {
        if (part.kind == Fast_Part::Sound)
            sound << part;
    }
    return sound;
}

Task<bool> Fast_Cut_Runner::Join(QString output)
{
    m_outputs << output;
    // The sound was made beside the segments.
    QList<Fast_Part> join = Plan_Fast_Trim_Join(m_source, m_segments, m_setup.work_folder, output);
    join.removeIf([](const Fast_Part &part) { return part.kind == Fast_Part::Sound; });
    const bool joined = co_await Run_Parts(join);
    if (!joined)
        co_return false;
    if (Checkable() && m_setup.check) {
        Check_Result check = co_await Check(output, m_segments);
        if (check.cancelled) {
            Fail(QString(), check.problem, Cancelled());
            co_return false;
        }
        if (!check.problem.isEmpty()) {
            // Find the segments at fault, redo them the slow way, and join again.
            qWarning("Fast cut: the joined video failed its check: %s", qUtf8Printable(check.problem));
            for (qsizetype k = 0; k < m_segments.size(); ++k) {
                const bool sound = co_await Check_Segment(k, m_times.at(k), m_with_sound);
                if (!sound)
                    co_return false;
            }
            const bool again = co_await Run_Parts(join);
            if (!again)
                co_return false;
            check = co_await Check(output, m_segments);
            if (!check.problem.isEmpty()) {
                Run_Result result;
                result.cancelled = check.cancelled;
                Fail(QStringLiteral("Checking the joined video"), check.problem, result);
                co_return false;
            }
        }
    }
    // The segments were only steps towards the joined file.
    for (const Fast_Segment &segment : std::as_const(m_segments)) {
        m_outputs.removeAll(segment.path);
        m_parts << segment.path;
    }
    co_return true;
}

// Meaningful only after Prepare. When false, no file is checked, and a trim is joined without the
// check of its result.
bool Fast_Cut_Runner::Supported() const
{
    return Fast_Cut_Refusal(m_source.list).isEmpty();
}

bool Fast_Cut_Runner::Checkable() const
{
    // Segments re-encoded fully are checked as well: their pictures against the source's, their count and
    // their sound.
    return m_source.list.valid && !m_source.list.frames.isEmpty();
}

QStringList Fast_Cut_Runner::Segment_Paths() const
{
    QStringList paths;
    for (const Fast_Segment &segment : m_segments)
        paths << segment.path;
    return paths;
}

QString Fast_Cut_Runner::Slow_Way_Summary() const
{
    // The leading :: reaches the planner's function, which this method of the same name would
    // otherwise hide.
    return ::Slow_Way_Summary(m_segments);
}

QString Fast_Cut_Runner::Check_Finding() const
{
    return Checkable() && m_setup.check ? ::Check_Finding(m_segments) : QString();
}
