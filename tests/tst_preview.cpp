#include "Test_Support.h"
#include "preview/Preview_Plan.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(Segment_List)

namespace {
Segment_List Segments(std::initializer_list<std::pair<float, float>> spans)
{
    Segment_List list;
    for (const auto &[start, end] : spans) {
        Object_Segment s;
        s.f_Start = start;
        s.f_End = end;
        list.append(s);
    }
    return list;
}

QString Text(const QList<Preview_Span> &spans)
{
    QStringList parts;
    for (const Preview_Span &s : spans)
        parts << QStringLiteral("%1-%2").arg(s.start, 0, 'f', 1).arg(s.end, 0, 'f', 1);
    return parts.join(u' ');
}
} // namespace

class Tst_Preview : public QObject
{
    Q_OBJECT
private slots:
    void Spans_data();
    void Spans();
    void Plays_Each_Seam_In_Order_And_Escape_Stops();
};

void Tst_Preview::Spans_data()
{
    QTest::addColumn<Segment_List>("segments");
    QTest::addColumn<QString>("spans");
    // On a 100 s video, percent is seconds.
    QTest::newRow("none") << Segment_List() << "";
    QTest::newRow("one long: its start and its end") << Segments({{10, 30}}) << "10.0-12.0 28.0-30.0";
    QTest::newRow("timeline order: each end then the next start")
        << Segments({{50, 60}, {10, 30}}) << "10.0-12.0 28.0-30.0 50.0-52.0 58.0-60.0";
    QTest::newRow("short segments play whole") << Segments({{10, 13}, {20, 24}}) << "10.0-13.0 20.0-24.0";
}

void Tst_Preview::Spans()
{
    QFETCH(Segment_List, segments);
    QFETCH(QString, spans);
    QCOMPARE(Text(Preview_Spans(segments, 100.0)), spans);
}

void Tst_Preview::Plays_Each_Seam_In_Order_And_Escape_Stops()
{
    Test_App t;
    t.Start();
    QTemporaryDir media;
    const QString clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 10, false);
    AppDelegate &app = *t.app;
    QSignalSpy prepared(&app, &AppDelegate::Preparation_Finished);
    QVERIFY(app.OpenFile(clip));
    QVERIFY(prepared.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(app.player && app.player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
    // 1-2 s and 6-7 s of the 10 s clip, entered out of order: played 1-2, then 6-7.
    app.array_Segments = Segments({{60, 70}, {10, 20}});
    QSignalSpy started(&app, &AppDelegate::Preview_Span_Started);
    QSignalSpy ended(&app, &AppDelegate::Preview_Ended);
    QList<double> positions;
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(app.mainWindow(), Qt::Key_P);
    QVERIFY(app.Preview_Running());
    QVERIFY(ended.wait(20000));
    QCOMPARE(started.size(), 2);
    QVERIFY(app.player->playbackState() != QMediaPlayer::PlayingState);
    // It played: the position stopped near the end of the last span, and it took about two seconds.
    QVERIFY2(std::abs(app.currentTime() - 7.0) < 0.3, qPrintable(QString::number(app.currentTime())));
    QVERIFY2(clock.elapsed() > 1500, qPrintable(QString::number(clock.elapsed())));

    // Escape stops it at once.
    app.array_Segments = Segments({{10, 60}});
    QTest::keyClick(app.mainWindow(), Qt::Key_P);
    QTRY_VERIFY_WITH_TIMEOUT(app.player->playbackState() == QMediaPlayer::PlayingState, 5000);
    QTest::keyClick(app.mainWindow(), Qt::Key_Escape);
    QVERIFY(!app.Preview_Running());
    QCOMPARE(ended.size(), 2);
    QVERIFY(app.player->playbackState() != QMediaPlayer::PlayingState);
    // The menu carries it with its key.
    auto *action = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionPreviewCuts"));
    QVERIFY(action && action->text().endsWith(QStringLiteral("\tP")));
}

QTEST_MAIN(Tst_Preview)
#include "tst_preview.moc"
