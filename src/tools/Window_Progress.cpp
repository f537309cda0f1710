/*
 * Shows progress from two sources in one bar. Set_Percent sets the value computed by the caller,
 * while a 250 ms tick refreshes the clock and, between Follow_Input and Stop_Following, moves the
 * bar on by how far the child has read. Both end in Show_Value, and the time left is estimated
 * from f_Shown and the stage clock.
 */
#include "Window_Progress.h"

#include "tools/Progress.h"
#include "ui_Window_Progress.h"

#include <QPushButton>

Window_Progress::Window_Progress(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::Window_Progress>())
{
    m_ui->setupUi(this);
    labelDescription = m_ui->labelDescription;
    progressBar = m_ui->progressBar;
    labelTime = m_ui->labelTime;
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &Window_Progress::reject);
    m_clock.start();
    m_stage_clock.start();
    labelTime->setText(Time_Text());
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &Window_Progress::Tick);
    m_tick.start();
}

Window_Progress::~Window_Progress() = default;

void Window_Progress::Set_Percent(std::optional<float> percent)
{
    m_last = percent;
    if (!percent) {
        // A range of 0 to 0 makes the bar busy; Tick and Time_Text test the maximum to recognise
        // this state.
        progressBar->setRange(0, 0);
        return;
    }
    progressBar->setRange(0, 100);
    // Back to the start: a new stage (the next run) with its own pace.
    if (*percent < f_Shown - 5.0f || (*percent == 0.0f && f_Shown > 0.0f))
        m_stage_clock.restart();
    // Cleared so that Show_Value's maximum accepts a lower value: from 40 to 38 the bar steps back
    // while the stage clock runs on.
    f_Shown = 0.0f;
    Show_Value(*percent);
}

void Window_Progress::Show_Value(float percent)
{
    // The bar cannot show more than 100; the value itself is kept as computed.
    f_Shown = qMax(f_Shown, percent);
    progressBar->setValue(int(qBound(0.0, double(f_Shown), 100.0)));
    // Paints at once, without waiting for the event loop.
    progressBar->repaint();
    labelTime->setText(Time_Text());
}

void Window_Progress::Follow_Input(qint64 pid, const QString &input, double span)
{
    i_Follow_Pid = pid;
    s_Follow_Input = input;
    f_Follow_Span = span;
    Tick();
}

void Window_Progress::Stop_Following()
{
    i_Follow_Pid = 0;
    s_Follow_Input.clear();
}

void Window_Progress::Tick()
{
    if (i_Follow_Pid > 0 && m_last && progressBar->maximum() > 0) {
        if (const std::optional<double> fraction = Read_Fraction(i_Follow_Pid, s_Follow_Input)) {
            const float read = Read_Percent(*fraction, f_Follow_Span);
            // Reading may only push the bar forward, never pull back what ffmpeg's clock has
            // reached.
            if (read > f_Shown) {
                Show_Value(read);
                return;
            }
        }
    }
    labelTime->setText(Time_Text());
}

QString Window_Progress::Time_Text() const
{
    QString text = QStringLiteral("Elapsed %1").arg(Elapsed_Text(m_clock.elapsed() / 1000));
    if (progressBar->maximum() > 0) {
        if (const std::optional<qint64> left = Seconds_Left(m_stage_clock.elapsed(), f_Shown))
            text += QStringLiteral(" · about %1 left").arg(Elapsed_Text(*left));
    }
    return text;
}

void Window_Progress::reject()
{
    // QDialog::reject is deliberately not called, as it would hide the sheet while the run is
    // still ending.
    emit Cancel_Requested();
}
