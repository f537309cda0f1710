#pragma once

#include <QDialog>
#include <QImage>
#include <QList>

class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QHBoxLayout;

// The sheet of Detect Scenes/Black/Silence: first the run's progress and Cancel, then the threshold and
// the minimum length, the count of cuts found and their pictures, Apply and Cancel. It only shows and
// asks; the controller applies the settings to the kept scores as they move.
class Window_Find_Cuts : public QDialog
{
    Q_OBJECT
public:
    // threshold range in the detector's units, with `decimals` shown.
    Window_Find_Cuts(const QString &title, const QString &threshold_label, double low, double high,
                     QWidget *parent = nullptr);

    void Set_Progress(double fraction); // below 0: a busy bar
    // The run has ended: the settings part is shown, at these values.
    void Show_Settings(double threshold, double min_length);
    double Threshold() const;
    double Min_Length() const;
    void Set_Threshold(double value);
    void Set_Min_Length(double seconds);
    void Show_Found(const QString &count_text, const QList<QImage> &pictures);
    QString Count_Text() const;
    int Picture_Count() const;
    bool Settings_Shown() const;

    QSlider *thresholdSlider = nullptr;
    QDoubleSpinBox *minLengthBox = nullptr;
    QPushButton *applyButton = nullptr;

signals:
    void Settings_Changed();
    void Apply_Requested();
    void Cancel_Requested(); // during the run: stop it; after: close without change

public slots:
    void reject() override;

private:
    double m_low, m_high;
    QStackedWidget *m_pages = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_threshold_value = nullptr;
    QLabel *m_count = nullptr;
    QHBoxLayout *m_pictures = nullptr;
    QList<QLabel *> m_picture_labels;
};
