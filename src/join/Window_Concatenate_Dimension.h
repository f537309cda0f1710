/*
 * Declares the dialog that asks for a frame size and reports the answer to the AppDelegate.
 */
#pragma once

#include <QDialog>
#include <memory>

class AppDelegate;
class QComboBox;
namespace Ui {
class Window_Concatenate_Dimension;
}

// The frame-size sheet of the join.
class Window_Concatenate_Dimension : public QDialog
{
    Q_OBJECT
public:
    Window_Concatenate_Dimension(AppDelegate *app, QWidget *parent);
    // Defined in the .cpp file, where the Ui class is complete, as unique_ptr needs to delete it.
    ~Window_Concatenate_Dimension() override;

    QComboBox *comboVideoResolution = nullptr;
    QComboBox *ComboVideoResolution() const { return comboVideoResolution; }
    void setComboVideoResolution(QComboBox *combo) { comboVideoResolution = combo; }

    void windowDidLoad();

public slots:
    void OnOK(QObject *sender = nullptr);
    void OnCancel(QObject *sender = nullptr);
    // Escape and the close button arrive here. QDialog's own reject() is not called, so hiding the
    // dialog is left to the AppDelegate.
    void reject() override { OnCancel(); }

private:
    AppDelegate *m_app;
    std::unique_ptr<Ui::Window_Concatenate_Dimension> m_ui;
};
