/*
 * Builds a dialog that collects files, a segment list, a command and a folder, and shows one
 * result row per file. It neither cuts nor opens a chooser itself: the buttons emit request
 * signals, and the answers come back through Add_Files, Set_Segment_List and Set_Folder. A run
 * reports back through Set_Running, which clears old results as it starts, and then Show_Result,
 * which fills the rows.
 */
#include "Window_Batch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The widgets get this dialog as their parent, so Qt deletes them with it. The layouts made
// without a parent are adopted when they are added to another layout.
Window_Batch::Window_Batch(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Window_Batch"));
    setWindowTitle(QStringLiteral("Batch"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    fileList = new QListWidget(this);
    fileList->setMinimumHeight(90);
    auto *add = new QPushButton(QStringLiteral("Add Files…"), this);
    auto *remove = new QPushButton(QStringLiteral("Remove"), this);
    auto *file_buttons = new QHBoxLayout;
    file_buttons->addWidget(add);
    file_buttons->addWidget(remove);
    file_buttons->addStretch();
    auto *files = new QVBoxLayout;
    files->addWidget(fileList);
    files->addLayout(file_buttons);
    form->addRow(QStringLiteral("Files:"), files);
    listLabel = new QLabel(QStringLiteral("none"), this);
    auto *choose_list = new QPushButton(QStringLiteral("Choose…"), this);
    auto *list_row = new QHBoxLayout;
    // The stretch of 1 gives the label all the spare width, so the button keeps its own size
    // beside a long path.
    list_row->addWidget(listLabel, 1);
    list_row->addWidget(choose_list);
    form->addRow(QStringLiteral("Segment list (CSV, seconds or %):"), list_row);
    commandBox = new QComboBox(this);
    commandBox->addItems({QStringLiteral("Fast Trim"), QStringLiteral("Trim")});
    sliceBox = new QCheckBox(QStringLiteral("Slice: each segment in a file of its own"), this);
    form->addRow(QStringLiteral("Command:"), commandBox);
    form->addRow(QString(), sliceBox);
    folderLabel = new QLabel(QStringLiteral("none"), this);
    auto *choose_folder = new QPushButton(QStringLiteral("Choose…"), this);
    auto *folder_row = new QHBoxLayout;
    folder_row->addWidget(folderLabel, 1);
    folder_row->addWidget(choose_folder);
    form->addRow(QStringLiteral("Save into:"), folder_row);
    results = new QTableWidget(0, 2, this);
    results->setObjectName(QStringLiteral("tableBatchResults"));
    results->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Result")});
    results->horizontalHeader()->setStretchLastSection(true);
    results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(results);
    auto *buttons = new QDialogButtonBox(this);
    // The button box's accepted signal is not connected, so Start only emits Start_Requested and
    // the dialog stays open to show the results.
    startButton = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::AcceptRole);
    closeButton = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    resize(640, 460);

    connect(add, &QPushButton::clicked, this, &Window_Batch::Add_Files_Requested);
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a list of
    // its own, so the deletions do not disturb the walk over it.
    connect(remove, &QPushButton::clicked, this, [this] { qDeleteAll(fileList->selectedItems()); });
    connect(choose_list, &QPushButton::clicked, this, &Window_Batch::Choose_List_Requested);
    connect(choose_folder, &QPushButton::clicked, this, &Window_Batch::Choose_Folder_Requested);
    connect(startButton, &QPushButton::clicked, this, &Window_Batch::Start_Requested);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns the full paths in list order, read from the item data because the visible text is only
// the file name.
QStringList Window_Batch::Files() const
{
    QStringList files;
    for (int i = 0; i < fileList->count(); ++i)
        files << fileList->item(i)->data(Qt::UserRole).toString();
    return files;
}

void Window_Batch::Add_Files(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Giving the list as parent appends the item. Two files called a.mp4 from different
        // folders look alike here, so the full path goes into the data and the tooltip.
        auto *item = new QListWidgetItem(QFileInfo(path).fileName(), fileList);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    }
}

void Window_Batch::Set_Segment_List(const QString &path)
{
    s_List = path;
    listLabel->setText(path.isEmpty() ? QStringLiteral("none") : path);
}

void Window_Batch::Set_Folder(const QString &path)
{
    s_Folder = path;
    folderLabel->setText(path.isEmpty() ? QStringLiteral("none") : path);
}

void Window_Batch::Set_Running(bool running)
{
    startButton->setEnabled(!running);
    closeButton->setEnabled(!running);
    // Rows are cleared only when a run starts, so its results stay readable after it ends.
    if (running)
        results->setRowCount(0);
}

void Window_Batch::Show_Result(int index, const QString &file, bool ok, const QString &text)
{
    // The index counts from 0 and the table only grows here: index 3 on an empty table makes four
    // rows, so results need not arrive in order.
    if (results->rowCount() <= index)
        results->setRowCount(index + 1);
    // The table owns the items it is given and deletes the one it held before, so a second report
    // for an index replaces the first.
    results->setItem(index, 0, new QTableWidgetItem(QFileInfo(file).fileName()));
    auto *result = new QTableWidgetItem((ok ? QStringLiteral("Saved: ") : QStringLiteral("Failed: ")) + text);
    result->setToolTip(text);
    results->setItem(index, 1, result);
}
