#pragma once

#include "timeline/Segments.h"

#include <QObject>
#include <QUndoStack>
#include <functional>

// Owns the history of the controller's segment list and the selection. Every change of the list that
// can be taken back passes through Apply (or a drag's Begin/End), which records the lists before and after.
class Object_Segment_Editor : public QObject
{
    Q_OBJECT
public:
    Object_Segment_Editor(Segment_List &segments, QObject *parent = nullptr);

    QUndoStack &History() { return m_history; }
    // Makes `after` the list as one undo step named `text`; nothing is recorded when no position changes.
    // False when the guard refused a segment that is new or moved (Refused says why).
    bool Apply(const QString &text, const Segment_List &after);
    // Says why a segment may not be; empty when it may. Segments that are already there are not asked.
    void Set_Guard(std::function<QString(const Object_Segment &)> guard) { m_guard = std::move(guard); }
    // A handle drag is one step: the list at the press, pushed at the release if it changed.
    void Begin_Drag();
    void End_Drag();
    void Clear_History();

    int Selected() const;
    void Select(int index); // -1 clears
    // Called by the history when it puts a list back.
    void Restore(const Segment_List &segments);

signals:
    void Changed(); // the list or the selection changed
    void Refused(const QString &reason); // an edit was not made

private:
    Segment_List &m_segments;
    QUndoStack m_history;
    QString Refusal(const Segment_List &before, const Segment_List &after) const;
    std::function<QString(const Object_Segment &)> m_guard;
    Segment_List m_drag_start;
    bool b_Dragging = false;
    int i_Selected = -1;
};
