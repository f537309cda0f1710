#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
namespace Ui {
class Window_Export_Animation;
}

// The animation sheet: the span (selected segment or whole video), format, interval, width, plays and
// speed, then the progress of the one run. While it runs, Close and Escape cancel it.
class Window_Export_Animation : public QDialog
{
    Q_OBJECT
public:
    explicit Window_Export_Animation(QWidget *parent);
    ~Window_Export_Animation() override;

    QRadioButton *radioSegment = nullptr;
    QRadioButton *radioWhole = nullptr;
    QComboBox *comboFormat = nullptr; // 0: WebP, 1: GIF
    QLineEdit *textInterval = nullptr;
    QLineEdit *textWidth = nullptr;
    QLineEdit *textPlays = nullptr;
    QLineEdit *textSpeed = nullptr;
    QProgressBar *pbar = nullptr;
    QLabel *labelSummary = nullptr;

    // The selected segment's times as text; empty when no segment can be taken (only the whole video).
    void Set_Segment(const QString &span);
    void Set_Running(bool running);
    void Press_Export(); // as the button does

signals:
    void Export_Requested();
    void Cancel_Requested();
    void Close_Requested();

public slots:
    void reject() override;

private:
    std::unique_ptr<Ui::Window_Export_Animation> m_ui;
    bool m_running = false;
    bool m_has_segment = false;
};
