/*
 * Plays the planned cuts in the main player without rendering anything. Preview_Cuts turns the
 * segments into spans in seconds, Next_Preview_Span seeks to one of them, and Preview_Tick reads
 * the position every 20 ms and moves on at the span's end. Stop_Preview empties the list and is
 * reached when the spans run out as well as before a new preview. The active timer is what counts
 * as a running preview.
 */
#include "app/AppDelegate.h"
#include "app/Qt_Dialogs.h"

#include "preview/Preview_Plan.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QMenu>
#include <QStatusBar>

void AppDelegate::Add_Preview_Action()
{
    QAction *preview =
        m_ui->menuSegment->addAction(QStringLiteral("Preview Cuts\tP"), this, [this] { Preview_Cuts(); });
    preview->setObjectName(QStringLiteral("actionPreviewCuts"));
    QAction *fast = m_ui->menuSegment->addAction(QStringLiteral("Preview Fast Cuts\tShift+P"), this,
                                                 [this] { Preview_Fast_Cuts(); });
    fast->setObjectName(QStringLiteral("actionPreviewFastCuts"));
    // The player's position is looked at often enough to leave a span within a picture or two of its end.
    timerPreviewCuts.setInterval(20);
    connect(&timerPreviewCuts, &QTimer::timeout, this, &AppDelegate::Preview_Tick);
}

void AppDelegate::Preview_Cuts()
{
    if (f_Exact_Duration_in_Seconds <= 0.0 || !player)
        return;
    const QList<Preview_Span> spans = Preview_Spans(array_Segments, Edit_Duration());
    if (spans.isEmpty())
        return Show_Validation_Alert(QStringLiteral("There are no segments whose cuts could be previewed."));
    Stop_Preview();
    for (const Preview_Span &span : spans)
        m_Preview_Spans << QPair<double, double>(span.start, span.end);
    // One before the first span, as Next_Preview_Span counts up before it looks.
    i_Preview_Span = -1;
    window->statusBar()->showMessage(QStringLiteral("Previewing the cuts; Escape stops."));
    Next_Preview_Span();
}

void AppDelegate::Next_Preview_Span()
{
    if (++i_Preview_Span >= m_Preview_Spans.size())
        return Stop_Preview();
    const double start = m_Preview_Spans.at(i_Preview_Span).first;
    qCInfo(lcTrace, "preview %.3f to %.3f", start, m_Preview_Spans.at(i_Preview_Span).second);
    emit Preview_Span_Started(i_Preview_Span);
    setCurrentTime(start);
    if (player->playbackState() != QMediaPlayer::PlayingState)
        OnVideoPlay(this);
    b_Preview_Seeking = true;
    timerPreviewCuts.start();
}

void AppDelegate::Preview_Tick()
{
    if (!player || i_Preview_Span < 0 || i_Preview_Span >= m_Preview_Spans.size())
        return Stop_Preview();
    // Both names refer into the list, which Next_Preview_Span may clear, so they must not be read
    // after that call.
    const auto &[start, end] = m_Preview_Spans.at(i_Preview_Span);
    const double now = currentTime();
    // Until the seek has landed the position may still read the end of the span before.
    if (b_Preview_Seeking) {
        // For a span from 10 to 12, a reading of 9.95 counts as landed, while 9.85 or 12.5 is
        // waited out.
        if (now + 0.1 < start || now > end)
            return;
        b_Preview_Seeking = false;
    }
    if (now >= end - 0.01 || player->mediaStatus() == QMediaPlayer::EndOfMedia)
        Next_Preview_Span();
}

bool AppDelegate::Preview_Running() const
{
    return timerPreviewCuts.isActive();
}

void AppDelegate::Stop_Preview()
{
    // Read before the timer stops: without a running preview the player must not be paused, nor
    // Preview_Ended sent.
    const bool was_running = timerPreviewCuts.isActive();
    timerPreviewCuts.stop();
    m_Preview_Spans.clear();
    i_Preview_Span = -1;
    if (!was_running)
        return;
    OnVideoPause(this);
    window->statusBar()->clearMessage();
    emit Preview_Ended();
}
