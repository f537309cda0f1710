#pragma once

#include "settings/Export_Settings.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

// The sheet of File > Export Settings…: quality (near-transparent, a CRF or a bitrate) and preset.
class Window_Export_Settings : public QDialog
{
    Q_OBJECT
public:
    explicit Window_Export_Settings(const Export_Settings &settings, QWidget *parent = nullptr);
    Export_Settings Settings() const;

    QComboBox *qualityBox = nullptr;
    QSpinBox *crfBox = nullptr;
    QSpinBox *bitrateBox = nullptr;
    QComboBox *presetBox = nullptr;

private:
    void Show_Quality();
};
