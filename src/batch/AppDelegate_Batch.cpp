/*
 * Puts a batch command in the menu and runs the batch from a sheet. The sheet collects files,
 * segment list and folder; Start_Batch turns them into a Cut_Command, swaps the controller's
 * dialogs for a Console_Dialogs that answers unasked, and starts an Object_Batch_Cut. That object
 * cuts through this same controller, so the user's own video is put away first; End_Batch restores
 * the dialogs and reopens it.
 */
#include "app/AppDelegate.h"

#include "batch/Console_Dialogs.h"
#include "batch/Object_Batch_Cut.h"
#include "batch/Window_Batch.h"
#include "media/Media_Names.h"
#include "timeline/Object_Segment_Editor.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

void AppDelegate::Add_Batch_Action()
{
    auto *action = new QAction(QStringLiteral("Batch…"), window);
    action->setObjectName(QStringLiteral("actionBatch"));
    connect(action, &QAction::triggered, this, [this] { Show_Batch_Window(); });
    m_ui->menuFile->insertAction(m_ui->actionTrimAudio, action);
    m_Work_Actions << action;
}

Window_Batch *AppDelegate::batchWindow() const
{
    return m_Batch_Window;
}

void AppDelegate::Show_Batch_Window()
{
    // One sheet at a time: while m_Batch_Window is set, a second request does nothing.
    if (Refuse_If_Busy() || m_Batch_Window)
        return;
    auto *sheet = new Window_Batch(window);
    m_Batch_Window = sheet;
    connect(sheet, &Window_Batch::Add_Files_Requested, this,
            [this, sheet] { sheet->Add_Files(dialogs().Open_Files(Video_Extensions(), true)); });
    connect(sheet, &Window_Batch::Choose_List_Requested, this, [this, sheet] {
        // An empty answer leaves the list chosen earlier in place.
        const QStringList chosen = dialogs().Open_Files({QStringLiteral("csv")}, false);
        if (!chosen.isEmpty())
            sheet->Set_Segment_List(chosen.first());
    });
    connect(sheet, &Window_Batch::Choose_Folder_Requested, this, [this, sheet] {
        const QString folder =
            dialogs().Choose_Folder(QStringLiteral("Select a folder to save the batch's videos."));
        if (!folder.isEmpty())
            sheet->Set_Folder(folder);
    });
    connect(sheet, &Window_Batch::Start_Requested, this, &AppDelegate::Start_Batch);
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    Begin_Sheet(sheet);
}

void AppDelegate::Start_Batch()
{
    Window_Batch *sheet = m_Batch_Window;
    if (!sheet || m_Batch)
        return;
    if (sheet->Files().isEmpty())
        return Show_Validation_Alert(QStringLiteral("Add the files to cut."));
    if (sheet->Segment_List().isEmpty())
        return Show_Validation_Alert(QStringLiteral("Choose the segment list to apply to each file."));
    if (sheet->Folder().isEmpty())
        return Show_Validation_Alert(QStringLiteral("Choose the folder that receives the videos."));
    Cut_Command command;
    command.files = sheet->Files();
    command.segments = sheet->Segment_List();
    command.fast = sheet->commandBox->currentIndex() == 0;
    command.slice = sheet->sliceBox->isChecked();
    command.output = sheet->Folder();
    // The fast cuts encode everything again when the settings name a codec, into its container.
    if (command.fast && Full_Encode_Chosen())
        command.extension = Container_Extension(Our_Export_Settings().container);
    // Batch_Output_For takes the output of a single file as it stands, so the full name is built
    // here: "clip.mov" into "/out" gives "/out/clip trimmed.mp4", or the folder "/out/clip" for
    // slices.
    if (command.files.size() == 1) {
        const QString name = QFileInfo(command.files.first()).completeBaseName();
        command.output =
            QDir(sheet->Folder())
                .filePath(command.slice ? name : name + QStringLiteral(" trimmed.") + command.extension);
    }
    // The batch takes the controller's video over; the user's comes back at the end, with its segments.
    Leave_Project();
    // A duration of zero means no video was open; the empty path then tells End_Batch to reopen
    // nothing.
    s_Batch_Return = f_Exact_Duration_in_Seconds > 0.0 ? s_File_Path : QString();
    auto console = std::make_unique<Console_Dialogs>();
    // Taken before the move below empties the pointer; m_dialogs owns the object until End_Batch.
    Console_Dialogs *answers = console.get();
    m_Batch_Dialogs = std::exchange(m_dialogs, std::move(console));
    m_Batch = new Object_Batch_Cut(*this, *answers, command, this);
    connect(m_Batch, &Object_Batch_Cut::Item_Ended, sheet,
            [sheet, files = command.files](int index, bool ok, const QString &text) {
                sheet->Show_Result(index, files.value(index), ok, text);
            });
    // Queued, because All_Ended can come from inside Start (an unreadable list, say): End_Batch
    // then runs only after the batch's own functions have returned.
    connect(m_Batch, &Object_Batch_Cut::All_Ended, this, &AppDelegate::End_Batch, Qt::QueuedConnection);
    // Set before Start, which may already report results before it returns.
    sheet->Set_Running(true);
    m_Batch->Start();
}

void AppDelegate::End_Batch()
{
    if (!m_Batch)
        return;
    // This frees the Console_Dialogs the batch refers to, so it must wait until the batch has
    // ended.
    m_dialogs = std::move(m_Batch_Dialogs);
    m_Batch->deleteLater();
    m_Batch = nullptr;
    if (m_Batch_Window)
        m_Batch_Window->Set_Running(false);
    // The controller still holds the last file of the batch; its segments, history, durations and
    // paths go before the user's video returns.
    array_Segments.clear();
    m_Segment_Editor->Clear_History();
    i_Duration_in_Seconds = 0;
    f_Exact_Duration_in_Seconds = 0.0;
    s_File_Path.clear();
    sVideoFile.clear();
    if (!s_Batch_Return.isEmpty())
        OpenFile(std::exchange(s_Batch_Return, QString()));
    else
        Redraw_Timeline(true);
}
