/*
 * Collects the settings of a frame series and hands them to the app, which runs it. radio2 stands
 * for WebP and makes the loop count editable; radio1 turns it off. During a run the sheet only
 * records and announces a cancel, and it closes through the app once m_running is false again.
 */
#include "Window_Export_To_Photos.h"

#include "app/AppDelegate.h"
#include "stills/Stills_Plan.h"
#include "ui_Window_Export_To_Photos.h"

#include <QButtonGroup>

Window_Export_To_Photos::Window_Export_To_Photos(AppDelegate *app, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_ui(std::make_unique<Ui::Window_Export_To_Photos>())
{
    m_ui->setupUi(this);
    textInterval = m_ui->textInterval;
    pbar = m_ui->pbar;
    radio1 = m_ui->radio1;
    radio2 = m_ui->radio2;
    txtLoops = m_ui->txtLoops;
    // One exclusive group: the checked button cannot be turned off, so one mode is always shown.
    auto *modes = new QButtonGroup(this);
    modes->addButton(radio1);
    modes->addButton(radio2);
    connect(radio1, &QRadioButton::toggled, this, [this] { OnChangeRadio1(this); });
    connect(radio2, &QRadioButton::toggled, this, [this] { OnChangeRadio2(this); });
    connect(m_ui->buttonStart, &QPushButton::clicked, this, [this] { OnStart(this); });
    connect(m_ui->buttonClose, &QPushButton::clicked, this, [this] { OnActionClose(this); });
    windowDidLoad();
}

Window_Export_To_Photos::~Window_Export_To_Photos() = default;

void Window_Export_To_Photos::Set_Running(bool running)
{
    m_running = running;
    // Cleared at both ends of a run, so an old cancel cannot stop the next series. Whoever needs
    // the flag must read it before calling Set_Running(false).
    m_cancel_requested = false;
    m_ui->buttonStart->setEnabled(!running);
    m_ui->buttonClose->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    textInterval->setEnabled(!running);
}

void Window_Export_To_Photos::OnStart(QObject *)
{
    // Nothing is checked here: a request that carries a refusal is passed on as well.
    const bool webp = radio2->isChecked();
    // Goes on by itself once the video's end is read and the frames are taken.
    m_app->Start_Frame_Series(this, Read_Frame_Series_Request(textInterval->text(), txtLoops->text(), webp),
                              webp);
}

void Window_Export_To_Photos::OnChangeRadio1(QObject *)
{
    // toggled also fires for the button being switched off; only the one switched on sets the loop
    // field.
    if (!radio1->isChecked())
        return;
    radio2->setChecked(false);
    txtLoops->setEnabled(false);
}

void Window_Export_To_Photos::OnChangeRadio2(QObject *)
{
    if (!radio2->isChecked())
        return;
    radio1->setChecked(false);
    txtLoops->setEnabled(true);
}

void Window_Export_To_Photos::OnActionClose(QObject *)
{
    if (m_running) {
        // Set before the signal, so that a slot of Cancel already finds Cancel_Requested true. The
        // sheet stays open until a later press finds no run.
        m_cancel_requested = true;
        emit Cancel();
        return;
    }
    m_app->Close_Window_Export_Photos();
}
