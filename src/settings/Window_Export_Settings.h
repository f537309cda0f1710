#pragma once

#include "settings/Export_Settings.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

// The sheet of File > Export Settings…: quality (near-transparent, a CRF or a bitrate), preset, and the codec
// and container of a full re-encode. codecs: those the ffmpeg in use can encode (the source's is always
// there).
class Window_Export_Settings : public QDialog
{
    Q_OBJECT
public:
    Window_Export_Settings(const Export_Settings &settings, const QList<Export_Settings::Codec> &codecs,
                           QWidget *parent = nullptr);
    Export_Settings Settings() const;

    QComboBox *qualityBox = nullptr;
    QSpinBox *crfBox = nullptr;
    QSpinBox *bitrateBox = nullptr;
    QComboBox *presetBox = nullptr;
    QComboBox *codecBox = nullptr;
    QComboBox *containerBox = nullptr;

private:
    void Show_Quality();
    void Show_Containers();
};
