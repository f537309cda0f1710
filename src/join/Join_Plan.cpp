/*
 * Builds the names, folders and ffmpeg argument lists of a join, and table text from ffmpeg's
 * report, without running any program. Each source is planned as an intermediate with one picture
 * shape and one sound track, and the intermediates then go into a single concat run. Join_Folder
 * alone keeps state and makes folders: Make has to succeed before its paths mean anything, because
 * the other methods build on m_path and m_number.
 */
#include "Join_Plan.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

const QStringList &Join_Frame_Sizes()
{
    static const QStringList sizes = {
        QStringLiteral("128x96"),    QStringLiteral("160x120"),  QStringLiteral("176x144"),
        QStringLiteral("320x200"),   QStringLiteral("320x240"),  QStringLiteral("362x288"),
        QStringLiteral("640x350"),   QStringLiteral("640x480"),  QStringLiteral("704x576"),
        QStringLiteral("720x480"),   QStringLiteral("720x576"),  QStringLiteral("800x600"),
        QStringLiteral("852x480"),   QStringLiteral("1024x768"), QStringLiteral("1280x720"),
        QStringLiteral("1280x1024"), QStringLiteral("1366x768"), QStringLiteral("1600x1024"),
        QStringLiteral("1600x1200"), QStringLiteral("1920x1080")};
    return sizes;
}

QString Join_Display_Name(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    // A dot in first place belongs to the name: ".mov" stays ".mov", while "a.b.mov" becomes
    // "a.b".
    return dot > 0 ? name.left(dot) : name;
}

QStringList Join_Intermediate_Paths(const QStringList &sources, const QString &folder)
{
    QStringList paths;
    QSet<QString> taken;
    for (const QString &source : sources) {
        const QString base = Join_Display_Name(source);
        QString name = base;
        // Names with a number are checked against the set as well: a.mov, a-2.mov and a.avi give
        // a, a-2 and a-3.
        for (int n = 2; taken.contains(name); ++n)
            name = QStringLiteral("%1-%2").arg(base, QString::number(n));
        taken.insert(name);
        paths << QStringLiteral("%1/%2.mpg").arg(folder, name);
    }
    return paths;
}

QStringList Join_Conversion_Arguments(const QString &source, const QString &resolution, const QString &output,
                                      bool has_audio)
{
    QStringList arguments = {QStringLiteral("-i"), source};
    // The silent source has no end of its own, so "-shortest" stops the output with the picture.
    // It has to follow the last "-i", where ffmpeg takes options as belonging to the output.
    if (!has_audio)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=44100")
                  << QStringLiteral("-shortest");
    arguments << QStringLiteral("-s") << resolution << QStringLiteral("-target") << QStringLiteral("ntsc-dvd")
              << QStringLiteral("-acodec") << QStringLiteral("ac3") << QStringLiteral("-ar")
              << QStringLiteral("44100") << QStringLiteral("-ac") << QStringLiteral("2")
              << QStringLiteral("-qscale") << QStringLiteral("0");
    // The DVD target fixes the frame at 720x480 whatever "-s" says, and keeps each source's own shape:
    // sources of different shapes then cannot be joined. The chosen size gives them all one shape.
    static const QRegularExpression size(QStringLiteral("^\\s*([1-9]\\d*)x([1-9]\\d*)\\s*$"));
    // "640x480" gives "640:480". Text of another form adds no "-aspect", and since neither number
    // may start with 0, neither side of the ratio can be zero.
    if (const auto match = size.match(resolution); match.hasMatch())
        arguments << QStringLiteral("-aspect") << match.captured(1) + u':' + match.captured(2);
    arguments << output;
    return arguments;
}

bool Join_Folder::Make(const QString &work_folder)
{
    // Cleared first, so that Path() is empty after a failure instead of naming an earlier join's
    // folder.
    m_path.clear();
    m_number = 0;
    QDir work(work_folder);
    // mkdir fails on a name already there, so the folder is new however the names were used before.
    for (int n = 1; n <= 100000; ++n) {
        const QString name = QStringLiteral("join-%1").arg(n);
        if (work.exists(name))
            continue;
        // Taken names were passed over above, so a failure here ends the search instead of being
        // repeated for every remaining number.
        if (!work.mkdir(name))
            return false;
        if (!work.mkdir(name + QStringLiteral("/sources")))
            return false;
        // Set only once both folders exist, so a path that is not empty means the folder is ready
        // for use.
        m_path = work.filePath(name);
        m_number = n;
        return true;
    }
    return false;
}

QString Join_Folder::Sources_Folder() const
{
    return m_path + QStringLiteral("/sources");
}

QString Join_Folder::New_Output_Path() const
{
    // One arg() for all: a chained one would fill a "%2" of the folder's own path.
    const QString base = QStringLiteral("%1/concatenated-%2").arg(m_path, QString::number(m_number));
    QString path = base + QStringLiteral(".mpg");
    // exists() follows a link and is false when its target is gone, so links are tested
    // separately. With m_number 3 the names tried are concatenated-3.mpg, concatenated-3-2.mpg,
    // concatenated-3-3.mpg.
    for (int n = 2; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++n)
        path = QStringLiteral("%1-%2.mpg").arg(base, QString::number(n));
    return path;
}

QStringList Join_Arguments(const QStringList &intermediates, const QString &output)
{
    QStringList arguments;
    for (const QString &path : intermediates)
        arguments << QStringLiteral("-i") << path;
    // Three inputs give "concat=n=3:a=1:v=1": n has to equal the number of "-i" entries, and each
    // input has to bring one video and one audio stream. The order of the list is the order of the
    // joined video.
    arguments << QStringLiteral("-qscale") << QStringLiteral("0") << QStringLiteral("-lavfi")
              << QString::asprintf("concat=n=%d:a=1:v=1", int(intermediates.size())) << output;
    return arguments;
}

QStringList Join_Report_Details(const QString &report, qint64 bytes)
{
    static const QRegularExpression duration(QStringLiteral("Duration: (\\d+:\\d\\d:\\d\\d(?:\\.\\d+)?)"));
    // The size needs a comma and a space before it and two digits on each side, so a hexadecimal
    // codec tag such as 0x31637661 is not read as one.
    static const QRegularExpression video(
        QStringLiteral("Stream #[^\\n]*?Video: (\\w+)[^\\n]*?, (\\d{2,5})x(\\d{2,5})"));
    static const QRegularExpression audio(QStringLiteral("Stream #[^\\n]*?Audio: (\\w+)"));
    const auto found_duration = duration.match(report);
    const auto found_video = video.match(report);
    const auto found_audio = audio.match(report);
    const QString size = QLocale::c().formattedDataSize(bytes);
    // There are three entries whatever the report holds, so the table's columns stay in place. A
    // report with no match gives an empty duration, the file size alone, and "no picture / no
    // sound".
    return {found_duration.hasMatch() ? found_duration.captured(1) : QString(),
            found_video.hasMatch()
                ? QStringLiteral("%1×%2, %3").arg(found_video.captured(2), found_video.captured(3), size)
                : size,
            QStringLiteral("%1 / %2").arg(
                found_video.hasMatch() ? found_video.captured(1) : QStringLiteral("no picture"),
                found_audio.hasMatch() ? found_audio.captured(1) : QStringLiteral("no sound"))};
}
