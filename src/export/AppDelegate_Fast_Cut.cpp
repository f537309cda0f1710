#include "app/AppDelegate.h"

#include "app/Object_Ask_First.h"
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
        void (AppDelegate::*command)(QObject *);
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

void AppDelegate::OnToolbarFastTrim(QObject *)
{
    if (Full_Encode_Chosen())
        return Full_Encode_Export(false);
    if (!Export_Checks(false))
        return;
    // Asked before the work, so that nobody waits for the cut to be asked where it goes.
    Object_Ask_First ask(*this);
    // In the source's own container, where the fast way can write it.
    Plan_Tracks();
    const QString destination = ask.Ask_File(
        QStringLiteral("Select a folder to save the trimmed video"), s_File_Path, QStringLiteral("trim"),
        Fast_Extension(s_File_Path, m_Source_Tracks, Fast_Copies(*keyframeIndex(), s_File_Path)));
    if (destination.isEmpty())
        return;
    // The file is written in the container its name asks for, where that holds the pictures.
    const QString container = QFileInfo(destination).suffix();
    if (const QString refusal = Fast_Container_Refusal(s_File_Path, m_Source_Tracks,
                                                       Fast_Copies(*keyframeIndex(), s_File_Path), container);
        !refusal.isEmpty())
        return Show_Validation_Alert(refusal);
    std::optional<Command_Scope> busy(std::in_place, *this, QStringLiteral("Fast Trim: cutting…"));
    Begin_Progress_Sheet();
    Fast_Cut_Setup setup = Fast_Cut_Setup_Of(QStringLiteral("Trim failed."));
    setup.container = container;
    Fast_Cut_Runner runner(*this, setup);
    Read_Keyframes();
    if (!runner.Prepare(keyframeIndex()))
        return;
    const QString output = Fast_Trim_Output_Path(runner.Source(), s_Output_Folder);
    if (!runner.Cut(Fast_Cut_Times(array_Segments, Edit_Time()), false, 0) || !runner.Join(output)
        || !Add_Segment_Chapters(output, QStringLiteral("Trim failed.")))
        return;
    End_Progress_Sheet();
    if (!ask.Deliver(output, destination))
        return;
    busy.reset(); // the work is done: the window is free again while the user reads the result
    ask.Tell_Saved(QStringLiteral("Video file saved successfully."), destination,
                   More_Text(runner.Check_Finding(), runner.Slow_Way_Summary(),
                             Fast_Left_Out_Sentence(runner.Source().tracks)));
    Reopen_If_Edited_Video_Replaced(destination);
}

void AppDelegate::OnToolbarFastSlice(QObject *)
{
    if (Full_Encode_Chosen())
        return Full_Encode_Export(true);
    if (!Export_Checks(false))
        return;
    Object_Ask_First ask(*this);
    // In the source's own container, where the fast way can write it.
    Plan_Tracks();
    const QString folder = ask.Ask_Folder(
        QStringLiteral("Select an output folder to save the video segment(s)."), s_File_Path,
        Segment_File_Names(array_Segments.size(), 1,
                           Fast_Extension(s_File_Path, m_Source_Tracks, Fast_Copies(*keyframeIndex(), s_File_Path))));
    if (folder.isEmpty())
        return;
    std::optional<Command_Scope> busy(std::in_place, *this, QStringLiteral("Fast Slice: cutting…"));
    Begin_Progress_Sheet();
    Fast_Cut_Runner runner(*this, Fast_Cut_Setup_Of(QStringLiteral("Slice failed.")));
    Read_Keyframes();
    if (!runner.Prepare(keyframeIndex()) || !runner.Cut(Fast_Cut_Times(array_Segments, Edit_Time()), true, 1))
        return;
    End_Progress_Sheet();
    if (!Move_Into_Folder(runner.Segment_Paths(), folder, QStringLiteral("Slice failed.")))
        return;
    busy.reset(); // the work is done: the window is free again while the user reads the result
    ask.Tell_Saved(QStringLiteral("Video segment(s) created successfully."), folder,
                   More_Text(runner.Check_Finding(), runner.Slow_Way_Summary(),
                             Fast_Left_Out_Sentence(runner.Source().tracks)));
}
