#pragma once

#include <QDialog>
#include <memory>

class AppDelegate;
class QLineEdit;
class QProgressBar;
class QRadioButton;
namespace Ui {
class Window_Export_To_Photos;
}

// The frame-series sheet: interval, PNG or animated WebP, loop count, progress.
class Window_Export_To_Photos : public QDialog
{
    Q_OBJECT
public:
    Window_Export_To_Photos(AppDelegate *app, QWidget *parent);
    ~Window_Export_To_Photos() override;

    QLineEdit *textInterval = nullptr;
    QProgressBar *pbar = nullptr;
    QRadioButton *radio1 = nullptr;
    QRadioButton *radio2 = nullptr;
    QLineEdit *txtLoops = nullptr;

    void windowDidLoad() { }
    // While a series runs, Close and Escape cancel it instead of closing the sheet.
    void Set_Running(bool running);
    bool Cancel_Requested() const { return m_cancel_requested; }

signals:
    void Cancel();

public slots:
    void OnStart(QObject *sender = nullptr);
    void OnChangeRadio1(QObject *sender = nullptr);
    void OnChangeRadio2(QObject *sender = nullptr);
    void OnActionClose(QObject *sender = nullptr);
    void reject() override { OnActionClose(this); }

private:
    AppDelegate *m_app;
    std::unique_ptr<Ui::Window_Export_To_Photos> m_ui;
    bool m_running = false;
    bool m_cancel_requested = false;
};
