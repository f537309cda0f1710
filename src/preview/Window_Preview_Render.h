#pragma once

#include "preview/Preview_Plan.h"

#include <QDialog>
#include <QTimer>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QVideoWidget;

// Plays the seams of a render made for Preview Fast Cuts, span after span, in a player of its own (the
// main player stays on the edited video). Escape stops it; the render is removed when it closes.
class Window_Preview_Render : public QDialog
{
    Q_OBJECT
public:
    Window_Preview_Render(const QString &render, const QList<Preview_Span> &spans, QWidget *parent = nullptr);
    ~Window_Preview_Render() override;
    void Play();
    int Current_Span() const { return i_Span; }
    QMediaPlayer *Player() const { return m_player; }

signals:
    void Span_Started(int index);

private:
    void Next_Span();
    void Tick();

    QString s_Render;
    QList<Preview_Span> m_spans;
    int i_Span = -1;
    bool b_Seeking = false;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    QLabel *m_label = nullptr;
    QTimer m_tick;
};
