/*
 * Paints two plain panels: one shows the latest waveform picture, read from its file at each
 * paint, or a short notice, and the other is a flat coloured separator.
 */
#include "Waveform_Views.h"

#include "app/AppDelegate.h"

#include <QPaintEvent>
#include <QPainter>

void View_Spectrum::paintEvent(QPaintEvent *)
{
    if (!m_app)
        return;
    // A prepared video without a sound track: a word instead of an empty panel.
    if (m_app->bHasAudio == 0 && m_app->f_Exact_Duration_in_Seconds > 0.0 && !m_app->Command_Running()) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No sound"));
        return;
    }
    if (m_app->sCurrentSpectrumFile.isEmpty())
        return;
    const QImage picture(m_app->sCurrentSpectrumFile);
    // A file that is missing or cannot be decoded gives a null picture, and nothing is drawn.
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRectF(rect()), picture);
}

void View_Middle_Tab::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgbF(0.52f, 0.80f, 0.92f, 1.0f));
}
