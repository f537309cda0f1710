/*
 * Runs ffmpeg over the open video to score its pictures or sound, then turns the scores into
 * segments while the user tunes two settings. Detect_Cuts builds a Find_Cuts_Job, keeps it in
 * m_Find_Cuts and starts its run; Find_Run_Ended parses the collected output and opens the
 * settings. From then on a change of a setting goes through Update_Found_Cuts, and
 * Apply_Found_Cuts hands the result to the segment editor. Resetting m_Find_Cuts ends the job at
 * any stage, so the handlers check it before they use it.
 */
#include "app/AppDelegate.h"

#include "app/Qt_Dialogs.h"
#include "find/Cut_Detection.h"
#include "find/Window_Find_Cuts.h"
#include "media/Frame_Time.h"
#include "timeline/Object_Segment_Editor.h"
#include "tools/Tool_Run.h"

#include <QFileInfo>
#include <QMainWindow>
#include <cmath>

// One run of a detector and the sheet that shows what it found.
struct Find_Cuts_Job
{
    Cut_Detector detector = Cut_Detector::Scenes;
    QPointer<Window_Find_Cuts> sheet;
    // Owned by the job until Find_Run_Ended passes it to deleteLater; null from then on, which
    // tells Cancel that there is no run left to stop.
    Tool_Run *run = nullptr;
    QString text; // the run's whole error output: its scores
    QList<Detector_Score> scores;
    // Held only while the run lasts, so other commands can start while the settings are being
    // tuned.
    std::unique_ptr<AppDelegate::Command_Scope> busy;
    // The run goes first, so it can report nothing more to a sheet that is closing. The sheet is
    // hidden at once but deleted later, because Apply and Cancel reach this destructor from inside
    // the sheet's own signals.
    ~Find_Cuts_Job()
    {
        delete run;
        if (sheet) {
            sheet->hide();
            sheet->deleteLater();
        }
    }
};

namespace {
struct Detector_Words
{
    QString title, threshold, found;
    double low, high;
};

Detector_Words Words(Cut_Detector detector)
{
    switch (detector) {
    case Cut_Detector::Scenes:
        return {QStringLiteral("Detect Scenes"), QStringLiteral("Least change:"),
                QStringLiteral("%1 cuts found"), 0.0, 100.0};
    case Cut_Detector::Black:
        return {QStringLiteral("Detect Black"), QStringLiteral("Black pixels (%):"),
                QStringLiteral("%1 black spans found"), 50.0, 100.0};
    case Cut_Detector::Silence:
        return {QStringLiteral("Detect Silence"), QStringLiteral("Quieter than (dB):"),
                QStringLiteral("%1 silent spans found"), -90.0, -10.0};
    }
    return {};
}
} // namespace

void AppDelegate::Detect_Cuts(Cut_Detector detector)
{
    // The duration must be above zero for the progress division further down as well.
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return Show_Validation_Alert(QStringLiteral("Open a video before finding its cuts."));
    if (Refuse_If_Busy() || !Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        return;
    if (detector == Cut_Detector::Silence && !bHasAudio)
        return Show_Validation_Alert(QStringLiteral("This video has no sound to find silence in."));
    if (detector != Cut_Detector::Silence && f_Frame_Rate <= 0.0)
        return Show_Validation_Alert(QStringLiteral("This file has no pictures to find cuts in."));
    // A sheet left open after an earlier run holds no Command_Scope any more, so the busy check
    // lets this call through and the old job is closed here.
    m_Find_Cuts.reset();
    auto job = std::make_shared<Find_Cuts_Job>();
    job->detector = detector;
    const Detector_Words words = Words(detector);
    job->busy = std::make_unique<Command_Scope>(*this, words.title + QStringLiteral(": reading the video…"));
    job->sheet = new Window_Find_Cuts(words.title, words.threshold, words.low, words.high, window);
    job->run = new Tool_Run;
    Window_Find_Cuts *sheet = job->sheet;
    Tool_Run *run = job->run;
    const double duration = f_Exact_Duration_in_Seconds;
    // Output arrives in pieces, so it is collected whole and parsed at the end; the bar needs just
    // the latest time. 30 s reached in a 120 s video gives 0.25, and a negative time leaves the
    // bar as it is.
    connect(run, &Tool_Run::Error_Text, this, [this, sheet, duration](const QString &chunk) {
        if (!m_Find_Cuts)
            return;
        m_Find_Cuts->text += chunk;
        const double seconds = Last_Progress_Time(chunk);
        if (seconds >= 0.0)
            sheet->Set_Progress(seconds / duration);
    });
    connect(run, &Tool_Run::Finished, this, &AppDelegate::Find_Run_Ended, Qt::QueuedConnection);
    connect(sheet, &Window_Find_Cuts::Cancel_Requested, this, [this] {
        if (m_Find_Cuts && m_Find_Cuts->run)
            m_Find_Cuts->run->Cancel(); // the run's end closes the sheet
        else
            m_Find_Cuts.reset();
    });
    connect(sheet, &Window_Find_Cuts::Settings_Changed, this, &AppDelegate::Update_Found_Cuts);
    connect(sheet, &Window_Find_Cuts::Apply_Requested, this, &AppDelegate::Apply_Found_Cuts);
    // Stored before Start, because the slots connected above do nothing while m_Find_Cuts is
    // empty.
    m_Find_Cuts = std::move(job);
    Begin_Sheet(sheet);
    // The user's own file: a copy made for the player has other pictures and times.
    if (!run->Start(sffmpegPath, Detection_Arguments(detector, s_File_Path)))
        QMetaObject::invokeMethod(this, &AppDelegate::Find_Run_Ended, Qt::QueuedConnection);
}

Window_Find_Cuts *AppDelegate::findCutsSheet() const
{
    return m_Find_Cuts ? m_Find_Cuts->sheet.data() : nullptr;
}

// Reached through the run's Finished signal or after a Start that returned false, queued both
// times. The first call clears `run`, so a second one returns at once.
void AppDelegate::Find_Run_Ended()
{
    if (!m_Find_Cuts || !m_Find_Cuts->run)
        return;
    Find_Cuts_Job &job = *m_Find_Cuts;
    const Run_Result result = job.run->Result();
    job.run->deleteLater();
    job.run = nullptr;
    job.busy.reset();
    if (result.cancelled) {
        m_Find_Cuts.reset();
        return;
    }
    job.scores = Detection_Scores(job.detector, job.text);
    job.text.clear();
    // A run that ended well but gave no score is a failure too: there would be nothing to tune.
    if (!result.ok() || job.scores.isEmpty()) {
        // Taken before the reset, which destroys the job that `job` refers to.
        const QString title = Words(job.detector).title;
        m_Find_Cuts.reset();
        Show_Failure(
            QStringLiteral("%1 did not succeed.").arg(title),
            result.ok()
                ? QStringLiteral("ffmpeg read %1 but gave no scores.").arg(QFileInfo(s_File_Path).fileName())
                : QStringLiteral("ffmpeg could not read %1.").arg(QFileInfo(s_File_Path).fileName()),
            result);
        return;
    }
    qInfo("%s: %d scores", qPrintable(Words(job.detector).title), int(job.scores.size()));
    const Detection_Settings settings = Default_Settings(job.detector);
    job.sheet->Show_Settings(settings.threshold, settings.min_length);
    Update_Found_Cuts();
}

// Worked out anew from the sheet's present values at each call, so the count shown and the
// segments applied follow the same rule. Empty until the scores are in.
QList<Found_Span> AppDelegate::Found_Cut_Spans() const
{
    if (!m_Find_Cuts || !m_Find_Cuts->sheet || m_Find_Cuts->scores.isEmpty())
        return {};
    const Detection_Settings settings {m_Find_Cuts->sheet->Threshold(), m_Find_Cuts->sheet->Min_Length()};
    return Found_Spans(m_Find_Cuts->detector, m_Find_Cuts->scores, settings, f_Exact_Duration_in_Seconds,
                       f_Frame_Rate);
}

void AppDelegate::Update_Found_Cuts()
{
    if (!m_Find_Cuts || !m_Find_Cuts->sheet)
        return;
    const QList<double> cuts = Cut_Times(m_Find_Cuts->detector, Found_Cut_Spans());
    // The pictures come from the timeline's strip, nearest to each cut: no run of ffmpeg per move.
    QList<QImage> pictures;
    // For each cut, the thumbnail with the nearest time stamp is looked up. With stamps at 0, 10
    // and 20 s, a cut at 14 s is 14, 4 and 6 s away and takes the second; at 15 s the tie keeps
    // the earlier one.
    for (const double cut : cuts) {
        // Pictures stop at eight, while the count given to the sheet covers all cuts.
        if (pictures.size() == 8)
            break;
        qsizetype best = -1;
        double best_distance = 0.0;
        for (qsizetype i = 0; i < array_Time_Stamps.size() && i < array_Thumbnails.size(); ++i) {
            const std::optional<double> at = Seconds_From_Time_Text(array_Time_Stamps.at(i));
            if (at && (best < 0 || std::abs(*at - cut) < best_distance)) {
                best = i;
                best_distance = std::abs(*at - cut);
            }
        }
        // Without a single readable time stamp the cut still gets an entry, a null image.
        pictures.append(best >= 0 ? array_Thumbnails.at(best) : QImage());
    }
    m_Find_Cuts->sheet->Show_Found(Words(m_Find_Cuts->detector).found.arg(cuts.size()), pictures);
    qCInfo(lcTrace, "found %d", int(cuts.size()));
}

void AppDelegate::Apply_Found_Cuts()
{
    if (!m_Find_Cuts || m_Find_Cuts->scores.isEmpty())
        return;
    // Detector and spans are copied out first, since the reset below takes the sheet and the
    // scores with it.
    const Cut_Detector detector = m_Find_Cuts->detector;
    QList<Found_Span> spans = Found_Cut_Spans();
    // Scenes without a cut would be one segment over the whole video.
    if (detector == Cut_Detector::Scenes && spans.size() < 2)
        spans.clear();
    const Segment_List after = Segments_With_Found(array_Segments, spans, f_Exact_Duration_in_Seconds);
    m_Find_Cuts.reset();
    m_Segment_Editor->Select(-1);
    m_Segment_Editor->Apply(Words(detector).title, after);
}
