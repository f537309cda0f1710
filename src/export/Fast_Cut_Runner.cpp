#include "Fast_Cut_Runner.h"

#include "app/AppDelegate.h"
#include "app/Files.h"
#include "export/Export_Plan.h"
#include "media/Keyframe_Index.h"
#include "tools/Window_Progress.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

namespace {

Run_Result Cancelled()
{
    Run_Result result;
    result.cancelled = true;
    return result;
}

} // namespace

Fast_Cut_Runner::Fast_Cut_Runner(AppDelegate &app, const QString &failure_message)
    : m_app(app)
    , m_failure_message(failure_message)
{ }

Fast_Cut_Runner::~Fast_Cut_Runner()
{
    for (const QString &path : std::as_const(m_parts))
        Remove_File(path);
}

bool Fast_Cut_Runner::Prepare()
{
    m_app.Read_Keyframes();
    Keyframe_Index *index = m_app.keyframeIndex();
    if (index->Is_Reading()) {
        // Usually read long before; a command given at once waits here, under its sheet, with Cancel.
        QEventLoop loop;
        bool cancelled = false;
        QObject::connect(index, &Keyframe_Index::Ready, &loop, &QEventLoop::quit);
        if (m_app.windowProgress)
            QObject::connect(m_app.windowProgress, &Window_Progress::Cancel_Requested, &loop, [&] {
                cancelled = true;
                loop.quit();
            });
        if (index->Is_Reading())
            loop.exec();
        if (cancelled) {
            m_app.End_Progress_Sheet();
            return false;
        }
    }
    m_source.video = m_app.sVideoFile;
    m_source.list = index->Video() == m_app.sVideoFile ? index->List() : Keyframe_List();
    m_source.has_audio = m_app.bHasAudio != 0;
    m_source.duration = m_app.f_Exact_Duration_in_Seconds;
    return true;
}

void Fast_Cut_Runner::Fail(const QString &step, const QString &problem, const Run_Result &result)
{
    m_app.End_Progress_Sheet();
    Remove_Outputs();
    if (!result.cancelled)
        m_app.Show_Failure(m_failure_message, QStringLiteral("%1 did not succeed. %2").arg(step, problem),
                           result);
}

void Fast_Cut_Runner::Remove_Outputs()
{
    for (const QString &path : std::as_const(m_outputs))
        Remove_File(path);
    m_outputs.clear();
}

bool Fast_Cut_Runner::Run_Parts(const QList<Fast_Part> &parts)
{
    for (const Fast_Part &part : parts) {
        if (!m_outputs.contains(part.path) && !m_parts.contains(part.path))
            m_parts << part.path;
        Remove_File(part.path);
        if (!part.list_path.isEmpty()) {
            m_parts << part.list_path;
            QFile list(part.list_path);
            if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || list.write(part.list_text.toUtf8()) != part.list_text.toUtf8().size()) {
                Fail(part.step, QStringLiteral("%1 could not be written.").arg(part.list_path), Run_Result());
                return false;
            }
        }
        m_app.u_Duration_Segment_in_Seconds = quint64(std::max(0.0, part.seconds));
        const Run_Result result = m_app.Run_Watched(4, part.arguments, {part.path});
        // A part of a single picture reports a clock of 0: let the output be probed instead.
        Run_Result probed = result;
        if (probed.last_time == 0.0)
            probed.last_time = -1;
        if (const QString problem = m_app.Run_Problem(part.path, probed); !problem.isEmpty()) {
            Fail(part.step, problem, result);
            return false;
        }
    }
    return true;
}

QString Fast_Cut_Runner::Check(const QString &path, int frames, double seconds, bool *cancelled)
{
    const QString report = path + QStringLiteral(".check.txt");
    m_parts << report;
    Remove_File(report);
    const Run_Result result =
        m_app.Run_Watched_Program(Probe_Program_Path(m_app.sffmpegPath, m_app.s_Application_Dir), 7,
                                  Check_Arguments(path, report), {report});
    *cancelled = result.cancelled;
    if (result.cancelled)
        return QStringLiteral("It was cancelled.");
    if (!result.ok())
        return QStringLiteral("The check could not run (%1).")
            .arg(result.started ? QStringLiteral("status %1").arg(result.exit_code)
                                : QStringLiteral("ffprobe did not start"));
    QFile file(report);
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    return Check_Problem(text, result.error_tail, frames, seconds, Frame_Interval(m_source.list));
}

bool Fast_Cut_Runner::Cut(const QList<QPair<double, double>> &times, bool with_sound, int first_index)
{
    const QString folder = m_app.s_Output_Folder;
    const bool supported = Fast_Cut_Refusal(m_source.list).isEmpty();
    for (qsizetype k = 0; k < times.size(); ++k) {
        const int number = int(k) + 1;
        const QString path = Segment_Path(folder, first_index + int(k), QStringLiteral("mp4"));
        m_outputs << path;
        Fast_Segment segment = Plan_Fast_Segment(m_source, times.at(k).first, times.at(k).second, number,
                                                 path, folder, with_sound);
        if (!Run_Parts(segment.parts))
            return false;
        if (supported) {
            bool cancelled = false;
            QString problem = Check(path, segment.frames, segment.end - segment.start, &cancelled);
            if (cancelled) {
                Fail(QString(), problem, Cancelled());
                return false;
            }
            if (!problem.isEmpty() && segment.slow_reason.isEmpty()) {
                qWarning("Fast cut: segment %d failed its check, redone the slow way: %s", number,
                         qUtf8Printable(problem));
                segment =
                    Plan_Slow_Segment(m_source, times.at(k).first, times.at(k).second, number, path, folder,
                                      with_sound, QStringLiteral("its check failed: %1").arg(problem));
                if (!Run_Parts(segment.parts))
                    return false;
                problem = Check(path, segment.frames, segment.end - segment.start, &cancelled);
                if (cancelled) {
                    Fail(QString(), problem, Cancelled());
                    return false;
                }
            }
            if (!problem.isEmpty()) {
                Fail(QStringLiteral("Checking segment %1").arg(number), problem, Run_Result());
                return false;
            }
        }
        m_segments << segment;
    }
    return true;
}

bool Fast_Cut_Runner::Join(const QString &output)
{
    m_outputs << output;
    if (!Run_Parts(Plan_Fast_Trim_Join(m_source, m_segments, m_app.s_Output_Folder, output)))
        return false;
    if (Fast_Cut_Refusal(m_source.list).isEmpty()) {
        int frames = 0;
        double seconds = 0;
        for (const Fast_Segment &segment : std::as_const(m_segments)) {
            frames += segment.frames;
            seconds += segment.end - segment.start;
        }
        bool cancelled = false;
        const QString problem = Check(output, frames, seconds, &cancelled);
        if (!problem.isEmpty()) {
            Run_Result result;
            result.cancelled = cancelled;
            Fail(QStringLiteral("Checking the joined video"), problem, result);
            return false;
        }
    }
    // The segments were only steps towards the joined file.
    for (const Fast_Segment &segment : std::as_const(m_segments)) {
        m_outputs.removeAll(segment.path);
        m_parts << segment.path;
    }
    return true;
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
