/*
 * Builds a dialog of two stacked pages: the first shows a detector's progress, the second the
 * threshold, the minimum length, the count and the pictures. Show_Settings moves it from one to
 * the other. From then on a change of either control emits Settings_Changed; a listener can read
 * Threshold and Min_Length and hand the outcome back through Show_Found. Nothing here closes the
 * dialog: Apply and Cancel only emit signals.
 */
#include "Window_Find_Cuts.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The slider counts whole steps, so a threshold is held to a thousandth of the range from m_low to
// m_high. The progress bar uses the same scale.
constexpr int kSlider_Steps = 1000;
constexpr int kPicture_Limit = 8;
} // namespace

Window_Find_Cuts::Window_Find_Cuts(const QString &title, const QString &threshold_label, double low,
                                   double high, QWidget *parent)
    : QDialog(parent)
    , m_low(low)
    , m_high(high)
{
    setObjectName(QStringLiteral("Window_Find_Cuts"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    auto *running = new QWidget(m_pages);
    auto *running_layout = new QVBoxLayout(running);
    running_layout->addWidget(new QLabel(title + QStringLiteral(": reading the video…"), running));
    m_bar = new QProgressBar(running);
    m_bar->setObjectName(QStringLiteral("progressFindCuts"));
    m_bar->setRange(0, kSlider_Steps);
    running_layout->addWidget(m_bar);
    auto *stop = new QPushButton(QStringLiteral("Cancel"), running);
    stop->setObjectName(QStringLiteral("buttonStopFinding"));
    running_layout->addWidget(stop, 0, Qt::AlignRight);
    connect(stop, &QPushButton::clicked, this, &Window_Find_Cuts::reject);
    m_pages->addWidget(running);

    auto *settings = new QWidget(m_pages);
    auto *form = new QFormLayout(settings);
    auto *threshold_row = new QHBoxLayout;
    thresholdSlider = new QSlider(Qt::Horizontal, settings);
    thresholdSlider->setObjectName(QStringLiteral("sliderThreshold"));
    thresholdSlider->setRange(0, kSlider_Steps);
    thresholdSlider->setMinimumWidth(260);
    m_threshold_value = new QLabel(settings);
    m_threshold_value->setMinimumWidth(70);
    threshold_row->addWidget(thresholdSlider);
    threshold_row->addWidget(m_threshold_value);
    form->addRow(threshold_label, threshold_row);
    minLengthBox = new QDoubleSpinBox(settings);
    minLengthBox->setObjectName(QStringLiteral("boxMinLength"));
    minLengthBox->setRange(0.0, 600.0);
    minLengthBox->setDecimals(2);
    minLengthBox->setSingleStep(0.1);
    minLengthBox->setSuffix(QStringLiteral(" s"));
    form->addRow(QStringLiteral("Minimum length:"), minLengthBox);
    m_count = new QLabel(settings);
    m_count->setObjectName(QStringLiteral("labelCutsFound"));
    form->addRow(m_count);
    auto *pictures = new QWidget(settings);
    m_pictures = new QHBoxLayout(pictures);
    m_pictures->setContentsMargins(0, 0, 0, 0);
    // The labels are made once and reused: Show_Found fills, shows or hides them, so a slider move
    // creates no widgets.
    for (int i = 0; i < kPicture_Limit; ++i) {
        auto *label = new QLabel(pictures);
        label->setFixedSize(80, 45);
        label->setScaledContents(true);
        label->hide();
        m_pictures->addWidget(label);
        m_picture_labels.append(label);
    }
    m_pictures->addStretch();
    form->addRow(pictures);
    auto *buttons = new QDialogButtonBox(settings);
    applyButton = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    applyButton->setObjectName(QStringLiteral("buttonApplyCuts"));
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &Window_Find_Cuts::Apply_Requested);
    connect(buttons, &QDialogButtonBox::rejected, this, &Window_Find_Cuts::reject);
    form->addRow(buttons);
    m_pages->addWidget(settings);

    // The label is written before the signal goes out, so a listener finds the shown value and
    // Threshold() in agreement.
    connect(thresholdSlider, &QSlider::valueChanged, this, [this] {
        m_threshold_value->setText(QString::number(Threshold(), 'f', 1));
        emit Settings_Changed();
    });
    connect(minLengthBox, &QDoubleSpinBox::valueChanged, this, &Window_Find_Cuts::Settings_Changed);
}

void Window_Find_Cuts::Set_Progress(double fraction)
{
    if (fraction < 0.0) {
        m_bar->setRange(0, 0);
        return;
    }
    // Ends a busy spell: with 0 at both ends of the range the bar would show no fraction.
    m_bar->setRange(0, kSlider_Steps);
    m_bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * kSlider_Steps));
}

void Window_Find_Cuts::Show_Settings(double threshold, double min_length)
{
    // Neither control's signals get out while the values go in, so no Settings_Changed is emitted
    // for a half-set pair. The slider's own handler is silent too, which is why the label is
    // written by hand below. The caller has to bring the count and the pictures up to date itself.
    const QSignalBlocker a(thresholdSlider), b(minLengthBox);
    Set_Threshold(threshold);
    Set_Min_Length(min_length);
    m_threshold_value->setText(QString::number(Threshold(), 'f', 1));
    m_pages->setCurrentIndex(1);
    adjustSize();
}

double Window_Find_Cuts::Threshold() const
{
    return m_low + (m_high - m_low) * thresholdSlider->value() / double(kSlider_Steps);
}

double Window_Find_Cuts::Min_Length() const
{
    return minLengthBox->value();
}

// Rounds to the nearest slider step, so Threshold() can differ a little from the value set. In a
// range of -90 to -20, -50 gives 40 / 70 * 1000 = 571.4, so step 571, which reads back as -50.03.
// A value outside the range stops at its nearer end. The range must not be empty, as its width is
// the divisor.
void Window_Find_Cuts::Set_Threshold(double value)
{
    thresholdSlider->setValue(int(std::lround((value - m_low) / (m_high - m_low) * kSlider_Steps)));
}

void Window_Find_Cuts::Set_Min_Length(double seconds)
{
    minLengthBox->setValue(seconds);
}

void Window_Find_Cuts::Show_Found(const QString &count_text, const QList<QImage> &pictures)
{
    m_count->setText(count_text);
    for (int i = 0; i < m_picture_labels.size(); ++i) {
        QLabel *label = m_picture_labels.at(i);
        // A null picture leaves its own slot hidden without moving the later ones. Pictures beyond
        // the last label are not shown.
        if (i < pictures.size() && !pictures.at(i).isNull()) {
            label->setPixmap(QPixmap::fromImage(pictures.at(i)));
            label->show();
        } else {
            label->clear();
            label->hide();
        }
    }
}

QString Window_Find_Cuts::Count_Text() const
{
    return m_count->text();
}

int Window_Find_Cuts::Picture_Count() const
{
    // isHidden() asks only about the label's own state; isVisible() would count none while the
    // dialog is off the screen.
    return int(std::count_if(m_picture_labels.begin(), m_picture_labels.end(),
                             [](QLabel *label) { return !label->isHidden(); }));
}

bool Window_Find_Cuts::Settings_Shown() const
{
    return m_pages->currentIndex() == 1;
}

// Escape and the window's close button arrive here too. QDialog::reject() is not called, so the
// dialog stays open until its owner ends it.
void Window_Find_Cuts::reject()
{
    emit Cancel_Requested();
}
