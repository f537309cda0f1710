#include "Object_Batch_Cut.h"

#include "app/AppDelegate.h"
#include "batch/Console_Dialogs.h"
#include "export/Export_Plan.h"
#include "export/Fast_Cut_Plan.h"
#include "export/Fast_Tracks.h"
#include "media/Frame_Time.h"
#include "media/Keyframe_Index.h"
#include "media/Media_Names.h"
#include "tools/Clock_Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <tuple>

// Both references must outlive the batch, and the dialogs must be the ones the controller is
// using: the outcome of a cut is read from them.
Object_Batch_Cut::Object_Batch_Cut(AppDelegate &app, Console_Dialogs &dialogs, Cut_Command command,
                                   QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_dialogs(dialogs)
    , m_command(std::move(command))
{ }

void Object_Batch_Cut::Start()
{
    QFile list(m_command.segments);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Without the list no file can be cut: each is reported as not done.
        for (int i = 0; i < m_command.files.size(); ++i) {
            // Counted per file, so that the failures add up to the number of files although
            // nothing ran.
            ++i_Failed;
            emit Item_Ended(i, false,
                            QStringLiteral("%1: the segment list %2 cannot be read: %3")
                                .arg(m_command.files.at(i), m_command.segments, list.errorString()));
        }
        // Set before the signal, so that whoever handles All_Ended finds the batch finished.
        b_Finished = true;
        emit All_Ended();
        return;
    }
    s_List = QString::fromUtf8(list.readAll());
    // One bad output stops the whole batch here, before any file is cut.
    if (const QString problem = Batch_Output_Problem(m_command); !problem.isEmpty()) {
        for (int i = 0; i < m_command.files.size(); ++i) {
            ++i_Failed;
            emit Item_Ended(i, false, QStringLiteral("%1: not cut, %2").arg(m_command.files.at(i), problem));
        }
        b_Finished = true;
        emit All_Ended();
        return;
    }
    // With one file the output may be the video itself, so no folder is made at that path.
    if (m_command.files.size() > 1)
        QDir().mkpath(m_command.output);
    Next();
}

Task<> Object_Batch_Cut::Next()
{
    disconnect(m_ready);
    if (++i_Index >= m_command.files.size()) {
        b_Finished = true;
        emit All_Ended();
        co_return;
    }
    const QString path = QFileInfo(m_command.files.at(i_Index)).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        co_await End_Current(QStringLiteral("it does not exist"));
        co_return;
    }
    // The file is the edited video as it is: no copy for a player, every cut reads it.
    AppDelegate &app = m_app;
    app.s_File_Path = path;
    app.sVideoFile = path;
    app.array_Segments.clear();
    const QString duration = co_await app.GetMediaFileDuration_Async(path);
    const QString report = app.Last_Probe_Report();
    app.i_Duration_in_Seconds = Return_Seconds_From_Duration_Str(duration);
    app.f_Exact_Duration_in_Seconds = Exact_Seconds_From_Report(report);
    app.f_Frame_Rate = Frame_Rate_From_Report(report);
    app.bHasAudio = Report_Has_Audio(report) ? 1 : 0;
    if (app.f_Exact_Duration_in_Seconds <= 0.0) {
        const QStringList lines = report.trimmed().split(u'\n');
        const QString problem = QStringLiteral("it cannot be read as a video (ffmpeg: %1)")
                                    .arg(lines.isEmpty() ? QString() : lines.last().trimmed());
        co_await End_Current(problem);
        co_return;
    }
    const Segment_Csv_Import segments = Segments_From_Batch_List(s_List, app.f_Exact_Duration_in_Seconds);
    if (!segments.error.isEmpty()) {
        co_await End_Current(QStringLiteral("the segment list does not fit it: %1").arg(segments.error));
        co_return;
    }
    if (segments.segments.isEmpty()) {
        co_await End_Current(QStringLiteral("the segment list %1 holds no segment").arg(m_command.segments));
        co_return;
    }
    app.array_Segments = segments.segments;
    // Every cut waits for the index, and goes on from its signal: the exact ones keep the pictures it reads
    // (a variable rate has no other way to know them), the fast ones also copy between its keyframes.
    Keyframe_Index *index = app.keyframeIndex();
    m_ready = connect(index, &Keyframe_Index::Ready, this, [this] {
        disconnect(m_ready);
        QTimer::singleShot(0, this, [this] { Cut_Current(); });
    });
    app.Read_Keyframes();
    if (index->Is_Ready() && !index->Is_Reading()) {
        disconnect(m_ready);
        QTimer::singleShot(0, this, [this] { Cut_Current(); });
    }
}

Task<> Object_Batch_Cut::Cut_Current()
{
    // The list's times on the pictures, as an import in the window puts them.
    const Time_Model &time = m_app.Edit_Time();
    for (Object_Segment &segment : m_app.array_Segments)
        std::tie(segment.f_Start, segment.f_End) = time.Snapped_Segment(segment.f_Start, segment.f_End);
    // The fast way writes the source's own container where it copies the pictures: the names say so.
    s_Extension = m_command.extension;
    if (m_command.fast && m_command.codec == Export_Settings::Codec::Source) {
        co_await m_app.Plan_Tracks();
        s_Extension = Fast_Extension(m_app.s_File_Path, m_app.m_Source_Tracks,
                                     Fast_Cut_Refusal(m_app.keyframeIndex()->List()).isEmpty());
    }
    Cut_Command named = m_command;
    named.extension = s_Extension;
    const QString output = Batch_Output_For(named, i_Index);
    if (s_Extension != m_command.extension && QFileInfo::exists(output)) {
        co_await End_Current(QStringLiteral("not cut, %1: already exists").arg(output));
        co_return;
    }
    if (m_command.slice)
        QDir().mkpath(output);
    m_dialogs.Reset(output);
    // The command runs to its end, the window turning meanwhile, before the batch reads what it said.
    if (m_command.slice && m_command.fast)
        co_await m_app.OnToolbarFastSlice();
    else if (m_command.slice)
        co_await m_app.OnToolbarSlice();
    else if (m_command.fast)
        co_await m_app.OnToolbarFastTrim();
    else
        co_await m_app.OnToolbarTrim();
    if (!m_dialogs.success) {
        if (m_command.slice)
            QDir().rmdir(output); // only when still empty
        // Neither success nor a failure said: the user cancelled, and the rest of the batch is not cut.
        if (m_dialogs.problems.isEmpty()) {
            Cancel_Rest();
            co_return;
        }
        co_await End_Current(m_dialogs.problems.join(QStringLiteral("; ")));
        co_return;
    }
    const QString problem = co_await Check_Output(output);
    if (!problem.isEmpty()) {
        co_await End_Current(problem);
        co_return;
    }
    co_await End_Current(QString(), output);
}

Task<QString> Object_Batch_Cut::Check_Output(QString output)
{
    // Said "Success", and so checked by the command; read once more, as the user will.
    QStringList files;
    if (m_command.slice) {
        for (const QString &name : Segment_File_Names(m_app.array_Segments.size(), 1, s_Extension))
            files << QDir(output).filePath(name);
    } else {
        files << output;
    }
    for (const QString &file : std::as_const(files)) {
        if (!QFileInfo(file).isFile())
            co_return QStringLiteral("%1 was not written").arg(file);
        co_await m_app.GetMediaFileDuration_Async(file);
        if (Exact_Seconds_From_Report(m_app.Last_Probe_Report()) <= 0.0)
            co_return QStringLiteral("%1 holds no media").arg(file);
    }
    co_return QString();
}

// Reports the current file and those after it as failed: cancelled at index 2 of 5 files, items 2,
// 3 and 4 are reported. Next is not scheduled again, so All_Ended is sent from here.
void Object_Batch_Cut::Cancel_Rest()
{
    for (int i = i_Index; i < m_command.files.size(); ++i) {
        ++i_Failed;
        emit Item_Ended(i, false,
                        QStringLiteral("%1: not cut, the batch was cancelled").arg(m_command.files.at(i)));
    }
    i_Index = int(m_command.files.size());
    b_Finished = true;
    emit All_Ended();
}

Task<> Object_Batch_Cut::End_Current(QString problem, QString saved)
{
    const QString file = m_command.files.at(i_Index);
    if (problem.isEmpty()) {
        ++i_Saved;
        QString text;
        if (m_command.slice) {
            text = QStringLiteral("saved %1 parts of %2 in %3")
                       .arg(m_app.array_Segments.size())
                       .arg(file, saved);
        } else {
            co_await m_app.GetMediaFileDuration_Async(saved);
            text = QStringLiteral("saved %1 (%2 s)")
                       .arg(saved)
                       .arg(Exact_Seconds_From_Report(m_app.Last_Probe_Report()), 0, 'f', 3);
        }
        emit Item_Ended(i_Index, true, text);
    } else {
        ++i_Failed;
        emit Item_Ended(i_Index, false, QStringLiteral("%1: %2").arg(file, problem));
    }
    QTimer::singleShot(0, this, [this] { Next(); });
}
