#include "View_Video_Timeline.h"

#include "app/AppDelegate.h"
#include "timeline/Timeline_Geometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kBackground = QColor::fromRgbF(0.52f, 0.80f, 0.92f, 1.0f);
const QColor kVeil = QColor::fromRgbF(0, 0, 0, 0.5f);

QFont Label_Font()
{
    QFont font(QStringLiteral("Verdana"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    return font;
}
} // namespace

View_Video_Timeline::View_Video_Timeline(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(false);
}

void View_Video_Timeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint_Timeline(painter, width(), height());
}

void View_Video_Timeline::Paint_Timeline(QPainter &painter, double W, double H)
{
    // Rectangles below are given as the y-up spans [y0, y1] and drawn at H − y.
    const auto fill_up = [&](double x, double y0, double w, double y1, const QColor &color) {
        painter.fillRect(QRectF(x, H - y1, w, y1 - y0), color);
    };
    painter.fillRect(QRectF(0, 0, W, H), kBackground);
    if (W == 32 || !m_app)
        return;
    AppDelegate &app = *m_app;
    f_AudioPlot_Width = float(W);
    fill_up(0, H - 16, W, H - 15, Qt::black);
    fill_up(0, H - 32, W, H - 31, Qt::black);

    const float D = Timeline::Ruler_Duration(app.f_Exact_Duration_in_Seconds);
    if (app.b_Dont_Load_Thumbnails)
        app.b_Draw_Thumbnails = true;
    else if (!app.b_Draw_Thumbnails) {
        app.array_Time_Stamps.clear();
        app.array_Thumbnails.clear();
    }

    const QFont font = Label_Font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    int strip_y = 72, strip_p = 44;
    m_labels.clear();
    const QList<float> times = Timeline::Cell_Times(D, W);
    for (int k = 0; k < times.size(); ++k) {
        const double left = Timeline::kCell_Width * k;
        fill_up(left, H - 16, 1, H - 10, Qt::black);
        const Timeline::Clock_Parts parts = Timeline::Parts_Of(times.at(k));
        const QString label = Timeline::Label_Text(parts);
        m_labels << label;
        const double tw = metrics.horizontalAdvance(label);
        const double th = metrics.height();
        painter.setPen(Qt::black);
        painter.drawText(QRectF(Timeline::kCell_Width * (k + 1) - tw - 5, H - (H - 15) - th, tw + 1, th),
                         Qt::AlignLeft | Qt::AlignBottom, label);
        if (app.f_Exact_Duration_in_Seconds <= 0.0)
            continue;
        if (app.b_Draw_Thumbnails) {
            if (k < app.array_Thumbnails.size() && !app.array_Thumbnails.at(k).isNull()) {
                const QImage &picture = app.array_Thumbnails.at(k);
                const int y = Timeline::Thumbnail_Y(picture.height());
                painter.drawImage(QRectF(left, H - (y + picture.height()), picture.width(), picture.height()),
                                  picture);
                strip_y = y;
                strip_p = picture.height();
            }
        } else {
            app.array_Time_Stamps.append(Timeline::Time_Stamp_Text(parts));
        }
    }

    if (app.f_Exact_Duration_in_Seconds > 0.0) {
        const auto pictures = std::count_if(app.array_Thumbnails.begin(), app.array_Thumbnails.end(),
                                            [](const QImage &image) { return !image.isNull(); });
        if (pictures >= 2) {
            const int Y = strip_y, P = strip_p;
            fill_up(0, Y, W, Y + 6, Qt::white);
            for (int j = 0; W > 2 && 2 + 6 * j < W; ++j)
                fill_up(2 + 6 * j, Y + 2, 4, Y + 4, Qt::black);
            fill_up(0, Y + P - 6, W, Y + P, Qt::white);
            for (int j = 0; W > 2 && 2 + 6 * j < W; ++j)
                fill_up(2 + 6 * j, Y + P - 4, 4, Y + P - 2, Qt::black);
        }

        const float px = Timeline::Percent_To_X(app.f_Timeline_Position, W);
        fill_up(px, 0, 1, H, Qt::red);
        rect_Selection_Start = Timeline::Knob_Rect(px, H);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawEllipse(QRectF(rect_Selection_Start.x(), H - rect_Selection_Start.y() - 20, 20, 20));

        painter.setBrush(Qt::white);
        for (Object_Segment &segment : app.array_Segments) {
            const float sx = Timeline::Percent_To_X(segment.f_Start, W);
            fill_up(sx, 0, 1, H - 20, Qt::white);
            painter.drawPolygon(QPolygonF({QPointF(sx, 20), QPointF(sx + 5, 32), QPointF(sx, 32)}));
            segment.rectStart = Timeline::Start_Handle_Rect(sx, H);
            const float ex = Timeline::Percent_To_X(segment.f_End, W);
            fill_up(ex, 0, 1, H - 20, Qt::white);
            painter.drawPolygon(QPolygonF({QPointF(ex, 20), QPointF(ex - 5, 20), QPointF(ex, 32)}));
            segment.rectEnd = Timeline::End_Handle_Rect(ex, H);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);

        if (!app.array_Segments.isEmpty()) {
            app.Calculate_Disabled_Rectangles();
            for (const Object_Disabled_Rectangle &span : std::as_const(app.array_Disabled_Rectangles)) {
                const float x = Timeline::Percent_To_X(span.Start(), W);
                const float w = Timeline::Percent_To_X(span.End() - span.Start(), W);
                if (w > 0) // an empty or reversed span covers nothing
                    fill_up(x, 0, w, H - 32, kVeil);
            }
        }

        if (app.b_Draw_Thumbnails)
            app.b_Draw_Thumbnails = false;
        else
            app.Get_All_Thumbnails();
    }
    app.b_Dont_Load_Thumbnails = false;
}

void View_Video_Timeline::Move_Playhead_To(double x)
{
    m_app->f_Timeline_Position = Timeline::Clamp_Percent(Timeline::X_To_Percent(x, f_AudioPlot_Width));
    m_app->Set_Video_Current_Position(m_app->f_Timeline_Position);
    m_app->b_Dont_Load_Thumbnails = true;
    update();
}

void View_Video_Timeline::Press_At(double x, double y_up)
{
    if (!m_app || m_app->f_Exact_Duration_in_Seconds <= 0.0)
        return;
    if (Timeline::Hit(rect_Selection_Start, x, y_up)) {
        b_Mouse_Down_Start = true;
        return;
    }
    Move_Playhead_To(x);
    for (Object_Segment &segment : m_app->array_Segments) {
        if (Timeline::Hit(segment.rectStart, x, y_up)) {
            segment.b_Mouse_Down_Start = true;
            segment.f_Start_To_Left_Limit = m_app->Return_Left_Limit_From_Start_Position(segment.f_Start);
            segment.f_Start_To_Right_Limit = segment.f_End;
            return;
        }
        if (Timeline::Hit(segment.rectEnd, x, y_up)) {
            segment.b_Mouse_Down_End = true;
            segment.f_End_To_Right_Limit = m_app->Return_Right_Limit_From_End_Position(segment.f_End);
            segment.f_End_To_Left_Limit = segment.f_Start;
            return;
        }
    }
}

void View_Video_Timeline::Drag_To(double x)
{
    if (!m_app || m_app->f_Exact_Duration_in_Seconds <= 0.0)
        return;
    const float q = Timeline::X_To_Percent(x, f_AudioPlot_Width);
    if (b_Mouse_Down_Start)
        Move_Playhead_To(x);
    for (Object_Segment &segment : m_app->array_Segments) {
        float v;
        if (segment.b_Mouse_Down_Start) {
            const float L = segment.f_Start_To_Left_Limit, R = segment.f_Start_To_Right_Limit;
            v = q < L ? L : (q > R ? R : q);
            v = qBound(0.0f, v, 100.0f);
            segment.f_Start = v;
        } else if (segment.b_Mouse_Down_End) {
            const float R = segment.f_End_To_Right_Limit, L = segment.f_End_To_Left_Limit;
            v = q > R ? R : (q < L ? L : q);
            v = qBound(0.0f, v, 100.0f);
            segment.f_End = v;
        } else {
            continue;
        }
        // The preview shows the frame at the moved edge; the red playhead stays.
        m_app->Set_Video_Current_Position(v);
        m_app->b_Dont_Load_Thumbnails = true;
        update();
        return;
    }
}

void View_Video_Timeline::Release()
{
    if (!m_app || m_app->f_Exact_Duration_in_Seconds <= 0.0)
        return;
    b_Mouse_Down_Start = false;
    for (Object_Segment &segment : m_app->array_Segments) {
        segment.b_Mouse_Down_Start = false;
        segment.b_Mouse_Down_End = false;
    }
}

void View_Video_Timeline::mousePressEvent(QMouseEvent *event)
{
    Press_At(event->position().x(), height() - event->position().y());
}

void View_Video_Timeline::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        Drag_To(event->position().x());
}

void View_Video_Timeline::mouseReleaseEvent(QMouseEvent *)
{
    Release();
}
