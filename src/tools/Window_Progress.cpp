#include "Window_Progress.h"

#include "ui_Window_Progress.h"

#include <QPushButton>

Window_Progress::Window_Progress(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::Window_Progress>())
{
    m_ui->setupUi(this);
    labelDescription = m_ui->labelDescription;
    progressBar = m_ui->progressBar;
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &Window_Progress::reject);
}

Window_Progress::~Window_Progress() = default;

void Window_Progress::Set_Percent(std::optional<float> percent)
{
    m_last = percent;
    if (!percent) {
        progressBar->setRange(0, 0);
        return;
    }
    progressBar->setRange(0, 100);
    // The bar cannot show more than 100; the value itself is kept as computed.
    progressBar->setValue(int(qBound(0.0, double(*percent), 100.0)));
    progressBar->repaint();
}

void Window_Progress::reject()
{
    emit Cancel_Requested();
}
