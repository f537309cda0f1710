/*
 * Saves the open video's segments and restores them when the same video is opened again. An edit
 * sets the unsaved flag and starts a short timer; when that runs out, the segments are written
 * through the store. m_Project_Video gates all of this: while it is not valid, edits are neither
 * noted nor written. Build_Project_Keeping has to come first, since the other methods use the
 * store it creates. A session mark under the process id lets the next start find the video of a
 * copy that never cleared its mark.
 */
#include "app/AppDelegate.h"

#include "app/Object_Destinations.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/Segment_Edits.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <cerrno>
#include <csignal>

namespace {
// Signal 0 delivers nothing and only tests whether the process can be signalled. EPERM means that
// it exists but belongs to another user, so it counts as running. The test for pid > 0 matters
// because kill takes 0 and negative numbers as process groups.
bool Process_Runs(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
} // namespace

// To be called once, when the segment editor and the menu exist: a second call would connect the
// signals twice and add a second menu entry.
void AppDelegate::Build_Project_Keeping()
{
    m_Project_Store = std::make_unique<Project_Store>();
    timerSaveProject.setSingleShot(true);
    // Well inside a second, and not restarted by later changes, so a stream of edits is saved too.
    timerSaveProject.setInterval(300);
    connect(&timerSaveProject, &QTimer::timeout, this, &AppDelegate::Save_Project_Now);
    connect(m_Segment_Editor, &Object_Segment_Editor::Changed, this, [this] {
        // Without a project the change belongs to no file, and a flag set here would carry over to
        // the next video.
        if (!m_Project_Video.Valid())
            return;
        b_Project_Unsaved = true;
        // Edits at 0, 100 and 200 ms are written together at about 300 ms; restarting the timer
        // each time would put that off to 500.
        if (!timerSaveProject.isActive())
            timerSaveProject.start();
    });
    connect(this, &AppDelegate::Preparation_Finished, this, &AppDelegate::Restore_Saved_Segments);

    auto *forget = new QAction(QStringLiteral("Forget Segments of This Video"), window);
    forget->setObjectName(QStringLiteral("actionForgetSegments"));
    connect(forget, &QAction::triggered, this, [this] { Forget_Segments_Of_This_Video(); });
    const QList<QAction *> actions = m_ui->menuFile->actions();
    // With Quit at index 8 the entry goes before index 7, the separator. If Quit is the first
    // entry or is not found (-1), there is nothing before it to use, and Quit itself is the
    // anchor.
    const qsizetype quit_at = actions.indexOf(m_ui->actionQuit);
    // Beside the segment list's own file commands, before the separator above Quit.
    m_ui->menuFile->insertAction(quit_at > 0 ? actions.at(quit_at - 1) : m_ui->actionQuit, forget);
}

void AppDelegate::Use_Project_Folder(const QString &folder)
{
    m_Project_Store->Set_Folder(folder);
}

QString AppDelegate::Project_File() const
{
    return m_Project_Video.Valid() ? m_Project_Store->File_For(m_Project_Video) : QString();
}

void AppDelegate::Save_Project_Now()
{
    // Leaving the video and ending the session call this directly, so a timer still running is
    // stopped to avoid a second save.
    timerSaveProject.stop();
    if (!b_Project_Unsaved || !m_Project_Video.Valid() || f_Exact_Duration_in_Seconds <= 0.0)
        return;
    // Cleared before the attempt: a failed save is not repeated until another edit sets the flag
    // again.
    b_Project_Unsaved = false;
    QString error;
    if (m_Project_Store->Save(m_Project_Video, Plain_Segments(array_Segments), f_Exact_Duration_in_Seconds,
                              &error))
        return;
    qWarning("The segments could not be saved: %s", qPrintable(error));
    // Said once a video: every later edit would fail the same way.
    if (!b_Project_Save_Failure_Said) {
        b_Project_Save_Failure_Said = true;
        dialogs().Alert(QStringLiteral("The segments of this video cannot be saved."),
                        QStringLiteral("%1\n\nThey stay here while the video is open; use File > Export "
                                       "Segment List to keep them.")
                            .arg(error),
                        {QStringLiteral("Close")});
    }
}

void AppDelegate::Leave_Project()
{
    // The save must precede the reset, because it does nothing once the identity is cleared.
    Save_Project_Now();
    m_Project_Video = Video_Identity();
    b_Project_Unsaved = false;
    b_Project_Save_Failure_Said = false;
    m_Project_Store->Clear_Session(QCoreApplication::applicationPid());
}

void AppDelegate::Restore_Saved_Segments()
{
    // A valid m_Project_Video means that this video was already looked up, so a repeated
    // Preparation_Finished does not put old segments over newer edits. Leave_Project has to clear
    // it before another video can be restored.
    if (f_Exact_Duration_in_Seconds <= 0.0 || s_File_Path.isEmpty() || m_Project_Video.Valid())
        return;
    // A join's result lives in the work folder and is gone at the next start: nothing to keep for it.
    if (m_Destinations->Inside_Work_Folder(s_File_Path))
        return;
    const Video_Identity video = Identity_Of(s_File_Path);
    if (!video.Valid())
        return;
    const Project_Read saved = m_Project_Store->Load(video);
    // Set whatever the load gave, so that edits to a video with no saved segments, or with
    // unreadable ones, are saved too.
    m_Project_Video = video;
    m_Project_Store->Mark_Session(QCoreApplication::applicationPid(), video);
    switch (saved.status) {
    case Project_Read::Status::Absent:
        return;
    case Project_Read::Status::Unreadable:
        qWarning("Unreadable segments of %s (%s) set aside as %s", qPrintable(video.path),
                 qPrintable(saved.problem), qPrintable(saved.set_aside));
        dialogs().Alert(QStringLiteral("The saved segments of %1 could not be read.")
                            .arg(QFileInfo(video.path).fileName()),
                        QStringLiteral("The file %1 is damaged (%2). It has been set aside, not deleted; the "
                                       "video opens without saved segments.")
                            .arg(saved.set_aside, saved.problem),
                        {QStringLiteral("Close")});
        return;
    case Project_Read::Status::Read:
        break;
    }
    if (saved.segments.isEmpty())
        return;
    // One step: Undo gives the clean start back.
    m_Segment_Editor->Apply(QStringLiteral("Restore Saved Segments"), saved.segments);
    // For the log only: percent of the duration turned into seconds, so a start of 25 in a video
    // of 80 s prints as 20.000.
    QStringList spans;
    for (const Object_Segment &s : saved.segments)
        spans << QStringLiteral("%1-%2")
                     .arg(double(s.f_Start) * f_Exact_Duration_in_Seconds / 100.0, 0, 'f', 3)
                     .arg(double(s.f_End) * f_Exact_Duration_in_Seconds / 100.0, 0, 'f', 3);
    qInfo("Restored %d segments of %s: %s", int(saved.segments.size()), qPrintable(video.path),
          qPrintable(spans.join(u' ')));
}

void AppDelegate::Forget_Segments_Of_This_Video()
{
    if (!m_Project_Video.Valid())
        return Show_Validation_Alert(QStringLiteral("Open a video before forgetting its segments."));
    // A pending save would write the file again right after its removal, so the timer and the flag
    // are cleared first.
    timerSaveProject.stop();
    b_Project_Unsaved = false;
    const QString name = QFileInfo(m_Project_Video.path).fileName();
    if (!m_Project_Store->Forget(m_Project_Video)) {
        dialogs().Alert(QStringLiteral("The saved segments of %1 could not be removed.").arg(name),
                        Project_File(), {QStringLiteral("Close")});
        return;
    }
    // The marks on the timeline stay for this session; the next edit is saved anew.
    window->statusBar()->showMessage(
        QStringLiteral("The saved segments of %1 are forgotten; the next start opens it without them.")
            .arg(name),
        6000);
}

bool AppDelegate::Restore_Last_Session()
{
    // Taking the session also removes it, so a video is reopened this way once per mark. If its
    // file has since gone, the start goes on without it.
    const std::optional<Video_Identity> last = m_Project_Store->Take_Ended_Session(Process_Runs);
    if (!last || !QFileInfo(last->path).isFile())
        return false;
    qInfo("Kestrana ended without quitting; opening %s again", qPrintable(last->path));
    return OpenFile(last->path);
}

// For an orderly quit: with the mark gone, Restore_Last_Session finds nothing of this copy. After
// a crash this has not run, and the mark is still there.
void AppDelegate::End_Session()
{
    Save_Project_Now();
    m_Project_Store->Clear_Session(QCoreApplication::applicationPid());
}
