/*
 * Shows the files to join as a table and lets the user reorder them before starting or cancelling.
 * The list belongs to AppDelegate: Rows picks one of its two lists by m_copy_join, the Up and Down
 * handlers swap entries in it directly, and Reload rebuilds the table and the note from it.
 * Concatenate hides the window and hands over to AppDelegate, and a failed ordinary join shows it
 * again from the coroutine below.
 */
#include "Window_Order_Concatenate.h"

#include "app/AppDelegate.h"
#include "join/Join_Plan.h"
#include "ui_Window_Order_Concatenate.h"

#include <QHeaderView>

Window_Order_Concatenate::Window_Order_Concatenate(AppDelegate *app, QWidget *parent, bool copy_join)
    : QDialog(parent)
    , m_copy_join(copy_join)
    , m_app(app)
    , m_ui(std::make_unique<Ui::Window_Order_Concatenate>())
{
    m_ui->setupUi(this);
    tableFiles = m_ui->tableFiles;
    // The form must define a header item for column 0, since the pointer is used unchecked.
    tableFiles->horizontalHeaderItem(0)->setData(Qt::UserRole, QStringLiteral("key1"));
    setWindowModality(Qt::ApplicationModal);
    connect(m_ui->buttonUp, &QPushButton::clicked, this, [this] { OnUp(this); });
    connect(m_ui->buttonDown, &QPushButton::clicked, this, [this] { OnDown(this); });
    connect(m_ui->buttonConcatenate, &QPushButton::clicked, this, [this] { OnConcatenate(this); });
    connect(m_ui->buttonCancel, &QPushButton::clicked, this, [this] { OnCancel(this); });
    // Escape and the title bar's close button cancel as the button does.
    connect(this, &QDialog::rejected, this, [this] {
        if (!bOK)
            OnCancel(this);
    });
    if (m_copy_join)
        setWindowTitle(QStringLiteral("Order of the Videos Joined Without Re-encoding"));
    tableFiles->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    bOK = false;
    // Reload needs tableFiles, m_app and m_copy_join, so it comes after they are set.
    Reload();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
Window_Order_Concatenate::~Window_Order_Concatenate() = default;

// Returns a reference, not a copy, so a swap through it changes AppDelegate's own list.
QStringList &Window_Order_Concatenate::Rows()
{
    return m_copy_join ? m_app->array_Concatenate : m_app->arrayMPGs;
}

int Window_Order_Concatenate::numberOfRowsInTableView() const
{
    // Rows is not const, so this const method repeats its choice of list.
    return int((m_copy_join ? m_app->array_Concatenate : m_app->arrayMPGs).size());
}

QString Window_Order_Concatenate::Note_Text() const
{
    return m_ui->labelNote->text();
}

QString Window_Order_Concatenate::Cell_Text(int row, int column) const
{
    const QTableWidgetItem *item = tableFiles->item(row, column);
    return item ? item->text() : QString();
}

QString Window_Order_Concatenate::Row_Text(int row) const
{
    const QTableWidgetItem *item = tableFiles->item(row, 0);
    return item ? item->text() : QString();
}

void Window_Order_Concatenate::Reload()
{
    // Read before setRowCount, which can remove the selected row.
    const int selected = Selected_Row();
    tableFiles->setRowCount(numberOfRowsInTableView());
    for (int row = 0; row < numberOfRowsInTableView(); ++row) {
        const QString path = Rows().at(row);
        // The table owns its items and deletes the one that setItem replaces.
        tableFiles->setItem(row, 0, new QTableWidgetItem(Join_Display_Name(path)));
        const QStringList details = m_app->Join_Row_Details(path);
        // Column 0 holds the name, so column 1 takes details 0 and column 3 takes details 2; value
        // gives an empty text when the list is shorter.
        for (int column = 1; column < tableFiles->columnCount(); ++column)
            tableFiles->setItem(row, column, new QTableWidgetItem(details.value(column - 1)));
    }
    tableFiles->resizeColumnsToContents();
    const QString note = m_app->Join_Order_Note(m_copy_join);
    m_ui->labelNote->setText(note);
    m_ui->labelNote->setVisible(!note.isEmpty());
    if (selected >= 0 && selected < tableFiles->rowCount())
        tableFiles->selectRow(selected);
}

// Gives -1 when nothing is selected, which the range checks in OnUp and OnDown both turn away.
int Window_Order_Concatenate::Selected_Row() const
{
    const QModelIndexList rows = tableFiles->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void Window_Order_Concatenate::OnUp(QObject *)
{
    const int row = Selected_Row();
    if (row < 1)
        return;
    Rows().swapItemsAt(row - 1, row);
    Reload();
}

void Window_Order_Concatenate::OnDown(QObject *)
{
    const int row = Selected_Row();
    // With three rows, row 2 is the last and stops here; an empty table stops at -1.
    if (row < 0 || row >= numberOfRowsInTableView() - 1)
        return;
    Rows().swapItemsAt(row, row + 1);
    Reload();
}

void Window_Order_Concatenate::OnCancel(QObject *)
{
    bOK = false;
    hide();
    m_app->Cancel_Join_Order();
}

namespace {
// The join goes on after the button's press has returned; its end closes the window, or shows it again.
Task<> Join_Then_Close(QPointer<Window_Order_Concatenate> window, AppDelegate *app)
{
    const bool joined = co_await app->Concatenate_Array_MPG_To_One_File_And_Set_It_For_Edition();
    // The QPointer turns null if the window was destroyed while the join ran.
    if (!window)
        co_return;
    if (joined)
        window->close();
    else
        window->show(); // the conversions and the order stay for another try
}
} // namespace

void Window_Order_Concatenate::OnConcatenate(QObject *)
{
    bOK = true;
    // Out of the way first, so that the join's progress sheet and its Cancel take input.
    hide();
    if (m_copy_join) {
        // The join runs on; its end closes this window, or shows it again after a failure.
        m_app->Start_Copy_Join();
        return;
    }
    Join_Then_Close(this, m_app);
}
