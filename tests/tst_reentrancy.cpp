// What the window does with the user's input while each stage of a long job is under way: every key, menu
// command, drop, Open Recent, Quit and termination signal either does its edit or is refused in the words
// the program uses for it, never starts a second job against the rules, and never leaves a file or a
// process behind. A stage is held open by the fake tool hanging in that stage's run.
#include "Test_Support.h"
#include "join/Window_Concatenate_Dimension.h"
#include "media/ImageView_Drop_Files.h"
#include "media/Keyframe_Index.h"
#include "media/Media_Names.h"
#include "stills/Window_Export_To_Photos.h"
#include "timeline/Object_Segment_Editor.h"
#include "tools/Job.h"
#include "tools/Window_Progress.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QDropEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace {

enum class Stage {
    Preparing,
    Thumbnails,
    Waveform,
    Trim_Cut,
    Trim_Join,
    Fast_Parts,
    Fast_Check,
    Join_Conversions,
    Frame_Series
};
enum class Input { Arrow, Key_I, Undo, Menu_Command, Drop, Open_Recent, Quit_Stop, Quit_Go_On, Termination };
// Where the keyboard is while the stage runs: the progress sheet, a window of the command's own (modal over
// the main window), or the main window itself.
enum class Front { Progress_Sheet, Own_Window, Main_Window };

struct Stage_Info
{
    Stage stage;
    const char *name;
    const char *mode; // the fake tool hangs in the run that holds an argument containing this
    bool command; // a command runs: work that starts others is refused, the segments stay
    Front front;
};

const Stage_Info k_Stages[] = {
    // A video the player shows is edited from its first picture; its sound is extracted beside the editing.
    {Stage::Preparing, "preparing", "hang-when:.wav", false, Front::Main_Window},
    {Stage::Thumbnails, "thumbnails", "hang-when:trim=end_frame", false, Front::Main_Window},
    {Stage::Waveform, "waveform", "hang-when:showwavespic", false, Front::Main_Window},
    {Stage::Trim_Cut, "a trim's cut", "hang-when:segment_1.mp4", true, Front::Progress_Sheet},
    {Stage::Trim_Join, "a trim's join", "hang-when:/output.mp4", true, Front::Progress_Sheet},
    {Stage::Fast_Parts, "a fast cut's parts", "hang-when:fast_1_", true, Front::Progress_Sheet},
    {Stage::Fast_Check, "a fast cut's check", "hang-when:output.mp4.check", true, Front::Progress_Sheet},
    {Stage::Join_Conversions, "a join's conversions", "hang-when:sources/", true, Front::Progress_Sheet},
    {Stage::Frame_Series, "a frame series", "hang-when:frame0", true, Front::Own_Window},
};

const struct
{
    Input input;
    const char *name;
} k_Inputs[] = {
    {Input::Arrow, "Right arrow"},
    {Input::Key_I, "I"},
    {Input::Undo, "Ctrl+Z"},
    {Input::Menu_Command, "File > Trim"},
    {Input::Drop, "a drop"},
    {Input::Open_Recent, "Open Recent"},
    {Input::Quit_Stop, "Quit, Stop and Quit"},
    {Input::Quit_Go_On, "Quit, Cancel"},
    {Input::Termination, "SIGTERM"},
};

const QString k_Busy = QStringLiteral("Another task is still running.");
const QString k_Quit_Question = QStringLiteral("A command is still running. Stop it and quit?");

// A child that was reaped or never was; a zombie counts as gone.
bool Process_Alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren > 0 && text.mid(paren + 2, 1) != "Z";
}

// Every file below a folder, by its path inside it.
QSet<QString> Files_In(const QString &folder)
{
    QSet<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(folder).relativeFilePath(it.next());
        if (file != QLatin1String("fake-runs.log"))
            files << file;
    }
    return files;
}

// Files a hanging run began (the fake tool writes "partial" into its output, then hangs): they must go with
// it.
QStringList Partial_Files(const QString &folder)
{
    QStringList partial;
    for (const QString &name : Files_In(folder)) {
        QFile file(QDir(folder).filePath(name));
        if (file.size() == 7 && file.open(QIODevice::ReadOnly) && file.readAll() == "partial")
            partial << name;
    }
    return partial;
}

QStringList Sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

QStringList Log_Lines(const QString &log, const QByteArray &kind)
{
    QFile file(log);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(kind + ' '))
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// The children that hang, as the fake tool logged them.
QList<qint64> Hanging(const QString &log)
{
    QList<qint64> pids;
    for (const QString &line : Log_Lines(log, "HANG"))
        pids << line.section(u' ', 1, 1).toLongLong();
    return pids;
}

bool Any_Alive(const QList<qint64> &pids)
{
    return std::any_of(pids.cbegin(), pids.cend(), Process_Alive);
}

// Prepared, with its waveform drawn, and no command running.
bool Settled(const AppDelegate &app)
{
    return !app.Command_Running() && !app.sCurrentSpectrumFile.isEmpty()
        && QFileInfo::exists(app.sCurrentSpectrumFile);
}

void Drop_File(QWidget *target, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

} // namespace

Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(Input)

class Tst_Reentrancy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void Input_While_A_Stage_Runs_data();
    void Input_While_A_Stage_Runs();
    void Outputs_Removed_When_A_Job_Ends_Early_data();
    void Outputs_Removed_When_A_Job_Ends_Early();
    void Nothing_Left_When_An_Export_Fails_data();
    void Nothing_Left_When_An_Export_Fails();
    void Cancel_Before_The_Sheet_Stops_The_Command_data();
    void Cancel_Before_The_Sheet_Stops_The_Command();

private:
    QTemporaryDir media;
    QString clip, second, keyed, other, sound, long_clip;
};

void Tst_Reentrancy::initTestCase()
{
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 6, true);
    second = Make_Clip(media.path(), QStringLiteral("second.mp4"), 3, true, QStringLiteral("160x120"),
                       QStringLiteral("blue"));
    other = Make_Clip(media.path(), QStringLiteral("other.mp4"), 3, true, QStringLiteral("160x120"),
                      QStringLiteral("green"));
    // Keyframes every second, so that the fast way copies between them and re-encodes around the cuts.
    keyed = media.filePath(QStringLiteral("keyed.mp4"));
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                  clip, QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                  QStringLiteral("25"), QStringLiteral("-c:a"), QStringLiteral("aac"), keyed});
    QVERIFY(ffmpeg.waitForFinished(60000));
    // Long enough that a trim's cut and join take the real ffmpeg a few seconds.
    long_clip = Make_Clip(media.path(), QStringLiteral("long.mp4"), 30, true, QStringLiteral("640x360"));
    sound = media.filePath(QStringLiteral("sound.wav"));
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                  clip, QStringLiteral("-vn"), sound});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QVERIFY(QFileInfo(keyed).size() > 0 && QFileInfo(sound).size() > 0);
}

void Tst_Reentrancy::cleanup()
{
    qunsetenv("FAKE_TOOL_LOG");
    qunsetenv("FAKE_TOOL_MODE");
}

void Tst_Reentrancy::Input_While_A_Stage_Runs_data()
{
    QTest::addColumn<int>("stage"); // index into k_Stages
    QTest::addColumn<Input>("input");
    for (int s = 0; s < int(std::size(k_Stages)); ++s) {
        for (const auto &input : k_Inputs)
            QTest::addRow("%s, %s", k_Stages[s].name, input.name) << s << input.input;
    }
}

void Tst_Reentrancy::Input_While_A_Stage_Runs()
{
    QFETCH(int, stage);
    QFETCH(Input, input);
    const Stage_Info &info = k_Stages[stage];
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
    // In the work folder: the box the children run in lets them write there.
    const QString log = app.s_Output_Folder + QStringLiteral("/fake-runs.log");
    const QString saved = t.home.filePath(QStringLiteral("saved"));
    QDir().mkpath(saved);
    app.remembered().Add_Recent_Video(other);
    QSignalSpy prepared(&app, &AppDelegate::Preparation_Finished);

    // The stage's video and segments, then the fake in front of ffmpeg.
    const Segment_List segments = {Segment(10, 30), Segment(50, 80)};
    const bool opens = info.stage == Stage::Preparing || info.stage == Stage::Thumbnails;
    if (!opens) {
        Use_Video(app, info.stage == Stage::Fast_Parts || info.stage == Stage::Fast_Check ? keyed : clip,
                  true);
        app.Read_Keyframes();
        QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
        QVERIFY(app.segmentEditor()->Apply(QStringLiteral("Add Segment"), segments));
    }
    app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    qputenv("FAKE_TOOL_LOG", log.toLocal8Bit());
    Set_Fake_Mode(info.mode);
    QSet<QString> work_before = Files_In(app.s_Output_Folder);

    QTimer poll;
    poll.setInterval(50);
    bool acted = false;
    bool reached = false;
    QStringList expected_alerts;
    QList<qint64> hanging;
    QStringList partial_at_exit;
    QList<qint64> alive_at_exit;
    app.Exit_Process = [&](int status) {
        t.exits << status;
        partial_at_exit = Partial_Files(app.s_Output_Folder) + Partial_Files(saved);
        alive_at_exit.clear();
        for (qint64 pid : Hanging(log))
            if (Process_Alive(pid))
                alive_at_exit << pid;
    };

    // Ends what the row left running: the command's Cancel, or the strip's own stop.
    auto stop_stage = [&] {
        if (info.stage == Stage::Frame_Series && app.p_Window_Export_To_Photos)
            app.p_Window_Export_To_Photos->OnActionClose();
        else if (app.Command_Running())
            app.Cancel_Current_Run();
        app.Cancel_Thumbnail_Chain();
        // The waveform is drawn beside the editing, with no Cancel of its own: its job is stopped as the
        // program's end stops it.
        for (Job *job : app.findChildren<Job *>())
            job->Cancel();
    };

    auto act = [&] {
        const auto always_stop = qScopeGuard([&] {
            acted = true;
            stop_stage();
        });
        hanging = Hanging(log);
        if (opens) {
            // The preparation emptied the segments and their history: the row's are set now.
            app.segmentEditor()->Apply(QStringLiteral("Add Segment"), segments);
            if (info.stage == Stage::Thumbnails)
                work_before = Files_In(app.s_Output_Folder);
        }
        QCOMPARE(app.Command_Running(), info.command);
        QWidget *front =
            QApplication::activeModalWidget() ? QApplication::activeModalWidget() : app.mainWindow();
        switch (info.front) {
        case Front::Progress_Sheet:
            QCOMPARE(front, static_cast<QWidget *>(app.windowProgress));
            break;
        case Front::Own_Window:
            QVERIFY(front != app.mainWindow() && front != app.windowProgress);
            break;
        case Front::Main_Window:
            QCOMPARE(front, static_cast<QWidget *>(app.mainWindow()));
            break;
        }
        QApplication::setActiveWindow(front);
        QWidget *target = QApplication::focusWidget() && QApplication::focusWidget()->window() == front
            ? QApplication::focusWidget()
            : front;
        app.mainWindow()->statusBar()->clearMessage();
        const QString segments_before = Segments_Text(app.array_Segments);
        const int steps_before = app.segmentEditor()->History().index();
        const QString file_before = app.s_File_Path;
        const qsizetype runs_before = Log_Lines(log, "RUN").size();
        const qsizetype prepared_before = prepared.size();
        const QString status_refusal = info.front == Front::Progress_Sheet
            ? QStringLiteral("waits until the work in progress ends")
            : QStringLiteral("The segments cannot change while a command works from them.");

        switch (input) {
        case Input::Arrow: {
            app.f_Timeline_Position = 50.0f;
            QTest::keyClick(target, Qt::Key_Right);
            if (info.front == Front::Own_Window) {
                // The key is the command's window's; the playhead behind it stays.
                QTest::qWait(400);
                QCOMPARE(app.f_Timeline_Position, 50.0f);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(app.f_Timeline_Position, 52.0f, 2000);
            }
            QCOMPARE(Segments_Text(app.array_Segments), segments_before);
            break;
        }
        case Input::Key_I:
        case Input::Undo: {
            app.f_Timeline_Position = 60.0f;
            if (input == Input::Key_I)
                QTest::keyClick(target, Qt::Key_I);
            else
                QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
            const QString said = app.mainWindow()->statusBar()->currentMessage();
            if (!info.command) {
                // The edit: I moves the start of the segment under the playhead there; Ctrl+Z takes the
                // row's segments back.
                QCOMPARE(Segments_Text(app.array_Segments),
                         input == Input::Key_I ? QStringLiteral("10-30 60-80") : QString());
            } else {
                QCOMPARE(Segments_Text(app.array_Segments), segments_before);
                QCOMPARE(app.segmentEditor()->History().index(), steps_before);
                if (info.front == Front::Own_Window)
                    QCOMPARE(said, QString());
                else
                    QVERIFY2(said.contains(status_refusal), qPrintable(said));
            }
            break;
        }
        case Input::Menu_Command: {
            auto *trim = app.mainWindow()->findChild<QAction *>(QStringLiteral("actionTrim"));
            QVERIFY(trim);
            if (info.command) {
                // The menu holds it disabled; a call that reaches it anyway is refused in words (while the
                // video is being prepared there is nothing to trim yet, and it does nothing).
                QVERIFY(!trim->isEnabled());
                const qsizetype asked = t.dialogs->save_requests.size() + t.dialogs->folder_messages.size();
                app.OnMenuFileTrim();
                if (info.stage != Stage::Preparing)
                    expected_alerts << k_Busy;
                QCOMPARE(t.dialogs->Messages(), expected_alerts);
                QCOMPARE(t.dialogs->save_requests.size() + t.dialogs->folder_messages.size(), asked);
            } else {
                QVERIFY(trim->isEnabled());
                const QString output = QDir(saved).filePath(QStringLiteral("menu-trim.mp4"));
                t.dialogs->save_answers << output;
                trim->trigger();
                QVERIFY(Wait_For([&] { return !app.Command_Running() && QFileInfo::exists(output); }, 60000));
                expected_alerts << QStringLiteral("Success");
                QCOMPARE(t.dialogs->Messages(), expected_alerts);
                QVERIFY(Probe_Duration(output) > 1.0);
                QFile::remove(output);
                // The trim's work files stay in the work folder under their names, as after any trim.
                work_before += Files_In(app.s_Output_Folder);
            }
            break;
        }
        case Input::Drop:
        case Input::Open_Recent: {
            if (input == Input::Drop) {
                Drop_File(app.dropView, other);
            } else {
                app.desktop().Fill_Recent_Menu();
                QAction *item = nullptr;
                for (QAction *action : app.recentMenu()->actions())
                    if (action->data().toString() == other)
                        item = action;
                QVERIFY(item);
                item->trigger();
            }
            if (info.command) {
                expected_alerts << k_Busy;
                QCOMPARE(t.dialogs->Messages(), expected_alerts);
                QCOMPARE(app.s_File_Path, file_before);
                QVERIFY(app.Command_Running());
                // Nothing was started for the other file.
                for (const QString &line : Log_Lines(log, "RUN").mid(runs_before))
                    QVERIFY2(!line.contains(QLatin1String("other")), qPrintable(line));
            } else {
                // The other video replaces this one, whose work beside the editing stops: its sound
                // extraction, its strip and its waveform, a picture of the old sound, with their children.
                QVERIFY(Wait_For([&] { return app.s_File_Path == other; }, 10000));
                QVERIFY(Wait_For([&] { return !Any_Alive(hanging); }, 10000));
                // The opening stopped the old waveform, not the new video's own: that one has not begun.
                if (info.stage == Stage::Waveform)
                    QCOMPARE(Hanging(log).size(), hanging.size());
                if (info.stage == Stage::Thumbnails) {
                    QVERIFY(Wait_For(
                        [&] {
                            return prepared.size() > prepared_before && app.iCurrentSpectrumIndex >= 2
                                && Settled(app);
                        },
                        30000));
                    QVERIFY(Wait_For([&] { return !Any_Alive(hanging); }, 10000));
                } else {
                    // Its own waveform hangs as the first did.
                    QVERIFY(Wait_For(
                        [&] {
                            return prepared.size() > prepared_before && !app.Command_Running()
                                && Hanging(log).size() > hanging.size();
                        },
                        30000));
                }
                QCOMPARE(t.dialogs->Messages(), expected_alerts);
                // What the new video's preparation wrote is its own.
                work_before += Files_In(app.s_Output_Folder);
            }
            break;
        }
        case Input::Quit_Stop:
        case Input::Quit_Go_On: {
            t.dialogs->alert_answers << (input == Input::Quit_Stop ? 0 : 1);
            app.mainWindow()->findChild<QAction *>(QStringLiteral("actionQuit"))->trigger();
            if (info.command)
                expected_alerts << k_Quit_Question;
            QCOMPARE(t.dialogs->Messages(), expected_alerts);
            if (input == Input::Quit_Go_On && info.command) {
                // Going on: the work goes on as it was.
                QVERIFY(t.exits.isEmpty());
                QVERIFY(app.Command_Running());
                QVERIFY(Any_Alive(hanging));
                QVERIFY(app.mainWindow()->isVisible());
            } else {
                QCOMPARE(t.exits, QList<int> {0});
            }
            break;
        }
        case Input::Termination:
            ::raise(SIGTERM);
            QVERIFY(Wait_For([&] { return !t.exits.isEmpty(); }, 10000));
            QCOMPARE(t.exits, QList<int> {0});
            QCOMPARE(t.dialogs->Messages(), expected_alerts); // a signal asks nothing
            break;
        }
        if (!t.exits.isEmpty()) {
            // Stopped and removed before the process ends: an ending never returns to the command.
            QVERIFY2(alive_at_exit.isEmpty(), qPrintable(QString::number(alive_at_exit.size())));
            QVERIFY2(partial_at_exit.isEmpty(), qPrintable(partial_at_exit.join(u' ')));
        }
    };

    connect(&poll, &QTimer::timeout, this, [&] {
        if (Hanging(log).isEmpty())
            return;
        if (info.stage == Stage::Thumbnails && (prepared.isEmpty() || !Settled(app)))
            return;
        if (info.front == Front::Progress_Sheet && !(app.windowProgress && app.windowProgress->isVisible()))
            return;
        poll.stop();
        reached = true;
        act();
    });
    poll.start();

    switch (info.stage) {
    case Stage::Preparing:
    case Stage::Thumbnails:
        app.Open_User_File(clip);
        break;
    case Stage::Waveform:
        app.s_Audio_File = sound;
        app.s_Audio_URL = QUrl::fromLocalFile(sound);
        app.timerCreateSpectrumThumbnail.start();
        break;
    case Stage::Trim_Cut:
    case Stage::Trim_Join:
        t.dialogs->save_answers << QDir(saved).filePath(QStringLiteral("trim.mp4"));
        app.OnToolbarTrim();
        break;
    case Stage::Fast_Parts:
    case Stage::Fast_Check:
        t.dialogs->save_answers << QDir(saved).filePath(QStringLiteral("fast.mp4"));
        app.OnToolbarFastTrim();
        break;
    case Stage::Join_Conversions:
        t.dialogs->open_answers << QStringList {clip, second};
        app.OnToolbarConcatenate();
        QVERIFY(Wait_For([&] { return app.window_Concatenate_Dimension; }, 10000));
        app.window_Concatenate_Dimension->OnOK();
        break;
    case Stage::Frame_Series:
        app.i_Frame_Parallel = 2;
        app.OnToolbarExportToPhotos();
        QVERIFY(app.p_Window_Export_To_Photos);
        app.p_Window_Export_To_Photos->textInterval->setText(QStringLiteral("1"));
        t.dialogs->folder_answers << saved;
        app.p_Window_Export_To_Photos->OnStart();
        break;
    }
    // The commands that still wait in a loop of their own return only once the row has ended them.
    QVERIFY2(Wait_For([&] { return acted; }, 30000), "the stage was never reached");
    QVERIFY(reached);
    QVERIFY(Wait_For([&] { return !app.Command_Running(); }, 30000));
    if (app.window_Concatenate_Dimension)
        app.window_Concatenate_Dimension->OnCancel();
    if (app.p_Window_Order_Concatenate)
        app.Cancel_Join_Order();
    // Never a leftover process: every child has ended, the hanging ones too, and the program has seen them
    // end (what they half wrote is removed then).
    const auto jobs_running = [&] {
        const QList<Job *> jobs = app.findChildren<Job *>();
        return std::any_of(jobs.cbegin(), jobs.cend(), [](const Job *job) { return job->Is_Running(); });
    };
    QVERIFY(Wait_For(
        [&] { return !Any_Alive(Hanging(log)) && Living_Children().isEmpty() && !jobs_running(); }, 20000));
    // Never a leftover file, and no other word than the row's.
    QCOMPARE(t.dialogs->Messages(), expected_alerts);
    // Not even the files of the steps that had finished: the command did not.
    const QStringList left = Sorted(Files_In(app.s_Output_Folder) - work_before);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    QVERIFY2(Partial_Files(app.s_Output_Folder).isEmpty(),
             qPrintable(Partial_Files(app.s_Output_Folder).join(u' ')));
    QVERIFY2(Files_In(saved).isEmpty(), qPrintable(Sorted(Files_In(saved)).join(u' ')));
    QVERIFY(!app.windowProgress);
}

void Tst_Reentrancy::Outputs_Removed_When_A_Job_Ends_Early_data()
{
    QTest::addColumn<QString>("writing"); // the work file the real ffmpeg is writing when the job ends
    QTest::addColumn<QString>("ending");
    for (const char *writing : {"segment_0.mp4", "output.mp4"}) {
        for (const char *ending : {"Cancel", "Quit", "SIGTERM", "window destroyed"})
            QTest::addRow("%s, %s", writing[0] == 's' ? "a trim's cut" : "a trim's join", ending)
                << QString::fromLatin1(writing) << QString::fromLatin1(ending);
    }
}

// The real ffmpeg writes a trim's file from a long video; the job ends before it has finished: the
// half-written file is gone, whatever ended it, and so are the cuts that had finished. (A step that fails as
// it writes: tst_jobs and Nothing_Left_When_An_Export_Fails.)
void Tst_Reentrancy::Outputs_Removed_When_A_Job_Ends_Early()
{
    QFETCH(QString, writing);
    QFETCH(QString, ending);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, long_clip, true);
    QVERIFY(app.segmentEditor()->Apply(QStringLiteral("Add Segment"), {Segment(0, 45), Segment(55, 100)}));
    const QString saved = t.home.filePath(QStringLiteral("saved.mp4"));
    t.dialogs->save_answers << saved;
    const QString work = app.s_Output_Folder;
    const QString output = work + u'/' + writing;
    bool destroyed = false;
    bool present_at_exit = true;
    app.Exit_Process = [&](int status) {
        t.exits << status;
        present_at_exit = QFileInfo::exists(output);
    };
    bool caught = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!app.Command_Running() || QFileInfo(output).size() == 0)
            return;
        if (writing == QLatin1String("output.mp4")
            && !QFileInfo::exists(app.s_Output_Folder + QStringLiteral("/segment_1.mp4")))
            return;
        poll.stop();
        caught = true;
        if (ending == QLatin1String("Cancel")) {
            app.Cancel_Current_Run();
        } else if (ending == QLatin1String("Quit")) {
            t.dialogs->alert_answers << 0;
            app.mainWindow()->findChild<QAction *>(QStringLiteral("actionQuit"))->trigger();
        } else if (ending == QLatin1String("SIGTERM")) {
            ::raise(SIGTERM);
        } else {
            // The window goes with the command in the middle of its run: nobody comes back to its files.
            destroyed = true;
            t.app.reset();
        }
    });
    poll.start();
    app.OnToolbarTrim();
    QVERIFY(Wait_For([&] { return !poll.isActive() && (destroyed || !app.Command_Running()); }, 120000));
    QVERIFY2(caught, "the file was finished before the job could be ended");
    if (destroyed) {
        QVERIFY(Living_Children().isEmpty()); // the children went with their window
        QCOMPARE(
            QDir(work).entryList({QStringLiteral("segment_*"), QStringLiteral("output.mp4")}, QDir::Files),
            QStringList());
        QVERIFY(!QFileInfo::exists(saved));
        return;
    }
    if (ending == QLatin1String("Quit") || ending == QLatin1String("SIGTERM")) {
        QCOMPARE(t.exits, QList<int> {0});
        QVERIFY(!present_at_exit); // removed before the process ends
    }
    QVERIFY(Wait_For([&] { return Living_Children().isEmpty(); }, 20000));
    QCOMPARE(QDir(work).entryList({QStringLiteral("segment_*"), QStringLiteral("output.mp4")}, QDir::Files),
             QStringList());
    QVERIFY(!QFileInfo::exists(saved));
}

void Tst_Reentrancy::Nothing_Left_When_An_Export_Fails_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("mode"); // the fake tool's, in front of the real ffmpeg
    QTest::addColumn<int>("file_size"); // bytes a run may write (a filling disk); 0: no limit
    QTest::addColumn<QString>("failure"); // the alert's message
    // ffmpeg 5.1 says "Error closing file …: File too large" and still ends with 0: only the output check
    // sees the damage.
    const QByteArray disk("file-size-limit");
    QTest::newRow("Trim, a filling disk") << "Trim" << disk << 4000 << "Trim failed.";
    QTest::newRow("Trim, its join fails after both cuts")
        << "Trim" << QByteArray("fail-when:/output.mp4") << 0 << "Trim failed.";
    QTest::newRow("Slice, a filling disk") << "Slice" << disk << 4000 << "Slice failed.";
    QTest::newRow("Slice, the second cut fails")
        << "Slice" << QByteArray("fail-when:segment_2.mp4") << 0 << "Slice failed.";
    QTest::newRow("Trim Audio, a filling disk") << "Trim Audio" << disk << 4000 << "Trim audio failed.";
    QTest::newRow("Trim Audio, its sound copy fails after the join")
        << "Trim Audio" << QByteArray("fail-audio-copy") << 0 << "Trim audio failed.";
    QTest::newRow("Split Audio, the second sound fails into the folder")
        << "Split Audio" << QByteArray("fail-when:segment_2.aac") << 0 << "Split audio failed.";
    QTest::newRow("Fast Trim, a filling disk") << "Fast Trim" << disk << 4000 << "Trim failed.";
    QTest::newRow("Fast Trim, the join fails after the parts")
        << "Fast Trim" << QByteArray("fail-when:fast_segments") << 0 << "Trim failed.";
    QTest::newRow("Fast Slice, a part of the second segment fails")
        << "Fast Slice" << QByteArray("fail-when:fast_2_") << 0 << "Slice failed.";
    QTest::newRow("Capture, a filling disk")
        << "Capture" << disk << 200 << "The frame could not be captured.";
}

// An export whose step fails, by a status or by a file ffmpeg could not finish, leaves nothing it wrote in
// the work folder or where it saves, the steps that had finished included; the user's files stay as they
// were.
void Tst_Reentrancy::Nothing_Left_When_An_Export_Fails()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, mode);
    QFETCH(int, file_size);
    QFETCH(QString, failure);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, command.startsWith(QLatin1String("Fast")) ? keyed : clip, true);
    app.Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    QVERIFY(app.segmentEditor()->Apply(QStringLiteral("Add Segment"), {Segment(10, 40), Segment(60, 90)}));
    app.f_Current_Position = 50.0f;
    const QString folder = t.home.filePath(QStringLiteral("saved"));
    QDir().mkpath(folder);
    // The user's own file where the export saves, under a name the export does not use.
    const QString mine = QDir(folder).filePath(QStringLiteral("mine.mp4"));
    QVERIFY(QFile::copy(clip, mine));
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray mine_before = bytes(mine), source_before = bytes(app.s_File_Path);
    t.dialogs->save_answers << QDir(folder).filePath(QStringLiteral("out.mp4"));
    t.dialogs->folder_answers << folder;
    app.sffmpegPath = QStringLiteral(FAKE_TOOL_PATH);
    Set_Fake_Mode(mode);
    qputenv("FAKE_TOOL_FILE_SIZE", QByteArray::number(file_size));
    const auto unset = qScopeGuard([] { qunsetenv("FAKE_TOOL_FILE_SIZE"); });
    const QSet<QString> work_before = Files_In(app.s_Output_Folder);
    if (command == QLatin1String("Trim"))
        Await(app.OnToolbarTrim(), 120000);
    else if (command == QLatin1String("Slice"))
        Await(app.OnToolbarSlice(), 120000);
    else if (command == QLatin1String("Trim Audio"))
        Await(app.OnToolbarTrimAudio(), 120000);
    else if (command == QLatin1String("Split Audio"))
        Await(app.OnToolbarSplitAudio(), 120000);
    else if (command == QLatin1String("Fast Trim"))
        Await(app.OnToolbarFastTrim(), 120000);
    else if (command == QLatin1String("Fast Slice"))
        Await(app.OnToolbarFastSlice(), 120000);
    else if (command == QLatin1String("Capture"))
        Await(app.OnToolbarPhoto(), 120000);
    QVERIFY(Wait_Until_Idle(app));
    QCOMPARE(t.dialogs->Messages().value(0), failure);
    QCOMPARE(t.dialogs->Messages().size(), 1);
    QVERIFY(Wait_For([&] { return Living_Children().isEmpty(); }, 20000));
    const QStringList left = Sorted(Files_In(app.s_Output_Folder) - work_before);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    QCOMPARE(Sorted(Files_In(folder)), QStringList {QStringLiteral("mine.mp4")});
    QVERIFY(bytes(mine) == mine_before);
    QVERIFY(bytes(app.s_File_Path) == source_before);
}

void Tst_Reentrancy::Cancel_Before_The_Sheet_Stops_The_Command_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Fast Trim") << "Fast Trim";
    QTest::newRow("Fast Slice") << "Fast Slice";
}

// The fast cuts read the source's tracks before they ask where the files go, with the status bar's Cancel
// and no sheet yet. Cancel pressed then stops the probe, and the command with it: nothing is asked, nothing
// else runs, and the Cancel does not stop the command that comes next.
void Tst_Reentrancy::Cancel_Before_The_Sheet_Stops_The_Command()
{
    QFETCH(QString, command);
    Test_App t;
    t.Start();
    AppDelegate &app = *t.app;
    Use_Video(app, keyed, true);
    app.Read_Keyframes();
    QVERIFY(Wait_For_Keyframes(app.keyframeIndex(), 30000));
    QVERIFY(app.segmentEditor()->Apply(QStringLiteral("Add Segment"), {Segment(10, 40), Segment(60, 90)}));
    // The fake stands in for ffprobe too, and holds the probe of the tracks.
    const QString tools = t.home.filePath(QStringLiteral("tools"));
    QDir().mkpath(tools);
    QVERIFY(QFile::link(QStringLiteral(FAKE_TOOL_PATH), QDir(tools).filePath(QStringLiteral("ffmpeg"))));
    QVERIFY(QFile::link(QStringLiteral(FAKE_TOOL_PATH), QDir(tools).filePath(QStringLiteral("ffprobe"))));
    app.sffmpegPath = QDir(tools).filePath(QStringLiteral("ffmpeg"));
    const QString log = app.s_Output_Folder + QStringLiteral("/fake-runs.log");
    qputenv("FAKE_TOOL_LOG", log.toLocal8Bit());
    Set_Fake_Mode("hang-when:format=start_time,format_name");
    const QString folder = t.home.filePath(QStringLiteral("saved"));
    QDir().mkpath(folder);
    t.dialogs->save_answers << QDir(folder).filePath(QStringLiteral("out.mp4"));
    t.dialogs->folder_answers << folder;
    auto *cancel = app.mainWindow()->findChild<QPushButton *>(QStringLiteral("buttonBusyCancel"));
    QVERIFY(cancel);
    Task<> running =
        command == QLatin1String("Fast Trim") ? app.OnToolbarFastTrim() : app.OnToolbarFastSlice();
    QVERIFY(Wait_For([&] { return !Hanging(log).isEmpty(); }, 30000));
    QVERIFY(cancel->isVisibleTo(app.mainWindow()));
    QVERIFY(!app.windowProgress);
    const qsizetype runs = Log_Lines(log, "RUN").size();
    cancel->click();
    QVERIFY(Wait_For([&] { return running.Is_Done(); }, 30000));
    QVERIFY2(t.dialogs->Messages().isEmpty(), qPrintable(t.dialogs->Messages().join(u'|')));
    QVERIFY(t.dialogs->save_requests.isEmpty());
    QVERIFY(t.dialogs->folder_messages.isEmpty());
    QCOMPARE(Log_Lines(log, "RUN").size(), runs); // nothing ran after the Cancel
    QVERIFY(!app.Command_Running() && !app.windowProgress && !app.Cancel_Requested());
    QVERIFY(Wait_For([&] { return !Any_Alive(Hanging(log)) && Living_Children().isEmpty(); }, 20000));
    QVERIFY(Files_In(folder).isEmpty());
}

QTEST_MAIN(Tst_Reentrancy)
#include "tst_reentrancy.moc"
