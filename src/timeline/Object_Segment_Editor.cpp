/*
 * Turns edits of a segment list it does not own into undo steps. Apply takes a finished new list,
 * while a drag changes the list directly between Begin_Drag and End_Drag and is recorded at the
 * end. Both compare positions, ask the guard about new or moved segments and push a
 * Segment_List_Change. Undo, redo and a refused drag write the list through Restore, which emits
 * Changed.
 */
#include "Object_Segment_Editor.h"

#include "timeline/Segment_Edits.h"

#include <QUndoCommand>
#include <algorithm>

namespace {
// One change of the list: both lists are kept whole, so undo and redo give back exactly what was there.
class Segment_List_Change : public QUndoCommand
{
public:
    Segment_List_Change(Object_Segment_Editor &editor, const QString &text, Segment_List before,
                        Segment_List after)
        : QUndoCommand(text)
        , m_editor(editor)
        , m_before(std::move(before))
        , m_after(std::move(after))
    { }
    void undo() override { m_editor.Restore(m_before); }
    // QUndoStack::push calls this at once, which is how Apply gets its new list into place.
    void redo() override { m_editor.Restore(m_after); }

private:
    Object_Segment_Editor &m_editor;
    Segment_List m_before, m_after;
};
} // namespace

Object_Segment_Editor::Object_Segment_Editor(Segment_List &segments, QObject *parent)
    : QObject(parent)
    , m_segments(segments)
{ }

// Asks the guard only about segments whose exact edges are not in `before`, and returns its first
// reason. With 10-20 before and 10-20, 30-35 after, only 30-35 is asked, so an old segment cannot
// block an edit elsewhere.
QString Object_Segment_Editor::Refusal(const Segment_List &before, const Segment_List &after) const
{
    if (!m_guard)
        return QString();
    for (const Object_Segment &segment : after) {
        const bool kept = std::any_of(before.cbegin(), before.cend(), [&](const Object_Segment &old) {
            return old.f_Start == segment.f_Start && old.f_End == segment.f_End;
        });
        if (kept)
            continue;
        if (const QString reason = m_guard(segment); !reason.isEmpty())
            return reason;
    }
    return QString();
}

// An edit that changes nothing also returns true, so false means a refusal.
bool Object_Segment_Editor::Apply(const QString &text, const Segment_List &after)
{
    const Segment_List before = Plain_Segments(m_segments);
    const Segment_List plain_after = Plain_Segments(after);
    if (Same_Positions(before, plain_after) && before.size() == plain_after.size())
        return true;
    if (const QString reason = Refusal(before, plain_after); !reason.isEmpty()) {
        emit Refused(reason);
        return false;
    }
    m_history.push(new Segment_List_Change(*this, text, before, plain_after));
    return true;
}

void Object_Segment_Editor::Begin_Drag()
{
    m_drag_start = Plain_Segments(m_segments);
    b_Dragging = true;
}

void Object_Segment_Editor::End_Drag()
{
    // A release without a press, or after Clear_History, records nothing.
    if (!b_Dragging)
        return;
    b_Dragging = false;
    const Segment_List after = Plain_Segments(m_segments);
    if (Same_Positions(m_drag_start, after))
        return;
    if (const QString reason = Refusal(m_drag_start, after); !reason.isEmpty()) {
        // The drag has already changed the list, so it is put back before Refused is emitted.
        Restore(m_drag_start);
        emit Refused(reason);
        return;
    }
    // The list already shows the drag's result; the first redo of a push only sets it again.
    m_history.push(new Segment_List_Change(*this, tr("Move Segment Edge"), m_drag_start, after));
}

void Object_Segment_Editor::Clear_History()
{
    m_history.clear();
    b_Dragging = false;
    Select(-1);
}

int Object_Segment_Editor::Selected() const
{
    // Checked at each read because the list can shrink outside this class: index 3 with two
    // segments left reads as -1.
    return i_Selected >= 0 && i_Selected < m_segments.size() ? i_Selected : -1;
}

void Object_Segment_Editor::Select(int index)
{
    const int valid = index >= 0 && index < m_segments.size() ? index : -1;
    if (valid == i_Selected)
        return;
    i_Selected = valid;
    emit Changed();
}

void Object_Segment_Editor::Restore(const Segment_List &segments)
{
    const int count = int(m_segments.size());
    m_segments = segments;
    // With another count an index may mean a different segment, so the selection is dropped; a
    // moved edge keeps the count and the selection.
    if (m_segments.size() != count)
        i_Selected = -1;
    emit Changed();
}
