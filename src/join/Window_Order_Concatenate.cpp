#include "Window_Order_Concatenate.h"

#include "app/AppDelegate.h"
#include "join/Join_Plan.h"
#include "ui_Window_Order_Concatenate.h"

#include <QHeaderView>

Window_Order_Concatenate::Window_Order_Concatenate(AppDelegate *app, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_ui(std::make_unique<Ui::Window_Order_Concatenate>())
{
    m_ui->setupUi(this);
    tableFiles = m_ui->tableFiles;
    tableFiles->horizontalHeaderItem(0)->setData(Qt::UserRole, QStringLiteral("key1"));
    setWindowModality(Qt::ApplicationModal);
    connect(m_ui->buttonUp, &QPushButton::clicked, this, [this] { OnUp(this); });
    connect(m_ui->buttonDown, &QPushButton::clicked, this, [this] { OnDown(this); });
    connect(m_ui->buttonConcatenate, &QPushButton::clicked, this, [this] { OnConcatenate(this); });
    bOK = false;
    Reload();
}

Window_Order_Concatenate::~Window_Order_Concatenate() = default;

int Window_Order_Concatenate::numberOfRowsInTableView() const
{
    return int(m_app->arrayMPGs.size());
}

QString Window_Order_Concatenate::Row_Text(int row) const
{
    const QTableWidgetItem *item = tableFiles->item(row, 0);
    return item ? item->text() : QString();
}

void Window_Order_Concatenate::Reload()
{
    const int selected = Selected_Row();
    tableFiles->setRowCount(numberOfRowsInTableView());
    for (int row = 0; row < numberOfRowsInTableView(); ++row)
        tableFiles->setItem(row, 0, new QTableWidgetItem(Join_Display_Name(m_app->arrayMPGs.at(row))));
    if (selected >= 0 && selected < tableFiles->rowCount())
        tableFiles->selectRow(selected);
}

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
    m_app->arrayMPGs.swapItemsAt(row - 1, row);
    Reload();
}

void Window_Order_Concatenate::OnDown(QObject *)
{
    const int row = Selected_Row();
    if (row < 0 || row >= numberOfRowsInTableView() - 1)
        return;
    m_app->arrayMPGs.swapItemsAt(row, row + 1);
    Reload();
}

void Window_Order_Concatenate::OnConcatenate(QObject *)
{
    bOK = true;
    // Out of the way first, so that the join's progress sheet and its Cancel take input.
    hide();
    if (m_app->Concatenate_Array_MPG_To_One_File_And_Set_It_For_Edition())
        close();
    else
        show(); // the conversions and the order stay for another try
}
