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

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>

namespace {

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

} // namespace

Fast_Cut_Runner::Fast_Cut_Runner(AppDelegate &app, Fast_Cut_Setup setup)
    : m_app(app)
    , m_setup(std::move(setup))
{ }

Fast_Cut_Runner::~Fast_Cut_Runner()
{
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
    m_outputs.clear();
}

Task<bool> Fast_Cut_Runner::Run_Side_By_Side(QList<Fast_Part> parts)
{
    for (const Fast_Part &part : std::as_const(parts)) {
        if (!m_outputs.contains(part.path) && !m_parts.contains(part.path))
            m_parts << part.path;
        Remove_File(part.path);
    }
    // Short encodes leave most cores idle; a few at once keep them busy.
    const int width = std::clamp(QThread::idealThreadCount() / 2, 1, 8);
    QList<QPair<Tool_Run *, qsizetype>> running; // each with the index of its part
    qsizetype next = 0;
    int done = 0;
    bool cancelled = false;
    qsizetype failed = -1;
    QString failure;
    Run_Result failed_result;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // A Cancel pressed while this loop awaited a check (no child of its own ended for it) stops the
        // parts not yet begun as well: none starts after it.
        if (m_app.Cancel_Requested() && failed < 0)
            cancelled = true;
        while (running.size() < width && next < parts.size() && failed < 0 && !cancelled) {
            const qsizetype index = next++;
            auto *run = new Tool_Run(&m_app);
            running.append(qMakePair(run, index));
            // Registered as the watched run is, so that quitting stops it and removes what it half wrote.
            run->Set_Outputs({parts.at(index).path});
            m_app.waitingRuns().Add(run);
            run->Start(m_setup.ffmpeg, m_app.Our_Encoder_Arguments(parts.at(index).arguments));
        }
        if (running.isEmpty())
            break;
        // The first of the runs to end, in a later turn of the event loop.
        qsizetype ended = -1;
        for (qsizetype k = 0; k < running.size() && ended < 0; ++k) {
            if (running.at(k).first->Is_Finished())
                ended = k;
        }
        if (ended < 0) {
            Any_Signal finished;
            for (const auto &waiting : std::as_const(running))
                finished.On(waiting.first, &Tool_Run::Finished);
            co_await finished;
            continue;
        }
        const QPair<Tool_Run *, qsizetype> taken = running.takeAt(ended);
        Tool_Run *run = taken.first;
        const qsizetype index = taken.second;
        m_app.waitingRuns().Remove(run);
        const Fast_Part &part = parts.at(index);
        const Run_Result result = run->Result();
        run->deleteLater();
        // Both Cancels (the sheet's, the status bar's) stop every registered run: no more start.
        if (result.cancelled && failed < 0)
            cancelled = true;
        Run_Result probed = result;
        if (probed.last_time == 0.0)
            probed.last_time = -1;
        if (!cancelled && failed < 0) {
            const QString problem = co_await Part_Problem(part, probed);
            // A read back stopped by the Cancel says nothing about the part.
            if (m_app.Cancel_Requested()) {
                cancelled = true;
            } else if (!problem.isEmpty()) {
                // A picture part that ended well but wrote no picture (a copy from a keyframe
                // ffmpeg does not seek to): its segment takes the slow way, as a failed check does.
                if (result.ok() && part.kind != Fast_Part::Sound && part.kind != Fast_Part::Join
                    && part.kind != Fast_Part::Subtitles) {
                    qWarning("Fast cut: %s wrote no picture: %s", qUtf8Printable(part.step),
                             qUtf8Printable(problem));
                    m_no_picture.insert(part.path, problem);
                    Remove_File(part.path);
                } else if (failed < 0) {
                    failed = index;
                    failure = problem;
                    failed_result = result;
                    for (const auto &other : std::as_const(running))
                        other.first->Cancel();
                }
            }
        }
        ++done;
        if (m_setup.sheet)
            m_setup.sheet->Set_Percent(100.0f * float(done) / float(parts.size()));
    }
    qCInfo(lcTrace, "Fast cut: %d parts side by side took %.2f s", int(parts.size()),
           clock.elapsed() / 1000.0);
    if (cancelled) {
        Fail(QString(), QString(), Cancelled());
        co_return false;
    }
    if (failed >= 0) {
        Fail(parts.at(failed).step, failure, failed_result);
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
        QList<QPair<QString, QString>> texts = part.texts;
        if (!part.list_path.isEmpty())
            texts.prepend(qMakePair(part.list_path, part.list_text));
        for (const auto &[text_path, text] : std::as_const(texts)) {
            m_parts << text_path;
            QFile list(text_path);
            if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || list.write(text.toUtf8()) != text.toUtf8().size()) {
                Fail(part.step, QStringLiteral("%1 could not be written.").arg(text_path), Run_Result());
                co_return false;
            }
        }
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

Task<Fast_Cut_Runner::Check_Result> Fast_Cut_Runner::Check(QString path, QList<Fast_Segment> segments)
{
    int frames = 0;
    double seconds = 0;
    for (const Fast_Segment &segment : segments) {
        frames += segment.frames;
        seconds += segment.end - segment.start;
    }
    const QString report = path + QStringLiteral(".length.txt");
    m_parts << report;
    Remove_File(report);
    auto text = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The packets first, which ffprobe lists without decoding: the count, the lengths and where the
    // pictures lie.
    QElapsedTimer clock;
    clock.start();
    const QStringList listing = Packet_Report_Arguments(path, report);
    const QStringList listed_files {report};
    const Run_Result measured = co_await m_app.Run_Watched_Program_Async(
        m_setup.ffprobe, Run_Kind::Audio_Copy, listing, listed_files);
    if (measured.cancelled)
        co_return Check_Result {QStringLiteral("It was cancelled."), true};
    if (!measured.ok())
        co_return Check_Result {QStringLiteral("The check could not run.")};
    qCInfo(lcTrace, "Fast cut: listing the packets of %s took %.2f s",
           qUtf8Printable(QFileInfo(path).fileName()), clock.elapsed() / 1000.0);
    const QString listed = text(report);
    const Packet_Report packets = Parse_Packet_Report(listed);
    // Each shown packet is one picture; the decode below covers every picture that was not copied.
    const QString counted = QStringLiteral("frame=%1\nprogress=end\n").arg(packets.pictures.size());
    const double interval = Longest_Picture(m_source.list, segments);
    if (const QString problem = Check_Problem(counted, listed, QString(), frames, seconds, interval);
        !problem.isEmpty())
        co_return Check_Result {problem};
    const QList<Edge_Picture> edges = Edge_Pictures(segments, m_source.list.frames);
    const Packet_Check_Run run = Plan_Packet_Check(path, segments, edges, packets,
                                                   m_source.list.stream.value(QStringLiteral("codec_name")),
                                                   path + QStringLiteral(".check_"));
    const QStringList outputs = QStringList {run.hashes, run.pictures} + run.middle_hashes;
    for (const QString &output : outputs) {
        m_parts << output;
        Remove_File(output);
    }
    qCDebug(lcTrace) << "Fast cut: check" << run.arguments;
    const Run_Result decoded = co_await m_app.Run_Watched_Async(Run_Kind::Audio_Copy, run.arguments, outputs);
    qCInfo(lcTrace, "Fast cut: checking %s took %.2f s", qUtf8Printable(QFileInfo(path).fileName()),
           clock.elapsed() / 1000.0);
    if (decoded.cancelled)
        co_return Check_Result {QStringLiteral("It was cancelled."), true};
    if (decoded.started && !decoded.crashed && decoded.exit_code != 0)
        co_return Check_Result {QStringLiteral("It could not be decoded: %1").arg(Decoder_Words(decoded))};
    if (!decoded.started || decoded.crashed)
        co_return Check_Result {QStringLiteral("The check could not run.")};
    if (const QString problem = Check_Problem(counted, listed, decoded.error_tail, frames, seconds, interval);
        !problem.isEmpty())
        co_return Check_Result {problem};
    QList<QStringList> middle_hashes;
    for (const QString &hashes : run.middle_hashes)
        middle_hashes << Packet_Hashes(text(hashes));
    if (const QString problem =
            Copied_Packets_Problem(Copied_Middles(segments), Packet_Hashes(text(run.hashes)), middle_hashes);
        !problem.isEmpty())
        co_return Check_Result {problem};
    for (const QString &hashes : std::as_const(run.middle_hashes) + QStringList {run.hashes})
        Remove_File(hashes);
    const Check_Result pictures = co_await Check_Edge_Pictures(path, edges, run.pictures);
    co_return pictures;
}

Task<Fast_Cut_Runner::Check_Result>
Fast_Cut_Runner::Check_Edge_Pictures(QString path, QList<Edge_Picture> edges, QString pictures)
{
    // The source's own decode of the same pictures and their neighbours.
    QElapsedTimer clock;
    clock.start();
    QMap<qint64, QByteArray> source;
    const QList<Source_Pictures_Run> runs =
        Plan_Source_Pictures(m_source.video, m_source.list.frames, edges, path + QStringLiteral(".source_"),
                             m_source.tracks.rough_seek ? m_source.list.keyframes : QList<double>());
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
        QFile file(run.path);
        const QList<QByteArray> decoded = Split_Pictures(
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), run.pictures.size());
        if (decoded.isEmpty())
            qWarning("Fast cut: the source's pictures %lld to %lld did not decode as sought; not compared",
                     run.pictures.first(), run.pictures.last());
        for (qsizetype k = 0; k < decoded.size(); ++k)
            source.insert(run.pictures.at(k), decoded.at(k));
        file.close();
        Remove_File(run.path);
    }
    QFile file(pictures);
    const QString problem =
        Edge_Picture_Problem(edges, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), source);
    file.close();
    Remove_File(pictures);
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
    // Every part but the joins (and those that wait) depends on the source alone: they run side by side,
    // the others after them.
    QList<Fast_Part> independent;
    for (const Fast_Segment &segment : std::as_const(m_segments)) {
        for (const Fast_Part &part : segment.parts) {
            if (part.kind != Fast_Part::Join && !part.waits)
                independent << part;
        }
    }
    if (!with_sound && Supported())
        independent << Trim_Sound_Parts();
    const bool parts_done = co_await Run_Side_By_Side(independent);
    if (!parts_done)
        co_return false;
    // Segment files of their own are checked at once; those of a trim through the joined file.
    const bool checked = with_sound && Checkable();
    for (qsizetype k = 0; k < m_segments.size(); ++k) {
        const int number = m_segments.at(k).number;
        QString no_picture;
        for (const Fast_Part &part : std::as_const(m_segments.at(k).parts))
            no_picture = m_no_picture.value(part.path, no_picture);
        QList<Fast_Part> parts;
        if (!no_picture.isEmpty() && m_segments.at(k).slow_reason.isEmpty()) {
            m_segments[k] =
                Plan_Slow_Segment(m_source, times.at(number - 1).first, times.at(number - 1).second, number,
                                  m_segments.at(k).path, folder, with_sound,
                                  QStringLiteral("a part of its copy wrote no picture: %1").arg(no_picture));
            parts = m_segments.at(k).parts;
        } else {
            for (const Fast_Part &part : std::as_const(m_segments.at(k).parts)) {
                if (part.kind == Fast_Part::Join || part.waits)
                    parts << part;
            }
        }
        const bool ran = co_await Run_Parts(parts);
        if (!ran)
            co_return false;
        if (checked) {
            const bool sound = co_await Check_Segment(k, times.at(number - 1), with_sound);
            if (!sound)
                co_return false;
        }
    }
    co_return true;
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
    return ::Slow_Way_Summary(m_segments);
}

QString Fast_Cut_Runner::Check_Finding() const
{
    return Checkable() && m_setup.check ? ::Check_Finding(m_segments) : QString();
}
