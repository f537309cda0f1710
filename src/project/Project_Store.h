#pragma once

#include "timeline/Segments.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// What tells one video from another, and from itself after it was changed: the same path with another
// size or modification time is another video, whose marks would not fit.
struct Video_Identity
{
    QString path;
    qint64 size = -1;
    qint64 modified_ms = -1;
    bool Valid() const { return !path.isEmpty() && size >= 0; }
    bool operator==(const Video_Identity &other) const = default;
};
Video_Identity Identity_Of(const QString &path);

// The name of a video's project file: a digest of its identity, so any path fits in a file name.
QString Project_Key(const Video_Identity &video);

// A project file's text: the video's identity and its segments, both in timeline percent (exact) and in
// seconds (for a reader of the file).
QByteArray Project_Json(const Video_Identity &video, const Segment_List &segments, double duration);

struct Project_Read
{
    enum class Status { Absent, Read, Unreadable };
    Status status = Status::Absent;
    Segment_List segments;
    QString problem; // Unreadable: what is wrong with the text
    QString set_aside; // Unreadable: where the file now lies
};
// Reads a project file's text for that video; a text of another video reads as Absent.
Project_Read Project_From_Json(const QByteArray &text, const Video_Identity &video);

// The project files of every video under one folder (the user's data folder):
//   <folder>/segments/<key>.json           the segments of one video
//   <folder>/segments/<key>.json.unreadable-N  a file that could not be read, set aside, never deleted
//   <folder>/sessions/<pid>.json           the video a running copy has open; removed when it quits
class Project_Store
{
public:
    explicit Project_Store(const QString &folder = QString());
    void Set_Folder(const QString &folder) { m_folder = folder; }
    QString Folder() const { return m_folder; }
    // <user data folder> (AppDataLocation).
    static QString Default_Folder();

    QString File_For(const Video_Identity &video) const;
    // Written whole or not at all (QSaveFile); false with the reason in *error.
    bool Save(const Video_Identity &video, const Segment_List &segments, double duration, QString *error);
    // An unreadable file is renamed aside here, so that it is said once and kept.
    Project_Read Load(const Video_Identity &video);
    // Removes the saved segments of that video; true when none are left.
    bool Forget(const Video_Identity &video);

    // Sessions: which video a copy has open, so that the next start after a crash takes it up again.
    bool Mark_Session(qint64 pid, const Video_Identity &video);
    void Clear_Session(qint64 pid);
    // The video of the newest session whose copy no longer runs; those sessions are removed.
    std::optional<Video_Identity> Take_Ended_Session(const std::function<bool(qint64)> &running);

private:
    QString Sessions_Folder() const;
    QString m_folder;
};
