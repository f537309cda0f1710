/*
 * Shows the fields of an animation export and turns its buttons into signals, leaving the work to
 * whoever listens. m_running gives the buttons their meaning: during a run Press_Export does
 * nothing and reject asks for a cancel instead of a close. Set_Segment decides whether the segment
 * can be chosen, and Set_Running has to be called at both ends of a run.
 */
#include "Window_Export_Animation.h"

#include "ui_Window_Export_Animation.h"

Window_Export_Animation::Window_Export_Animation(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::Window_Export_Animation>())
{
    m_ui->setupUi(this);
    radioSegment = m_ui->radioSegment;
    radioWhole = m_ui->radioWhole;
    comboFormat = m_ui->comboFormat;
    textInterval = m_ui->textInterval;
    textWidth = m_ui->textWidth;
    textPlays = m_ui->textPlays;
    textSpeed = m_ui->textSpeed;
    pbar = m_ui->pbar;
    labelSummary = m_ui->labelSummary;
    connect(m_ui->buttonStart, &QPushButton::clicked, this, &Window_Export_Animation::Press_Export);
    connect(m_ui->buttonClose, &QPushButton::clicked, this, &Window_Export_Animation::reject);
}

Window_Export_Animation::~Window_Export_Animation() = default;

void Window_Export_Animation::Set_Segment(const QString &span)
{
    // Remembered for Set_Running, which would otherwise enable the segment button after a run even
    // with no segment to export.
    m_has_segment = !span.isEmpty();
    radioSegment->setEnabled(m_has_segment);
    radioSegment->setText(span.isEmpty() ? QStringLiteral("the selected segment (none is selected)")
                                         : QStringLiteral("the selected segment, %1").arg(span));
    (span.isEmpty() ? radioWhole : radioSegment)->setChecked(true);
}

void Window_Export_Animation::Set_Running(bool running)
{
    m_running = running;
    m_ui->buttonStart->setEnabled(!running);
    m_ui->buttonClose->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    for (QWidget *field : {static_cast<QWidget *>(radioSegment), static_cast<QWidget *>(radioWhole),
                           static_cast<QWidget *>(comboFormat), static_cast<QWidget *>(textInterval),
                           static_cast<QWidget *>(textWidth), static_cast<QWidget *>(textPlays),
                           static_cast<QWidget *>(textSpeed)})
        field->setEnabled(!running && (field != radioSegment || m_has_segment));
    if (!running)
        pbar->setValue(0);
}

void Window_Export_Animation::Press_Export()
{
    if (!m_running)
        emit Export_Requested();
}

void Window_Export_Animation::reject()
{
    // QDialog::reject is not called, so Escape does not hide the dialog by itself; the listener
    // closes it.
    if (m_running)
        emit Cancel_Requested();
    else
        emit Close_Requested();
}
