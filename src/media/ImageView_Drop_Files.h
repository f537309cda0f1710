#pragma once

#include <QWidget>

class AppDelegate;

// The drop target for a video file: the first dropped item is opened when it is a local file
// whose extension is known; the drop is accepted only when it opened.
class ImageView_Drop_Files : public QWidget
{
    Q_OBJECT
public:
    explicit ImageView_Drop_Files(QWidget *parent = nullptr);
    void Set_Controller(AppDelegate *controller) { m_controller = controller; }

    // The drop rule on a list of file paths: true when the first one was taken to be opened.
    bool performDragOperation(const QStringList &paths);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    AppDelegate *m_controller = nullptr;
};
