#include "Waveform_Views.h"

#include "app/AppDelegate.h"

#include <QPaintEvent>
#include <QPainter>

void View_Spectrum::paintEvent(QPaintEvent *)
{
    if (!m_app || m_app->sCurrentSpectrumFile.isEmpty())
        return;
    const QImage picture(m_app->sCurrentSpectrumFile);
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
