#include "AppDelegate.h"

#include "app/Object_Desktop.h"
#include "app/Qt_Dialogs.h"

#include "timeline/Object_Segment_Editor.h"
#include "timeline/Waveform_Views.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolBar>

void AppDelegate::Build_Desktop_Parts()
{
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("org.kestrana.Kestrana"), QIcon(QStringLiteral(":/icons/org.kestrana.Kestrana.png"))));

    // Open Recent; a video that opened joins it, but a join's result lives in the work folder, which is
    // emptied at every start, so it is not kept.
    m_Desktop = new Object_Desktop(*this, *m_Remembered, *m_ui);
    m_Work_Actions << m_Desktop->Recent_Menu()->menuAction();

    // The status bar's Cancel is as wide as its word, not stretched over the bar's spare room.
    if (auto *cancel = window->findChild<QPushButton *>(QStringLiteral("buttonBusyCancel")))
        cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Nothing to play, pause or stop until a video is loaded.
    for (QPushButton *button : {buttonVideoPlay, buttonVideoPause, buttonVideoStop})
        button->setEnabled(false);

    connect(this, &AppDelegate::Preparation_Finished, this, &AppDelegate::Update_Command_States);
    connect(this, &AppDelegate::Preparation_Finished, this, [this] {
        ViewSpectrumThumbnail->update(); // a video without sound says so there
        if (f_Exact_Duration_in_Seconds > 0.0)
            qInfo("Opened %s (%.3f s)", qPrintable(s_File_Path), f_Exact_Duration_in_Seconds);
    });
    connect(timeSlider, &QSlider::valueChanged, this,
            [](int value) { qCInfo(lcTrace, "position %.2f", double(value) / 100.0); });
    if (m_Segment_Editor)
        connect(m_Segment_Editor, &Object_Segment_Editor::Changed, this,
                [this] { qCInfo(lcTrace, "segments %d", int(array_Segments.size())); });
    for (QAction *entry : m_ui->menubar->actions()) {
        if (QMenu *menu = entry->menu()) {
            connect(menu, &QMenu::aboutToShow, this,
                    [menu] { qCInfo(lcTrace, "menu %s shown", qPrintable(menu->title().remove(u'&'))); });
        }
    }
    m_Desktop->Dress_Actions();
    Build_Layout_Parts();
}

QMenu *AppDelegate::recentMenu() const
{
    return m_Desktop->Recent_Menu();
}
