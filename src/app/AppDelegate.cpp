/*
 * Builds the controller with its main window, timers and signal connections, and keeps account of
 * the commands that run. Command_Scope and Asking_Scope objects push onto the busy state (a count
 * and two text stacks) when made and pop when destroyed. Each change goes through
 * Update_Busy_State, which enables or disables the actions and refreshes the status bar from
 * Status_Text. Failures and refusals reach the user through the Dialogs object, which a caller may
 * supply. Construction order matters: the window comes before the default dialogs that need it as
 * parent, and awakeFromNib runs last.
 */
#include "AppDelegate.h"

#include "app/Command_States.h"
#include "app/Object_Destinations.h"

#include "app/Qt_Dialogs.h"
#include "media/ImageView_Drop_Files.h"
#include "media/Keyframe_Index.h"
#include "stills/Object_Animation_Export.h"
#include "timeline/View_Video_Timeline.h"
#include "timeline/Waveform_Views.h"
#include "tools/Failure_Words.h"
#include "tools/Window_Progress.h"
#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <cstdio>
#include <unistd.h>

// Takes ownership of the given dialogs; with null, the Qt ones are made further down, once the
// window they belong to exists.
AppDelegate::AppDelegate(std::unique_ptr<Dialogs> dialogs, QObject *parent)
    : QObject(parent)
    , m_dialogs(std::move(dialogs))
{
    s_Application_Dir = QCoreApplication::applicationDirPath();
    // Ending is immediate: nothing is saved, the children are stopped, the work folder stays as it is.
    Exit_Process = [](int status) {
        // Children are stopped first because _exit ends the process without running destructors,
        // so no owner would get to stop them.
        Tool_Run::Stop_All();
        // _exit also skips the stdio flush of a normal exit; without this, buffered output would
        // be lost.
        std::fflush(nullptr);
        ::_exit(status);
    };
    // A core is left for the window; three at once is where the strip stops filling faster.
    i_Thumbnail_Parallel = qBound(1, QThread::idealThreadCount() - 1, 3);
    m_Remembered = std::make_unique<Remembered>();
    Destination_Needs needs;
    // The needs are callbacks, not values, since m_dialogs may still be null here and the folders
    // and file paths change later; each call reads the current members.
    needs.dialogs = [this]() -> Dialogs & { return this->dialogs(); };
    needs.work_folders = [this] { return QStringList {Work_Root(), s_Output_Folder}; };
    needs.edited_files = [this] { return QStringList {s_File_Path, sVideoFile}; };
    needs.free_bytes = [this](const QString &folder) { return Free_Bytes(folder); };
    needs.asking = [this](const QString &question) -> std::shared_ptr<void> {
        // The scope travels as a shared_ptr of void, which still runs the Asking_Scope destructor
        // when the last holder lets go. The status bar therefore shows the question exactly as
        // long as the returned handle lives.
        return std::make_shared<Asking_Scope>(*this, question);
    };
    m_Destinations = std::make_unique<Object_Destinations>(std::move(needs));
    Build_Main_Window();
    if (!m_dialogs) {
        auto real = std::make_unique<Qt_Dialogs>();
        real->Set_Parent(window);
        // The dialogs get a plain pointer; m_Remembered stays the owner.
        real->Set_Memory(m_Remembered.get());
        m_dialogs = std::move(real);
    }

    // These fire once per start. timerVideoPlaying is left out on purpose of the list, so it
    // repeats every 800 ms from its start until it is stopped.
    for (QTimer *timer :
         {&timerKeyLeft, &timerKeyRight, &timerSetCurrentPosition, &timerShowWindowProgressModal,
          &timerHandleVideoSelected, &timerCreateSpectrumThumbnail, &timerGetThumbnail})
        timer->setSingleShot(true);
    timerKeyLeft.setInterval(200);
    timerKeyRight.setInterval(200);
    timerSetCurrentPosition.setInterval(100);
    timerShowWindowProgressModal.setInterval(200);
    timerHandleVideoSelected.setInterval(200);
    timerCreateSpectrumThumbnail.setInterval(100);
    // The chain's children run off the event loop: its next step needs no pause, only the loop's turn.
    timerGetThumbnail.setInterval(0);
    timerVideoPlaying.setInterval(800);
    connect(&timerKeyLeft, &QTimer::timeout, this, &AppDelegate::TimerKeyLeftRoutine);
    connect(&timerKeyRight, &QTimer::timeout, this, &AppDelegate::TimerKeyRightRoutine);
    connect(&timerSetCurrentPosition, &QTimer::timeout, this,
            &AppDelegate::TimerSetCurrentVideoPositionRoutine);
    connect(&timerShowWindowProgressModal, &QTimer::timeout, this,
            &AppDelegate::TimerShowWindowProgressRoutine);
    connect(&timerHandleVideoSelected, &QTimer::timeout, this, &AppDelegate::TimerHandleVideoSelectedRoutine);
    connect(&timerCreateSpectrumThumbnail, &QTimer::timeout, this,
            &AppDelegate::TimerCreateSpectrumThumbnailRoutine);
    connect(&timerGetThumbnail, &QTimer::timeout, this, &AppDelegate::TimerGetThumbnailRoutine);
    connect(&timerVideoPlaying, &QTimer::timeout, this, &AppDelegate::TimerVideoPlayingRoutine);
    m_Keyframe_Index = new Keyframe_Index(this);
    // A preparation may end without a usable video; a length of 0 means there is none, and no
    // keyframes are read then.
    connect(this, &AppDelegate::Preparation_Finished, this, [this] {
        if (f_Exact_Duration_in_Seconds > 0.0)
            Read_Keyframes();
    });
    awakeFromNib();
}

AppDelegate::~AppDelegate()
{
    m_Animation_Export.reset(); // its run and sheet go while the window is still there
    // The flag is shared and atomic, so another holder may still read it after this object is
    // gone.
    if (m_Peaks_Stop)
        m_Peaks_Stop->store(true);
    for (Tool_Run *run : std::as_const(m_Thumbnail_Runs))
        delete run;
    m_Thumbnail_Runs.clear();
    // An export still at work never comes back to take back what its finished steps wrote; its runs still
    // going remove their own files as they are destroyed with the window.
    if (m_Waiting_Runs.Ledger_Open())
        Remove_Declared(m_Waiting_Runs.Close_Ledger());
    // The player goes here, in the body, while the window still stands: m_window is a member and
    // is destroyed only after the body has finished.
    delete player;
    player = nullptr;
}

// Fills the borrowed widget pointers from the generated UI before anything else uses them;
// m_window stays the owner. Connect_Actions relies on the buttons and sliders set here, so it has
// to come after them.
void AppDelegate::Build_Main_Window()
{
    m_window = std::make_unique<QMainWindow>();
    m_ui = std::make_unique<Ui::MainWindow>();
    m_ui->setupUi(m_window.get());
    window = m_window.get();
    playerView = m_ui->playerView;
    timeSlider = m_ui->timeSlider;
    sliderVolume = m_ui->sliderVolume;
    loadingSpinner = m_ui->loadingSpinner;
    noVideoLabel = m_ui->noVideoLabel;
    unplayableLabel = m_ui->unplayableLabel;
    buttonVideoPlay = m_ui->buttonVideoPlay;
    buttonVideoPause = m_ui->buttonVideoPause;
    buttonVideoStop = m_ui->buttonVideoStop;
    labelCurrentTime = m_ui->labelCurrentTime;
    viewTimeline = m_ui->viewTimeline;
    ViewSpectrumThumbnail = m_ui->ViewSpectrumThumbnail;
    spinnerLoadingThumbnails = m_ui->spinnerLoadingThumbnails;
    dropView = m_ui->dropView;
    viewTimeline->Set_Controller(this);
    ViewSpectrumThumbnail->Set_Controller(this);
    dropView->Set_Controller(this);

    // While a command runs: a busy bar and its Cancel, also for runs that have no sheet.
    m_Busy_Box = new QWidget(window);
    auto *busy_layout = new QHBoxLayout(m_Busy_Box);
    busy_layout->setContentsMargins(0, 0, 0, 0);
    auto *busy_label = new QLabel(QStringLiteral("Working…"), m_Busy_Box);
    busy_label->setObjectName(QStringLiteral("labelBusy"));
    m_Busy_Label = busy_label;
    auto *busy_bar = new QProgressBar(m_Busy_Box);
    // A range of 0 to 0 makes Qt show a moving busy indicator instead of a percentage.
    busy_bar->setRange(0, 0);
    busy_bar->setMaximumSize(80, 12);
    busy_bar->setTextVisible(false);
    auto *busy_cancel = new QPushButton(QStringLiteral("Cancel"), m_Busy_Box);
    busy_cancel->setObjectName(QStringLiteral("buttonBusyCancel"));
    connect(busy_cancel, &QPushButton::clicked, this, &AppDelegate::Cancel_Current_Run);
    m_Busy_Bar = busy_bar;
    m_Busy_Cancel = busy_cancel;
    busy_layout->addWidget(busy_label);
    busy_layout->addWidget(busy_bar);
    busy_layout->addWidget(busy_cancel);
    m_ui->statusbar->addPermanentWidget(m_Busy_Box);
    // Its place is kept while hidden: a relayout would repaint the timeline and start its thumbnails anew.
    QSizePolicy keep = m_Busy_Box->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_Busy_Box->setSizePolicy(keep);
    m_Busy_Box->hide();

    Connect_Actions();
    Build_Precision_Controls();
    Build_Project_Keeping();
    Add_Segment_Tool_Actions();
    Build_Desktop_Parts();
}

void AppDelegate::Connect_Actions()
{
    // A command that awaits its runs returns its Task here; dropped, it goes on by itself.
    auto wire = [this](QAction *action, auto command, bool starts_work) {
        // The command is a generic parameter because some commands return void and others a Task.
        // Those that start work are also listed in m_Work_Actions, so that Update_Command_States
        // can disable them during a run.
        connect(action, &QAction::triggered, this, [this, command] { (this->*command)(this); });
        if (starts_work)
            m_Work_Actions << action;
    };
    wire(m_ui->actionOpenVideo, &AppDelegate::OnMenuFileOpenVideo, true);
    wire(m_ui->actionAddSegment, &AppDelegate::OnMenuSegmentAdd, false);
    wire(m_ui->actionRemoveAllSegments, &AppDelegate::OnMenuSegmentRemoveAll, false);
    wire(m_ui->actionTrim, &AppDelegate::OnMenuFileTrim, true);
    wire(m_ui->actionSlice, &AppDelegate::OnMenuFileSlice, true);
    wire(m_ui->actionTrimAudio, &AppDelegate::OnToolbarTrimAudio, true);
    wire(m_ui->actionSplitAudio, &AppDelegate::OnToolbarSplitAudio, true);
    wire(m_ui->actionJoin, &AppDelegate::OnToolbarConcatenate, true);
    wire(m_ui->actionCaptureFrame, &AppDelegate::OnToolbarPhoto, true);
    wire(m_ui->actionExportFrames, &AppDelegate::OnToolbarExportToPhotos, true);
    wire(m_ui->actionQuit, &AppDelegate::OnMenuQuit, false);
    wire(m_ui->actionHelpHome, &AppDelegate::OnMenuHelpAppHomePage, false);
    wire(m_ui->actionHelpMaker, &AppDelegate::OnMenuHelpCompanyHomePage, false);
    wire(m_ui->actionHelpPrivacy, &AppDelegate::OnMenuHelpPrivacyPolicy, false);
    wire(m_ui->actionHelpSupport, &AppDelegate::OnMenuHelpSubmitTicket, false);
    Add_Fast_Cut_Actions();
    Add_Join_Actions();
    Add_Animation_Action();

    connect(buttonVideoPlay, &QPushButton::clicked, this, [this] { OnVideoPlay(this); });
    connect(buttonVideoPause, &QPushButton::clicked, this, [this] { OnVideoPause(this); });
    connect(buttonVideoStop, &QPushButton::clicked, this, [this] { OnVideoStop(this); });
    // The time slider holds timeline percent × 100; moving it by hand seeks there.
    connect(timeSlider, &QSlider::sliderMoved, this, [this](int value) {
        // A slider value of 4250 becomes 42.5 percent. sliderMoved comes only from dragging, so a
        // position set by the program does not seek again.
        Set_Video_Current_Position(float(value) / 100.0f);
        OnChangeVideoPosition(this);
    });
    // valueChanged, unlike sliderMoved, also fires when the program sets the slider, so both ways
    // reach the volume. A value of 80 becomes 0.8.
    connect(sliderVolume, &QSlider::valueChanged, this,
            [this](int value) { setVolume(float(value) / 100.0f); });
}

// Scopes may nest. Each one pushes exactly one text, repeating the outer text when it has none of
// its own, so that the destructor's removeLast always matches. An unnamed scope inside "Trim:
// cutting…" leaves those words standing and raises the count from 1 to 2.
AppDelegate::Command_Scope::Command_Scope(AppDelegate &app, const QString &what)
    : m_app(app)
{
    ++m_app.i_Commands_Running;
    const QString outer =
        m_app.m_Busy_Texts.isEmpty() ? QStringLiteral("Working…") : m_app.m_Busy_Texts.last();
    m_app.m_Busy_Texts << (what.isEmpty() ? outer : what);
    m_app.Update_Busy_State();
}

// Only the outermost scope clears the cancel request. An inner scope that ends leaves it in place,
// so the rest of the outer command still sees that it was cancelled.
AppDelegate::Command_Scope::~Command_Scope()
{
    --m_app.i_Commands_Running;
    if (!m_app.m_Busy_Texts.isEmpty())
        m_app.m_Busy_Texts.removeLast();
    // The command is over: a Cancel it received must not stop the next one.
    if (m_app.i_Commands_Running == 0)
        m_app.m_Waiting_Runs.Clear_Request();
    m_app.Update_Busy_State();
}

AppDelegate::Asking_Scope::Asking_Scope(AppDelegate &app, const QString &question)
    : m_app(app)
{
    m_app.m_Questions << question;
    m_app.Update_Busy_State();
}

AppDelegate::Asking_Scope::~Asking_Scope()
{
    // Questions form a stack and the last is removed whichever scope ends, so scopes must end in
    // the reverse order of their creation.
    m_app.m_Questions.removeLast();
    m_app.Update_Busy_State();
}

// Chooses the words by precedence: nothing without a running command, then the latest question,
// then the innermost command's text.
QString AppDelegate::Status_Text() const
{
    if (i_Commands_Running <= 0)
        return QString();
    if (!m_Questions.isEmpty()) {
        // "Trim: cutting…" asking becomes "Trim: choose where to save the file".
        const QString running = m_Busy_Texts.value(m_Busy_Texts.size() - 1);
        // In "Trim: cutting…" the colon is at 4, so the first 6 characters, "Trim: ", are kept and
        // the question follows. Without a colon, or with no command text at all, the question
        // stands alone.
        const qsizetype colon = running.indexOf(QStringLiteral(": "));
        return colon > 0 ? running.left(colon + 2) + m_Questions.last() : m_Questions.last();
    }
    return m_Busy_Texts.isEmpty() ? QStringLiteral("Working…") : m_Busy_Texts.last();
}

// Call this after the count or the stacks have changed, since it derives everything from them. The
// box is tested for null because it exists only once Build_Main_Window has made it.
void AppDelegate::Update_Busy_State()
{
    const bool busy = i_Commands_Running > 0;
    Update_Command_States();
    if (m_Busy_Box) {
        m_Busy_Label->setText(Status_Text());
        const bool asking = !m_Questions.isEmpty();
        m_Busy_Bar->setVisible(!asking);
        m_Busy_Cancel->setVisible(!asking);
        m_Busy_Box->setVisible(busy);
    }
}

void AppDelegate::Update_Command_States()
{
    if (!window)
        return;
    Window_Situation now;
    // Both are required: a path alone may belong to a file whose length is not known yet.
    now.has_video = f_Exact_Duration_in_Seconds > 0.0 && !s_File_Path.isEmpty();
    now.has_segments = !array_Segments.isEmpty();
    now.has_sound = bHasAudio != 0;
    now.busy = i_Commands_Running > 0;
    for (const QString &name : Stateful_Commands()) {
        if (auto *action = window->findChild<QAction *>(name))
            action->setEnabled(Command_Enabled(name, now));
    }
    // Work actions added without a name of their own still follow the running command.
    for (const QPointer<QAction> &action : std::as_const(m_Work_Actions)) {
        // Commands listed in Stateful_Commands were settled in the loop above; touching them here
        // would overwrite that answer with the busy state alone. The QPointer is null once its
        // action has been deleted.
        if (action && !Stateful_Commands().contains(action->objectName()))
            action->setEnabled(!now.busy);
    }
}

// True means the refusal has been shown and the caller should return. Call it before opening the
// command's own Command_Scope, which would otherwise count as the other running task.
bool AppDelegate::Refuse_If_Busy()
{
    if (!Command_Running())
        return false;
    m_dialogs->Alert(QStringLiteral("Another task is still running."),
                     QStringLiteral("Wait for it to finish, or cancel it, before starting this command."),
                     {QStringLiteral("Close")});
    return true;
}

void AppDelegate::Show_Validation_Alert(const QString &text)
{
    // The same text serves as the message and as the explanation below it.
    m_dialogs->Alert(text, text, {QStringLiteral("Close")});
}

// The silence after a Cancel depends on the request still standing, and the last Command_Scope
// clears it. Report a failure while the command's scope is alive, or a cancelled run will raise an
// alert.
void AppDelegate::Show_Failure(const QString &message, const QString &step, const Run_Result &result,
                               const QString &file)
{
    // What fails after the user's Cancel fails because of it: that is no news to them.
    if (m_Waiting_Runs.Cancel_Requested())
        return;
    // The explanation is built as cause, step, then output lines. The cause is left out when none
    // was found or when the step already contains it, and the output part when the run left no
    // error text.
    QString informative = step;
    // The cause in the user's words first; the program's own lines stay below it.
    if (const QString cause = Failure_Cause_Text(file, result.error_tail);
        !cause.isEmpty() && !step.contains(cause))
        informative = cause + QStringLiteral("\n\n") + step;
    if (!result.error_tail.isEmpty())
        informative += QStringLiteral("\n\nLast lines of its output:\n") + result.error_tail;
    m_dialogs->Alert(message, informative, {QStringLiteral("Close")});
}
