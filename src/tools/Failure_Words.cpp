/*
 * Turns the text a tool printed, or an errno value, into a Failure_Cause and one sentence naming
 * the file. Both ways in share the small builders in the unnamed namespace, so a full disk reads
 * the same however it was reported. The text is put through a chain of tests in which the first
 * match wins, so their order is part of the result. Size_Text and Space_Shortfall work from byte
 * counts alone.
 */
#include "Failure_Words.h"

#include "tools/Clock_Strings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

namespace {

QString Shown(const QString &file)
{
    return QDir::toNativeSeparators(file);
}

bool Has(const QString &text, const char *words)
{
    return text.contains(QLatin1String(words), Qt::CaseInsensitive);
}

// Names the folder and not the file; a relative name is first made absolute against the current
// folder.
Failure_Words No_Space_Words(const QString &file)
{
    return {Failure_Cause::No_Space,
            QStringLiteral("There is no space left on the disk that holds %1.")
                .arg(Shown(QFileInfo(file).absolutePath()))};
}

Failure_Words Too_Large_Words(const QString &file)
{
    return {Failure_Cause::Too_Large,
            QStringLiteral("%1 grew larger than one file may be on the disk that holds it (a FAT32 disk, "
                           "as on many USB sticks, takes at most 4 GB a file).")
                .arg(Shown(file))};
}

Failure_Words No_Permission_Words(const QString &file)
{
    return {Failure_Cause::No_Permission,
            QStringLiteral("Kestrana has no permission to use %1.").arg(Shown(file))};
}

Failure_Words Gone_Words(const QString &file)
{
    return {Failure_Cause::Gone, QStringLiteral("%1 is gone: no file is there any more.").arg(Shown(file))};
}

} // namespace

Failure_Words Failure_From_Tool_Text(const QString &file, const QString &text, qint64 file_size,
                                     double readable_until)
{
    // An exact 0 is needed: the default -1, for a size not known, goes on to the text.
    if (file_size == 0)
        return {Failure_Cause::Empty_File, QStringLiteral("%1 is empty: it holds 0 bytes.").arg(Shown(file))};
    // What the system said comes first: a full disk also makes the muxer complain.
    if (Has(text, "No space left on device"))
        return No_Space_Words(file);
    if (Has(text, "File too large"))
        return Too_Large_Words(file);
    if (Has(text, "Permission denied") || Has(text, "Read-only file system")
        || Has(text, "Operation not permitted"))
        return No_Permission_Words(file);
    if (Has(text, "No such file or directory"))
        return Gone_Words(file);
    // Group 1 takes the name in "Decoder (codec av1) not found", group 2 the one in "Unknown
    // encoder 'libx264'"; the last two alternatives capture nothing, which leads to the sentence
    // without a name. Unlike Has, this match minds case.
    static const QRegularExpression codec(
        QStringLiteral("(?:(?:De|En)coder \\(codec ([^)]+)\\) not found|Unknown (?:en|de)coder '([^']+)'|"
                       "(?:De|En)coder not found|Unsupported codec)"));
    if (const QRegularExpressionMatch m = codec.match(text); m.hasMatch()) {
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        return {Failure_Cause::Missing_Codec,
                name.isEmpty()
                    ? QStringLiteral("%1 needs a codec that this ffmpeg does not have.").arg(Shown(file))
                    : QStringLiteral("%1 needs the codec %2, which this ffmpeg does not have.")
                          .arg(Shown(file), name)};
    }
    const auto damaged_words = [&] {
        QString sentence = QStringLiteral("%1 is damaged or incomplete").arg(Shown(file));
        // A negative time means the point of damage is not known and leaves the clause out; 0.0 is
        // a real time and is shown.
        if (readable_until >= 0.0)
            sentence += QStringLiteral(": it cannot be read from %1 on")
                            .arg(Clock_String_From_Exact_Seconds(readable_until));
        return Failure_Words {Failure_Cause::Damaged, sentence + u'.'};
    };
    // The format was only guessed from the name: nothing in the content looked like media.
    if (Has(text, "misdetection possible") && !Has(text, "Stream #"))
        return {Failure_Cause::Not_Media,
                QStringLiteral("%1 is not a video or sound file that Kestrana can read.").arg(Shown(file))};
    // Fragments, matched without regard to case: "Truncat" covers both "Truncated" and
    // "truncating".
    static const char *const damaged[] = {"moov atom not found",    "partial file", "Invalid NAL unit",
                                          "error reading header",   "Truncat",      "corrupt",
                                          "stream ends prematurely"};
    for (const char *words : damaged) {
        if (Has(text, words))
            return damaged_words();
    }
    // A "Stream #" line shows that the tool got far enough to list streams. So "Invalid data found
    // when processing input" without one means Not_Media, while with one it falls through to the
    // last test and means Damaged.
    const bool streams = Has(text, "Stream #");
    if (Has(text, "does not contain any stream") || Has(text, "could not find codec parameters")
        || (!streams && (Has(text, "Invalid data found when processing input") || Has(text, "End of file"))))
        return {Failure_Cause::Not_Media,
                QStringLiteral("%1 is not a video or sound file that Kestrana can read.").arg(Shown(file))};
    if (Has(text, "Invalid data found when processing input") || Has(text, "End of file"))
        return damaged_words();
    return {};
}

Failure_Words Failure_From_Errno(const QString &file, int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return No_Space_Words(file);
    case EFBIG:
        return Too_Large_Words(file);
    case EACCES:
    case EPERM:
    case EROFS:
        return No_Permission_Words(file);
    case ENOENT:
        return Gone_Words(file);
    default:
        return {};
    }
}

QString Size_Text(qint64 bytes)
{
    const double b = double(bytes);
    // Decimal units: 1,540,000,000 bytes give "1.5 GB" and 820,000,000 give "820 MB"; anything
    // under 1 kB reads "1 kB".
    if (b >= 1e9)
        return QStringLiteral("%1 GB").arg(b / 1e9, 0, 'f', 1);
    if (b >= 1e6)
        return QStringLiteral("%1 MB").arg(b / 1e6, 0, 'f', 0);
    return QStringLiteral("%1 kB").arg(qMax(1.0, b / 1e3), 0, 'f', 0);
}

QString Space_Shortfall(const QString &folder, qint64 free_bytes, qint64 needed_bytes)
{
    // A negative free size (not known) or an estimate of 0 or less gives no sentence, which the
    // caller reads as no shortfall.
    if (free_bytes < 0 || needed_bytes <= 0 || free_bytes >= needed_bytes)
        return QString();
    return QStringLiteral(
               "There is not enough space left on the disk that holds %1: %2 free, about %3 needed.")
        .arg(Shown(folder), Size_Text(free_bytes), Size_Text(needed_bytes));
}
