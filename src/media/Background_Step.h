#pragma once

#include "tools/Job.h"
#include "tools/Task.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;

// One step of the preparation that runs beside the editing (the sound extraction, the copy for playing):
// no sheet and no command, so the window, the keys and the exports stay free. Its words, progress and
// Cancel sit in the status bar while it runs; Cancel (or a newer step) stops it and removes what it half
// wrote.
class Background_Step : public QObject
{
    Q_OBJECT
public:
    // `name` tells its status-bar widgets from another step's: box<name>Step, label<name>Step,
    // button<name>Cancel.
    Background_Step(QStatusBar *bar, QObject *parent = nullptr,
                    const QString &name = QStringLiteral("Background"));
    ~Background_Step() override;

    // Stops the step running now (if any) and starts this one. `length` (seconds) scales the progress.
    void Start(const QString &what, Job_Step step, double length);
    // Starts it and comes back once its end has been heard, through the event loop.
    Task<> Run(QString what, Job_Step step, double length);
    // The user's Cancel: the step ends as cancelled and removes what it half wrote.
    void Cancel();
    // Dropped at once (another file is opened): its child is killed, its outputs removed, Ended said.
    void Stop();
    bool Is_Running() const { return m_job && m_job->Is_Running(); }
    // The last step's result once it has ended.
    const Job_Result &Result() const { return m_result; }

signals:
    // The step has ended: done, failed or cancelled (Result() tells which).
    void Ended();

private:
    void Show(bool shown);

    QPointer<Job> m_job;
    Job_Result m_result;
    double m_length = 0.0;
    QWidget *m_box = nullptr;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
};
