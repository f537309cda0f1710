/*
 * Checks the arithmetic of the visible part of a timeline, held as a start and an end in percent
 * of the whole. Table rows zoom, pan or show a point, and both ends of the resulting range are
 * compared. The other tests turn percent into pixels and back for a given width, and work out the
 * smallest span that zooming may reach.
 */
#include "timeline/Timeline_View_Range.h"

#include <QTest>

Q_DECLARE_METATYPE(Timeline_View_Range)

class Tst_View_Range : public QObject
{
    Q_OBJECT
private slots:
    void Zoom_And_Pan_data();
    void Zoom_And_Pan();
    void Whole_View_Converts_As_The_Plain_Timeline();
    void Zoomed_Conversion_Round_Trips();
    void Narrowest_Span_Is_Ten_Pixels_A_Frame();
};

void Tst_View_Range::Zoom_And_Pan_data()
{
    QTest::addColumn<Timeline_View_Range>("range");
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("anchor");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    const Timeline_View_Range whole;
    QTest::newRow("zoom in around the middle") << whole << "zoom" << 2.0 << 50.0 << 25.0 << 75.0;
    // The span becomes 100 / 4 = 25. The anchor stood a fifth of the way along the view and stays
    // there: 20 - 0.2 * 25 = 15.
    QTest::newRow("zoom in keeps the anchor's place") << whole << "zoom" << 4.0 << 20.0 << 15.0 << 40.0;
    QTest::newRow("zoom in at 0 stays at 0") << whole << "zoom" << 10.0 << 0.0 << 0.0 << 10.0;
    QTest::newRow("zoom in at 100 stays at 100") << whole << "zoom" << 10.0 << 100.0 << 90.0 << 100.0;
    // A span of 100 / 1e6 is below the minimum of 0.01 that the test passes in, so 0.01 is kept
    // around 50.
    QTest::newRow("zoom stops at the narrowest span") << whole << "zoom" << 1e6 << 50.0 << 49.995 << 50.005;
    QTest::newRow("zoom out to the whole")
        << Timeline_View_Range(40, 60) << "zoom" << 0.1 << 50.0 << 0.0 << 100.0;
    // The span doubles to 20 around 5, which would be -5 to 15. The range is shifted to start at
    // 0, not cut short.
    QTest::newRow("zoom out held within 0")
        << Timeline_View_Range(0, 10) << "zoom" << 0.5 << 5.0 << 0.0 << 20.0;
    QTest::newRow("anchor outside zooms the middle")
        << Timeline_View_Range(40, 60) << "zoom" << 2.0 << 90.0 << 45.0 << 55.0;
    QTest::newRow("pan right") << Timeline_View_Range(40, 60) << "pan" << 10.0 << 0.0 << 50.0 << 70.0;
    QTest::newRow("pan held at 100") << Timeline_View_Range(40, 60) << "pan" << 90.0 << 0.0 << 80.0 << 100.0;
    QTest::newRow("pan held at 0") << Timeline_View_Range(40, 60) << "pan" << -90.0 << 0.0 << 0.0 << 20.0;
    QTest::newRow("pan of the whole does nothing") << whole << "pan" << 10.0 << 0.0 << 0.0 << 100.0;
    QTest::newRow("show a point to the right")
        << Timeline_View_Range(40, 60) << "show" << 75.0 << 0.0 << 65.0 << 85.0;
    // Centring on 3 would give -7 to 13, so the range slides to 0 with its span kept.
    QTest::newRow("show a point near the start")
        << Timeline_View_Range(40, 60) << "show" << 3.0 << 0.0 << 0.0 << 20.0;
    QTest::newRow("show a point inside")
        << Timeline_View_Range(40, 60) << "show" << 45.0 << 0.0 << 40.0 << 60.0;
}

void Tst_View_Range::Zoom_And_Pan()
{
    QFETCH(Timeline_View_Range, range);
    QFETCH(QString, action);
    QFETCH(double, amount);
    QFETCH(double, anchor);
    QFETCH(double, start);
    QFETCH(double, end);
    const Timeline_View_Range result = action == "zoom" ? range.Zoomed(amount, anchor, 0.01)
        : action == "pan"                               ? range.Panned(amount)
                                                        : range.Showing(amount);
    QCOMPARE(result.Start(), start);
    QCOMPARE(result.End(), end);
}

void Tst_View_Range::Whole_View_Converts_As_The_Plain_Timeline()
{
    const Timeline_View_Range whole;
    for (const double width : {810.0, 1299.0, 1333.0}) {
        for (const float p : {0.0f, 33.3f, 50.0f, 99.99f, 100.0f}) {
            QCOMPARE(whole.X_Of(p, width), float(double(p) * width / 100.0));
            const float x = whole.X_Of(p, width);
            QCOMPARE(whole.Percent_Of(x, float(width)), float(100.0 * double(x) / double(float(width))));
        }
    }
}

void Tst_View_Range::Zoomed_Conversion_Round_Trips()
{
    // Half a percent over 1000 px is 2000 px a percent. A point left of the view gets a negative
    // x, with no clamping.
    const Timeline_View_Range range(40, 40.5);
    QCOMPARE(range.X_Of(40.0f, 1000), 0.0f);
    QCOMPARE(range.X_Of(40.25f, 1000), 500.0f);
    QCOMPARE(range.Percent_Of(1000, 1000), 40.5f);
    QCOMPARE(range.X_Of(39.0f, 1000), -2000.0f);
}

void Tst_View_Range::Narrowest_Span_Is_Ten_Pixels_A_Frame()
{
    // 1300 px of a 2-hour, 25 fps film: 130 frames, 5.2 s.
    QCOMPARE(Timeline_View_Range::Min_Span(1300, 7200, 25), 100.0 * 5.2 / 7200.0);
    // Ten pixels a frame would need 5.2 s, longer than this 3 s film, so the span is capped at the
    // whole.
    QCOMPARE(Timeline_View_Range::Min_Span(1300, 3, 25), 100.0);
    // A frame rate of 0 allows no zoom.
    QCOMPARE(Timeline_View_Range::Min_Span(1300, 7200, 0), 100.0);
}

QTEST_GUILESS_MAIN(Tst_View_Range)
#include "tst_view_range.moc"
