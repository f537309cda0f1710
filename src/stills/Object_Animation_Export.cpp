/*
 * Carries an animation export from its sheet to the saved file. Export turns the sheet's fields
 * into a plan, asks for the destination, then starts one ffmpeg job that writes a work file in the
 * output folder. Job_Ended, called from the event loop when the job is over, delivers that file to
 * the destination. The plan, destination and work file path are members because Job_Ended needs
 * them after Export has returned. A set m_job blocks a second export until Job_Ended clears it.
 */
#include "Object_Animation_Export.h"

#include "app/AppDelegate.h"
#include "app/Files.h"
#include "app/Object_Ask_First.h"
#include "media/Time_Model.h"
#include "stills/Window_Export_Animation.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/Segment_Edits.h"
#include "tools/Clock_Strings.h"
#include "tools/Job.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QRadioButton>

// Keeps the command scope alive beyond Export: it is made there once the destination is known and
// destroyed in Job_Ended.
struct Object_Animation_Export::Busy
{
    AppDelegate::Command_Scope scope;
};

namespace {
// The segment the animation is made of: the selected one, else the one under the playhead.
std::optional<std::pair<double, double>> Segment_Span(AppDelegate &app)
{
    const int selected = app.segmentEditor() ? app.segmentEditor()->Selected() : -1;
    const int target = Edit_Target(app.array_Segments, selected, app.f_Timeline_Position);
    // Without a usable segment the result is empty, and Read_Sheet then takes the whole video.
    if (target < 0 || target >= app.array_Segments.size())
        return std::nullopt;
    const Object_Segment &s = app.array_Segments.at(target);
    const Time_Model &time = app.Edit_Time();
    return std::make_pair(time.Seconds_Of(s.f_Start), time.Seconds_Of(s.f_End));
}
} // namespace

Object_Animation_Export::Object_Animation_Export(AppDelegate &app, Object_Destinations &destinations,
                                                 Remembered &memory)
    : m_app(app)
    , m_destinations(destinations)
    , m_memory(memory)
{ }

Object_Animation_Export::~Object_Animation_Export()
{
    delete m_job; // stops its run and removes what it wrote
    Close_Sheet();
}

Window_Export_Animation *Object_Animation_Export::Sheet() const
{
    return m_sheet.data();
}

bool Object_Animation_Export::Is_Running() const
{
    return m_job && m_job->Is_Running();
}

void Object_Animation_Export::Open_Sheet()
{
    // An earlier sheet is ended first, so m_sheet refers to one sheet at a time.
    Close_Sheet();
    m_sheet = new Window_Export_Animation(m_app.mainWindow());
    const auto span = Segment_Span(m_app);
    m_sheet->Set_Segment(span ? QStringLiteral("%1 to %2").arg(Clock_String_From_Exact_Seconds(span->first),
                                                               Clock_String_From_Exact_Seconds(span->second))
                              : QString());
    connect(m_sheet, &Window_Export_Animation::Export_Requested, this, &Object_Animation_Export::Export);
    connect(m_sheet, &Window_Export_Animation::Close_Requested, this, &Object_Animation_Export::Close_Sheet);
    connect(m_sheet, &Window_Export_Animation::Cancel_Requested, this, [this] {
        if (m_job)
            m_job->Cancel(); // its end sets the sheet back
    });
    m_app.Begin_Sheet(m_sheet);
}

void Object_Animation_Export::Close_Sheet()
{
    if (m_sheet)
        m_app.End_Sheet(m_sheet);
    m_sheet = nullptr;
}

Animation_Reading Object_Animation_Export::Read_Sheet() const
{
    Animation_Reading r = Read_Animation_Texts(m_sheet->textInterval->text(), m_sheet->textWidth->text(),
                                               m_sheet->textPlays->text(), m_sheet->textSpeed->text());
    r.settings.format = m_sheet->comboFormat->currentIndex() == 1 ? Animation_Format::Gif : Animation_Format::Webp;
    // The span is worked out again here, so a selection changed since the sheet opened counts,
    // whatever its label says.
    const auto span = m_sheet->radioSegment->isChecked() ? Segment_Span(m_app) : std::nullopt;
    r.settings.start = span ? span->first : 0.0;
    r.settings.end = span ? span->second : m_app.f_Exact_Duration_in_Seconds;
    // Half an interval is the least span: at 0.2 s, a span of 0.08 s is refused and one of 0.12 s
    // passes. A refusal already found in the texts is kept, as the interval may then be unusable.
    if (r.refusal.isEmpty() && r.settings.end - r.settings.start < r.settings.interval / 2) {
        r.refusal = QStringLiteral("The span is too short for an animation.");
        r.reason = QStringLiteral("Choose a longer segment or a shorter interval.");
    }
    return r;
}

void Object_Animation_Export::Export()
{
    if (!m_sheet || m_job || m_app.Refuse_If_Busy() || !m_app.Require_Program(m_app.sffmpegPath, QStringLiteral("ffmpeg")))
        return;
    const Animation_Reading reading = Read_Sheet();
    if (!reading.refusal.isEmpty()) {
        m_app.dialogs().Alert(reading.refusal, reading.reason, {QStringLiteral("Close")});
        return;
    }
    m_plan.emplace(reading.settings);
    // The one question, before any work.
    Object_Ask_First ask(m_destinations, m_memory);
    m_destination = ask.Ask_File(QStringLiteral("Save the animation"), m_app.s_File_Path,
                                 QStringLiteral("animation"), m_plan->Extension());
    // An empty destination ends the export before anything has started; the sheet stays open.
    if (m_destination.isEmpty())
        return;
    m_busy.reset(new Busy {AppDelegate::Command_Scope(m_app, QStringLiteral("Export Animation: making the animation…"))});
    m_work_file = QDir(m_app.s_Output_Folder).filePath(QStringLiteral("animation.") + m_plan->Extension());
    // A leftover of an earlier run must go, or the check below could take it for this run's
    // output.
    Remove_File(m_work_file);

    Job_Step step;
    step.name = QStringLiteral("Making the animation");
    step.program = m_app.sffmpegPath;
    // The user's own file: a copy made for the player has other pictures and times.
    step.arguments = m_app.Our_Animation_Arguments(m_plan->Arguments(m_app.s_File_Path, m_work_file));
    step.outputs = {m_work_file};
    const int frames = m_plan->Frame_Count();
    // Captures by value, since the check runs after Export has returned.
    step.check = [file = m_work_file, frames](const Run_Result &) -> QString {
        QFile written(file);
        if (!written.open(QIODevice::ReadOnly))
            return QStringLiteral("ffmpeg wrote no animation.");
        const Animation_Contents held = Read_Animation_Contents(written.readAll());
        if (!held.valid)
            return QStringLiteral("What ffmpeg wrote is not an animation.");
        // One picture more or less than planned is accepted: with 25 planned, 24 to 26 pass.
        if (qAbs(held.durations_ms.size() - frames) > 1)
            return QStringLiteral("The animation holds %1 pictures instead of %2.").arg(held.durations_ms.size()).arg(frames);
        return QString();
    };
    m_job = new Job(this);
    m_job->Add(step);
    const double seconds = m_plan->Output_Seconds();
    // Progress is the time ffmpeg has reached over the animation's own length, not the span's: 3 s
    // of 4 s sets 75. A negative time leaves the bar as it is.
    connect(m_job, &Job::Error_Text, this, [this, seconds](int, const QString &chunk) {
        const double at = Last_Progress_Time(chunk);
        if (m_sheet && at >= 0 && seconds > 0)
            m_sheet->pbar->setValue(qBound(0, int(100 * at / seconds), 100));
    });
    // Queued, so that Job_Ended runs from the event loop and not inside the job's own signal.
    connect(m_job, &Job::Finished, this, &Object_Animation_Export::Job_Ended, Qt::QueuedConnection);
    m_sheet->Set_Running(true);
    m_job->Start();
}

void Object_Animation_Export::Job_Ended()
{
    // m_job is cleared first so that another export can start. The job itself lives until the
    // event loop deletes it, so its result can still be copied below.
    Job *job = m_job;
    m_job = nullptr;
    job->deleteLater();
    const Job_Result result = job->Result();
    // Releases the command before any message or delivery.
    m_busy.reset();
    if (m_sheet)
        m_sheet->Set_Running(false);
    if (result.cancelled) {
        Remove_File(m_work_file);
        emit Ended(false);
        return;
    }
    if (!result.ok) {
        Remove_File(m_work_file);
        // A problem text from the job is preferred to the general sentence; value(0) gives an
        // empty run if none was recorded.
        m_app.Show_Failure(QStringLiteral("Export Animation failed."),
                           result.problem.isEmpty()
                               ? QStringLiteral("ffmpeg could not make the animation of %1.").arg(QFileInfo(m_app.s_File_Path).fileName())
                               : result.problem,
                           result.runs.value(0));
        emit Ended(false);
        return;
    }
    Object_Ask_First ask(m_destinations, m_memory);
    // When delivery fails the sheet is still open, since it is closed only after success.
    if (!ask.Deliver(m_work_file, m_destination)) {
        emit Ended(false);
        return;
    }
    Close_Sheet();
    ask.Tell_Saved(QStringLiteral("Animation saved successfully."), m_destination,
                   QStringLiteral("%1 pictures, %2 ms each.").arg(m_plan->Frame_Count()).arg(m_plan->Frame_Milliseconds()));
    emit Ended(true);
}
