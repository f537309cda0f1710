#include "app/AppDelegate.h"

#include "media/Keyframe_Index.h"
#include "media/Media_Names.h"
#include "media/Time_Model.h"
#include "tools/Clock_Strings.h"
#include "tools/Failure_Words.h"
#include "tools/Progress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

void AppDelegate::Remember_Opened_Source()
{
    m_Opened_Source = Source_Identity::Of(s_File_Path);
}

bool AppDelegate::Refuse_If_Source_Changed()
{
    // A file the program made itself (a join in the work folder) was never the user's to change.
    if (!m_Opened_Source.Known() || m_Opened_Source.path != s_File_Path)
        return false;
    const Source_State state = Compare_Source(m_Opened_Source, Source_Identity::Of(s_File_Path));
    if (state == Source_State::Same)
        return false;
    const Source_Refusal refusal = Source_Refusal_Text(state, s_File_Path);
    dialogs().Alert(refusal.message, refusal.informative, {QStringLiteral("Close")});
    return true;
}

double AppDelegate::Picture_End_Seconds() const
{
    // Only the keyframe index, read in the background at opening, is asked: a probe here would hold the
    // window at every key press.
    const Keyframe_Index *index = keyframeIndex();
    if (!index || !index->Is_Ready() || QFileInfo(index->Video()) != QFileInfo(sVideoFile))
        return 0.0;
    const QList<double> &frames = index->List().frames;
    if (frames.isEmpty())
        return 0.0;
    return Picture_End(frames, frames.size() - 1, f_Frame_Rate > 0 ? 1.0 / f_Frame_Rate : 0.04,
                       index->List().last_end);
}

QString AppDelegate::Pictureless_Segment_Reason(const Object_Segment &segment) const
{
    const double end = Picture_End_Seconds();
    if (end <= 0.0 || f_Exact_Duration_in_Seconds <= 0.0)
        return QString();
    const double start = Exact_Seconds_Of_Percent(f_Exact_Duration_in_Seconds, segment.f_Start);
    // Half a millisecond: percents in single precision come back a hair off the time they were set on.
    if (start < end - 0.0005)
        return QString();
    return QStringLiteral(
               "It would start at %1, where the pictures of %2 have ended (the last one ends at %3): it "
               "would hold no picture. Put its start on a picture of the video.")
        .arg(Clock_String_From_Exact_Seconds(start), QFileInfo(s_File_Path).fileName(),
             Clock_String_From_Exact_Seconds(end));
}

Task<Output_Promise> AppDelegate::Cut_Promise(double seconds, int parts)
{
    Output_Promise promise;
    if (m_Promise_Source != sVideoFile) {
        // Once per edited video: whether it has pictures at all.
        const QStringList arguments {QStringLiteral("-i"), sVideoFile};
        const Captured_Result probe = co_await Captured_Async(sffmpegPath, arguments, i_Probe_Time_Limit_Ms);
        if (probe.cancelled || probe.timed_out)
            co_return promise;
        m_Promise_Source = sVideoFile;
        b_Promise_Video = Streams_From_Report(probe.text).video;
    }
    promise.video = b_Promise_Video;
    promise.seconds = seconds;
    promise.picture = (f_Frame_Rate > 0 ? 1.0 / f_Frame_Rate : 0.04) * qMax(1, parts);
    co_return promise;
}

Task<QString> AppDelegate::Output_Check_Problem(QString path, Output_Promise promise)
{
    const QStringList arguments {QStringLiteral("-i"), path};
    const Captured_Result probe = co_await Captured_Async(sffmpegPath, arguments, i_Probe_Time_Limit_Ms);
    if (probe.cancelled)
        co_return QStringLiteral("It was cancelled.");
    if (probe.timed_out)
        co_return QStringLiteral("Reading %1 back: %2").arg(QFileInfo(path).fileName(), Probe_Problem(probe));
    // A reader that did not recognise the file at all says why, or says nothing we can judge.
    if (!probe.text.contains(QLatin1String("Input #"))) {
        const Failure_Words words = Failure_From_Tool_Text(QFileInfo(path).fileName(), probe.text);
        co_return words.sentence;
    }
    co_return Output_Shortfall(QFileInfo(path).fileName(), promise, Streams_From_Report(probe.text));
}

QString AppDelegate::Failure_Cause_Text(const QString &file, const QString &text) const
{
    // ffmpeg names the file a system error is about at the start of its line: that one, else the file the
    // run was writing (a full disk reads "av_interleaved_write_frame(): No space left on device").
    static const QRegularExpression line(QStringLiteral("(?:^|\\n)(/[^\\n]+?): [A-Z][^\\n]*$"));
    QString named = line.match(text).captured(1);
    if (named.isEmpty())
        named = file;
    if (named.isEmpty()) // a full disk is most often the work folder's, anything else the source's
        named = text.contains(QLatin1String("No space left"))
            ? QDir(s_Output_Folder.isEmpty() ? QDir::homePath() : s_Output_Folder)
                  .filePath(QStringLiteral("-"))
            : s_File_Path;
    // An incomplete file whose pictures end well before its stated length is unreadable from there.
    double readable_until = -1.0;
    if (const Keyframe_Index *index = keyframeIndex(); index && index->Is_Ready()
        && !index->List().frames.isEmpty() && QFileInfo(index->Video()) == QFileInfo(sVideoFile)
        && index->List().frames.last() < f_Exact_Duration_in_Seconds - 1.0)
        readable_until = index->List().frames.last();
    return Failure_From_Tool_Text(named, text, -1, readable_until).sentence;
}

Task<QString> AppDelegate::Source_Read_Cause(QString start)
{
    // A cut seeks before its input, and past a file's missing end ffmpeg writes nothing and says nothing;
    // reading the packets from there, without decoding, makes it say what is wrong.
    const QStringList arguments {QStringLiteral("-v"),   QStringLiteral("error"),
                                 QStringLiteral("-ss"),  start,
                                 QStringLiteral("-i"),   s_File_Path,
                                 QStringLiteral("-map"), QStringLiteral("0"),
                                 QStringLiteral("-c"),   QStringLiteral("copy"),
                                 QStringLiteral("-f"),   QStringLiteral("null"),
                                 QStringLiteral("-")};
    const Captured_Result read = co_await Captured_Async(sffmpegPath, arguments, i_Probe_Time_Limit_Ms);
    if (read.cancelled || read.timed_out)
        co_return QString();
    co_return Failure_Cause_Text(s_File_Path, read.text);
}

qint64 AppDelegate::Free_Bytes(const QString &folder) const
{
    if (Free_Bytes_Of)
        return Free_Bytes_Of(folder);
    QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool AppDelegate::Refuse_If_No_Space(const QString &folder, qint64 needed, const QString &message)
{
    const QString shortfall = Space_Shortfall(folder, Free_Bytes(folder), needed);
    if (shortfall.isEmpty())
        return false;
    dialogs().Alert(message, shortfall + QStringLiteral(" Nothing was written."), {QStringLiteral("Close")});
    return true;
}

qint64 AppDelegate::Estimated_Cut_Bytes() const
{
    // The cuts keep about the source's rate; the work folder holds the parts and the joined file.
    const qint64 size = QFileInfo(sVideoFile).size();
    if (size <= 0 || f_Exact_Duration_in_Seconds <= 0.0)
        return 0;
    double seconds = 0.0;
    for (const Object_Segment &s : array_Segments)
        seconds += Exact_Seconds_Of_Percent(f_Exact_Duration_in_Seconds, s.f_End)
            - Exact_Seconds_Of_Percent(f_Exact_Duration_in_Seconds, s.f_Start);
    return qint64(double(size) * qBound(0.0, seconds / f_Exact_Duration_in_Seconds, 1.0));
}
