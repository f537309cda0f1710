#include "ImageView_Drop_Files.h"

#include "app/AppDelegate.h"

#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QMimeData>
#include <QPainter>

ImageView_Drop_Files::ImageView_Drop_Files(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

void ImageView_Drop_Files::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0));
    QFont font(QStringLiteral("Verdana"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.5, 0.5, 0.5));
    const QString text = QStringLiteral("Drop Video File Here");
    const QFontMetricsF metrics(font);
    const float x = float(width() / 2.0 - metrics.horizontalAdvance(text) / 2.0);
    // Centred with the text box raised by 2, as in a y-up view.
    const float y = float(height() / 2.0 + metrics.height() / 2.0 - 2.0 - metrics.descent());
    painter.drawText(QPointF(x, y), text);
}

void ImageView_Drop_Files::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImageView_Drop_Files::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ImageView_Drop_Files::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // The first item or nothing: when it is no local file, a later one is not opened instead.
    const QList<QUrl> urls = event->mimeData()->urls();
    QStringList paths;
    if (!urls.isEmpty() && urls.first().isLocalFile())
        paths << urls.first().toLocalFile();
    if (performDragOperation(paths))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool ImageView_Drop_Files::performDragOperation(const QStringList &paths)
{
    if (paths.isEmpty() || !m_controller)
        return false;
    // Refused while a command runs, or when it is no file: the drag source must not hear "accepted". A file
    // still being looked into counts as taken; should it hold no media, that is said when the look ends.
    const Task<bool> opening = m_controller->Open_User_File(paths.first());
    return !opening.Is_Done() || opening.Value();
}
