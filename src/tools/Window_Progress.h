#pragma once

#include <QDialog>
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

signals:
    void Cancel_Requested();

public slots:
    // Escape and the Cancel button ask to stop the run; the command closes the sheet.
    void reject() override;

private:
    std::unique_ptr<Ui::Window_Progress> m_ui;
    std::optional<float> m_last;
};
