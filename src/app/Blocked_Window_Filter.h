#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

// While a sheet stands in front of the main window, X11 may still give the main window the keyboard, and the
// window manager's close button acts on it; Qt drops both for a window blocked by a modal one. Keys are
// handed to the sheet (which carries Quit and Cancel), and a close asks to quit, as without a sheet.
class Blocked_Window_Filter : public QObject, public QAbstractNativeEventFilter
{
public:
    // Installed for as long as it lives.
    Blocked_Window_Filter(QWidget *main_window, std::function<void()> quit, QObject *parent);
    ~Blocked_Window_Filter() override;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

private:
    QPointer<QWidget> m_main;
    std::function<void()> m_quit;
    quint32 m_protocols = 0; // WM_PROTOCOLS
    quint32 m_delete = 0; // WM_DELETE_WINDOW
    QSet<quint8> m_quit_keys; // key codes of Q
};
