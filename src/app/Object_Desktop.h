#pragma once

#include <QObject>
#include <QRect>
#include <QString>

class AppDelegate;
class QMenu;
class Remembered;
namespace Ui {
class MainWindow;
}

// What the desktop keeps of the program between runs and shows of it: File > Open Recent, the window's
// size, place and state, the volume, and the actions' icons and tooltips. The controller holds it.
class Object_Desktop : public QObject
{
    Q_OBJECT
public:
    // Puts Open Recent after Open in the File menu.
    Object_Desktop(AppDelegate &app, Remembered &memory, Ui::MainWindow &ui);

    QMenu *Recent_Menu() const { return m_Recent_Menu; }
    // Rebuilt each time it opens: videos that are gone are dropped.
    void Fill_Recent_Menu();
    void Open_Recent_Video(const QString &path);
    // Window size, position and state, and the volume, as the last run left them.
    void Restore_Window();
    void Keep_Window();
    // The size and place of the window at the very first start: most of the screen, centred.
    QRect First_Start_Geometry() const;
    // Icons from the theme with bundled fallbacks, tooltips that name the key; also for actions added later.
    void Dress_Actions();

private:
    void Video_Prepared();

    AppDelegate &m_app;
    Remembered &m_memory;
    Ui::MainWindow &m_ui;
    QMenu *m_Recent_Menu = nullptr;
};
