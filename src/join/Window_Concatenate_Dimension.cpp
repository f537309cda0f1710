/*
 * Offers the join's frame sizes in a combo box and passes the user's answer to the AppDelegate. OK
 * stores the text in s_Concatenate_Resolution before it calls OK_Window_Concatenate, so the size
 * is there when the join goes on. Neither button closes the dialog here.
 */
#include "Window_Concatenate_Dimension.h"

#include "app/AppDelegate.h"
#include "join/Join_Plan.h"
#include "ui_Window_Concatenate_Dimension.h"

Window_Concatenate_Dimension::Window_Concatenate_Dimension(AppDelegate *app, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_ui(std::make_unique<Ui::Window_Concatenate_Dimension>())
{
    m_ui->setupUi(this);
    // Set before windowDidLoad, which fills the box through this pointer.
    comboVideoResolution = m_ui->comboVideoResolution;
    connect(m_ui->buttonOK, &QPushButton::clicked, this, [this] { OnOK(this); });
    connect(m_ui->buttonCancel, &QPushButton::clicked, this, [this] { OnCancel(this); });
    windowDidLoad();
}

Window_Concatenate_Dimension::~Window_Concatenate_Dimension() = default;

void Window_Concatenate_Dimension::windowDidLoad()
{
    comboVideoResolution->addItems(Join_Frame_Sizes());
    comboVideoResolution->setCurrentIndex(0);
}

void Window_Concatenate_Dimension::OnOK(QObject *)
{
    // Whatever the box holds, typed or chosen, is handed on unchanged.
    m_app->s_Concatenate_Resolution = comboVideoResolution->currentText();
    m_app->OK_Window_Concatenate();
}

void Window_Concatenate_Dimension::OnCancel(QObject *)
{
    m_app->Cancel_Window_Concatenate();
}
