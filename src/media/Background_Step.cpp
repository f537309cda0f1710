/*
 * Runs one Job at a time and mirrors it in an optional status-bar box. Start first drops a job
 * still held, then ties the new one's error text to the progress bar and its end to a handler that
 * stores the result, hides the box and emits Ended. Stop does that ending itself, while Cancel
 * leaves it to the handler.
 */
#include "media/Background_Step.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

Background_Step::Background_Step(QStatusBar *bar, QObject *parent, const QString &name)
    : QObject(parent)
{
    // Without a status bar the widget pointers stay null, which later uses check, and steps run
    // unseen.
    if (!bar)
        return;
    m_box = new QWidget(bar);
    m_box->setObjectName(QStringLiteral("box%1Step").arg(name));
    auto *layout = new QHBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(m_box);
    m_label->setObjectName(QStringLiteral("label%1Step").arg(name));
    m_bar = new QProgressBar(m_box);
    m_bar->setRange(0, 1000);
    m_bar->setMaximumSize(80, 12);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_box);
    m_cancel->setObjectName(QStringLiteral("button%1Cancel").arg(name));
    m_cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_cancel, &QPushButton::clicked, this, &Background_Step::Cancel);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel);
    // Its place is kept while hidden: a relayout would repaint the timeline and start its thumbnails anew.
    QSizePolicy keep = m_box->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_box->setSizePolicy(keep);
    bar->addPermanentWidget(m_box);
    m_box->hide();
}

Background_Step::~Background_Step()
{
    delete m_job; // stops its child and removes what it half wrote
}

Task<> Background_Step::Run(QString what, Job_Step step, double length)
{
    Any_Signal ended;
    ended.On(this, &Background_Step::Ended);
    Start(what, std::move(step), length);
    co_await ended;
}

void Background_Step::Start(const QString &what, Job_Step step, double length)
{
    Stop();
    m_result = Job_Result();
    m_length = length;
    auto *job = new Job(this);
    m_job = job;
    job->Add(std::move(step));
    connect(job, &Job::Error_Text, this, [this](int, const QString &chunk) {
        const double reached = Last_Progress_Time(chunk);
        // The bar counts thousandths: 50 s reached of 200 s gives 0.25, so 250. A chunk without a
        // positive time leaves it where it was.
        if (m_bar && m_length > 0.0 && reached > 0.0)
            m_bar->setValue(int(qBound(0.0, reached / m_length, 1.0) * 1000.0));
    });
    connect(job, &Job::Finished, this, [this, job] {
        if (job != m_job)
            return;
        m_result = job->Result();
        Show(false);
        // Deleted later because this runs inside the job's own signal.
        job->deleteLater();
        // Cleared before Ended, so that a listener may call Start at once without Stop finding the
        // finished job.
        m_job = nullptr;
        emit Ended();
    });
    if (m_label)
        m_label->setText(what);
    if (m_bar)
        m_bar->setValue(0);
    Show(true);
    job->Start();
}

void Background_Step::Cancel()
{
    if (m_job && m_job->Is_Running())
        m_job->Cancel();
}

void Background_Step::Stop()
{
    if (!m_job)
        return;
    // Cut off first, so that the deletion cannot also reach the Finished handler and say Ended
    // twice. Deleting then empties the QPointer.
    m_job->disconnect(this);
    delete m_job;
    m_result = Job_Result();
    m_result.cancelled = true;
    Show(false);
    emit Ended();
}

void Background_Step::Show(bool shown)
{
    if (m_box)
        m_box->setVisible(shown);
}
