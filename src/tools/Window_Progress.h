#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
namespace Ui {
class Window_Progress;
}

// The progress sheet: a description, a bar in percent, and Cancel.
class Window_Progress : public QDialog
{
    Q_OBJECT
public:
    explicit Window_Progress(QWidget *parent = nullptr);
    ~Window_Progress() override;

    QLabel *labelDescription = nullptr;
    QProgressBar *progressBar = nullptr;

    // A percentage, or none for a busy bar (the run has no scale to measure against).
    void Set_Percent(std::optional<float> percent);
    std::optional<float> Last_Percent() const { return m_last; }
    // While a run reads its one input, the bar also follows how far it has read (a cut decodes up to its
    // start before ffmpeg's clock moves). `span`: the fraction of the input read by the run's end.
    void Follow_Input(qint64 pid, const QString &input, double span);
    void Stop_Following();
    // "Elapsed 0:07", then "Elapsed 0:07 · about 0:12 left" once the bar has moved.
    QString Time_Text() const;
    QLabel *labelTime = nullptr;

signals:
    void Cancel_Requested();

public slots:
    // Escape and the Cancel button ask to stop the run; the command closes the sheet.
    void reject() override;

private:
    void Tick();
    void Show_Value(float percent);

    std::unique_ptr<Ui::Window_Progress> m_ui;
    std::optional<float> m_last;
    // The sheet's clock, and the clock of the current stage (a stage starts when the bar goes back).
    QElapsedTimer m_clock;
    QElapsedTimer m_stage_clock;
    float f_Shown = 0.0f;
    QTimer m_tick;
    qint64 i_Follow_Pid = 0;
    QString s_Follow_Input;
    double f_Follow_Span = 1.0;
};
