#include "app/AppDelegate.h"

#include "app/Files.h"
#include "app/Object_Destinations.h"
#include "export/Export_Path.h"
#include "media/Keyframe_Index.h"
#include "media/Keyframe_Wait.h"
#include "media/Time_Model.h"
#include "stills/Stills_Plan.h"
#include "stills/Window_Export_To_Photos.h"
#include "tools/Clock_Strings.h"
#include "tools/Job.h"
#include "tools/Process_Box.h"
#include "tools/Window_Progress.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {
QString Missing_Video_Text(const QString &path)
{
    return QStringLiteral("%1 is no longer where it was opened from. Open it again to take pictures from it.")
        .arg(path);
}

// Empty when the run ended well and left a whole picture, else what went wrong.
QString Picture_Problem(const QString &path, const Run_Result &run)
{
    if (!run.started)
        return QStringLiteral("The program could not be started.");
    if (run.crashed)
        return QStringLiteral("The program crashed.");
    if (run.exit_code != 0)
        return QStringLiteral("The program ended with status %1.").arg(run.exit_code);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1 was not written.").arg(info.fileName());
    if (info.size() == 0)
        return QStringLiteral("%1 is empty.").arg(info.fileName());
    // The file's structure, not its pixels: a decode of each frame held the window for up to 130 ms.
    QFile file(path);
    if (const QString problem = Png_Problem(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        !problem.isEmpty())
        return QStringLiteral("%1 is not a whole picture. %2").arg(info.fileName(), problem);
    return QString();
}
} // namespace

namespace {
// A transport stream is sought by its keyframes, as the index reads them for the file: a capture taken before
// they are read waits for them. Without them (the index could not read the file) it is decoded from its
// start.
Task<QStringList> Frame_Arguments(AppDelegate *app, QString clock, QString path)
{
    static const QRegularExpression transport(QStringLiteral("\\.(ts|m2ts|mts)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString video = app->s_File_Path;
    QPointer<Keyframe_Index> index = app->keyframeIndex();
    auto listed = [&] {
        return index && index->Is_Ready() && index->Video() == video && index->List().valid;
    };
    if (index && !listed() && transport.match(video).hasMatch()) {
        if (index->Video() != video || (!index->Is_Reading() && !index->Is_Ready()))
            app->Read_Keyframes();
        if (index->Is_Reading()) {
            Any_Signal ended;
            ended.On(index.data(), &Keyframe_Index::Ready);
            co_await ended;
        }
    }
    if (listed() && index->List().Seeks_On_Clock())
        co_return Single_Frame_Arguments_On_Clock(clock, video, path, index->List().keyframes,
                                                  index->List().frames.first());
    if (!listed() && transport.match(video).hasMatch())
        co_return Single_Frame_Arguments_On_Clock(clock, video, path, {}, 0);
    co_return Single_Frame_Arguments(clock, video, path);
}
} // namespace

Task<QString> AppDelegate::Generate_Thumbnail_for_Photo(double seconds)
{
    if (!QFileInfo::exists(s_File_Path))
        co_return QString();
    const QString path =
        QStringLiteral("%1/%2").arg(s_Output_Folder, Capture_File_Name(QDateTime::currentDateTime()));
    Remove_File(path);
    // A file the index has read is sought from the keyframe before the picture; a transport stream on its
    // clock, as the frame series is.
    const Keyframe_Index *index = keyframeIndex();
    const bool indexed = index && index->Is_Ready() && QFileInfo(index->Video()) == QFileInfo(s_File_Path)
        && index->List().valid && !index->List().Seeks_On_Clock();
    QStringList arguments;
    if (indexed)
        arguments = Picture_Capture_Arguments(seconds, index->List().keyframes, s_File_Path, path);
    else
        arguments = co_await Frame_Arguments(this, Cut_Clock_String(seconds), path);
    const QStringList written {path};
    m_Last_Capture = co_await Captured_Async(sffmpegPath, arguments, 0, written);
    co_return path;
}

namespace {
Task<Export_Work> Capture_Work(AppDelegate *app, float percent)
{
    Export_Work work;
    // The picture on screen, from its own start, on the pictures the index reads: the percent's time may lie
    // late in the picture, and a seek keeps only pictures from its time on.
    app->Read_Keyframes();
    co_await Keyframes_Read(app->keyframeIndex(), app->windowProgress);
    const double seconds = app->Edit_Time().Shown_Time(percent);
    const QString path = co_await app->Generate_Thumbnail_for_Photo(seconds);
    if (path.isEmpty()) {
        app->dialogs().Alert(QStringLiteral("The video is missing."), Missing_Video_Text(app->s_File_Path),
                             {QStringLiteral("Close")});
        co_return work;
    }
    const Captured_Result &capture = app->Last_Capture();
    if (capture.cancelled)
        co_return work;
    if (QImage(path).isNull()) {
        Run_Result result;
        result.started = capture.started;
        result.error_tail = Last_Lines(capture.text, 8);
        app->Show_Failure(QStringLiteral("The frame could not be captured."),
                          QStringLiteral("No picture was taken at %1.").arg(Cut_Clock_String(seconds)),
                          result);
        co_return work;
    }
    work.ok = true;
    work.files = {path};
    co_return work;
}
} // namespace

Task<> AppDelegate::OnToolbarPhoto(QObject *)
{
    Export_Command capture;
    // The capture itself counts as running while it runs; the save panel after it does not.
    capture.holds_window = false;
    capture.checks = [this] {
        return f_Exact_Duration_in_Seconds > 0.0 && !Refuse_If_Busy() && !Refuse_If_Source_Changed()
            && Require_Program(sffmpegPath, QStringLiteral("ffmpeg"));
    };
    const float percent = f_Current_Position;
    capture.work = [this, percent](const QString &) { return Capture_Work(this, percent); };
    capture.title = QStringLiteral("Select a folder to save the captured image");
    capture.done = QStringLiteral("Image file saved successfully.");
    capture.open_button = QStringLiteral("View Image File");
    co_await Run_Export(this, std::move(capture));
}

Task<QString> AppDelegate::Generate_Thumbnail_for_Sequence_of_Photos(QString clock, QString folder,
                                                                     quint32 number)
{
    if (!QFileInfo::exists(s_File_Path))
        co_return QString();
    const QString path = Frame_Path(folder, number);
    Remove_File(path);
    const QStringList arguments = co_await Frame_Arguments(this, clock, path);
    const QStringList written {path};
    co_await Captured_Async(sffmpegPath, arguments, 0, written);
    co_return path;
}

void AppDelegate::OnToolbarExportToPhotos(QObject *)
{
    if (f_Exact_Duration_in_Seconds <= 0.0 || Refuse_If_Busy() || Refuse_If_Source_Changed())
        return;
    Show_Window_Export_Photos();
}

void AppDelegate::Show_Window_Export_Photos()
{
    // An earlier sheet is ended first, because its pointer is overwritten on the next line.
    End_Sheet(p_Window_Export_To_Photos);
    p_Window_Export_To_Photos = new Window_Export_To_Photos(this, window);
    Begin_Sheet(p_Window_Export_To_Photos);
}

void AppDelegate::Close_Window_Export_Photos()
{
    End_Sheet(p_Window_Export_To_Photos);
    p_Window_Export_To_Photos = nullptr;
}

// The duration is rounded up before the seconds are listed: 1.7 goes in as 2, so that second 1 is
// not lost.
QList<quint64> AppDelegate::Frame_Series_Seconds(int interval, double video_end) const
{
    // Frames are taken at whole seconds strictly before the exact end: a 1.7 s clip has one at 1 s.
    // The end is the file's, which a longer sound may set: none is asked for past the last picture.
    return Seconds_Before_Video_End(Frame_Seconds(quint64(std::ceil(f_Exact_Duration_in_Seconds)), interval),
                                    video_end);
}

Task<double> AppDelegate::Video_End_Of(QString path)
{
    // The keyframe index, read in the background at opening, already lists every picture of the video;
    // the short probe below is only for a file it has not read.
    if (const Keyframe_Index *index = keyframeIndex(); index && index->Is_Ready()
        && !index->List().frames.isEmpty() && QFileInfo(index->Video()) == QFileInfo(path))
        co_return index->List().frames.last() + 0.001;
    Job_Step probe;
    probe.name = QStringLiteral("Reading where the video ends");
    probe.program = Probe_Program_Path(sffmpegPath, s_Application_Dir);
    probe.arguments = Video_End_Probe_Arguments(QFileInfo(path).absoluteFilePath());
    probe.time_limit_ms = 10000;
    const QPointer<Job> job = new Job(this);
    job->Add(probe);
    QByteArray output;
    connect(job, &Job::Output_Data, job, [&output](int, const QByteArray &chunk) { output += chunk; });
    const Job_Result result = co_await *job;
    job->deleteLater();
    co_return result.ok ? Video_End_From_Probe(QString::fromUtf8(output)) : 0.0;
}

// True means refused, and the caller must stop. It is asked in Start_Frame_Series and again in
// Export_Frames, because a wait and a folder dialog lie between the two.
bool AppDelegate::Refuse_Frame_Series(const Frame_Series_Request &request)
{
    if (Refuse_If_Source_Changed())
        return true;
    if (!request.refusal.isEmpty()) {
        dialogs().Alert(request.refusal, request.reason, {QStringLiteral("Close")});
        return true;
    }
    return false;
}

bool AppDelegate::Refuse_Empty_Frame_Series(const QList<quint64> &seconds, bool webp)
{
    if (!seconds.isEmpty())
        return false;
    dialogs().Alert(webp ? QStringLiteral("No animated picture was made.")
                         : QStringLiteral("No picture was taken."),
                    QStringLiteral("The video is too short: frames are taken from the first second on, and "
                                   "it ends before that."),
                    {QStringLiteral("Close")});
    return true;
}

Task<> AppDelegate::Start_Frame_Series(QPointer<Window_Export_To_Photos> sheet, Frame_Series_Request request,
                                       bool webp)
{
    if (Refuse_Frame_Series(request) || Refuse_If_Busy())
        co_return;
    double video_end = 0.0;
    {
        // Held while the end is read, so that no other command starts meanwhile.
        const Command_Scope busy(*this, QStringLiteral("Exporting frames…"));
        video_end = co_await Video_End_Of(s_File_Path);
    }
    const QList<quint64> seconds = Frame_Series_Seconds(request.interval, video_end);
    if (!sheet || Refuse_Empty_Frame_Series(seconds, webp))
        co_return;
    const QString folder = m_Destinations->Choose_Destination_Folder(
        QStringLiteral("Select a folder to save the images"), Frame_Series_File_Names(seconds.size(), webp));
    if (folder.isEmpty() || !sheet)
        co_return;
    co_await Export_Frames(sheet, request, folder, webp, seconds);
}

Task<> AppDelegate::Export_Frames(QPointer<Window_Export_To_Photos> sheet, Frame_Series_Request request,
                                  QString chosen_folder, bool webp, QList<quint64> seconds)
{
    if (Refuse_If_Busy() || !Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        co_return;
    if (webp && !Require_Program(simg2webpPath, QStringLiteral("img2webp")))
        co_return;
    if (!QFileInfo::exists(s_File_Path)) {
        dialogs().Alert(QStringLiteral("The video is missing."), Missing_Video_Text(s_File_Path),
                        {QStringLiteral("Close")});
        co_return;
    }
    if (Refuse_Frame_Series(request) || Refuse_Empty_Frame_Series(seconds, webp))
        co_return;
    // img2webp takes the frame paths as bare arguments: an absolute one never reads as an option.
    const QString folder = QFileInfo(chosen_folder).absoluteFilePath();
    const Command_Scope busy(*this, QStringLiteral("Exporting frames…"));
    sheet->Set_Running(true);
    const quint64 D = quint64(std::ceil(f_Exact_Duration_in_Seconds));

    // Frames are taken by several children at once; each one is the same single-frame command line,
    // so the files are those of one run at a time. Half the cores: all of them finish a little sooner
    // but starve the window of its turns. The first frame that fails stops the others.
    const QPointer<Job> frames_job = new Job(this);
    frames_job->Set_Width(i_Frame_Parallel > 0 ? i_Frame_Parallel : qMax(1, QThread::idealThreadCount() / 2));
    frames_job->Set_Staggered(true);
    for (qsizetype k = 0; k < seconds.size(); ++k) {
        const QString path = Frame_Path(folder, quint64(k + 1));
        Job_Step frame;
        frame.name = QStringLiteral("Frame %1").arg(k + 1);
        frame.program = sffmpegPath;
        frame.arguments =
            Single_Frame_Arguments(Clock_String_From_Whole_Seconds(seconds.at(k)), s_File_Path, path);
        frame.outputs = QStringList {path};
        // An empty or broken picture is no frame: the step fails and its file goes.
        frame.check = [path](const Run_Result &run) { return Picture_Problem(path, run); };
        frames_job->Add(frame);
    }
    // An earlier file of that name goes only when its frame is taken.
    connect(frames_job, &Job::Step_Started, frames_job,
            [job = frames_job.data()](int step) { Remove_File(job->Step(step).outputs.constFirst()); });
    QList<bool> done(seconds.size(), false);
    qsizetype in_order = 0;
    connect(frames_job, &Job::Step_Finished, frames_job, [&, sheet](int step) {
        done[step] = true;
        while (in_order < done.size() && done.at(in_order))
            ++in_order;
        if (in_order > 0 && sheet)
            sheet->pbar->setValue(int((100 * seconds.at(in_order - 1)) / D));
    });
    connect(sheet, &Window_Export_To_Photos::Cancel, frames_job, &Job::Cancel);
    const Job_Result series = co_await *frames_job;
    frames_job->deleteLater();
    if (!sheet)
        co_return;
    sheet->pbar->setValue(0);
    sheet->Set_Running(false);
    // A WebP series' frames are only its material: when no animation comes of them, none stays.
    const auto remove_webp_frames = [&] {
        for (qsizetype k = 1; webp && k <= seconds.size(); ++k)
            Remove_File(Frame_Path(folder, quint64(k)));
    };
    if (series.cancelled || series.failed_step >= 0)
        remove_webp_frames();
    // A series that failed leaves none of its pictures: each frame it began had replaced any older one of
    // that name, and those it never began are not touched.
    if (series.failed_step >= 0) {
        for (qsizetype k = 0; k < series.runs.size(); ++k) {
            if (series.runs.at(k).started)
                Remove_File(Frame_Path(folder, quint64(k + 1)));
        }
    }
    if (series.cancelled)
        co_return;
    if (series.failed_step >= 0) {
        const qsizetype failed = series.failed_step;
        const Run_Result &failed_run = series.runs.at(failed);
        const QString problem = series.problem.isEmpty()
            ? Picture_Problem(Frame_Path(folder, quint64(failed + 1)), failed_run)
            : series.problem;
        qsizetype written = 0;
        for (qsizetype k = 0; k < series.runs.size(); ++k)
            written += k != failed && series.runs.at(k).ok() ? 1 : 0;
        // The sheet stays, so that another folder can be tried.
        Show_Failure(
            QStringLiteral("The frames could not be exported."),
            QStringLiteral("Frame %1 (at %2) could not be written to %3: %4\n%5 of %6 frames had been "
                           "written; none was kept.")
                .arg(QString::number(failed + 1), Clock_String_From_Whole_Seconds(seconds.at(failed)), folder,
                     problem, QString::number(written), QString::number(seconds.size())),
            failed_run, Frame_Path(folder, quint64(failed + 1)));
        co_return;
    }

    if (!webp) {
        dialogs().Open_Url(QUrl::fromLocalFile(folder));
        Close_Window_Export_Photos();
        co_return;
    }
    // Every frame was checked above: the animation holds all of them.
    QStringList frames;
    for (qsizetype k = 1; k <= seconds.size(); ++k)
        frames << Frame_Path(folder, quint64(k));
    const QString output = Webp_Output_Path(folder);
    Remove_File(output);
    sheet->Set_Running(true);
    sheet->pbar->setRange(0, 0);
    Job_Step assemble;
    assemble.name = QStringLiteral("img2webp");
    assemble.program = simg2webpPath;
    assemble.arguments = Img2webp_Arguments(request.loops, frames, output);
    assemble.outputs = QStringList {output};
    const QPointer<Job> webp_job = new Job(this);
    webp_job->Add(assemble);
    connect(sheet, &Window_Export_To_Photos::Cancel, webp_job, &Job::Cancel);
    const Job_Result assembled = co_await *webp_job;
    webp_job->deleteLater();
    const Run_Result result = assembled.runs.at(0);
    if (!sheet)
        co_return;
    sheet->pbar->setRange(0, 100);
    sheet->Set_Running(false);
    qInfo("%s", qPrintable(result.error_tail));
    if (result.cancelled) {
        Remove_File(output);
        remove_webp_frames();
        co_return;
    }
    if (!result.ok() || QFileInfo(output).size() == 0) {
        Remove_File(output);
        remove_webp_frames();
        Show_Failure(QStringLiteral("No animated picture was made."),
                     QStringLiteral("img2webp did not write %1.").arg(QFileInfo(output).fileName()), result);
        Close_Window_Export_Photos();
        co_return;
    }
    Close_Window_Export_Photos();
    QString saved;
    if (!m_Destinations->Save_Work_File(output, QStringLiteral("Select a folder to save the WebP image"),
                                        &saved))
        co_return;
    dialogs().Alert(QStringLiteral("Success"), QStringLiteral("Success"), {QStringLiteral("Close")});
    Reopen_If_Edited_Video_Replaced(saved);
}
