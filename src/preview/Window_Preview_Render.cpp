/*
 * Plays the spans of a finished render one after another and closes itself after the last. Play
 * only sets the source; the loaded status starts the first span, and from then on a 20 ms timer
 * compares the position with the span's end. Errors and Escape end the dialog through reject, the
 * last span through accept, and both stop the timer and the player. The window owns the render
 * file and removes it when destroyed.
 */
#include "Window_Preview_Render.h"

#include <QAudioOutput>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

Window_Preview_Render::Window_Preview_Render(const QString &render, const QList<Preview_Span> &spans,
                                             QWidget *parent)
    : QDialog(parent)
    , s_Render(render)
    , m_spans(spans)
{
    setObjectName(QStringLiteral("Window_Preview_Render"));
    setWindowTitle(QStringLiteral("Preview Fast Cuts"));
    auto *layout = new QVBoxLayout(this);
    m_video = new QVideoWidget(this);
    m_video->setMinimumSize(480, 270);
    layout->addWidget(m_video, 1);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("labelPreviewSeam"));
    layout->addWidget(m_label);
    m_player = new QMediaPlayer(this);
    // Without an audio output files with sound do not load.
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    // Looked at often enough to leave a span within a picture or two of its end.
    m_tick.setInterval(20);
    connect(&m_tick, &QTimer::timeout, this, &Window_Preview_Render::Tick);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // The index check keeps a later LoadedMedia status from skipping ahead a span.
        if (status == QMediaPlayer::LoadedMedia && i_Span < 0)
            Next_Span();
        else if (status == QMediaPlayer::InvalidMedia)
            reject();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { reject(); });
    connect(this, &QDialog::finished, this, [this] {
        m_tick.stop();
        m_player->stop();
    });
}

Window_Preview_Render::~Window_Preview_Render()
{
    m_player->stop();
    // The player lets go of the file before it is removed.
    m_player->setSource(QUrl());
    QFile::remove(s_Render);
}

void Window_Preview_Render::Play()
{
    m_player->setSource(QUrl::fromLocalFile(s_Render));
}

void Window_Preview_Render::Next_Span()
{
    if (++i_Span >= m_spans.size()) {
        accept();
        return;
    }
    const Preview_Span &span = m_spans.at(i_Span);
    m_label->setText(QStringLiteral("Part %1 of %2, as the fast cut makes it; Escape stops.")
                         .arg(i_Span + 1)
                         .arg(m_spans.size()));
    emit Span_Started(i_Span);
    // Cut down to whole milliseconds, so the position may lie just before the start; the 0.1
    // second slack in Tick allows for that.
    m_player->setPosition(qint64(span.start * 1000.0));
    m_player->play();
    b_Seeking = true;
    m_tick.start();
}

void Window_Preview_Render::Tick()
{
    if (i_Span < 0 || i_Span >= m_spans.size())
        return;
    const Preview_Span &span = m_spans.at(i_Span);
    const double now = m_player->position() / 1000.0;
    // Until the seek has landed the position may still read the end of the span before.
    if (b_Seeking) {
        if (now + 0.1 < span.start || now > span.end)
            return;
        b_Seeking = false;
    }
    if (now >= span.end - 0.01 || m_player->mediaStatus() == QMediaPlayer::EndOfMedia) {
        // Paused so that playback does not run on beyond the span; Next_Span plays again after its
        // seek, or closes the window.
        m_player->pause();
        Next_Span();
    }
}
