#pragma once

#include "app/AppDelegate.h"
#include "app/Dialogs.h"
#include "app/Object_Desktop.h"
#include "timeline/Object_Precision_Editing.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class Keyframe_Index;

Q_DECLARE_METATYPE(Segment_List)

// Answers every question the application asks and records what was asked.
class Scripted_Dialogs : public Dialogs
{
public:
    struct Alert_Record
    {
        QString message, informative;
        QStringList buttons;
        QString details;
    };
    QList<Alert_Record> alerts;
    QList<int> alert_answers; // when empty: the last button
    QStringList save_answers; // when empty: cancelled
    QList<QPair<QString, QString>> save_requests;
    QStringList folder_answers;
    QStringList folder_messages;
    QList<QStringList> open_answers;
    QList<QPair<QStringList, bool>> open_requests;
    QList<QUrl> opened;
    bool urls_open = true; // false: as on a desktop with no browser
    QList<QPair<QString, QString>> texts_shown; // title, text
    std::function<void(const Alert_Record &)> on_alert;
    std::function<void()> on_folder; // after a folder was answered
    std::function<void(const QString &)> on_destination; // a save panel or folder chooser, with its title
    QStringList text_answers; // when empty: cancelled
    QStringList text_requests;
    QStringList text_fills; // the text each question started with
    QStringList folder_starts; // where each folder chooser started

    int Alert(const QString &message, const QString &informative, const QStringList &buttons) override;
    int Alert_With_Details(const QString &message, const QString &informative, const QString &details,
                           const QStringList &buttons) override;
    QString Save_Path(const QString &title, const QString &initial_path) override;
    QString Choose_Folder(const QString &message) override;
    QStringList Open_Files(const QStringList &extensions, bool multiple) override;
    bool Open_Url(const QUrl &url) override;
    void Show_Text(const QString &title, const QString &html) override;
    std::optional<QString> Ask_Text(const QString &title, const QString &label) override;
    std::optional<QString> Ask_Text_Filled(const QString &title, const QString &label,
                                           const QString &text) override;
    QString Choose_Folder_From(const QString &message, const QString &start) override;

    QStringList Messages() const;
};

// A controller started in a temporary home with scripted dialogs.
struct Test_App
{
    QTemporaryDir home;
    Scripted_Dialogs *dialogs = nullptr;
    std::unique_ptr<AppDelegate> app;
    QList<int> exits;

    // home_template: a QTemporaryDir template for the home folder (odd names); empty for a plain one.
    explicit Test_App(const QString &home_template = QString());
    ~Test_App();
    void Start();
    QString Work(const QString &name) const;
};

// Media made at test time with ffmpeg's lavfi sources.
QString Make_Clip(const QString &folder, const QString &name, double seconds, bool audio,
                  const QString &size = QStringLiteral("160x120"), const QString &colour = QString());
// 20 s: red for the first ten, blue for the rest; with sound, 440 Hz under the red, 880 Hz under the blue.
QString Make_Red_Blue_Clip(const QString &folder, const QString &name, bool audio);
// The frequency of the tone in a stretch of a file's sound, in Hz; 0 when there is no sound.
double Tone_Frequency(const QString &path, double start, double length);
// What ffprobe prints on its standard output for these arguments, trimmed.
QString Probe(const QStringList &arguments);
double Probe_Duration(const QString &path);
// The container ffprobe reads, as its format_name ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm").
QString Probe_Format(const QString &path);
QStringList Probe_Stream_Kinds(const QString &path);
// Mean colour of the frame at a time, as ffmpeg decodes it.
QColor Frame_Colour(const QString &path, double seconds);

void Set_Fake_Mode(const QByteArray &mode);
// The fake tool as ffmpeg and, beside it, as ffprobe, in a folder of its own under folder; the ffmpeg's path.
QString Fake_Tools_In(const QString &folder);

// Segments written as percent spans, as the tables write them.
Segment_List Segments(std::initializer_list<std::pair<float, float>> spans);
Object_Segment Segment(float start, float end);
// A segment from `start` to `end` seconds of a video lasting `duration`.
Object_Segment Segment_Of(double start, double end, double duration);
// "10-20 30-40": each segment's percents, for comparing lists.
QString Segments_Text(const Segment_List &list);

// What a program printed on its standard output, once it ended.
QString Run_Output(const QString &program, const QStringList &arguments, int timeout_ms = 120000);
// The lowest PSNR of output pictures [from, from + count) against source pictures [source_from, ...); 0 when
// they could not all be compared.
double Lowest_Psnr(const QString &output, int from, const QString &source, int source_from, int count);
// A fixture written by ffmpeg with these arguments; a failure is logged. Returns `path`.
QString Make_With_Ffmpeg(const QStringList &arguments, const QString &path, int timeout_ms = 120000);
// The hash of every decoded picture of a file's first video stream, in order.
QStringList Frame_Hashes(const QString &path);
// A long clip for the benchmarks unless it is there: testsrc2 with a 440 Hz tone, H.264 with a keyframe every
// 2 s; false (with ffmpeg's words on standard error) when it could not be made.
bool Make_Keyed_Clip(const QString &path, const QString &size, int seconds);
// Resident memory of this process, in MB; -1 when it cannot be read.
double Resident_Mb();
// The frame at a time by a command line of its own (not the program's argument builder), through `png`.
QImage Direct_Frame(const QString &clip, double seconds, const QString &png);

// Prepared state without the player: the file is the edited video as is.
void Use_Video(AppDelegate &app, const QString &path, bool has_audio);
bool Wait_For(const std::function<bool()> &condition, int timeout_ms);
// Until no command runs and no watched run waits: a command started by a test has come to its end.
bool Wait_Until_Idle(AppDelegate &app, int timeout_ms = 60000);
// The result of an awaited step, the event loop turning until it is there; T() when it never came.
template<typename T> T Await(Task<T> task, int timeout_ms = 60000)
{
    const bool done = Wait_For([&] { return task.Is_Done(); }, timeout_ms);
    if constexpr (!std::is_void_v<T>)
        return done ? task.Value() : T();
}
// Until the index's read has ended (at once when none was started); true when its list is ready.
bool Wait_For_Keyframes(const Keyframe_Index *index, int timeout_ms);
// The process ids of this process's children that have not ended (a zombie has).
QList<qint64> Living_Children();
