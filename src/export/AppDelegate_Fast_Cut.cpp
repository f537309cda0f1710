#include "app/AppDelegate.h"

#include "export/Export_Path.h"
#include "export/Export_Plan.h"
#include "export/Fast_Cut_Runner.h"
#include "media/Keyframe_Index.h"
#include "tools/Window_Progress.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>

namespace {

// What the runner found, which segments took the slow way and which tracks were left out, each its own
// paragraph.
QString More_Text(const QString &finding, const QString &slow_way, const QString &left_out)
{
    QStringList parts;
    for (const QString &more : {finding, slow_way, left_out}) {
        if (!more.isEmpty())
            parts << more;
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Whether the fast way will copy the pictures of video, from its keyframes, read when it opened; until they
// are read it is expected to.
bool Fast_Copies(const Keyframe_Index &index, const QString &video)
{
    return !index.Is_Ready() || index.Video() != video || Fast_Cut_Refusal(index.List()).isEmpty();
}

} // namespace

void AppDelegate::Add_Fast_Cut_Actions()
{
    // Beside the trim and slice they speed up; Ctrl+Alt+T would open a terminal on many desktops.
    const struct
    {
        const char *name, *text, *keys;
        Task<> (AppDelegate::*command)(QObject *);
    } commands[] = {
        {"actionFastTrim", "Fast Trim…", "Ctrl+R", &AppDelegate::OnToolbarFastTrim},
        {"actionFastSlice", "Fast Slice…", "Ctrl+Shift+R", &AppDelegate::OnToolbarFastSlice},
    };
    for (const auto &command : commands) {
        auto *action = new QAction(QString::fromUtf8(command.text), window);
        action->setObjectName(QLatin1String(command.name));
        action->setShortcut(QKeySequence(QLatin1String(command.keys)));
        action->setToolTip(QStringLiteral("%1 copying the video between keyframes; only the pictures around "
                                          "each cut are encoded again")
                               .arg(QString::fromUtf8(command.text).chopped(1)));
        m_ui->menuFile->insertAction(m_ui->actionTrimAudio, action);
        m_ui->toolBar->insertAction(m_ui->actionTrimAudio, action);
        connect(action, &QAction::triggered, this, [this, f = command.command] { (this->*f)(this); });
        m_Work_Actions << action;
    }
}

Fast_Cut_Setup AppDelegate::Fast_Cut_Setup_Of(const QString &failure_message)
{
    Fast_Cut_Setup setup;
    setup.failure_message = failure_message;
    setup.video = s_File_Path;
    setup.tracks = m_Source_Tracks;
    setup.has_audio = bHasAudio != 0;
    setup.duration = f_Exact_Duration_in_Seconds;
    setup.work_folder = s_Output_Folder;
    setup.ffmpeg = sffmpegPath;
    setup.ffprobe = Probe_Program_Path(sffmpegPath, s_Application_Dir);
    setup.sheet = windowProgress;
    setup.set_progress_scale = [this](double seconds) { u_Duration_Segment_in_Seconds = quint64(seconds); };
    return setup;
}

namespace {
// The names of the fast way's outputs follow the source's tracks: read before they are asked for.
Task<bool> Plan_Fast_Names(AppDelegate *app, Export_Command *command, bool slice)
{
    co_await app->Plan_Tracks();
    // In the source's own container, where the fast way can write it.
    const QString extension = Fast_Extension(app->s_File_Path, app->m_Source_Tracks,
                                             Fast_Copies(*app->keyframeIndex(), app->s_File_Path));
    if (slice)
        command->names = Segment_File_Names(app->array_Segments.size(), 1, extension);
    else
        command->extension = extension;
    co_return true;
}

Task<Export_Work> Fast_Cut_Work(AppDelegate *app, bool slice, QString destination)
{
    Export_Work work;
    const QString failed = slice ? QStringLiteral("Slice failed.") : QStringLiteral("Trim failed.");
    app->Begin_Progress_Sheet();
    Fast_Cut_Setup setup = app->Fast_Cut_Setup_Of(failed);
    // The file is written in the container its name asks for.
    if (!slice)
        setup.container = QFileInfo(destination).suffix();
    Fast_Cut_Runner runner(*app, setup);
    app->Read_Keyframes();
    const bool prepared = co_await runner.Prepare(app->keyframeIndex());
    if (!prepared)
        co_return work;
    const QList<QPair<double, double>> times = Fast_Cut_Times(app->array_Segments, app->Edit_Time());
    if (slice) {
        const bool cut = co_await runner.Cut(times, true, 1);
        if (!cut)
            co_return work;
        work.files = runner.Segment_Paths();
    } else {
        const QString output = Fast_Trim_Output_Path(runner.Source(), app->s_Output_Folder);
        const bool cut = co_await runner.Cut(times, false, 0);
        if (!cut)
            co_return work;
        const bool joined = co_await runner.Join(output);
        if (!joined)
            co_return work;
        const bool chapters = co_await app->Add_Segment_Chapters(output, failed);
        if (!chapters)
            co_return work;
        work.files = {output};
    }
    app->End_Progress_Sheet();
    work.ok = true;
    work.more = More_Text(runner.Check_Finding(), runner.Slow_Way_Summary(),
                          Fast_Left_Out_Sentence(runner.Source().tracks));
    co_return work;
}

Task<> Fast_Cut_Export(AppDelegate *app, bool slice)
{
    Export_Command fast;
    fast.failure = slice ? QStringLiteral("Slice failed.") : QStringLiteral("Trim failed.");
    fast.busy_text = slice ? QStringLiteral("Fast Slice: cutting…") : QStringLiteral("Fast Trim: cutting…");
    fast.checks = [app] { return app->Export_Checks(false); };
    // Asked before the work, so that nobody waits for the cut to be asked where it goes.
    fast.before = [app, slice](Export_Command &command) { return Plan_Fast_Names(app, &command, slice); };
    if (slice) {
        fast.destination = Export_Command::Destination::Folder_First;
        fast.title = QStringLiteral("Select an output folder to save the video segment(s).");
        fast.done = QStringLiteral("Video segment(s) created successfully.");
    } else {
        fast.destination = Export_Command::Destination::File_First;
        fast.title = QStringLiteral("Select a folder to save the trimmed video");
        fast.suffix = QStringLiteral("trim");
        fast.done = QStringLiteral("Video file saved successfully.");
    }
    if (!slice) {
        // The file is written in the container its name asks for, where that holds the pictures.
        fast.destination_refusal = [app](const QString &destination) {
            return Fast_Container_Refusal(app->s_File_Path, app->m_Source_Tracks,
                                          Fast_Copies(*app->keyframeIndex(), app->s_File_Path),
                                          QFileInfo(destination).suffix());
        };
    }
    fast.work = [app, slice](const QString &destination) { return Fast_Cut_Work(app, slice, destination); };
    co_await Run_Export(app, std::move(fast));
}
} // namespace

Task<> AppDelegate::OnToolbarFastTrim(QObject *)
{
    if (Full_Encode_Chosen())
        co_await Full_Encode_Export(false);
    else
        co_await Fast_Cut_Export(this, false);
}

Task<> AppDelegate::OnToolbarFastSlice(QObject *)
{
    if (Full_Encode_Chosen())
        co_await Full_Encode_Export(true);
    else
        co_await Fast_Cut_Export(this, true);
}
