#pragma once

#include "app/Dialogs.h"
#include "app/Remembered.h"
#include "app/Work_Folder.h"
#include "chapters/Chapters.h"
#include "export/Output_Check.h"
#include "export/Track_Plan.h"
#include "find/Cut_Detection.h"
#include "join/Copy_Join_Plan.h"
#include "join/Join_Plan.h"
#include "media/Length_Probe_Ahead.h"
#include "media/Source_Identity.h"
#include "media/Time_Model.h"
#include "project/Project_Store.h"
#include "settings/Export_Settings.h"
#include "timeline/Segments.h"
#include "timeline/Sound_Peaks.h"
#include "tools/Task.h"
#include "tools/Tool_Run.h"
#include "tools/Waiting_Runs.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QLabel;
class QMainWindow;
class QMediaPlayer;
class QProgressBar;
class QPushButton;
class QSlider;
class QVideoWidget;
class QWidget;
class QDialog;
class ImageView_Drop_Files;
class Keyframe_Index;
class Strip_Reader;
class Object_Desktop;
class Object_Destinations;
class Object_Precision_Editing;
class Object_Segment_Editor;
class View_Segment_List;
class View_Spectrum;
class View_Video_Timeline;
class Window_Concatenate_Dimension;
class Window_Export_To_Photos;
class Window_Find_Cuts;
class Object_Animation_Export;
class Window_Batch;
class Object_Batch_Cut;
struct Fast_Cut_Setup;
struct Find_Cuts_Job;
class Background_Step;
class Job;
class Object_Still_Preview;
struct Frame_Series_Request;
class Window_Order_Concatenate;
class Window_Progress;
namespace Ui {
class MainWindow;
}

// A field of the controller with its setter: set followed by the name with its first letter upper case.
#define KESTRANA_FIELD(Type, name, Setter, start)                                                            \
public:                                                                                                      \
    Type name = start;                                                                                       \
    void Setter(Type value)                                                                                  \
    {                                                                                                        \
        name = std::move(value);                                                                             \
    }

// The application's controller: owns all state and carries out every command.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(std::unique_ptr<Dialogs> dialogs = nullptr, QObject *parent = nullptr);
    ~AppDelegate() override;

    Dialogs &dialogs() { return *m_dialogs; }
    QMainWindow *mainWindow() const { return window; }
    // Ends the process; tests replace it to observe the status.
    std::function<void(int)> Exit_Process;
    // Where the application looks for its programs and help pages.
    QString s_Application_Dir;

    // ---- Application core (app/) ----
    // The shared root "<documents>/Kestrana" that holds the work folder of every running copy;
    // s_Output_Folder is this copy's own folder inside it. Nothing the user keeps may be saved
    // below the root: a start-up of any copy may remove it.
    QString Work_Root() const { return m_Work_Folder.Root(); }
    KESTRANA_FIELD(QObject *, constantShortcutManager, setConstantShortcutManager, nullptr)
    KESTRANA_FIELD(QObject *, constantInsertTextPopupMenu, setConstantInsertTextPopupMenu, nullptr)
    KESTRANA_FIELD(QMainWindow *, window, setWindow, nullptr)
    KESTRANA_FIELD(QString, s_Output_Folder, setS_Output_Folder, QString())
    KESTRANA_FIELD(QString, sffmpegPath, setSffmpegPath, QString())
    KESTRANA_FIELD(QString, simg2webpPath, setSimg2webpPath, QString())
    QTimer timerKeyLeft;
    QTimer timerKeyRight;

    void applicationDidFinishLaunching();
    void awakeFromNib();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    void applicationWillTerminate();
    void windowWillClose();
    void Terminate_App();
    // Closing the window or Quit while a command runs asks first; true when the program may end.
    bool Quit_Agreed();
    void RemoveAllContentInFolder(const QString &folder);
    // The file named on the command line is opened; one that is missing or not a video file the
    // program opens is reported, not ignored.
    void Open_Command_Line_File(const QString &argument);
    // Left and right arrows, taken while the main window is active and no text input has focus.
    void Key_Left_Pressed();
    void Key_Right_Pressed();

public:
    Task<> OnMenuFileTrim(QObject *sender = nullptr);
    Task<> OnMenuFileSlice(QObject *sender = nullptr);

public slots:
    void OnMenuFileOpenVideo(QObject *sender = nullptr);
    void OnMenuSegmentAdd(QObject *sender = nullptr);
    void OnMenuSegmentRemoveAll(QObject *sender = nullptr);
    void OnMenuQuit(QObject *sender = nullptr);
    void OnMenuHelpAppHomePage(QObject *sender = nullptr);
    // Help > Keyboard Shortcuts: the help page's table of keys, inside the program.
    void Show_Keyboard_Shortcuts();
    // Help > About Kestrana: the version, the ffmpeg in use (its version read first) and the confinement.
    void Show_About();
    void OnMenuHelpCompanyHomePage(QObject *sender = nullptr);
    void OnMenuHelpPrivacyPolicy(QObject *sender = nullptr);
    void OnMenuHelpSubmitTicket(QObject *sender = nullptr);

public:
    // ---- Desktop: what is remembered between runs, Open Recent, action icons (app/AppDelegate_Desktop.cpp)
    // ----
    Remembered &remembered() { return *m_Remembered; }
    // Open Recent, the window and the volume kept between runs, the actions' icons.
    Object_Desktop &desktop() const { return *m_Desktop; }
    QMenu *recentMenu() const;
    // The open file's name, codec, size, rate and length over the timeline; empty without a video.
    void Show_File_Info();
    QString s_Opened_Probe_Report; // ffmpeg's report of the file opened last

public:
    // ---- Media tool execution (tools/) ----
    KESTRANA_FIELD(bool, terminated, setTerminated, false)
    KESTRANA_FIELD(Window_Progress *, windowProgress, setWindowProgress, nullptr)
    KESTRANA_FIELD(quint64, i_Orig_Duration_in_Seconds, setI_Orig_Duration_in_Seconds, 0)
    KESTRANA_FIELD(quint64, u_Duration_Segment_in_Seconds, setU_Duration_Segment_in_Seconds, 0)
    KESTRANA_FIELD(quint64, u_Duration_All_Segments_in_Seconds, setU_Duration_All_Segments_in_Seconds, 0)
    KESTRANA_FIELD(quint64, u_Type_Progress, setU_Type_Progress, 0)

    // A watched run of ffmpeg, awaited: progress into the sheet, the command going on when the child has
    // ended, the window's one loop turning meanwhile. Refused while another one waits; on cancel the listed
    // outputs are removed.
    Task<Run_Result> Run_Watched_Async(Run_Kind kind, QStringList arguments, QStringList outputs = {});
    Task<Run_Result> Run_Watched_Program_Async(QString program, Run_Kind kind, QStringList arguments,
                                               QStringList outputs = {});
    void errData(const QString &chunk);
    void terminated_(); // the child has ended
    bool Watched_Run_Waiting() const { return m_Current_Run != nullptr; }
    // The sheet's or the status bar's Cancel: stops what runs now and every later run of the command.
    void Cancel_Current_Run();
    bool Cancel_Requested() const { return m_Waiting_Runs.Cancel_Requested(); }
    // Runs of one command side by side: Cancel and quitting stop them as they stop the watched run.
    Object_Waiting_Runs &waitingRuns() { return m_Waiting_Runs; }
    // A short run whose output is its result. The window keeps turning meanwhile: the command counts as
    // running (others are refused, the status bar shows Working… with Cancel). On cancel or time-out the
    // listed outputs are removed. 0 ms: no time limit.
    Task<Captured_Result> Captured_Async(QString program, QStringList arguments, int time_limit_ms = 0,
                                         QStringList outputs = {});
    // How long a probe may take; tests shorten it.
    int i_Probe_Time_Limit_Ms = kProbe_Time_Limit_Ms;
    Task<QString> GetMediaFileDuration_Async(QString path);
    QString Last_Probe_Report() const { return m_Last_Probe.text; }
    const Captured_Result &Last_Probe() const { return m_Last_Probe; }
    // Why a probe gave no report to read, in a sentence; empty when it ran to its end.
    QString Probe_Problem(const Captured_Result &probe) const;
    // A failure alert for a probe that gave no length, with its program's last lines.
    void Show_Probe_Failure(const QString &message, const QString &step, const Captured_Result &probe);

    // Sheets: window-modal dialogs shown with open() and closed by the code that ends them.
    void Begin_Sheet(QDialog *sheet);
    void End_Sheet(QDialog *sheet);
    void Begin_Progress_Sheet();
    void End_Progress_Sheet();
    // The progress sheet is up and has the keyboard.
    bool Progress_Sheet_In_Front() const;

    // Commands that start work refuse to while another runs.
    bool Refuse_If_Busy();
    bool Command_Running() const { return i_Commands_Running > 0; }
    class Command_Scope
    {
    public:
        // `what` is said in the status bar while the command runs ("Trim: cutting…"); a scope inside
        // another keeps the outer one's words unless it names its own.
        explicit Command_Scope(AppDelegate &app, const QString &what = QString());
        ~Command_Scope();

    private:
        AppDelegate &m_app;
    };
    // While a running command waits for the user's answer in a panel, the status bar says so and offers
    // no Cancel: nothing runs that could be stopped.
    class Asking_Scope
    {
    public:
        explicit Asking_Scope(AppDelegate &app, const QString &question);
        ~Asking_Scope();

    private:
        AppDelegate &m_app;
    };
    // What the status bar says now; empty when nothing runs.
    QString Status_Text() const;
    // Enables each command by what the window holds now (a video, segments, sound, a running command).
    void Update_Command_States();
    // A missing program is named with how to install it; true when it is there.
    bool Require_Program(const QString &path, const QString &name);
    // Empty when the run succeeded and its output exists and holds media, else what went wrong.
    // The run's own last progress clock tells how much it wrote (ffmpeg exits 0 with an empty file
    // after a seek past the end); without one the file is probed.
    Task<QString> Run_Problem_Async(QString output, Run_Result run);
    // `file`: the file the failed run was writing, when the cause may be about it (a full disk, no
    // permission).
    void Show_Failure(const QString &message, const QString &step, const Run_Result &result,
                      const QString &file = QString());
    void Show_Validation_Alert(const QString &text);

    // ---- Media intake and playback (media/) ----
    KESTRANA_FIELD(bool, b_Use_Original_File, setB_Use_Original_File, false)
    KESTRANA_FIELD(bool, b_Open_File_Processed, setB_Open_File_Processed, false)
    KESTRANA_FIELD(float, f_Current_Position, setF_Current_Position, 0.0f)
    KESTRANA_FIELD(QMediaPlayer *, player, setPlayer, nullptr)
    KESTRANA_FIELD(QVideoWidget *, playerLayer, setPlayerLayer, nullptr)
    KESTRANA_FIELD(QVideoWidget *, videoPlayerLayer, setVideoPlayerLayer, nullptr)
    KESTRANA_FIELD(QWidget *, playerView, setPlayerView, nullptr)
    KESTRANA_FIELD(QSlider *, timeSlider, setTimeSlider, nullptr)
    KESTRANA_FIELD(QSlider *, sliderVolume, setSliderVolume, nullptr)
    KESTRANA_FIELD(QProgressBar *, loadingSpinner, setLoadingSpinner, nullptr)
    KESTRANA_FIELD(QLabel *, noVideoLabel, setNoVideoLabel, nullptr)
    KESTRANA_FIELD(QLabel *, unplayableLabel, setUnplayableLabel, nullptr)
    KESTRANA_FIELD(QPushButton *, buttonVideoPlay, setButtonVideoPlay, nullptr)
    KESTRANA_FIELD(QPushButton *, buttonVideoPause, setButtonVideoPause, nullptr)
    KESTRANA_FIELD(QPushButton *, buttonVideoStop, setButtonVideoStop, nullptr)
    KESTRANA_FIELD(QString, s_File_Path, setS_File_Path, QString())
    KESTRANA_FIELD(QUrl, s_File_URL, setS_File_URL, QUrl())
    KESTRANA_FIELD(QMetaObject::Connection, timeObserverToken, setTimeObserverToken,
                   QMetaObject::Connection())
    KESTRANA_FIELD(QString, s_Duration, setS_Duration, QString())
    KESTRANA_FIELD(quint64, i_Duration_in_Seconds, setI_Duration_in_Seconds, 0)
    // The same length to the hundredth: the scale of the playhead and of every cut time; 0 means no
    // video (a clip shorter than a second has whole seconds 0 and is still edited).
    KESTRANA_FIELD(double, f_Exact_Duration_in_Seconds, setF_Exact_Duration_in_Seconds, 0.0)
    KESTRANA_FIELD(QString, s_Audio_File, setS_Audio_File, QString())
    KESTRANA_FIELD(QUrl, s_Audio_URL, setS_Audio_URL, QUrl())
    KESTRANA_FIELD(QLabel *, labelCurrentTime, setLabelCurrentTime, nullptr)
    KESTRANA_FIELD(QString, sVideoFile, setSVideoFile, QString())
    KESTRANA_FIELD(quintptr, bHasAudio, setBHasAudio, 0)
    KESTRANA_FIELD(QString, s_Orig_Duration, setS_Orig_Duration, QString())
    KESTRANA_FIELD(ImageView_Drop_Files *, dropView, setDropView, nullptr)
    QTimer timerHandleVideoSelected;
    QTimer timerShowWindowProgressModal;
    QTimer timerSetCurrentPosition;
    QTimer timerVideoPlaying;

    // True when the file was taken (false: refused because a command runs, already said).
    bool OpenFile(const QString &path);
    // Why a file the user names cannot be opened, in one sentence naming it; empty when ffprobe finds a
    // video stream in it, or a sound stream when pictures are not needed. Its extension plays no part.
    Task<QString> Content_Refusal(QString path, bool needs_video);
    // A file the user names (command line, Open panel, drop, Open Recent): opened when it holds media,
    // else the refusal is said. True when it was taken.
    Task<bool> Open_User_File(QString path);
    // Keyframes of sVideoFile, read in the background once per prepared video (timeline ticks, fast cuts).
    // Never null; its Ready signal tells when a read has ended.
    Keyframe_Index *keyframeIndex() const { return m_Keyframe_Index; }
    // Starts reading the keyframes of sVideoFile unless they are known or being read.
    void Read_Keyframes();
    // The probe and the preparation go on when their runs end; the Task is for tests to await.
    Task<> TimerShowWindowProgressRoutine();
    Task<> TimerHandleVideoSelectedRoutine();
    // The preparation stops here: no sheet, no length to edit.
    void End_Preparation();
    // The first picture is shown and the length known: keys, segments and exports work from here; the
    // sound extraction, the waveform, the keyframe index and the thumbnails follow in the background.
    void Begin_Editing(const Captured_Result &probe);
    // The sound extraction beside the editing: its progress and Cancel in the status bar, no sheet.
    Task<> Extract_Sound_In_Background();
    void Stop_Sound_Extraction();
    bool Sound_Extracting() const;
    // For a command that needs the extracted sound: waits while it is extracted (the command's sheet up);
    // false when the command was cancelled meanwhile.
    Task<bool> Sound_Extracted();
    // A file the player cannot show: pictures ffmpeg decodes from the original stand in the preview and follow
    // the playhead, while its copy for playing is made beside the editing (its words, progress and Cancel in
    // the status bar); the player takes over when the copy is there.
    Object_Still_Preview &stillPreview();
    // The copy is no longer wanted (another file): its conversion stops and leaves no file.
    void Stop_Conversion();
    bool Conversion_Running() const;
    // The still preview begins with the picture under the playhead, the probe's report giving the length.
    void Show_Still_Preview(const QString &report);
    // Play and Pause while the still preview stands: its pictures play with the player's sound, and the
    // pause shows the picture where the sound stopped (Stop: the one at the playhead). Play returns false
    // when the player shows the video itself.
    bool Play_Still_Preview();
    void Pause_Still_Preview(bool at_playhead = false);
    // The player plays, or the still preview's pictures are on their way.
    bool Video_Playing() const;
    // The latest time the player can be asked to seek to (infinite for the user's own file): the copy for
    // playing, an MPEG program stream, has no picture to show for a seek into its last second.
    double Player_Seek_Limit() const;
    // Preview.
    void SetupVideoPreview();
    bool setUpPlaybackOfAsset();
    // The player and its layer are gone; the view stays as it is.
    void Release_Player();
    // The first load of a newly opened file has ended (once per file): its preparation comes next.
    void First_Load_Completed();
    // Opening ahead: a file the user names goes to the player while ffprobe looks into it, and its
    // length is probed while the player loads it; the first picture waits for neither.
    bool Preview_Ahead(const QString &path);
    void Preview_Ahead_Refused();
    Task<> Probe_Length_Ahead(QString path);
    Task<QString> Length_Of_Opened_File();
    bool Refuse_If_Busy_Opening();
    // The player holds this file and shows its pictures.
    bool Player_Shows(const QUrl &url) const;
    void stopLoadingAnimationAndHandleError(const QString &error);
    double duration() const;
    double currentTime() const;
    void setCurrentTime(double seconds);
    float volume() const;
    void setVolume(float volume);
    // Playhead.
    void Set_Video_Current_Position(float p);
    void TimerSetCurrentVideoPositionRoutine();
    void TimerKeyLeftRoutine();
    void TimerKeyRightRoutine();
    void TimerVideoPlayingRoutine();

public slots:
    void OnToolbarOpenVideo(QObject *sender = nullptr);
    void OnVideoPlay(QObject *sender = nullptr);
    void OnVideoPause(QObject *sender = nullptr);
    void OnVideoStop(QObject *sender = nullptr);
    void OnChangeVideoPosition(QObject *sender = nullptr);

public:
    // ---- Timeline and segments (timeline/) ----
    KESTRANA_FIELD(bool, b_Draw_Thumbnails, setB_Draw_Thumbnails, false)
    KESTRANA_FIELD(bool, b_Dont_Load_Thumbnails, setB_Dont_Load_Thumbnails, false)
    KESTRANA_FIELD(int, iCurrentSpectrumIndex, setICurrentSpectrumIndex, 0)
    KESTRANA_FIELD(float, f_Timeline_Position, setF_Timeline_Position, 0.0f)
    KESTRANA_FIELD(QString, sCurrentSpectrumFile, setSCurrentSpectrumFile, QString())
    KESTRANA_FIELD(View_Video_Timeline *, viewTimeline, setViewTimeline, nullptr)
    KESTRANA_FIELD(QStringList, array_Time_Stamps, setArray_Time_Stamps, QStringList())
    KESTRANA_FIELD(QList<QImage>, array_Thumbnails, setArray_Thumbnails, QList<QImage>())
    KESTRANA_FIELD(quint64, i_Thumbnail_Index, setI_Thumbnail_Index, 0)
    KESTRANA_FIELD(QProgressBar *, spinnerLoadingThumbnails, setSpinnerLoadingThumbnails, nullptr)
    KESTRANA_FIELD(View_Spectrum *, ViewSpectrumThumbnail, setViewSpectrumThumbnail, nullptr)
    KESTRANA_FIELD(Segment_List, array_Segments, setArray_Segments, Segment_List())
    KESTRANA_FIELD(QList<Object_Disabled_Rectangle>, array_Disabled_Rectangles, setArray_Disabled_Rectangles,
                   QList<Object_Disabled_Rectangle>())
    QTimer timerCreateSpectrumThumbnail;
    QTimer timerGetThumbnail;
    // How many thumbnails may be made at once; each runs as its own child, off the event loop.
    int i_Thumbnail_Parallel = 3;
    // The cells are made by a few children writing small pictures to memory; off: one child per cell.
    bool b_Thumbnail_Pipes = true;
    quint64 Thumbnail_Single_Runs() const { return i_Thumbnail_Single_Runs; }

    bool Point_Inside_Segment(float p) const;
    bool Empty_Segment() const;
    float Return_Left_Limit_From_Start_Position(float p) const;
    float Return_Right_Limit_From_End_Position(float p) const;
    void Calculate_Disabled_Rectangles();
    void Get_All_Thumbnails();
    // Stops the running chain; pictures of its runs still under way are dropped.
    void Cancel_Thumbnail_Chain();
    void TimerGetThumbnailRoutine();
    bool Thumbnail_Chain_Running() const
    {
        return m_Strip_Reader || !m_Thumbnail_Runs.isEmpty() || timerGetThumbnail.isActive();
    }
    static QImage Resize_Image_To_Fit_Size(const QImage &picture, const QSize &size);
    QImage Thumbnail_From_File(const QString &path);
    void TimerCreateSpectrumThumbnailRoutine();
    // The loudness of the prepared sound for the timeline's waveform lane, read off the event loop once
    // per prepared video; empty until read, and for a video without sound.
    const Sound_Peaks &soundPeaks() const { return m_Sound_Peaks; }
    void Read_Sound_Peaks();
    Task<> openFileWithFilePathURL(QUrl url);
    // Another video opened: the waveform of the last one's sound is not wanted; its child and file go.
    void Stop_Waveform();
    void Redraw_Timeline(bool dont_load_thumbnails);

public slots:
    void OnToolbarAddStartPoint(QObject *sender = nullptr);
    void OnToolbarRemoveAllSegments(QObject *sender = nullptr);

public:
    // ---- Precision editing: one segment at a time, frame steps, zoom (timeline/AppDelegate_Precision.cpp)
    // ---- Frames per second of the opened video, read from its probe when it is opened; 0 when unknown.
    KESTRANA_FIELD(double, f_Frame_Rate, setF_Frame_Rate, 0.0)
    // Owns the history of array_Segments and the selected segment.
    Object_Segment_Editor *segmentEditor() const { return m_Segment_Editor; }
    View_Segment_List *segmentListView() const { return m_Segment_List_View; }
    // The keys beside the arrows, frame and keyframe steps, typed times, the segment list as a file.
    Object_Precision_Editing &precision() const { return *m_Precision; }
    // The seconds that 100 % of the timeline stands for.
    double Edit_Duration() const;
    void Select_Segment(int index); // -1 clears
    // The parts between the segments become the segments (timeline/AppDelegate_Segment_Tools.cpp); one undo
    // step.
    void Invert_Segments();
    // A new video replaces the old: no history, no selection, the whole timeline, its frame rate.
    void Precision_Video_Opened(const QString &probe_report);
    // The pictures of the edited video: the keyframe index's once it has read sVideoFile, before that
    // pictures at the probed rate. Every position, step, cut, list and check converts through it.
    const Time_Model &Edit_Time() const;

public:
    // ---- Saved segments: every video's marks kept as they change (project/AppDelegate_Projects.cpp) ----
    // Tests keep their project files in a folder of their own.
    void Use_Project_Folder(const QString &folder);
    // The project file of the opened video; empty when none is kept for it.
    QString Project_File() const;
    void Save_Project_Now();
    // Before another video replaces this one: its pending save is written, its session ends.
    void Leave_Project();
    // After a video is prepared: its saved segments come back as one undo step.
    void Restore_Saved_Segments();
    void Forget_Segments_Of_This_Video();
    // At a start without a file: the video a copy had open when it ended without quitting; true when opened.
    bool Restore_Last_Session();
    // A clean quit: the last edit is written and the next start opens no video by itself.
    void End_Session();
    QTimer timerSaveProject;

public:
    // ---- Export Animation (stills/AppDelegate_Animation.cpp) ----
    // The sheet of a WebP or GIF made from the selected segment or the whole video.
    void OnToolbarExportAnimation(QObject *sender = nullptr);
    Object_Animation_Export *animationExport() const { return m_Animation_Export.get(); }

    // ---- Finding cuts: scenes, black, silence (find/AppDelegate_Find_Cuts.cpp) ----
    // One detector's run in the background with its sheet; the sheet's settings then apply to the kept
    // scores, and Apply adds the found spans as one undo step.
    void Detect_Cuts(Cut_Detector detector);
    Window_Find_Cuts *findCutsSheet() const;
    QList<Found_Span> Found_Cut_Spans() const;
    void Update_Found_Cuts();
    void Apply_Found_Cuts();

public:
    // ---- Chapters in and out (chapters/AppDelegate_Chapters.cpp) ----
    // The chapters of the opened video, from its report.
    KESTRANA_FIELD(QList<Chapter>, array_Chapters, setArray_Chapters, QList<Chapter>())
    void Segments_From_Chapters();
    // File > Write Segments as Chapters: Trim and Fast Trim mark each segment as a chapter of the output.
    bool Writes_Chapters() const;
    void Set_Writes_Chapters(bool on);
    // With the option on, rewrites a finished work file with the segments as its chapters; false when that
    // failed (already said). True at once with the option off.
    Task<bool> Add_Segment_Chapters(QString work_file, QString command);

public:
    // ---- Preview Cuts: the seams of the export played in timeline order (preview/AppDelegate_Preview.cpp)
    // ----
    void Preview_Cuts();
    // The fast cut's seams from a quick render of the pictures it re-encodes, in a player of their own.
    Task<> Preview_Fast_Cuts();
    bool Preview_Running() const;
    void Stop_Preview();
    QTimer timerPreviewCuts;

signals:
    void Preview_Span_Started(int index);
    void Preview_Ended();

public:
    // ---- Export Settings: quality and preset of what our own commands encode (settings/) ----
    Export_Settings Our_Export_Settings() const;
    void Set_Export_Settings(const Export_Settings &settings);
    // An encoding run of Fast Trim, Fast Slice or the join without re-encoding, with the settings applied.
    QStringList Our_Encoder_Arguments(const QStringList &arguments) const;
    // Export Animation's run with the settings applied.
    QStringList Our_Animation_Arguments(const QStringList &arguments) const;
    Task<> Show_Export_Settings();
    // With a codec chosen, Fast Trim and Fast Slice encode everything again in it
    // (settings/AppDelegate_Full_Encode.cpp).
    bool Full_Encode_Chosen() const;
    Task<> Full_Encode_Export(bool slice);
    // The settings' encoder that the ffmpeg in use has; empty when it has none (said, for that command).
    Task<QString> Full_Encoder(Export_Settings settings, QString command);

public:
    // ---- File > Batch…: one segment list on many files (batch/AppDelegate_Batch.cpp) ----
    void Show_Batch_Window();
    Window_Batch *batchWindow() const;

public:
    // ---- Segment export (export/) ----
    struct Cut_Stage_Result
    {
        bool ok = false;
        QStringList paths;
        QList<double> lengths; // each cut's exact length; 0 where it is not known
        QList<QPair<double, double>> spans; // where each cut starts and ends in the source, seconds
    };
    // The tracks of the user's file, read before a cut, and how the MP4 cuts keep them.
    Source_Tracks m_Source_Tracks;
    Mp4_Tracks m_Track_Plan;
    Task<> Plan_Tracks();
    // Cuts every segment, in timeline order, into the work folder; kind 2 (trim) or 4 (slice).
    Task<Cut_Stage_Result> Cut_Segments(QString command, Run_Kind kind, int first_index);
    // Cut and join into output.mp4; empty when a step failed (already reported).
    Task<QString> Cut_And_Join(QString command);
    bool Export_Checks(bool needs_audio);
    // Where the user's files are saved: every export passes there, so the rules live in one place.
    Object_Destinations &destinations() const { return *m_Destinations; }
    // After a save over the video being edited, it is opened again as OpenFile would.
    void Reopen_If_Edited_Video_Replaced(const QString &saved);

    // ---- What every command checks before and after its work (export/AppDelegate_Checks.cpp) ----
    // The opened file as it is now; exports and captures check that it is still that file.
    void Remember_Opened_Source();
    // "The video is missing." or "The video has changed." said, and true, when the opened file is gone or
    // another one has taken its name.
    bool Refuse_If_Source_Changed();
    // Where the last picture of the edited video ends, in seconds, from its keyframe index; 0 when not known.
    double Picture_End_Seconds() const;
    // Why a segment would hold no picture, in words; empty when it holds one or that cannot be told.
    QString Pictureless_Segment_Reason(const Object_Segment &segment) const;
    // What a cut of the edited video lasting `seconds` (made of `parts` cuts) must hold.
    Task<Output_Promise> Cut_Promise(double seconds, int parts = 1);
    // The written file read back against its promise; empty when it keeps it, else what it lacks.
    Task<QString> Output_Check_Problem(QString path, Output_Promise promise);
    // The cause of a failure in one sentence naming the file, from what the program or system printed;
    // empty when nothing in it can be named. It names the file the text names, else `file`.
    QString Failure_Cause_Text(const QString &file, const QString &text) const;
    // Why a cut from `start` on came out empty or short when the source is to blame (it is damaged or
    // incomplete there); empty when reading it from there goes well.
    Task<QString> Source_Read_Cause(QString start);
    // Free bytes where a folder lies; tests replace it to act a full disk.
    std::function<qint64(const QString &)> Free_Bytes_Of;
    qint64 Free_Bytes(const QString &folder) const;
    // Refuses, in words with the free and needed sizes, work that cannot fit; true when refused.
    bool Refuse_If_No_Space(const QString &folder, qint64 needed, const QString &message);
    // A lower estimate of the bytes the cuts of the segments take.
    qint64 Estimated_Cut_Bytes() const;

    // The export commands: each returns to the event loop while its runs go on, and ends with its alert.
    Task<> OnToolbarTrim(QObject *sender = nullptr);
    Task<> OnToolbarSlice(QObject *sender = nullptr);
    // As trim and slice, copying the video between keyframes and re-encoding only around the cuts.
    Task<> OnToolbarFastTrim(QObject *sender = nullptr);
    Task<> OnToolbarFastSlice(QObject *sender = nullptr);
    // What the fast-cut runner needs of the edited video, the work folder and the sheet just begun.
    Fast_Cut_Setup Fast_Cut_Setup_Of(const QString &failure_message);
    Task<> OnToolbarTrimAudio(QObject *sender = nullptr);
    Task<> OnToolbarSplitAudio(QObject *sender = nullptr);

public slots:
    void OnToolbarConcatenateAudio(QObject *sender = nullptr);

public:
    // ---- Joining videos (join/) ----
    KESTRANA_FIELD(QStringList, arrayMPGs, setArrayMPGs, QStringList())
    KESTRANA_FIELD(Window_Order_Concatenate *, p_Window_Order_Concatenate, setP_Window_Order_Concatenate,
                   nullptr)
    KESTRANA_FIELD(Window_Concatenate_Dimension *, window_Concatenate_Dimension,
                   setWindow_Concatenate_Dimension, nullptr)
    KESTRANA_FIELD(QStringList, array_Concatenate, setArray_Concatenate, QStringList())
    KESTRANA_FIELD(QString, s_Concatenate_Resolution, setS_Concatenate_Resolution, QString())

    void Cancel_Window_Concatenate();
    Task<> OK_Window_Concatenate();
    // True when the joined file was taken up for editing; false when the join was refused or
    // failed (already said), so that the order window stays with its order and its conversions.
    Task<bool> Concatenate_Array_MPG_To_One_File_And_Set_It_For_Edition();
    // Join Videos…: the chosen files looked into, then the frame-size sheet.
    Task<> Take_Join_Sources(QStringList chosen);

public slots:
    void OnToolbarConcatenate(QObject *sender = nullptr);

public:
    // ---- Keeping the joined video (join/AppDelegate_Join_Saving.cpp) ----
    // The join result being edited while it is not saved; empty otherwise. It is marked in the work folder,
    // so that an ending that could not ask leaves it to the next start.
    KESTRANA_FIELD(QString, s_Unsaved_Join, setS_Unsaved_Join, QString())
    KESTRANA_FIELD(QString, s_Unsaved_Join_Name, setS_Unsaved_Join_Name, QString())
    // A join result opens for editing: it is the user's until saved or discarded.
    void Join_Result_Taken(const QString &result, const QString &first_source);
    // Before the edited join result would be left (quit, another video, another join): asks whether to
    // save it. True when the caller may go on (saved or discarded); false for Cancel.
    bool Unsaved_Join_Settled();
    // The session is ending: asks when it may; without asking the result stays for the next start.
    bool Session_End_Agreed(bool may_ask);
    // Save panel and an exact copy of the result; true when saved.
    bool Save_Joined_Video();
    // Join results that earlier copies left unsaved: each is offered to be saved, opened or discarded.
    void Offer_Kept_Joins();

public slots:
    void OnMenuFileSaveJoinedVideo(QObject *sender = nullptr);

public:
    // ---- Joining without re-encoding (join/AppDelegate_Join_Copy.cpp) ----
    // Duration, size and codec of a row of the order window.
    QStringList Join_Row_Details(const QString &path) const;
    // What the order window says under its rows: which files the join re-encodes; empty for Join Videos….
    QString Join_Order_Note(bool copy_join) const;
    // The order window's Cancel: the join ends and nothing of it stays.
    void Cancel_Join_Order();
    // The order window's Join without re-encoding: runs on, and its end closes the order window, or shows it
    // again after a failure.
    void Start_Copy_Join();
    bool Copy_Join_Running() const { return m_Copy_Join != nullptr; }

public slots:
    void OnToolbarConcatenateWithoutReencoding(QObject *sender = nullptr);

public:
    // ---- Still images (stills/) ----
    KESTRANA_FIELD(Window_Export_To_Photos *, p_Window_Export_To_Photos, setP_Window_Export_To_Photos,
                   nullptr)
    // How many frames of a series may be extracted at once.
    int i_Frame_Parallel = 0; // 0: half the cores

    Task<QString> Generate_Thumbnail_for_Photo(double seconds);
    // The last capture's run, for what its failure says.
    const Captured_Result &Last_Capture() const { return m_Last_Capture; }
    Task<QString> Generate_Thumbnail_for_Sequence_of_Photos(QString clock, QString folder, quint32 number);
    void Show_Window_Export_Photos();
    void Close_Window_Export_Photos();
    // The whole seconds a series at that interval takes its frames at, the video ending at video_end.
    QList<quint64> Frame_Series_Seconds(int interval, double video_end) const;
    // Says why a frame series cannot start (a source that changed, texts that cannot be used) before
    // any folder is chosen; true when refused.
    bool Refuse_Frame_Series(const Frame_Series_Request &request);
    // A video too short for one frame; true when refused.
    bool Refuse_Empty_Frame_Series(const QList<quint64> &seconds, bool webp);
#ifndef Q_MOC_RUN
    // Where the video stream of a file ends (the keyframe index, else ffprobe), 0 when it cannot be told.
    Task<double> Video_End_Of(QString path);
    // The sheet's Start: the request is refused, or its folder chosen and the series run.
    Task<> Start_Frame_Series(QPointer<Window_Export_To_Photos> sheet, Frame_Series_Request request,
                              bool webp);
    // The frame series of the sheet; ends when every frame has ended, one failed (reported) or the user
    // cancelled.
    Task<> Export_Frames(QPointer<Window_Export_To_Photos> sheet, Frame_Series_Request request,
                         QString folder, bool webp, QList<quint64> seconds);
#endif

    Task<> OnToolbarPhoto(QObject *sender = nullptr);

public slots:
    void OnToolbarExportToPhotos(QObject *sender = nullptr);

signals:
    void Preparation_Finished();
    // The background sound extraction has ended (done, failed or cancelled).
    void Sound_Extraction_Ended();
    // The background conversion for playing has ended (done, failed or cancelled).
    void Conversion_Ended();
    void Thumbnails_Complete();
    void Sound_Peaks_Ready();

private:
    void Build_Main_Window();
    void Build_Desktop_Parts();
    void Build_Layout_Parts();
    void Group_Toolbar();
    void Give_Mnemonics();
    void Connect_Actions();
    void Add_Fast_Cut_Actions();
    void Add_Join_Actions();
    void Add_Animation_Action();
    void Copy_Join_Probed();
    void Copy_Join_Ended();
    void Watch_Chain(class Step_Chain &chain);
    void Update_Join_Actions();
    void Update_Busy_State();
    void Player_Status_Changed(int status);
    void Player_Playing_Changed(bool playing);
    void Player_Error(const QString &error);
    void Show_Video_Layer();
    void Start_Thumbnail_Run(quint64 index);
    void Thumbnail_Run_Ended(Tool_Run *run, quint64 index, quint64 generation, const QString &file);
    void Thumbnail_Chain_Complete();
    void Start_Strip_Reader();
    int Strip_Density() const; // device pixels per pixel of the strip's pictures
    void Install_Key_Filter();
    void Install_Termination_Handler();
    void Open_Help_Page(const QString &page);
    void Add_Help_Actions();
    void Build_Precision_Controls();
    void Segments_Changed();
    void Build_Project_Keeping();
    void Find_Run_Ended();
    void Add_Chapter_Actions();
    void Add_Preview_Action();
    void Add_Export_Settings_Action();
    void Add_Batch_Action();
    void Start_Batch();
    void End_Batch();
    void Next_Preview_Span();
    void Preview_Tick();
    void Add_Segment_Tool_Actions();

    std::unique_ptr<Dialogs> m_dialogs;
    Work_Folder m_Work_Folder;
    Join_Folder m_Join_Folder; // the files of the join whose order window is up
    Source_Identity m_Opened_Source;
    QString m_Promise_Source; // the edited video whose streams b_Promise_Video tells
    bool b_Promise_Video = false;
    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<QMainWindow> m_window;
    Captured_Result m_Last_Probe;
    Object_Waiting_Runs m_Waiting_Runs;
    QString m_Player_Error;
    Captured_Result m_Last_Capture;
    Tool_Run *m_Current_Run = nullptr;
    int i_Commands_Running = 0;
    bool b_Asset_Pending = false;
    bool b_Asset_Attached = false; // the last load's answer: the player can show the file
    // Where the player's clock stands at the copy for playing's first picture (an MPEG program stream starts
    // about 0.53 s in): the player's times are the edited video's plus this.
    double f_Player_Start = 0.0;
    // Opening ahead: the file handed to the player before it was taken, and what to go back to.
    QUrl m_Ahead_Url;
    bool b_Ahead_Processed_Before = true;
    Length_Probe_Ahead m_Length_Probe_Ahead;
    bool b_Terminating = false;
    // Thumbnail chain: the set it belongs to, so that a picture of an old set never lands in a new one.
    quint64 i_Thumbnail_Generation = 0;
    quint64 i_Thumbnail_Next = 0;
    QList<Tool_Run *> m_Thumbnail_Runs;
    Strip_Reader *m_Strip_Reader = nullptr; // the set's pictures on pipes, while it reads
    quint64 i_Thumbnail_Single_Runs = 0; // children started for one cell each, since the start
    QList<quint64> m_Thumbnail_Retry; // cells of this set a pipe did not bring, to be made one by one
    QList<QPointer<QAction>> m_Work_Actions;
    QWidget *m_Busy_Box = nullptr;
    QLabel *m_Busy_Label = nullptr;
    QWidget *m_Busy_Bar = nullptr;
    QWidget *m_Busy_Cancel = nullptr;
    QStringList m_Busy_Texts; // one per running Command_Scope
    QStringList m_Questions; // one per Asking_Scope
    Object_Segment_Editor *m_Segment_Editor = nullptr;
    View_Segment_List *m_Segment_List_View = nullptr;
    Object_Precision_Editing *m_Precision = nullptr;
    Keyframe_Index *m_Keyframe_Index = nullptr;
    struct Time_Model_Source
    {
        double duration = -1, rate = -1;
        qsizetype pictures = -1;
        double last_picture = -1;
        bool operator==(const Time_Model_Source &) const = default;
    };
    mutable Time_Model_Source m_Time_Model_Source;
    mutable Time_Model m_Time_Model;
    std::unique_ptr<Remembered> m_Remembered;
    std::unique_ptr<Object_Destinations> m_Destinations;
    Sound_Peaks m_Sound_Peaks;
    std::shared_ptr<std::atomic_bool> m_Peaks_Stop;
    QPointer<Job> m_Waveform_Job;
    quint64 i_Peaks_Generation = 0;
    Object_Desktop *m_Desktop = nullptr;
    std::unique_ptr<Project_Store> m_Project_Store;
    Video_Identity m_Project_Video; // valid while its segments are being kept
    bool b_Project_Unsaved = false; // changed since last written
    bool b_Project_Save_Failure_Said = false;
    QAction *m_Save_Joined_Action = nullptr;
    std::shared_ptr<Find_Cuts_Job> m_Find_Cuts;
    Background_Step *m_Sound_Step = nullptr;
    quint64 i_Sound_Generation = 0;
    Object_Still_Preview *m_Still_Preview = nullptr;
    Background_Step *m_Conversion_Step = nullptr;
    quint64 i_Conversion_Generation = 0;
    std::unique_ptr<Object_Animation_Export> m_Animation_Export;
    QAction *m_Write_Chapters = nullptr;
    std::shared_ptr<struct Copy_Join_Work> m_Copy_Join; // while its probes or its runs go on
    QMap<QString, QStringList> m_Join_Details; // order window rows: duration, size, codec
    QList<Join_Source> m_Copy_Join_Sources; // the probed sources of the join without re-encoding
    QList<QPair<double, double>> m_Preview_Spans;
    int i_Preview_Span = -1;
    bool b_Preview_Seeking = false;
    QPointer<Window_Batch> m_Batch_Window;
    Object_Batch_Cut *m_Batch = nullptr;
    std::unique_ptr<Dialogs> m_Batch_Dialogs; // the user's, while the batch answers for itself
    QString s_Batch_Return; // the video that was open before the batch
};
