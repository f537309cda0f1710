#include "Window_Export_Settings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

Window_Export_Settings::Window_Export_Settings(const Export_Settings &settings, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Window_Export_Settings"));
    setWindowTitle(QStringLiteral("Export Settings"));
    auto *form = new QFormLayout(this);
    form->addRow(
        new QLabel(QStringLiteral("For the pictures Kestrana encodes itself: the edges of Fast Trim and "
                                  "Fast Slice, and the segments they encode whole."),
                   this));
    qualityBox = new QComboBox(this);
    qualityBox->setObjectName(QStringLiteral("boxQuality"));
    qualityBox->addItems({QStringLiteral("Near-transparent (default)"),
                          QStringLiteral("Constant quality (CRF)"), QStringLiteral("Bitrate")});
    form->addRow(QStringLiteral("Quality:"), qualityBox);
    crfBox = new QSpinBox(this);
    crfBox->setObjectName(QStringLiteral("boxCrf"));
    crfBox->setRange(0, 51);
    crfBox->setToolTip(
        QStringLiteral("Lower is better: 0 is lossless, 18 looks like the source, 28 is small"));
    form->addRow(QStringLiteral("CRF:"), crfBox);
    bitrateBox = new QSpinBox(this);
    bitrateBox->setObjectName(QStringLiteral("boxBitrate"));
    bitrateBox->setRange(50, 500000);
    bitrateBox->setSingleStep(500);
    bitrateBox->setSuffix(QStringLiteral(" kbit/s"));
    form->addRow(QStringLiteral("Bitrate:"), bitrateBox);
    presetBox = new QComboBox(this);
    presetBox->setObjectName(QStringLiteral("boxPreset"));
    presetBox->addItem(QStringLiteral("The command's own"), QString());
    for (const QString &preset : Encoder_Presets())
        presetBox->addItem(preset, preset);
    form->addRow(QStringLiteral("Preset:"), presetBox);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    qualityBox->setCurrentIndex(int(settings.quality));
    crfBox->setValue(settings.crf);
    bitrateBox->setValue(settings.bitrate_kbps);
    presetBox->setCurrentIndex(std::max(0, presetBox->findData(settings.preset)));
    connect(qualityBox, &QComboBox::currentIndexChanged, this, &Window_Export_Settings::Show_Quality);
    Show_Quality();
}

void Window_Export_Settings::Show_Quality()
{
    crfBox->setEnabled(qualityBox->currentIndex() == int(Export_Settings::Quality::Crf));
    bitrateBox->setEnabled(qualityBox->currentIndex() == int(Export_Settings::Quality::Bitrate));
}

Export_Settings Window_Export_Settings::Settings() const
{
    Export_Settings settings;
    settings.quality = Export_Settings::Quality(qualityBox->currentIndex());
    settings.crf = crfBox->value();
    settings.bitrate_kbps = bitrateBox->value();
    settings.preset = presetBox->currentData().toString();
    return settings;
}
