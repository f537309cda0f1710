#pragma once

#include <QDialog>
#include <memory>

class AppDelegate;
class QTableWidget;
namespace Ui {
class Window_Order_Concatenate;
}

// The order of the converted files; modal for the whole application from the moment it shows.
class Window_Order_Concatenate : public QDialog
{
    Q_OBJECT
public:
    Window_Order_Concatenate(AppDelegate *app, QWidget *parent);
    ~Window_Order_Concatenate() override;

    bool bOK = false;
    QTableWidget *tableFiles = nullptr;
    void setBOK(bool value) { bOK = value; }
    void setTableFiles(QTableWidget *table) { tableFiles = table; }

    int numberOfRowsInTableView() const;
    QString Row_Text(int row) const; // the column "key1"
    void Reload();

public slots:
    void OnUp(QObject *sender = nullptr);
    void OnDown(QObject *sender = nullptr);
    void OnConcatenate(QObject *sender = nullptr);

private:
    int Selected_Row() const;
    AppDelegate *m_app;
    std::unique_ptr<Ui::Window_Order_Concatenate> m_ui;
};
