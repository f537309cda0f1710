#include "View_Segment_List.h"

#include "app/AppDelegate.h"
#include "timeline/Object_Precision_Editing.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/Segment_Edits.h"
#include "tools/Clock_Strings.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

View_Segment_List::View_Segment_List(AppDelegate &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QStringLiteral("tableSegments"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Start"), QStringLiteral("End"),
                                        QStringLiteral("Length"), QStringLiteral("First frame"),
                                        QStringLiteral("Last frame")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The keys stay with the timeline; a cell's editor takes the keyboard while it is open.
    m_table->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_table);
    // An empty list says how to fill it.
    m_hint =
        new QLabel(QStringLiteral("No segments yet. Press I and O at the playhead, or Add Segment."), this);
    m_hint->setObjectName(QStringLiteral("labelSegmentsHint"));
    m_hint->setWordWrap(true);
    m_hint->setMargin(6);
    m_hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(m_hint);
    m_table->hide();
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) { Cell_Clicked(row); });
    connect(m_table, &QTableWidget::cellChanged, this, &View_Segment_List::Cell_Edited);
}

int View_Segment_List::Segment_Of_Row(int row) const
{
    return row >= 0 && row < m_order.size() ? m_order.at(row) : -1;
}

void View_Segment_List::Refresh()
{
    b_Refreshing = true;
    const Segment_List &segments = m_app.array_Segments;
    const double duration = m_app.Edit_Duration();
    m_order = Timeline_Order(segments);
    m_table->setRowCount(int(m_order.size()));
    const auto clock = [&](float percent) {
        return Clock_String_From_Exact_Seconds(Exact_Seconds_Of_Percent(duration, percent));
    };
    const int selected = m_app.segmentEditor()->Selected();
    const Time_Model &time = m_app.Edit_Time();
    for (int row = 0; row < m_order.size(); ++row) {
        const Object_Segment &s = segments.at(m_order.at(row));
        // The pictures the segment keeps, both included; none for a segment that holds no picture.
        const Time_Model::Span span = time.Pictures_Of(s.f_Start, s.f_End);
        const bool pictures = time.Has_Pictures() && !span.Empty();
        // The times of the pictures kept: from the first one's start to the last one's end, wherever between
        // pictures the stored edges lie (an end at 100 % past the last picture of a container that outlasts
        // its pictures, a start set by the 2 % steps).
        const QString start =
            pictures ? Clock_String_From_Exact_Seconds(time.Time_Of(span.first)) : clock(s.f_Start);
        const QString end =
            pictures ? Clock_String_From_Exact_Seconds(time.End_Of(span.last)) : clock(s.f_End);
        const QString length = pictures
            ? Clock_String_From_Exact_Seconds(time.End_Of(span.last) - time.Time_Of(span.first))
            : clock(s.f_End - s.f_Start);
        const QStringList texts = {QString::number(row + 1),
                                   start,
                                   end,
                                   length,
                                   pictures ? QString::number(span.first) : QString(),
                                   pictures ? QString::number(span.last) : QString()};
        for (int column = 0; column < int(texts.size()); ++column) {
            auto *item = new QTableWidgetItem(texts.at(column));
            if (column != 1 && column != 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(row, column, item);
        }
        if (m_order.at(row) == selected)
            m_table->selectRow(row);
    }
    if (selected < 0)
        m_table->clearSelection();
    m_table->setVisible(!m_order.isEmpty());
    m_hint->setVisible(m_order.isEmpty());
    b_Refreshing = false;
}

void View_Segment_List::Cell_Clicked(int row)
{
    const int index = Segment_Of_Row(row);
    if (index < 0)
        return;
    m_app.Select_Segment(index);
    m_app.precision().Go_To_Percent(m_app.array_Segments.at(index).f_Start);
}

void View_Segment_List::Cell_Edited(int row, int column)
{
    if (b_Refreshing || (column != 1 && column != 2))
        return;
    const int index = Segment_Of_Row(row);
    if (index < 0)
        return;
    const QString text = m_table->item(row, column)->text();
    // The edit belongs to the segment that row showed, wherever an undo in between has moved it in the list.
    const Object_Segment edited = m_app.array_Segments.at(index);
    // Accepted or refused, the row shows the list as it now is; Refresh replaces the items, so it runs later.
    QMetaObject::invokeMethod(
        this,
        [this, edited, column, text] {
            const Segment_List &segments = m_app.array_Segments;
            for (qsizetype k = 0; k < segments.size(); ++k) {
                if (segments.at(k).f_Start == edited.f_Start && segments.at(k).f_End == edited.f_End) {
                    m_app.precision().Set_Segment_Edge_From_Text(int(k), column == 1, text);
                    break;
                }
            }
            Refresh();
        },
        Qt::QueuedConnection);
}
