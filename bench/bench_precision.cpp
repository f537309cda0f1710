// Precision editing on a 2-hour, 25 fps timeline (no media: the paint and the keys need none).
//   QT_QPA_PLATFORM=offscreen build/bench_precision [width] [rounds]
// 1. The key presses that cut frames 1000 to 1250 (start on frame 1000, end on the boundary of frame 1250),
//    sent through the application's key filter, and a check that the segment lands there.
// 2. The longest and mean paint of the timeline at every zoom level from the whole video down to
//    10 px a frame, with segments on screen, and of a Ctrl+wheel zoom step (zoom and repaint).
#include "Test_Support.h"
#include "media/Frame_Time.h"
#include "timeline/View_Video_Timeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int width = argc > 1 ? atoi(argv[1]) : 1300;
    const int rounds = argc > 2 ? atoi(argv[2]) : 20;
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    app.i_Duration_in_Seconds = 7200;
    app.f_Exact_Duration_in_Seconds = 7200.0;
    app.f_Frame_Rate = 25.0;
    app.viewTimeline->setFixedSize(width, 130);
    app.mainWindow()->resize(width + 500, 700);
    if (!QTest::qWaitForWindowActive(app.mainWindow()))
        std::printf("window not active: keys will not count\n");

    // 1. Keys.
    int presses = 0;
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(app.mainWindow(), key, modifiers);
        ++presses;
    };
    const auto go_to = [&](const QString &typed) {
        t.dialogs->text_answers = {typed};
        press(Qt::Key_G, Qt::ControlModifier);
        presses += int(typed.size()) + 1; // typed into the dialog, then Return
    };
    go_to(QStringLiteral("40"));
    press(Qt::Key_I);
    go_to(QStringLiteral("50"));
    press(Qt::Key_O);
    const Object_Segment &s = app.array_Segments.value(0);
    const qint64 first = Frame_Number(Seconds_Of(s.f_Start, 7200.0), 25.0);
    const qint64 end = Frame_Number(Seconds_Of(s.f_End, 7200.0), 25.0);
    std::printf("keys: %d presses (Ctrl+G 4 0 Return, I, Ctrl+G 5 0 Return, O) give frames %lld to %lld "
                "(%lld frames), then Ctrl+T and the save panel\n",
                presses, first, end - 1, end - first);

    // 2. Paints.
    app.array_Segments = {};
    for (const float start : {10.0f, 50.0f, 50.05f, 80.0f}) {
        Object_Segment segment;
        segment.f_Start = start;
        segment.f_End = start + 0.02f;
        app.array_Segments << segment;
    }
    app.f_Timeline_Position = 50.01f;
    QImage image(width, 130, QImage::Format_RGB32);
    View_Video_Timeline *view = app.viewTimeline;
    view->Set_Range(Timeline_View_Range());
    qint64 worst_ns = 0, total_ns = 0, paints = 0, first_ns = -1;
    int levels = 0;
    for (;; ++levels) {
        for (int r = 0; r < rounds; ++r) {
            QPainter painter(&image);
            app.b_Dont_Load_Thumbnails = true;
            QElapsedTimer clock;
            clock.start();
            view->Paint_Timeline(painter, width, 130);
            const qint64 ns = clock.nsecsElapsed();
            if (first_ns < 0) { // the first one loads the font
                first_ns = ns;
                continue;
            }
            worst_ns = std::max(worst_ns, ns);
            total_ns += ns;
            ++paints;
        }
        const Timeline_View_Range before = view->Range();
        view->Zoom(2.0, app.f_Timeline_Position);
        if (view->Range() == before)
            break;
    }
    std::printf(
        "paint: %d zoom levels, %lld paints of %d px, longest %.3f ms, mean %.3f ms; narrowest span %.5f %% "
        "(%.2f s); the first paint (font loading) %.3f ms\n",
        levels + 1, paints, width, double(worst_ns) / 1e6, double(total_ns) / double(paints) / 1e6,
        view->Range().Span(), view->Range().Span() * 72.0, double(first_ns) / 1e6);

    // Ctrl+wheel steps through the widget, each repainted at once.
    qint64 worst_step = 0;
    for (int step = 0; step < 2 * (levels + 1); ++step) {
        const int direction = step <= levels ? -120 : 120;
        QWheelEvent wheel(QPointF(width / 2, 60), view->mapToGlobal(QPointF(width / 2, 60)), QPoint(),
                          QPoint(0, direction), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::sendEvent(view, &wheel);
        view->repaint();
        worst_step = std::max(worst_step, clock.nsecsElapsed());
    }
    std::printf("ctrl+wheel zoom step with its repaint: longest %.3f ms\n", double(worst_step) / 1e6);
    return 0;
}
