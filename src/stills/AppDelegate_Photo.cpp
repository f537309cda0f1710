#include "app/AppDelegate.h"

#include "app/Files.h"
#include "media/Keyframe_Index.h"
#include "stills/Stills_Plan.h"
#include "stills/Window_Export_To_Photos.h"
#include "tools/Clock_Strings.h"
#include "tools/Process_Box.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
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
    if (QImageReader(path).read().isNull())
        return QStringLiteral("%1 is not a whole picture.").arg(info.fileName());
    return QString();
}
} // namespace

QString AppDelegate::Generate_Thumbnail_for_Photo(const QString &clock)
{
    if (!QFileInfo::exists(s_File_Path))
        return QString();
    const QString path =
        QStringLiteral("%1/%2").arg(s_Output_Folder, Capture_File_Name(QDateTime::currentDateTime()));
    Remove_File(path);
    m_Last_Capture = Captured(sffmpegPath, Single_Frame_Arguments(clock, s_File_Path, path), 0, {path});
    return path;
}

void AppDelegate::OnToolbarPhoto(QObject *)
{
    if (f_Exact_Duration_in_Seconds <= 0.0 || Refuse_If_Busy() || Refuse_If_Source_Changed()
        || !Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        return;
    const QString clock = Clock_String_Of_Percent(f_Exact_Duration_in_Seconds, f_Current_Position);
    const QString path = Generate_Thumbnail_for_Photo(clock);
    if (path.isEmpty()) {
        dialogs().Alert(QStringLiteral("The video is missing."), Missing_Video_Text(s_File_Path),
                        {QStringLiteral("Close")});
        return;
    }
    if (m_Last_Capture.cancelled)
        return;
    if (QImage(path).isNull()) {
        Run_Result result;
        result.started = m_Last_Capture.started;
        result.error_tail = Last_Lines(m_Last_Capture.text, 8);
        Show_Failure(QStringLiteral("The frame could not be captured."),
                     QStringLiteral("No picture was taken at %1.").arg(clock), result);
        return;
    }
    QString saved;
    if (!Save_Work_File(path, QStringLiteral("Select a folder to save the captured image"), &saved))
        return;
    if (dialogs().Alert(QStringLiteral("Success"), QStringLiteral("Image file saved successfully."),
                        {QStringLiteral("View Image File"), QStringLiteral("Close")})
        == 0)
        dialogs().Open_Url(QUrl::fromLocalFile(saved));
    Reopen_If_Edited_Video_Replaced(saved);
}

QString AppDelegate::Generate_Thumbnail_for_Sequence_of_Photos(const QString &clock, const QString &folder,
                                                               quint32 number)
{
    if (!QFileInfo::exists(s_File_Path))
        return QString();
    const QString path = Frame_Path(folder, number);
    Remove_File(path);
    Captured(sffmpegPath, Single_Frame_Arguments(clock, s_File_Path, path), 0, {path});
    return path;
}

void AppDelegate::OnToolbarExportToPhotos(QObject *)
{
    if (f_Exact_Duration_in_Seconds <= 0.0 || Refuse_If_Busy() || Refuse_If_Source_Changed())
        return;
    Show_Window_Export_Photos();
}

void AppDelegate::Show_Window_Export_Photos()
{
    End_Sheet(p_Window_Export_To_Photos);
    p_Window_Export_To_Photos = new Window_Export_To_Photos(this, window);
    Begin_Sheet(p_Window_Export_To_Photos);
}

void AppDelegate::Close_Window_Export_Photos()
{
    End_Sheet(p_Window_Export_To_Photos);
    p_Window_Export_To_Photos = nullptr;
}

QList<quint64> AppDelegate::Frame_Series_Seconds(int interval) const
{
    // Frames are taken at whole seconds strictly before the exact end: a 1.7 s clip has one at 1 s.
    // The end is the file's, which a longer sound may set: none is asked for past the last picture.
    return Seconds_Before_Video_End(Frame_Seconds(quint64(std::ceil(f_Exact_Duration_in_Seconds)), interval),
                                    Video_End_Of(s_File_Path));
}

double AppDelegate::Video_End_Of(const QString &path) const
{
    // The keyframe index, read in the background at opening, already lists every picture of the video;
    // the short probe below is only for a file it has not read.
    if (const Keyframe_Index *index = keyframeIndex();
        index && index->Is_Ready() && !index->List().frames.isEmpty()
        && QFileInfo(index->Video()) == QFileInfo(path))
        return index->List().frames.last() + 0.001;
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    Start_In_Box(probe, Probe_Program_Path(sffmpegPath, s_Application_Dir),
                 Video_End_Probe_Arguments(QFileInfo(path).absoluteFilePath()), {});
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        probe.waitForFinished(1000);
        return 0.0;
    }
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return 0.0;
    return Video_End_From_Probe(QString::fromUtf8(probe.readAllStandardOutput()));
}

bool AppDelegate::Refuse_Frame_Series(const Frame_Series_Request &request, bool webp)
{
    if (Refuse_If_Source_Changed())
        return true;
    if (!request.refusal.isEmpty()) {
        dialogs().Alert(request.refusal, request.reason, {QStringLiteral("Close")});
        return true;
    }
    if (Frame_Series_Seconds(request.interval).isEmpty()) {
        dialogs().Alert(
            webp ? QStringLiteral("No animated picture was made.") : QStringLiteral("No picture was taken."),
            QStringLiteral("The video is too short: frames are taken from the first second on, and "
                           "it ends before that."),
            {QStringLiteral("Close")});
        return true;
    }
    return false;
}

void AppDelegate::Export_Frames(Window_Export_To_Photos *sheet, int interval, const QString &chosen_folder,
                                bool webp, int loops)
{
    if (Refuse_If_Busy() || !Require_Program(sffmpegPath, QStringLiteral("ffmpeg")))
        return;
    if (webp && !Require_Program(simg2webpPath, QStringLiteral("img2webp")))
        return;
    if (!QFileInfo::exists(s_File_Path)) {
        dialogs().Alert(QStringLiteral("The video is missing."), Missing_Video_Text(s_File_Path),
                        {QStringLiteral("Close")});
        return;
    }
    Frame_Series_Request request;
    request.interval = interval;
    request.loops = loops;
    if (Refuse_Frame_Series(request, webp))
        return;
    // img2webp takes the frame paths as bare arguments: an absolute one never reads as an option.
    const QString folder = QFileInfo(chosen_folder).absoluteFilePath();
    Command_Scope busy(*this, QStringLiteral("Exporting frames…"));
    sheet->Set_Running(true);
    const quint64 D = quint64(std::ceil(f_Exact_Duration_in_Seconds));
    const QList<quint64> seconds = Frame_Series_Seconds(interval);

    // Frames are taken by several children at once, off the event loop; each one is the same
    // single-frame command line, so the files are those of one run at a time.
    // Half the cores: all of them finish a little sooner but starve the window of its turns.
    const int parallel = i_Frame_Parallel > 0 ? i_Frame_Parallel : qMax(1, QThread::idealThreadCount() / 2);
    QEventLoop loop;
    QList<Tool_Run *> running;
    QList<bool> done(seconds.size(), false);
    qsizetype next = 0, in_order = 0, written = 0;
    bool cancelled = false;
    // The first frame that failed; the runs still going are stopped and no more start.
    qsizetype failed = -1;
    QString problem;
    Run_Result failed_run;
    std::function<void()> start_more;
    const auto stop_all = [&] {
        for (Tool_Run *run : std::as_const(running))
            run->Cancel();
    };
    const auto on_ended = [&](Tool_Run *run, qsizetype index) {
        running.removeOne(run);
        run->deleteLater();
        const Run_Result result = run->Result();
        const QString path = Frame_Path(folder, quint64(index + 1));
        if (result.cancelled) {
            Remove_File(path);
        } else if (const QString why = Picture_Problem(path, result); !why.isEmpty()) {
            Remove_File(path); // an empty or broken picture is no frame
            if (failed < 0) {
                failed = index;
                problem = why;
                failed_run = result;
                stop_all();
            }
        } else {
            ++written;
        }
        done[index] = true;
        while (in_order < done.size() && done.at(in_order))
            ++in_order;
        if (in_order > 0)
            sheet->pbar->setValue(int((100 * seconds.at(in_order - 1)) / D));
        start_more();
        if (running.isEmpty())
            loop.quit();
    };
    // One child starts per turn of the loop: each start waits for its exec, and a burst of them
    // would hold the window still.
    QTimer starter;
    starter.setSingleShot(true);
    starter.setInterval(0);
    const auto may_start = [&] {
        return !cancelled && failed < 0 && running.size() < parallel && next < seconds.size();
    };
    start_more = [&] {
        if (may_start()) {
            const qsizetype index = next++;
            const QString path = Frame_Path(folder, quint64(index + 1));
            Remove_File(path);
            auto *run = new Tool_Run(this);
            run->Set_Outputs({path});
            running.append(run);
            connect(
                run, &Tool_Run::Finished, &loop, [&, run, index] { on_ended(run, index); },
                Qt::QueuedConnection);
            run->Start(sffmpegPath,
                       Single_Frame_Arguments(Clock_String_From_Whole_Seconds(seconds.at(index)), s_File_Path,
                                              path));
        }
        if (may_start())
            starter.start();
    };
    connect(&starter, &QTimer::timeout, &loop, [&] { start_more(); });
    const QMetaObject::Connection cancel = connect(sheet, &Window_Export_To_Photos::Cancel, &loop, [&] {
        cancelled = true;
        stop_all();
    });
    start_more();
    if (!running.isEmpty())
        loop.exec();
    disconnect(cancel);
    sheet->pbar->setValue(0);
    sheet->Set_Running(false);
    // A WebP series' frames are only its material: when no animation comes of them, none stays.
    const auto remove_webp_frames = [&] {
        for (qsizetype k = 1; webp && k <= seconds.size(); ++k)
            Remove_File(Frame_Path(folder, quint64(k)));
    };
    if (cancelled || failed >= 0)
        remove_webp_frames();
    if (cancelled)
        return;
    if (failed >= 0) {
        // The sheet stays, so that another folder can be tried.
        Show_Failure(QStringLiteral("The frames could not be exported."),
                     QStringLiteral("Frame %1 (at %2) could not be written to %3: %4\n%5 of %6 frames were "
                                    "written.")
                         .arg(QString::number(failed + 1),
                              Clock_String_From_Whole_Seconds(seconds.at(failed)), folder, problem,
                              QString::number(written), QString::number(seconds.size())),
                     failed_run, Frame_Path(folder, quint64(failed + 1)));
        return;
    }

    if (!webp) {
        dialogs().Open_Url(QUrl::fromLocalFile(folder));
        Close_Window_Export_Photos();
        return;
    }
    // Every frame was checked above: the animation holds all of them.
    QStringList frames;
    for (qsizetype k = 1; k <= seconds.size(); ++k)
        frames << Frame_Path(folder, quint64(k));
    const QString output = Webp_Output_Path(folder);
    Remove_File(output);
    sheet->Set_Running(true);
    sheet->pbar->setRange(0, 0);
    Tool_Run assemble;
    assemble.Set_Outputs({output});
    const QMetaObject::Connection stop =
        connect(sheet, &Window_Export_To_Photos::Cancel, &assemble, &Tool_Run::Cancel);
    assemble.Start(simg2webpPath, Img2webp_Arguments(loops, frames, output));
    const Run_Result result = assemble.Wait();
    disconnect(stop);
    sheet->pbar->setRange(0, 100);
    sheet->Set_Running(false);
    qInfo("%s", qPrintable(result.error_tail));
    if (result.cancelled) {
        Remove_File(output);
        remove_webp_frames();
        return;
    }
    if (!result.ok() || QFileInfo(output).size() == 0) {
        Remove_File(output);
        remove_webp_frames();
        Show_Failure(QStringLiteral("No animated picture was made."),
                     QStringLiteral("img2webp did not write %1.").arg(QFileInfo(output).fileName()), result);
        Close_Window_Export_Photos();
        return;
    }
    Close_Window_Export_Photos();
    QString saved;
    if (!Save_Work_File(output, QStringLiteral("Select a folder to save the WebP image"), &saved))
        return;
    dialogs().Alert(QStringLiteral("Success"), QStringLiteral("Success"), {QStringLiteral("Close")});
    Reopen_If_Edited_Video_Replaced(saved);
}
