#pragma once

#include <QDialog>
#include <memory>

class AppDelegate;
class QTableWidget;
namespace Ui {
class Window_Order_Concatenate;
}

// The order of the files to join, with each one's duration, size and codec; modal for the whole application
// from the moment it shows. For Join Videos… it orders the converted files; without re-encoding it orders
// the sources themselves (nothing is converted before it) and says which of them will be re-encoded.
class Window_Order_Concatenate : public QDialog
{
    Q_OBJECT
public:
    Window_Order_Concatenate(AppDelegate *app, QWidget *parent, bool copy_join = false);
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
    // Ends the join, keeping nothing of it.
    void OnCancel(QObject *sender = nullptr);

public:
    bool Copy_Join() const { return m_copy_join; }
    QString Note_Text() const;
    QString Cell_Text(int row, int column) const;

private:
    int Selected_Row() const;
    QStringList &Rows();
    bool m_copy_join = false;
    AppDelegate *m_app;
    std::unique_ptr<Ui::Window_Order_Concatenate> m_ui;
};
