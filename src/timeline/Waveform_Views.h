#pragma once

#include <QWidget>

class AppDelegate;

// The latest waveform picture, stretched over the whole view; nothing before the first.
class View_Spectrum : public QWidget
{
    Q_OBJECT
public:
    explicit View_Spectrum(QWidget *parent = nullptr)
        : QWidget(parent)
    { }
    void Set_Controller(AppDelegate *controller) { m_app = controller; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppDelegate *m_app = nullptr;
};

// The separator between timeline and waveform, in the timeline's background colour.
class View_Middle_Tab : public QWidget
{
    Q_OBJECT
public:
    explicit View_Middle_Tab(QWidget *parent = nullptr)
        : QWidget(parent)
    { }

protected:
    void paintEvent(QPaintEvent *event) override;
};
