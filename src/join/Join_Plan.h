#pragma once

#include <QString>
#include <QStringList>

// The twenty frame sizes of the join, in the order offered.
const QStringList &Join_Frame_Sizes();

// One intermediate "<name>.mpg" per source; a name already taken gets "-2", "-3", ... so that
// two sources never share a file.
QStringList Join_Intermediate_Paths(const QStringList &sources, const QString &folder);

// The conversion of one source. A source without sound gets a silent track of its own length,
// so that every intermediate file has the audio stream the join expects; every source gets the
// display shape of the chosen frame size, so that the join's frames match.
QStringList Join_Conversion_Arguments(const QString &source, const QString &resolution, const QString &output,
                                      bool has_audio);

// Where one join keeps its files: a folder of its own inside the work folder, made anew for each
// join. The edited video's work files lie in the work folder itself, so no intermediate or joined
// file can be one of them, nor a file of an earlier join (which may be the video being edited).
// The intermediates have a folder of their own, so that no source's name gives the joined file's.
class Join_Folder
{
public:
    // Makes "<work>/join-N/sources" with the first N not yet taken; false when it cannot be made.
    bool Make(const QString &work_folder);
    QString Path() const { return m_path; } // "<work>/join-N"
    QString Sources_Folder() const; // one intermediate per source
    // A path for the joined file that nothing has yet: "concatenated-N.mpg", then
    // "concatenated-N-2.mpg", ... so that a join tried again never removes an earlier result.
    QString New_Output_Path() const;

private:
    QString m_path;
    int m_number = 0;
};
QStringList Join_Arguments(const QStringList &intermediates, const QString &output);

// The name shown in the order table: no folder, no extension.
QString Join_Display_Name(const QString &path);

// The order window's duration, size and codec columns for a source, from its "ffmpeg -i" report:
// {"00:00:05.000", "1920×1080, 12.3 MB", "h264 / aac"}.
QStringList Join_Report_Details(const QString &report, qint64 bytes);
