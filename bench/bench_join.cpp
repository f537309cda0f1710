// Join Without Re-encoding… against Join Videos…, wall time, in one run: three generated 5-minute 1920×1080
// H.264 + AAC clips of the same parameters; the copy's pictures compared with the sources' by framemd5; then
// one copy join whose middle clip is 1280×720 (re-encoded alone).
//   QT_QPA_PLATFORM=offscreen build/bench_join [folder]        (the clips are made there when missing)
//   QT_QPA_PLATFORM=offscreen build/bench_join folder copy     (Join Without Re-encoding… only)
#include "Test_Support.h"
#include "join/Window_Concatenate_Dimension.h"
#include "join/Window_Order_Concatenate.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace {

// Compares two ways of joining clips by time, and checks that the copying one leaves the pictures
// untouched. Source clips are generated once and reused; each join then runs in a controller of
// its own, driven through queued dialog answers and the windows' own handlers. Hashes of the
// decoded pictures are compared between sources and result, for the whole join and then for the
// outer parts of a mixed one. Both copy joins save to the same path in the temporary folder, so
// the first result must be described and hashed before the second join starts.
void Make(const QString &path, const QString &size, int tone)
{
    // Only the path is looked at: after a change to the parameters below, the old clips have to be
    // deleted by hand.
    if (QFileInfo::exists(path))
        return;
    std::printf("making %s (%s, 300 s)...\n", qPrintable(path), qPrintable(size));
    std::fflush(stdout);
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // 25 pictures a second for 300 s make 7500 per clip, the number the picture ranges in main
    // rest on. With -g 50 a keyframe comes at least every 2 s.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("testsrc2=size=%1:rate=25:duration=300").arg(size),
                  "-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=300").arg(tone),
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-g",
                  "50",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-b:a",
                  "128k",
                  path});
    ffmpeg.waitForFinished(-1);
}

// The video stream's framemd5 lines without their timestamps, hashed: one value per file or list of files;
// from and count pick a range of pictures (count -1: to the end).
QByteArray Picture_Hash(const QStringList &paths, qint64 from = 0, qint64 count = -1)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Runs on across the files: with clips of 7500 pictures, the second file's first picture has
    // index 7500. A list of sources can thus be compared with their join.
    qint64 pictures = 0;
    for (const QString &path : paths) {
        QProcess ffmpeg;
        ffmpeg.setStandardInputFile(QProcess::nullDevice());
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
        ffmpeg.waitForFinished(-1);
        for (const QByteArray &line : ffmpeg.readAllStandardOutput().split('\n')) {
            // framemd5 starts its header lines with #; they describe the stream and are no
            // pictures.
            if (line.startsWith('#') || line.trimmed().isEmpty())
                continue;
            const qint64 index = pictures++;
            // Pictures beyond the range are skipped rather than ending the loop, because the total
            // is needed for the count below.
            if (index < from || (count >= 0 && index >= from + count))
                continue;
            // The last comma-separated field is the picture's checksum. The timestamps before it
            // shift in a join and would make equal pictures differ.
            hash.addData(line.mid(line.lastIndexOf(',') + 1).trimmed());
        }
    }
    // The range is clipped to what was there: from 15000 with count 7500 gives 7500 out of 22500
    // pictures, 5000 out of 20000, and 0 when the file ends before 15000.
    const qint64 hashed =
        std::max<qint64>(0, (count >= 0 ? std::min(pictures, from + count) : pictures) - from);
    // The count is part of the value, so the comparisons in main cover the number of pictures as
    // well as their content.
    return hash.result().toHex().left(16) + " (" + QByteArray::number(hashed) + " pictures)";
}

// Blocks until ffprobe has ended; when it prints nothing, for instance on an unreadable file, the
// result is an empty string.
QString Probe(const QStringList &arguments)
{
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"), arguments);
    probe.waitForFinished(-1);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// Counts the packets of the first video stream, which needs no decoding, and takes a MB as
// 1,000,000 bytes. All four values go into one arg call, so a % in the file name is not taken for
// a placeholder.
QString Described(const QString &path)
{
    return QStringLiteral("%1: %2 pictures, %3 s, %4 MB")
        .arg(QFileInfo(path).fileName(),
             Probe({"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                    "stream=nb_read_packets", "-of", "csv=p=0", path}),
             Probe({"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}),
             QString::number(double(QFileInfo(path).size()) / 1e6, 'f', 1));
}

// Join Without Re-encoding… from the open panel to the joined file taken up for editing; the order window's
// note is kept.
double Copy_Join(const QStringList &sources, QString *result, QString *note)
{
    // Made before the timer starts, so starting the controller is not part of the time.
    Test_App t;
    t.Start();
    QElapsedTimer timer;
    timer.start();
    t.dialogs->open_answers << sources;
    t.app->OnToolbarConcatenateWithoutReencoding();
    // An alert ends the wait as well: if the sources are refused, no order window comes and the
    // wait would otherwise run to its huge limit.
    Wait_For([&] { return t.app->p_Window_Order_Concatenate != nullptr || !t.dialogs->alerts.isEmpty(); },
             1 << 30);
    if (!t.app->p_Window_Order_Concatenate)
        return -1;
    *note = t.app->p_Window_Order_Concatenate->Note_Text();
    // Saved outside the work folder, which goes with this controller.
    *result = QDir::temp().filePath(
        QStringLiteral("kestrana_bench_join_joined.%1").arg(QFileInfo(sources.first()).suffix()));
    // Clears away the result of an earlier join, since the name depends only on the first source's
    // suffix.
    QFile::remove(*result);
    t.dialogs->save_answers << *result;
    t.app->p_Window_Order_Concatenate->OnConcatenate();
    Wait_For([&] { return !t.app->Copy_Join_Running(); }, 1 << 30);
    const double seconds = double(timer.elapsed()) / 1000.0;
    // Exactly one message, Success, counts as a good run; a further alert or none at all gives -1.
    // value(0) yields an empty alert when the list is empty, so the print works in that case too.
    if (t.dialogs->Messages() != QStringList {QStringLiteral("Success")}) {
        std::printf("failed: %s %s\n", qPrintable(t.dialogs->alerts.value(0).message),
                    qPrintable(t.dialogs->alerts.value(0).informative));
        return -1;
    }
    return seconds;
}

// Join Videos… with its first frame size, from the frame-size sheet's OK to the joined file.
double Convert_Join(const QStringList &sources, QString *result)
{
    Test_App t;
    t.Start();
    QElapsedTimer timer;
    timer.start();
    t.dialogs->open_answers << sources;
    t.app->OnToolbarConcatenate();
    // Going idle is not enough: without the frame-size window there is nothing to confirm, and the
    // run counts as failed.
    if (!Wait_Until_Idle(*t.app) || !t.app->window_Concatenate_Dimension)
        return -1;
    t.app->window_Concatenate_Dimension->OnOK();
    if (!Wait_Until_Idle(*t.app) || !t.app->p_Window_Order_Concatenate)
        return -1;
    t.app->p_Window_Order_Concatenate->OnConcatenate();
    Wait_Until_Idle(*t.app);
    const double seconds = double(timer.elapsed()) / 1000.0;
    // Unlike the copy join, this one must end without a single alert.
    if (!t.dialogs->alerts.isEmpty())
        return -1;
    *result = Described(t.app->s_File_Path);
    t.app->s_Unsaved_Join.clear();
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QDir::temp().filePath(QStringLiteral("kestrana_bench_join"));
    QDir().mkpath(folder);
    const QString a = QDir(folder).filePath(QStringLiteral("clip_a.mp4")),
                  b = QDir(folder).filePath(QStringLiteral("clip_b.mp4")),
                  c = QDir(folder).filePath(QStringLiteral("clip_c.mp4")),
                  m = QDir(folder).filePath(QStringLiteral("clip_m.mp4"));
    // a, b and c share size and tone, so their streams have the same parameters; m differs in size
    // and can be told by its higher tone.
    Make(a, QStringLiteral("1920x1080"), 440);
    Make(b, QStringLiteral("1920x1080"), 440);
    Make(c, QStringLiteral("1920x1080"), 440);
    Make(m, QStringLiteral("1280x720"), 880);
    for (const QString &clip : {a, b, c, m})
        std::printf("%s\n", qPrintable(Described(clip)));

    QString copy, note;
    const double copy_seconds = Copy_Join({a, b, c}, &copy, &note);
    std::printf("\nJoin Without Re-encoding… (a, b, c): %.2f s\n  %s\n  note: %s\n", copy_seconds,
                qPrintable(Described(copy)), qPrintable(note));
    std::fflush(stdout);
    if (argc <= 2 || qstrcmp(argv[2], "copy") != 0) {
        QString converted;
        const double convert_seconds = Convert_Join({a, b, c}, &converted);
        std::printf("Join Videos… (a, b, c): %.2f s\n  %s\n", convert_seconds, qPrintable(converted));
        std::printf("ratio: %.1fx\n", convert_seconds / copy_seconds);
        std::fflush(stdout);
    }
    // Has to come before the mixed join, which removes this file and saves its own under the same
    // name.
    const QByteArray sources_hash = Picture_Hash({a, b, c}), copy_hash = Picture_Hash({copy});
    std::printf("framemd5 of the sources %s, of the copy %s: %s\n", sources_hash.constData(),
                copy_hash.constData(), sources_hash == copy_hash ? "identical" : "DIFFERENT");

    QString mixed, mixed_note;
    const double mixed_seconds = Copy_Join({a, m, c}, &mixed, &mixed_note);
    std::printf("\nJoin Without Re-encoding… (a, 1280x720 m, c): %.2f s\n  %s\n  note: %s\n", mixed_seconds,
                qPrintable(Described(mixed)), qPrintable(mixed_note));
    const QByteArray first = Picture_Hash({a}), last = Picture_Hash({c});
    // The joined file holds a at 0-7499, m at 7500-14999 and c at 15000-22499. The middle is left
    // out, as re-encoding changes its pictures.
    const QByteArray head = Picture_Hash({mixed}, 0, 7500), tail = Picture_Hash({mixed}, 15000, 7500);
    std::printf("copied parts: a %s / joined 0-7499 %s: %s; c %s / joined 15000-22499 %s: %s\n",
                first.constData(), head.constData(), first == head ? "identical" : "DIFFERENT",
                last.constData(), tail.constData(), last == tail ? "identical" : "DIFFERENT");
    QFile::remove(copy);
    QFile::remove(mixed);
    return 0;
}
