#pragma once

#include "timeline/Timeline_View_Range.h"

#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class AppDelegate;
class QScrollBar;

// The timeline: ruler, film strip, playhead, segment edges and the veil over what is not kept.
// It shows the whole video or a zoomed range of it; every position it paints or reads goes through that
// range.
class View_Video_Timeline : public QWidget
{
    Q_OBJECT
public:
    explicit View_Video_Timeline(QWidget *parent = nullptr);
    void Set_Controller(AppDelegate *controller) { m_app = controller; }
    void Set_Scroll_Bar(QScrollBar *bar);

    bool b_Mouse_Down_Start = false;
    float f_AudioPlot_Width = 0.0f;
    QRectF rect_Selection_Start; // y grows upward, as all hit areas

    // One paint of the given area onto any device; the widget paints itself through it.
    void Paint_Timeline(QPainter &painter, double width, double height);
    // The clock text of every ruler cell of the last full paint, and the labels it drew (a label is
    // drawn only where the text changes and where it fits), for checks that should not read glyphs.
    QStringList Last_Labels() const { return m_labels; }
    QStringList Drawn_Labels() const { return m_drawn_labels; }
    // Keyframe marks drawn by the last paint.
    int Keyframe_Ticks() const { return i_Keyframe_Ticks; }

    void Press_At(double x, double y_up);
    void Drag_To(double x);
    void Release();

    // The visible range. A change repaints at once with the pictures that still fit, and makes the
    // pictures of the new range once zooming or panning has settled.
    const Timeline_View_Range &Range() const { return m_Range; }
    void Set_Range(const Timeline_View_Range &range);
    void Zoom(double factor, float anchor);
    void Show_Percent(float p); // pans the least so that p is visible
    // The pictures of the whole view, kept while zoomed; forgotten when another video opens.
    void Forget_Whole_Strip();
    QTimer &Settle_Timer() { return m_Settle; }
    // A new strip at the next paint. Requests to paint merge into one paint, so a redraw asked for
    // meanwhile that reuses the pictures (a new sound lane, a step of the playhead) must not spend it.
    void Want_Strip();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void Move_Playhead_To(double x);
    void Update_Scroll_Bar();
    void Strip_Settled();
    AppDelegate *m_app = nullptr;
    QStringList m_labels;
    QStringList m_drawn_labels;
    int i_Keyframe_Ticks = 0;
    Timeline_View_Range m_Range;
    Timeline_View_Range m_Strip_Range; // the range the pictures in the strip were made for
    double m_Strip_Width = -1; // and the width
    struct Whole_Strip
    {
        double width = -1;
        QStringList stamps;
        QList<QImage> pictures;
    } m_Whole_Strip;
    QScrollBar *m_Bar = nullptr;
    QTimer m_Settle;
    bool b_Dragging_Edge = false;
    bool b_Strip_Wanted = false;
};
