/*
 * Stores the segments of each video as a JSON file, and for each process a marker naming the video
 * it has open. A video is identified by path, size and modification time; a digest of the three
 * names its file, and the same three are written inside to be compared on loading. Files are
 * replaced whole through Write_Whole. One that cannot be read is renamed rather than deleted, so
 * the next save does not overwrite it.
 */
#include "Project_Store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

namespace {
constexpr int kProject_Version = 1;

QJsonObject Identity_Json(const Video_Identity &video)
{
    return {{QStringLiteral("video"), video.path},
            {QStringLiteral("size"), QString::number(video.size)},
            {QStringLiteral("modified_ms"), QString::number(video.modified_ms)}};
}

Video_Identity Identity_From_Json(const QJsonObject &object)
{
    Video_Identity video;
    video.path = object.value(QStringLiteral("video")).toString();
    bool ok_size = false, ok_time = false;
    video.size = object.value(QStringLiteral("size")).toString().toLongLong(&ok_size);
    video.modified_ms = object.value(QStringLiteral("modified_ms")).toString().toLongLong(&ok_time);
    if (!ok_size || !ok_time)
        video.size = -1;
    return video;
}

bool Write_Whole(const QString &path, const QByteArray &text, QString *error)
{
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // The text goes to a temporary file that takes the target's place only on commit, so a failed
    // write leaves the earlier file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
}

// The first free "<path>.unreadable-N".
QString Aside_Name(const QString &path)
{
    // Earlier files set aside are kept: if unreadable-1 exists, the next becomes unreadable-2.
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1.unreadable-%2").arg(path).arg(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}
} // namespace

Video_Identity Identity_Of(const QString &path)
{
    const QFileInfo file(path);
    Video_Identity video;
    // Symbolic links are not resolved, so one file reached by two paths counts as two videos.
    video.path = file.absoluteFilePath();
    if (!file.isFile())
        return video;
    video.size = file.size();
    video.modified_ms = file.lastModified().toMSecsSinceEpoch();
    return video;
}

QString Project_Key(const Video_Identity &video)
{
    // A video that was moved or rewritten gets another key and starts without its old segments.
    // The line breaks keep the numbers apart: size 12 with time 3 would otherwise read like size 1
    // with time 23.
    const QByteArray identity = video.path.toUtf8() + '\n' + QByteArray::number(video.size) + '\n'
        + QByteArray::number(video.modified_ms);
    return QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex());
}

QByteArray Project_Json(const Video_Identity &video, const Segment_List &segments, double duration)
{
    QJsonObject root = Identity_Json(video);
    root.insert(QStringLiteral("version"), kProject_Version);
    root.insert(QStringLiteral("duration"), duration);
    QJsonArray list;
    for (const Object_Segment &s : segments) {
        // Loading reads only the percents. The seconds are derived from them, so 25 percent of 200
        // seconds is written as 50, and changing them in the file has no effect.
        list.append(QJsonObject {{QStringLiteral("start_percent"), double(s.f_Start)},
                                 {QStringLiteral("end_percent"), double(s.f_End)},
                                 {QStringLiteral("start_seconds"), double(s.f_Start) * duration / 100.0},
                                 {QStringLiteral("end_seconds"), double(s.f_End) * duration / 100.0}});
    }
    root.insert(QStringLiteral("segments"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Project_Read Project_From_Json(const QByteArray &text, const Video_Identity &video)
{
    Project_Read result;
    const auto unreadable = [&result](const QString &why) {
        result.status = Project_Read::Status::Unreadable;
        // Segments read before the fault are dropped, so a caller never gets part of a list.
        result.segments.clear();
        result.problem = why;
        return result;
    };
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError)
        return unreadable(QStringLiteral("%1 at byte %2").arg(parse.errorString()).arg(parse.offset));
    if (!document.isObject())
        return unreadable(QStringLiteral("it holds no project"));
    const QJsonObject root = document.object();
    // A missing version reads as 0 and is refused too.
    if (root.value(QStringLiteral("version")).toInt() != kProject_Version)
        return unreadable(QStringLiteral("it is of a version this copy does not read"));
    // This is not damage: the status stays at its default, the same as for a missing file, and
    // Load leaves the file where it is.
    if (!(Identity_From_Json(root) == video))
        return result; // another video's (a digest shared by two identities)
    const QJsonValue list = root.value(QStringLiteral("segments"));
    if (!list.isArray())
        return unreadable(QStringLiteral("it has no segment list"));
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonValue start = entry.toObject().value(QStringLiteral("start_percent"));
        const QJsonValue end = entry.toObject().value(QStringLiteral("end_percent"));
        if (!start.isDouble() || !end.isDouble())
            return unreadable(QStringLiteral("a segment has no start or end"));
        Object_Segment s;
        s.f_Start = float(start.toDouble());
        s.f_End = float(end.toDouble());
        // A segment whose start equals its end passes. One entry out of range refuses the whole
        // list.
        if (!std::isfinite(s.f_Start) || !std::isfinite(s.f_End) || s.f_Start < 0.0f || s.f_End > 100.0f
            || s.f_End < s.f_Start)
            return unreadable(QStringLiteral("a segment lies outside the video"));
        result.segments.append(s);
    }
    result.status = Project_Read::Status::Read;
    return result;
}

Project_Store::Project_Store(const QString &folder)
    : m_folder(folder.isEmpty() ? Default_Folder() : folder)
{ }

QString Project_Store::Default_Folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Project_Store::File_For(const Video_Identity &video) const
{
    return QDir(m_folder).filePath(QStringLiteral("segments/%1.json").arg(Project_Key(video)));
}

QString Project_Store::Sessions_Folder() const
{
    return QDir(m_folder).filePath(QStringLiteral("sessions"));
}

bool Project_Store::Save(const Video_Identity &video, const Segment_List &segments, double duration,
                         QString *error)
{
    return Write_Whole(File_For(video), Project_Json(video, segments, duration), error);
}

Project_Read Project_Store::Load(const Video_Identity &video)
{
    const QString path = File_For(video);
    QFile file(path);
    if (!file.exists())
        return {};
    Project_Read result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = Project_Read::Status::Unreadable;
        result.problem = file.errorString();
    } else {
        result = Project_From_Json(file.readAll(), video);
        // Closed here because the file may be renamed just below.
        file.close();
    }
    if (result.status == Project_Read::Status::Unreadable) {
        const QString aside = Aside_Name(path);
        // If the rename fails, the file is still at its own path, and that is the one reported.
        result.set_aside = QFile::rename(path, aside) ? aside : path;
    }
    return result;
}

bool Project_Store::Forget(const Video_Identity &video)
{
    const QString path = File_For(video);
    // Nothing to remove counts as success, so forgetting twice is no error.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

bool Project_Store::Mark_Session(qint64 pid, const Video_Identity &video)
{
    QJsonObject root = Identity_Json(video);
    root.insert(QStringLiteral("version"), kProject_Version);
    root.insert(QStringLiteral("opened_ms"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    // Named by process, so opening another video replaces this copy's marker and leaves those of
    // other copies alone.
    return Write_Whole(QDir(Sessions_Folder()).filePath(QStringLiteral("%1.json").arg(pid)),
                       QJsonDocument(root).toJson(QJsonDocument::Compact), nullptr);
}

void Project_Store::Clear_Session(qint64 pid)
{
    QFile::remove(QDir(Sessions_Folder()).filePath(QStringLiteral("%1.json").arg(pid)));
}

// Picks the video opened last among the copies that have ended. If 100 and 101 ended with opening
// times 5000 and 7000 while 102 still runs, the video of 101 is returned, the markers of 100 and
// 101 are removed, and that of 102 stays.
std::optional<Video_Identity> Project_Store::Take_Ended_Session(const std::function<bool(qint64)> &running)
{
    std::optional<Video_Identity> newest;
    // Below zero, so that a marker without a readable time, which counts as 0, can still be
    // chosen.
    qint64 newest_time = -1;
    const QDir folder(Sessions_Folder());
    for (const QFileInfo &entry : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        bool ok = false;
        const qint64 pid = entry.completeBaseName().toLongLong(&ok);
        if (!ok || running(pid))
            continue;
        QFile file(entry.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            // Text that does not parse gives an empty object and so an empty path, which the check
            // below passes over.
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            const qint64 opened = root.value(QStringLiteral("opened_ms")).toString().toLongLong();
            const Video_Identity video = Identity_From_Json(root);
            if (!video.path.isEmpty() && opened > newest_time) {
                newest = video;
                newest_time = opened;
            }
            file.close();
        }
        // A marker of an ended copy has done its work, whether or not it read.
        QFile::remove(entry.absoluteFilePath());
    }
    return newest;
}
