#pragma once

#include <QWidget>

class AppDelegate;
class QLabel;
class QTableWidget;

// The segments in timeline order: number, start, end, length. A click selects a segment and moves
// the playhead to its start; a typed start or end is applied through the controller.
class View_Segment_List : public QWidget
{
    Q_OBJECT
public:
    explicit View_Segment_List(AppDelegate &app, QWidget *parent = nullptr);
    void Refresh();
    QTableWidget *Table() const { return m_table; }
    QLabel *Hint() const { return m_hint; }
    // The list index of a row; -1 when there is none.
    int Segment_Of_Row(int row) const;

private:
    void Cell_Clicked(int row);
    void Cell_Edited(int row, int column);
    AppDelegate &m_app;
    QTableWidget *m_table = nullptr;
    QLabel *m_hint = nullptr;
    QList<int> m_order;
    bool b_Refreshing = false;
};
