#pragma once

#include <QString>

// What ffmpeg, ffprobe and the system report, turned into one sentence for the user that names the file
// and the cause. The program's own lines stay below it as details.
enum class Failure_Cause {
    Unknown, // nothing in the text that we can name
    Empty_File,
    Not_Media, // not a video or sound file
    Damaged, // damaged or incomplete
    No_Space,
    Too_Large, // larger than one file may be there (a FAT32 disk, a size limit)
    No_Permission,
    Gone,
    Missing_Codec,
};

struct Failure_Words
{
    Failure_Cause cause = Failure_Cause::Unknown;
    QString sentence; // empty for Unknown
};

// From the output of a run (or probe) about `file`; `file_size` is its size when it is the input (-1 when
// not known or not the input). `readable_until` is the time up to which it could be read, when known.
Failure_Words Failure_From_Tool_Text(const QString &file, const QString &tool_text, qint64 file_size = -1,
                                     double readable_until = -1.0);

// From an errno value the system gave while writing or reading `file`.
Failure_Words Failure_From_Errno(const QString &file, int error);

// "1.5 GB", "820 MB", "12 kB".
QString Size_Text(qint64 bytes);

// Before an export: no space for an estimate of its output, in words naming the folder; empty when it fits.
QString Space_Shortfall(const QString &folder, qint64 free_bytes, qint64 needed_bytes);
