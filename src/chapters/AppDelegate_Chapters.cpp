/*
 * Adds two menu actions that link segments and chapters, and writes the segments into a saved
 * video as its chapters. Segments_From_Chapters turns the chapters of the open video into segments
 * through the segment editor. The other action is only a check mark: Writes_Chapters reads it, and
 * Add_Segment_Chapters, awaited by the trims once their work file is complete, does nothing while
 * it is off. When it is on, ffmpeg writes a second file with the chapters, which then takes the
 * work file's name.
 */
#include "app/AppDelegate.h"

#include "app/Files.h"
#include "chapters/Chapters.h"
#include "timeline/Object_Segment_Editor.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

void AppDelegate::Add_Chapter_Actions()
{
    QAction *from = m_ui->menuSegment->addAction(QStringLiteral("Segments from Chapters"), this,
                                                 [this] { Segments_From_Chapters(); });
    from->setObjectName(QStringLiteral("actionSegmentsFromChapters"));
    m_Write_Chapters = new QAction(QStringLiteral("Write Segments as Chapters"), window);
    m_Write_Chapters->setObjectName(QStringLiteral("actionWriteChapters"));
    m_Write_Chapters->setCheckable(true);
    m_Write_Chapters->setToolTip(
        QStringLiteral("Trim and Fast Trim mark where each segment begins in the saved video"));
    m_ui->menuFile->insertAction(m_ui->actionTrimAudio, m_Write_Chapters);
}

// Refuses with a message when no video is open, when it has no chapters, or when none of them
// could be added.
void AppDelegate::Segments_From_Chapters()
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return Show_Validation_Alert(QStringLiteral("Open a video before taking its chapters."));
    if (array_Chapters.isEmpty())
        return Show_Validation_Alert(
            QStringLiteral("%1 has no chapters.").arg(QFileInfo(s_File_Path).fileName()));
    const Segment_List after =
        Segments_With_Chapters(array_Segments, array_Chapters, f_Exact_Duration_in_Seconds, f_Frame_Rate);
    // Chapters are only ever added to the existing segments, so an unchanged count means that none
    // fitted.
    if (after.size() == array_Segments.size())
        return Show_Validation_Alert(QStringLiteral("Every chapter overlaps a segment already marked."));
    // The selection is cleared before the list is replaced, so that no index into the old list
    // stays selected.
    m_Segment_Editor->Select(-1);
    m_Segment_Editor->Apply(QStringLiteral("Segments from Chapters"), after);
}

bool AppDelegate::Writes_Chapters() const
{
    // The action exists only after Add_Chapter_Actions has run; until then the answer is no.
    return m_Write_Chapters && m_Write_Chapters->isChecked();
}

void AppDelegate::Set_Writes_Chapters(bool on)
{
    m_Write_Chapters->setChecked(on);
}

// True means the export may go on, with chapters or with the mark off. On false the progress sheet
// is already closed and any failure already shown, so the caller only has to stop.
Task<bool> AppDelegate::Add_Segment_Chapters(QString work_file, QString command)
{
    if (!Writes_Chapters())
        co_return true;
    const QList<Chapter> chapters = Export_Chapters(array_Segments, f_Exact_Duration_in_Seconds);
    const QString metadata = work_file + QStringLiteral(".chapters.txt");
    // Both names derive from the work file: /w/a.mp4 gives /w/a.mp4.chapters.txt and
    // /w/chapters-a.mp4. Staying in the same folder keeps the later rename within one file system.
    const QString with_chapters =
        QFileInfo(work_file).dir().filePath(QStringLiteral("chapters-") + QFileInfo(work_file).fileName());
    QSaveFile text(metadata);
    if (!text.open(QIODevice::WriteOnly) || text.write(Chapter_Metadata(chapters).toUtf8()) < 0
        || !text.commit()) {
        End_Progress_Sheet();
        dialogs().Alert(command,
                        QStringLiteral("The chapters could not be written: %1").arg(text.errorString()),
                        {QStringLiteral("Close")});
        co_return false;
    }
    Remove_File(with_chapters);
    const QStringList arguments = Chapter_Mux_Arguments(work_file, metadata, with_chapters);
    const QStringList written {with_chapters};
    const Captured_Result run = co_await Captured_Async(sffmpegPath, arguments, 0, written);
    Remove_File(metadata);
    Run_Result result;
    result.started = run.started;
    result.cancelled = run.cancelled;
    result.timed_out = run.timed_out;
    result.exit_code = run.exit_code;
    result.error_tail = Last_Lines(run.text, 8);
    const QString problem = co_await Run_Problem_Async(with_chapters, result);
    // The order matters: the work file is removed only once the new one has passed its check, and
    // it must be gone first because QFile::rename does not overwrite.
    const bool moved =
        problem.isEmpty() && QFile::remove(work_file) && QFile::rename(with_chapters, work_file);
    if (!moved) {
        Remove_File(with_chapters);
        End_Progress_Sheet();
        // A cancelled run ends without a message, since the user asked for it.
        if (!run.cancelled)
            Show_Failure(command,
                         QStringLiteral("Writing the segments as chapters did not succeed. %1").arg(problem),
                         result);
        co_return false;
    }
    co_return true;
}
