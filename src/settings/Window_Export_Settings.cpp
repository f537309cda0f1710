/*
 * Shows the export settings as a form and gives the edited values back through Settings; the
 * dialog itself saves nothing. Preset, codec and container entries carry their value as item data,
 * while the quality is known by its position in the list. Changing the quality or the codec runs a
 * handler that enables the fields which then apply, and the codec's handler also moves the
 * container off one that cannot hold the new codec. The constructor fills the fields before it
 * connects these handlers, then calls each once.
 */
#include "Window_Export_Settings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStandardItemModel>

// The codecs are those to offer besides Source, which is listed whether or not they include it.
// The child widgets belong to the dialog and are deleted with it.
Window_Export_Settings::Window_Export_Settings(const Export_Settings &settings,
                                               const QList<Export_Settings::Codec> &codecs, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Window_Export_Settings"));
    setWindowTitle(QStringLiteral("Export Settings"));
    auto *form = new QFormLayout(this);
    auto *heading =
        new QLabel(QStringLiteral("For the pictures Kestrana encodes itself: the edges of Fast Trim and "
                                  "Fast Slice, the segments they encode whole, or everything when a codec "
                                  "is chosen; the quality and preset also for Export Animation's WebP."),
                   this);
    heading->setObjectName(QStringLiteral("labelHeading"));
    // In lines as wide as the fields below, not one line that sets the dialog's width.
    heading->setWordWrap(true);
    form->addRow(heading);
    qualityBox = new QComboBox(this);
    qualityBox->setObjectName(QStringLiteral("boxQuality"));
    // The order must follow Export_Settings::Quality, because the index is cast to that enum and
    // back: 0 is Near_Transparent, 1 Crf, 2 Bitrate. An entry put in between would change the
    // meaning of the others.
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
    // An empty string as data stands for no preset of the user's own, the same value the settings
    // use for it.
    presetBox->addItem(QStringLiteral("The command's own"), QString());
    for (const QString &preset : Encoder_Presets())
        presetBox->addItem(preset, preset);
    form->addRow(QStringLiteral("Preset:"), presetBox);
    codecBox = new QComboBox(this);
    codecBox->setObjectName(QStringLiteral("boxCodec"));
    codecBox->addItem(QStringLiteral("The source's: copied between keyframes (fast)"),
                      int(Export_Settings::Codec::Source));
    // Source already has its entry above with a text of its own, so it is skipped here and not
    // listed twice.
    for (const Export_Settings::Codec codec : codecs) {
        if (codec != Export_Settings::Codec::Source)
            codecBox->addItem(QStringLiteral("%1: everything encoded again").arg(Codec_Name(codec)),
                              int(codec));
    }
    codecBox->setToolTip(
        QStringLiteral("Fast Trim, Fast Slice and a fast Batch encode every picture again in "
                       "this codec; only codecs the ffmpeg in use can encode are listed"));
    form->addRow(QStringLiteral("Video codec:"), codecBox);
    containerBox = new QComboBox(this);
    containerBox->setObjectName(QStringLiteral("boxContainer"));
    for (const auto container : {Export_Settings::Container::Mp4, Export_Settings::Container::Matroska,
                                 Export_Settings::Container::QuickTime, Export_Settings::Container::WebM})
        containerBox->addItem(
            QStringLiteral("%1 (.%2)").arg(Container_Name(container), Container_Extension(container)),
            int(container));
    form->addRow(QStringLiteral("Container:"), containerBox);
    // OK and Cancel only close the dialog with a result; whoever opened it reads Settings after an
    // accept.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    qualityBox->setCurrentIndex(int(settings.quality));
    // The spin boxes clamp what they are given: a stored bitrate of 20 would show as 50, and a CRF
    // of 60 as 51.
    crfBox->setValue(settings.crf);
    bitrateBox->setValue(settings.bitrate_kbps);
    // findData gives -1 for a value that is not listed, and max turns this into the first entry. A
    // saved AV1 thus shows as the source's codec when the ffmpeg in use cannot encode it, and
    // pressing OK then returns Source.
    presetBox->setCurrentIndex(std::max(0, presetBox->findData(settings.preset)));
    codecBox->setCurrentIndex(std::max(0, codecBox->findData(int(settings.codec))));
    containerBox->setCurrentIndex(std::max(0, containerBox->findData(int(settings.container))));
    connect(qualityBox, &QComboBox::currentIndexChanged, this, &Window_Export_Settings::Show_Quality);
    connect(codecBox, &QComboBox::currentIndexChanged, this, &Window_Export_Settings::Show_Containers);
    // The fields were filled before the connections were made, so no signal has set the enabled
    // states yet; these two calls do it for the first display.
    Show_Quality();
    Show_Containers();
}

// Runs at the start and after each change of codec. Containers that cannot hold the codec are
// greyed out but stay in the list, so the positions do not shift.
void Window_Export_Settings::Show_Containers()
{
    const auto codec = Export_Settings::Codec(codecBox->currentData().toInt());
    // The fast cut writes what it copies into MP4; a full re-encode offers the containers that hold its
    // codec.
    containerBox->setEnabled(codec != Export_Settings::Codec::Source);
    // A combo box uses a QStandardItemModel unless it is given another, and its items can be
    // disabled one by one. Should the cast fail, nothing is greyed out, but the choice is still
    // corrected below.
    auto *model = qobject_cast<QStandardItemModel *>(containerBox->model());
    int first_holding = -1;
    for (int k = 0; k < containerBox->count(); ++k) {
        const bool holds =
            Container_Holds(Export_Settings::Container(containerBox->itemData(k).toInt()), codec);
        if (model)
            model->item(k)->setEnabled(holds);
        if (holds && first_holding < 0)
            first_holding = k;
    }
    // A container that still fits is left alone, so changing the codec does not undo the user's
    // choice needlessly. Otherwise the first fitting one is taken: WebM chosen for AV1 gives way
    // when the codec becomes H.264, which WebM does not hold. If none fitted, -1 would clear the
    // selection.
    if (!Container_Holds(Export_Settings::Container(containerBox->currentData().toInt()), codec))
        containerBox->setCurrentIndex(first_holding);
}

// Near-transparent disables both number fields. They keep their values, so going back to CRF or
// bitrate shows the earlier number.
void Window_Export_Settings::Show_Quality()
{
    crfBox->setEnabled(qualityBox->currentIndex() == int(Export_Settings::Quality::Crf));
    bitrateBox->setEnabled(qualityBox->currentIndex() == int(Export_Settings::Quality::Bitrate));
}

// Disabled fields are read too: with a CRF of 23 entered and Bitrate then chosen, the 23 is still
// returned and can be remembered for later. With no container selected, the invalid data converts
// to 0, which is Mp4.
Export_Settings Window_Export_Settings::Settings() const
{
    Export_Settings settings;
    settings.quality = Export_Settings::Quality(qualityBox->currentIndex());
    settings.crf = crfBox->value();
    settings.bitrate_kbps = bitrateBox->value();
    settings.preset = presetBox->currentData().toString();
    settings.codec = Export_Settings::Codec(codecBox->currentData().toInt());
    settings.container = Export_Settings::Container(containerBox->currentData().toInt());
    return settings;
}
