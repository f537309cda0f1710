#pragma once

#include <QRectF>
#include <QWidget>

class AppDelegate;

// The timeline: ruler, film strip, playhead, segment edges and the veil over what is not kept.
class View_Video_Timeline : public QWidget
{
    Q_OBJECT
public:
    explicit View_Video_Timeline(QWidget *parent = nullptr);
    void Set_Controller(AppDelegate *controller) { m_app = controller; }

    bool b_Mouse_Down_Start = false;
    float f_AudioPlot_Width = 0.0f;
    QRectF rect_Selection_Start; // y grows upward, as all hit areas

    // One paint of the given area onto any device; the widget paints itself through it.
    void Paint_Timeline(QPainter &painter, double width, double height);
    // The label texts of the last full paint, for checks that should not read glyphs.
    QStringList Last_Labels() const { return m_labels; }

    void Press_At(double x, double y_up);
    void Drag_To(double x);
    void Release();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Move_Playhead_To(double x);
    AppDelegate *m_app = nullptr;
    QStringList m_labels;
};
