/*
 * Paints the ruler, film strip, sound lane, segment edges and playhead in one pass, and turns
 * mouse and wheel input into playhead, edge, selection and range changes. Positions are percent of
 * the timeline; the visible range converts them to pixels and back, using the width of the last
 * paint. A paint also stores the hit areas that the next press tests, so pointer handling depends
 * on a paint having gone before. Flags shared with the controller decide whether a paint draws the
 * pictures at hand or gathers new time stamps and requests pictures for them. A new range or width
 * therefore only asks for a paint, and a zoomed range waits until the settle timer has run out.
 */
#include "View_Video_Timeline.h"

#include "app/AppDelegate.h"
#include "media/Keyframe_Index.h"
#include "media/Time_Model.h"
#include "timeline/Object_Segment_Editor.h"
#include "timeline/Ruler_Steps.h"
#include "timeline/Segment_Edits.h"
#include "timeline/Sound_Peaks.h"
#include "timeline/Timeline_Geometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
const QColor kBackground = QColor::fromRgbF(0.52f, 0.80f, 0.92f, 1.0f);
const QColor kVeil = QColor::fromRgbF(0, 0, 0, 0.5f);
const QColor kSelection = QColor(255, 214, 0);
const QColor kKeyframe = QColor(0, 0, 140);
// The waveform lane: under the film strip, y (upward) from 2 to 28.
const QColor kLane = QColor(0x1c, 0x99, 0xd5);
constexpr double kLane_Middle = 15;
constexpr double kLane_Half = 12;
// Scroll bar units per timeline percent.
constexpr double kBar_Units = 100000.0;
// Rate assumed for the narrowest zoom and the last picture when the video's is not known.
constexpr double kFallback_Frame_Rate = 25.0;

// The same font measures the labels and draws them, so the fit tests hold for the text on screen.
// The style hint picks a sans-serif substitute where Verdana is not installed.
QFont Label_Font()
{
    QFont font(QStringLiteral("Verdana"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    return font;
}

// 3723004 ms gives 01:02:03.004. Hours are not wrapped, so from 100 hours on the text grows by a
// digit.
QString Clock_Of_Milliseconds(qint64 ms)
{
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                             ms % 1000);
}

// A ruler label that tells apart cells shorter than a second: hours, minutes, seconds, milliseconds.
QString Fine_Label(double t)
{
    // Rounds down, so that a label does not name a millisecond not yet reached. The small addition
    // absorbs floating-point error: 1499.9999999 counts as 1500, not 1499.
    return Clock_Of_Milliseconds(qint64(std::floor(t * 1000.0 + 1e-6)));
}

// The time stamp of a picture to the nearest millisecond.
QString Stamp_Of(double t)
{
    return Clock_Of_Milliseconds(std::llround(t * 1000.0));
}
} // namespace

// Starting the single-shot timer again restarts its 300 ms, so a run of zoom or pan steps leads to
// one Strip_Settled after the last of them. Without mouse tracking, move events come only while a
// button is held.
View_Video_Timeline::View_Video_Timeline(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(false);
    m_Settle.setSingleShot(true);
    m_Settle.setInterval(300);
    connect(&m_Settle, &QTimer::timeout, this, &View_Video_Timeline::Strip_Settled);
}

// The bar must not be null. It mirrors m_Range, which stays the authority: user movement goes
// through Set_Range, and Set_Range writes the result back to the bar.
void View_Video_Timeline::Set_Scroll_Bar(QScrollBar *bar)
{
    m_Bar = bar;
    // The bar holds whole units, the range a finer start. A start of 12.3456789 percent shows as
    // 1234568; if the bar reports just that value, the range is left alone instead of being
    // snapped to 12.34568.
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (double(value) != std::round(m_Range.Start() * kBar_Units))
            Set_Range(m_Range.Moved_To(double(value) / kBar_Units));
    });
    Update_Scroll_Bar();
}

void View_Video_Timeline::Update_Scroll_Bar()
{
    if (!m_Bar)
        return;
    // Setting the limits and the value would otherwise emit valueChanged and re-enter Set_Range
    // from here.
    const QSignalBlocker quiet(m_Bar);
    // The limits come before the value, because the bar clamps a value to the limits it has. A
    // span of 25 percent starting at 50 gives a maximum of 7500000, a page of 2500000, a step of
    // 125000 and a value of 5000000.
    m_Bar->setRange(0, int(std::round((100.0 - m_Range.Span()) * kBar_Units)));
    m_Bar->setPageStep(int(std::round(m_Range.Span() * kBar_Units)));
    m_Bar->setSingleStep(qMax(1, int(std::round(m_Range.Span() * kBar_Units / 20))));
    m_Bar->setValue(int(std::round(m_Range.Start() * kBar_Units)));
    m_Bar->setEnabled(!m_Range.Is_Whole());
}

// The default width of -1 equals no widget width, so Set_Range cannot restore a forgotten strip.
void View_Video_Timeline::Forget_Whole_Strip()
{
    m_Whole_Strip = Whole_Strip();
}

// The order matters: the whole view's pictures are saved while m_Range still holds the old range,
// and the scroll bar is updated after the new one is in place. They are saved only when no chain
// is running, so a half-filled strip is not kept as finished.
void View_Video_Timeline::Set_Range(const Timeline_View_Range &range)
{
    if (range == m_Range)
        return;
    // Leaving the whole view: its finished pictures are kept for the way back.
    if (m_app && m_Range.Is_Whole() && m_Strip_Range.Is_Whole() && !m_app->Thumbnail_Chain_Running()
        && !m_app->array_Thumbnails.isEmpty())
        m_Whole_Strip = {m_Strip_Width, m_app->array_Time_Stamps, m_app->array_Thumbnails};
    m_Range = range;
    Update_Scroll_Bar();
    if (!m_app)
        return;
    // Coming back to the whole view at the same width needs no new pictures: the pending timer and
    // the running chain are stopped before the saved arrays go in, and the strip's range and width
    // are set to match them. At another width the cells differ, so the timer is started as for a
    // zoomed range.
    if (m_Range.Is_Whole() && m_Whole_Strip.width == double(width())) {
        m_Settle.stop();
        m_app->Cancel_Thumbnail_Chain();
        m_app->array_Time_Stamps = m_Whole_Strip.stamps;
        m_app->array_Thumbnails = m_Whole_Strip.pictures;
        m_Strip_Range = m_Range;
        m_Strip_Width = m_Whole_Strip.width;
    } else {
        m_Settle.start();
    }
    m_app->Redraw_Timeline(true);
}

void View_Video_Timeline::Zoom(double factor, float anchor)
{
    if (!m_app)
        return;
    const double rate = m_app->f_Frame_Rate > 0 ? m_app->f_Frame_Rate : kFallback_Frame_Rate;
    // The narrowest span depends on the widget width, the duration and the frame rate, so it is
    // worked out anew at each zoom.
    const double narrowest = Timeline_View_Range::Min_Span(width(), m_app->Edit_Duration(), rate);
    Set_Range(m_Range.Zoomed(factor, anchor, narrowest));
}

void View_Video_Timeline::Show_Percent(float p)
{
    Set_Range(m_Range.Showing(p));
}

void View_Video_Timeline::Strip_Settled()
{
    // The range may have moved away and back within the 300 ms; the strip at hand then still fits
    // and is kept.
    if (!m_app || (m_Strip_Range == m_Range && m_Strip_Width == double(width())))
        return;
    // A paint without flags gathers the time stamps of the visible cells and starts their pictures.
    Want_Strip();
}

// The request stays pending until a paint with a known duration takes it up.
void View_Video_Timeline::Want_Strip()
{
    b_Strip_Wanted = true;
    update();
}

void View_Video_Timeline::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Another width has other cells; the paint the resize asks for may merge with a redraw that reuses
    // the pictures.
    if (m_app && m_app->f_Exact_Duration_in_Seconds > 0.0 && event->oldSize().width() != width())
        Want_Strip();
}

void View_Video_Timeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint_Timeline(painter, width(), height());
}

// Works in stages that build on each other: choose between drawing and gathering pictures, compute
// the cell times, draw pictures or collect stamps, place the labels, then draw ticks, lanes, edges
// and veil. It is more than drawing: it stores the hit areas and the width for the mouse code, and
// changes the controller's picture arrays and flags.
void View_Video_Timeline::Paint_Timeline(QPainter &painter, double W, double H)
{
    // Rectangles below are given as the y-up spans [y0, y1] and drawn at H − y.
    const auto fill_up = [&](double x, double y0, double w, double y1, const QColor &color) {
        painter.fillRect(QRectF(x, H - y1, w, y1 - y0), color);
    };
    painter.fillRect(QRectF(0, 0, W, H), kBackground);
    // Leaving here keeps a wanted strip and the picture flags for a later paint.
    if (W == 32 || !m_app)
        return;
    AppDelegate &app = *m_app;
    // Presses and drags convert x with this width, so they read positions on the scale last
    // painted.
    f_AudioPlot_Width = float(W);
    fill_up(0, H - 16, W, H - 15, Qt::black);
    fill_up(0, H - 32, W, H - 31, Qt::black);

    const float D = Timeline::Ruler_Duration(app.f_Exact_Duration_in_Seconds);
    // A wanted strip overrides a request to reuse the pictures that was merged into the same
    // paint, and forces the gathering branch below.
    if (b_Strip_Wanted && app.f_Exact_Duration_in_Seconds > 0.0) {
        b_Strip_Wanted = false;
        app.b_Dont_Load_Thumbnails = false;
        app.b_Draw_Thumbnails = false;
    }
    // With b_Dont_Load_Thumbnails the pictures at hand are drawn. With neither flag set the arrays
    // are emptied and this paint collects stamps for new pictures; the range and width noted here
    // later tell whether those pictures fit.
    if (app.b_Dont_Load_Thumbnails)
        app.b_Draw_Thumbnails = true;
    else if (!app.b_Draw_Thumbnails) {
        app.array_Time_Stamps.clear();
        app.array_Thumbnails.clear();
        if (app.f_Exact_Duration_in_Seconds > 0.0) {
            m_Strip_Range = m_Range;
            m_Strip_Width = W;
        }
    }
    // Pictures made for another range or width are never drawn here.
    const bool strip_fits = m_Strip_Range == m_Range && m_Strip_Width == W;

    const Time_Model &time = app.Edit_Time();
    // Cell times: the whole view accumulates in single precision; a zoomed one computes each cell.
    QList<double> times;
    if (m_Range.Is_Whole()) {
        for (const float t : Timeline::Cell_Times(D, W))
            times << double(t);
    } else {
        // Each cell carries the time at its right edge, hence k + 1. Computing it from k alone
        // keeps rounding errors from adding up across the cells.
        for (int k = 0; k < Timeline::Cell_Count(W); ++k) {
            const float p = m_Range.Percent_Of(Timeline::kCell_Width * (k + 1), W);
            times << (time.Duration() > 0 ? time.Seconds_Of(p) : double(D) * p / 100.0);
        }
    }
    const bool fine =
        !m_Range.Is_Whole() && double(D) * m_Range.Span() / 100.0 * Timeline::kCell_Width / W < 1.0;
    // The last cell's time lies at or past the end, where there is no frame: its picture is taken a frame
    // before.
    const double rate = app.f_Frame_Rate > 0 ? app.f_Frame_Rate : kFallback_Frame_Rate;
    // Without known pictures, 10 s at 25 frames per second gives 9.96 s. The lower bound of 0
    // covers a video shorter than one frame.
    const double last_frame =
        time.Has_Pictures() ? time.Time_Of(time.Last()) : qMax(0.0, app.Edit_Duration() - 1.0 / rate);

    // Replaced by the place and height of the last picture drawn, so that the film edges below
    // line up with the pictures.
    int strip_y = 72, strip_p = 44;
    m_labels.clear();
    for (int k = 0; k < times.size(); ++k) {
        const double left = Timeline::kCell_Width * k;
        const Timeline::Clock_Parts parts = Timeline::Parts_Of(float(times.at(k)));
        m_labels << (fine ? Fine_Label(times.at(k)) : Timeline::Label_Text(parts));
        if (app.f_Exact_Duration_in_Seconds <= 0.0)
            continue;
        if (app.b_Draw_Thumbnails) {
            // Pictures are matched to cells by index alone. That holds because a gathering paint
            // appends exactly one stamp for each cell, in cell order. A cell whose picture is null
            // stays empty.
            if (strip_fits && k < app.array_Thumbnails.size() && !app.array_Thumbnails.at(k).isNull()) {
                const QImage &picture = app.array_Thumbnails.at(k);
                // Size in layout units: a picture 160 pixels wide with a device pixel ratio of 2
                // covers 80.
                const QSizeF size = picture.deviceIndependentSize();
                const int y = Timeline::Thumbnail_Y(int(size.height()));
                painter.drawImage(QRectF(left, H - (y + size.height()), size.width(), size.height()),
                                  picture);
                strip_y = y;
                strip_p = int(size.height());
            }
        } else if (times.at(k) >= last_frame) {
            app.array_Time_Stamps.append(time.Has_Pictures() ? Picture_Seek_Clock(last_frame)
                                                             : Stamp_Of(last_frame));
        } else if (m_Range.Is_Whole()) {
            app.array_Time_Stamps.append(Timeline::Time_Stamp_Text(parts));
        } else {
            // Zoomed: the picture shown at the cell's edge, sought where it starts.
            app.array_Time_Stamps.append(time.Has_Pictures()
                                             ? Picture_Seek_Clock(time.Time_Of(time.Shown_At(times.at(k))))
                                             : Stamp_Of(times.at(k)));
        }
    }

    // Where the labels go: each ends 5 px before its cell's right edge; one is left out where its text
    // repeats the previous one, would not fit, or would touch the last one drawn. Zoomed, the labels
    // and their ticks stand at round times instead, and none under the playhead's knob.
    const QFont font = Label_Font();
    const QFontMetricsF metrics(font);
    QList<QPair<int, QRectF>> label_boxes;
    QList<double> tick_xs;
    if (m_Range.Is_Whole()) {
        // Far to the left, so that the first label is not held back by the gap test.
        double drawn_right = -1e9;
        for (int k = 0; k < m_labels.size(); ++k) {
            const QString &label = m_labels.at(k);
            const double right = Timeline::kCell_Width * (k + 1) - 5;
            const double tw = metrics.horizontalAdvance(label);
            const double th = metrics.height();
            // The repeat test looks at the previous cell, not the last label drawn: when the first
            // of several equal labels does not fit, its repeats stay out too. After a label ending
            // at 95, the next text must begin at 99 or later.
            if ((k > 0 && label == m_labels.at(k - 1)) || right > W || right - tw < 0
                || right - tw < drawn_right + 4)
                continue;
            label_boxes.append({k, QRectF(right - tw, H - (H - 15) - th, tw + 1, th)});
            drawn_right = right;
        }
        for (int k = 0; k < times.size(); ++k)
            tick_xs << Timeline::kCell_Width * k;
    } else {
        const double t0 = double(D) * m_Range.Start() / 100.0;
        const double t1 = double(D) * (m_Range.Start() + m_Range.Span()) / 100.0;
        // For 60 s of video, a range from 50 to 60 percent covers 30 to 36 s; over 600 px that is
        // 100 px per second, and a mark at 31.5 s lands at x = 150.
        const double per_second = W / qMax(1e-9, t1 - t0);
        // The loop below does not test neighbouring labels against each other, so it relies on the
        // step being chosen for this width.
        const double widest = metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 14;
        const double step = Ruler_Step(per_second, rate, widest);
        const QList<Ruler_Mark> marks = Ruler_Marks(t0, t1 + step, step);
        const bool knob = app.f_Exact_Duration_in_Seconds > 0.0;
        // Without a video there is no knob; the far-off value makes the overlap test below fail
        // for each label.
        const double knob_x = knob ? double(m_Range.X_Of(app.f_Timeline_Position, W)) : -1e9;
        m_labels.clear();
        for (const Ruler_Mark &mark : marks) {
            const double x = (mark.seconds - t0) * per_second;
            // A mark up to a pixel past the edge still counts, because its label ends 5 px to the
            // left of it. Stopping at the first mark beyond that needs the marks in ascending
            // order.
            if (x > W + 1)
                break;
            tick_xs << std::round(x);
            const double tw = metrics.horizontalAdvance(mark.label);
            const double th = metrics.height();
            const double right = x - 5;
            m_labels << mark.label;
            // A knob at x = 300 keeps labels out of 289 to 311. A label left out here still stands
            // in m_labels, and its tick in tick_xs.
            if (right > W || right - tw < 0 || (right + 1 > knob_x - 11 && right - tw < knob_x + 11))
                continue;
            label_boxes.append({int(m_labels.size() - 1), QRectF(right - tw, H - (H - 15) - th, tw + 1, th)});
        }
    }
    // A tick, except where a label's text lies over it.
    for (const double left : std::as_const(tick_xs)) {
        // A label box from 50 to 120 suppresses ticks from 47 to 122.
        const bool covered = std::any_of(label_boxes.begin(), label_boxes.end(), [&](const auto &box) {
            return left >= box.second.left() - 3 && left <= box.second.right() + 2;
        });
        if (!covered && left >= 0 && left < W)
            fill_up(left, H - 16, 1, H - 10, Qt::black);
    }

    // Cleared first, so that a paint without marks reports none.
    i_Keyframe_Ticks = 0;
    if (app.f_Exact_Duration_in_Seconds > 0.0) {
        // Keyframe marks under the labels, once the zoom sets them apart.
        const Keyframe_Index *index = app.keyframeIndex();
        if (index && index->Is_Ready() && app.Edit_Duration() > 0) {
            QList<double> xs;
            for (const double t : index->List().keyframes) {
                const double x = m_Range.X_Of(time.Percent_Of_Seconds(t), W);
                if (x >= 0 && x < W)
                    xs << x;
            }
            // All visible marks are drawn or none: at x = 10, 15 and 18 the last gap is 3 px, so
            // none appears. The signed difference needs the keyframes in ascending order.
            bool apart = true;
            for (qsizetype i = 1; i < xs.size() && apart; ++i)
                apart = xs.at(i) - xs.at(i - 1) >= 4.0;
            if (apart) {
                for (const double x : std::as_const(xs))
                    fill_up(std::floor(x), H - 21, 1, H - 16, kKeyframe);
                i_Keyframe_Ticks = int(xs.size());
            }
        }

        // The film edges wait for two finished pictures. A gathering paint has just emptied the
        // array, so it draws no edges.
        const auto pictures = std::count_if(app.array_Thumbnails.begin(), app.array_Thumbnails.end(),
                                            [](const QImage &image) { return !image.isNull(); });
        if (strip_fits && pictures >= 2) {
            // With Y = 72 and P = 44 the white bands cover 72 to 78 and 110 to 116; the holes are
            // 4 px wide and start at x = 2, 8, 14 and so on.
            const int Y = strip_y, P = strip_p;
            fill_up(0, Y, W, Y + 6, Qt::white);
            for (int j = 0; W > 2 && 2 + 6 * j < W; ++j)
                fill_up(2 + 6 * j, Y + 2, 4, Y + 4, Qt::black);
            fill_up(0, Y + P - 6, W, Y + P, Qt::white);
            for (int j = 0; W > 2 && 2 + 6 * j < W; ++j)
                fill_up(2 + 6 * j, Y + P - 4, 4, Y + P - 2, Qt::black);
        }

        // The sound under the pictures, on the same time axis as the ruler and the strip.
        if (const Sound_Peaks &peaks = app.soundPeaks(); !peaks.Is_Empty() && app.bHasAudio) {
            const double t0 = app.Edit_Duration() * m_Range.Start() / 100.0;
            const double t1 = app.Edit_Duration() * (m_Range.Start() + m_Range.Span()) / 100.0;
            const QList<float> columns = peaks.Columns(t0, t1, int(W));
            for (int x = 0; x < columns.size(); ++x) {
                // A peak of 0.5 gives a half height of 6 and a bar from 9 to 22. A peak that
                // rounds to 0 draws nothing.
                const double half = std::round(double(columns.at(x)) * kLane_Half);
                if (half > 0)
                    fill_up(x, kLane_Middle - half, 1, kLane_Middle + half + 1, kLane);
            }
        }

        const float px = m_Range.X_Of(app.f_Timeline_Position, W);
        fill_up(px, 0, 1, H, Qt::red);
        // Kept in y-up coordinates for Press_At; the ellipse below flips the same 20 px square
        // into Qt's coordinates.
        rect_Selection_Start = Timeline::Knob_Rect(px, H);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawEllipse(QRectF(rect_Selection_Start.x(), H - rect_Selection_Start.y() - 20, 20, 20));

        painter.setBrush(Qt::white);
        // Taken by reference, because the loop stores each segment's handle areas for the next
        // press. The start handle leans right and the end handle left, both into the segment.
        for (Object_Segment &segment : app.array_Segments) {
            const float sx = m_Range.X_Of(segment.f_Start, W);
            fill_up(sx, 0, 1, H - 20, Qt::white);
            painter.drawPolygon(QPolygonF({QPointF(sx, 20), QPointF(sx + 5, 32), QPointF(sx, 32)}));
            segment.rectStart = Timeline::Start_Handle_Rect(sx, H);
            const float ex = m_Range.X_Of(segment.f_End, W);
            fill_up(ex, 0, 1, H - 20, Qt::white);
            painter.drawPolygon(QPolygonF({QPointF(ex, 20), QPointF(ex - 5, 20), QPointF(ex, 32)}));
            segment.rectEnd = Timeline::End_Handle_Rect(ex, H);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);

        if (!app.array_Segments.isEmpty()) {
            // Worked out at each paint, since a drag moves the edges without updating the spans.
            app.Calculate_Disabled_Rectangles();
            for (const Object_Disabled_Rectangle &span : std::as_const(app.array_Disabled_Rectangles)) {
                float x = m_Range.X_Of(span.Start(), W);
                // A length can be passed through X_Of only while the range starts at 0. Zoomed,
                // X_Of gives a place relative to the visible start, so the width is the difference
                // of two places.
                float w = m_Range.Is_Whole() ? m_Range.X_Of(span.End() - span.Start(), W)
                                             : m_Range.X_Of(span.End(), W) - x;
                if (!m_Range.Is_Whole()) { // deep zooms put far spans millions of pixels away
                    // With W = 800, a span from -5000000 to 300 is cut to x = -1 and a width of
                    // 301. One that ends left of the view gets a negative width and is skipped.
                    const float right = qMin(x + w, float(W) + 1);
                    x = qMax(x, -1.0f);
                    w = right - x;
                }
                if (w > 0) // an empty or reversed span covers nothing
                    fill_up(x, 0, w, H - 32, kVeil);
            }
            // The editor has to keep its selection within array_Segments, as the index is used
            // without a further check.
            const int selected = app.segmentEditor() ? app.segmentEditor()->Selected() : -1;
            if (selected >= 0) {
                const Object_Segment &s = app.array_Segments.at(selected);
                // Edges outside the view are held just beyond it, so the frame's side lines stay
                // out of sight and the shape stays small at deep zoom.
                const double sx = qMax(-2.0, double(m_Range.X_Of(s.f_Start, W)));
                const double ex = qMin(W + 2, double(m_Range.X_Of(s.f_End, W)));
                painter.setPen(QPen(kSelection, 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(sx + 1, 33, qMax(0.0, ex - sx - 1), H - 34));
                painter.setPen(Qt::NoPen);
            }
        }

        // b_Draw_Thumbnails serves a single paint. Otherwise the cell loop has just filled the
        // stamps, and the pictures for them are requested now; this has to stay after that loop.
        if (app.b_Draw_Thumbnails)
            app.b_Draw_Thumbnails = false;
        else
            app.Get_All_Thumbnails();
    }

    // Labels last, so that the knob does not cover them.
    painter.setFont(font);
    painter.setPen(Qt::black);
    m_drawn_labels.clear();
    for (const auto &[k, box] : std::as_const(label_boxes)) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, m_labels.at(k));
        m_drawn_labels << m_labels.at(k);
    }
    // Reuse also holds for one paint only, so whoever wants the pictures kept sets the flag again
    // with each update().
    app.b_Dont_Load_Thumbnails = false;
}

// Callers check m_app first. The percent is clamped because a drag can leave the widget. The reuse
// flag keeps a playhead step from clearing the strip and loading it anew.
void View_Video_Timeline::Move_Playhead_To(double x)
{
    m_app->f_Timeline_Position = Timeline::Clamp_Percent(m_Range.Percent_Of(x, f_AudioPlot_Width));
    m_app->Set_Video_Current_Position(m_app->f_Timeline_Position);
    m_app->b_Dont_Load_Thumbnails = true;
    update();
}

// What is under the pointer is tried in a fixed order: the knob, then the segment handles, then
// the segment itself. Taking hold of the knob does not move the playhead; any other press moves it
// first, even one on a handle.
void View_Video_Timeline::Press_At(double x, double y_up)
{
    if (!m_app || m_app->f_Exact_Duration_in_Seconds <= 0.0)
        return;
    if (Timeline::Hit(rect_Selection_Start, x, y_up)) {
        b_Mouse_Down_Start = true;
        return;
    }
    Move_Playhead_To(x);
    // While a command works from the segments, their handles stay where they are.
    if (m_app->Command_Running())
        return;
    // The first handle hit wins, a segment's start before its end. The limits are fixed at the
    // press: an edge can reach its own segment's other edge but not cross it. Begin_Drag comes
    // before any edge has moved.
    for (Object_Segment &segment : m_app->array_Segments) {
        if (Timeline::Hit(segment.rectStart, x, y_up)) {
            m_app->segmentEditor()->Begin_Drag();
            segment.b_Mouse_Down_Start = true;
            segment.f_Start_To_Left_Limit = m_app->Return_Left_Limit_From_Start_Position(segment.f_Start);
            segment.f_Start_To_Right_Limit = segment.f_End;
            return;
        }
        if (Timeline::Hit(segment.rectEnd, x, y_up)) {
            m_app->segmentEditor()->Begin_Drag();
            segment.b_Mouse_Down_End = true;
            segment.f_End_To_Right_Limit = m_app->Return_Right_Limit_From_End_Position(segment.f_End);
            segment.f_End_To_Left_Limit = segment.f_Start;
            return;
        }
    }
    // A click inside a segment selects it; a click outside every segment clears the selection.
    m_app->Select_Segment(Segment_Under(m_app->array_Segments, m_Range.Percent_Of(x, f_AudioPlot_Width)));
}

void View_Video_Timeline::Drag_To(double x)
{
    if (!m_app || m_app->f_Exact_Duration_in_Seconds <= 0.0)
        return;
    if (b_Mouse_Down_Start)
        Move_Playhead_To(x);
    // Zoomed in, an edge goes onto picture edges: the pictures it keeps are those the user sees it between.
    const float q = Timeline::Dragged_Edge(m_Range.Percent_Of(x, f_AudioPlot_Width), m_app->Edit_Time(),
                                           m_Range, f_AudioPlot_Width);
    // At most one edge follows the pointer, and the function returns after moving it. With limits
    // of 20 and 45, a pointer at 50 percent puts the start at 45. The second bound keeps the
    // result within 0 to 100 whatever the limits are.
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

// Runs after every left release, also when only the playhead moved or a segment was selected, so
// End_Drag is called without a Begin_Drag too.
void View_Video_Timeline::Release()
{
    if (!m_app || m_app->f_Exact_Duration_in_Seconds <= 0.0)
        return;
    b_Mouse_Down_Start = false;
    for (Object_Segment &segment : m_app->array_Segments) {
        segment.b_Mouse_Down_Start = false;
        segment.b_Mouse_Down_End = false;
    }
    // The whole drag becomes one undo step.
    m_app->segmentEditor()->End_Drag();
}

// Only the primary button edits; the others leave the playhead and the edges alone.
void View_Video_Timeline::mousePressEvent(QMouseEvent *event)
{
    // Event y grows downward and hit areas upward: at a height of 200, y = 10 becomes 190.
    if (event->button() == Qt::LeftButton)
        Press_At(event->position().x(), height() - event->position().y());
}

void View_Video_Timeline::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports no single button, so the held ones are read from buttons().
    if (event->buttons() & Qt::LeftButton)
        Drag_To(event->position().x());
}

void View_Video_Timeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Release();
}

void View_Video_Timeline::wheelEvent(QWheelEvent *event)
{
    if (!m_app || m_app->f_Exact_Duration_in_Seconds <= 0.0)
        return;
    const QPoint delta = event->angleDelta();
    // An ordinary wheel notch is 120 units; finer devices send fractions. Horizontal movement
    // counts only when there is no vertical one.
    const double notches = double(delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    // With Ctrl, one notch up zooms by a factor of 2 around the playhead; as a power, two half
    // notches multiply to the same factor. Otherwise a notch shifts the range by a tenth of its
    // span, 2 percent for a span of 20.
    if (event->modifiers() & Qt::ControlModifier)
        Zoom(std::pow(2.0, notches), m_app->f_Timeline_Position);
    else
        Set_Range(m_Range.Panned(-notches * m_Range.Span() / 10.0));
    event->accept();
}
