/*
 * Turns the arguments of a batch cut into a Cut_Command and works out, before anything runs, where
 * each output goes and whether it may be written. Parse_Cut_Command either fills the command or
 * gives a one-line reason. Batch_Output_For is the one rule for output names, and
 * Batch_Output_Problem tests the names it gives. Segments_From_Batch_List is applied per file,
 * because a percent becomes a time only once that file's length is known.
 */
#include "Batch_Plan.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

// The option may stand anywhere among the arguments, not only first.
bool Is_Cut_Command(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--cut"));
}

QString Cut_Command_Usage()
{
    return QStringLiteral(
        "usage: kestrana --cut FILE [--cut FILE...] --segments LIST.csv --output OUT "
        "[--exact|--fast] [--slice] [--codec h264|h265|av1 [--container mp4|mkv|mov|webm]]");
}

// Reads the arguments in one pass, then checks them as a whole; the first problem found is the one
// reported.
Cut_Command_Parse Parse_Cut_Command(const QStringList &arguments)
{
    Cut_Command command;
    bool exact = false;
    QString codec, container;
    const auto refuse = [](const QString &why) { return Cut_Command_Parse {std::nullopt, why}; };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        // A word that begins with "--" is never taken as a value, so "--cut --fast" is refused for
        // want of a file. A file with such a name has to be given with a path, as "./--name".
        const bool has_value =
            i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"));
        if (option == QLatin1String("--cut") || option == QLatin1String("--segments")
            || option == QLatin1String("--output") || option == QLatin1String("--codec")
            || option == QLatin1String("--container")) {
            if (!has_value)
                return refuse(QStringLiteral("%1 needs a value").arg(option));
            // Steps over the value, so that the loop does not read it as an option.
            const QString value = arguments.at(++i);
            if (option == QLatin1String("--cut"))
                command.files << value;
            else if (option == QLatin1String("--codec") && codec.isEmpty())
                codec = value;
            else if (option == QLatin1String("--container") && container.isEmpty())
                container = value;
            else if (option == QLatin1String("--segments") && command.segments.isEmpty())
                command.segments = value;
            else if (option == QLatin1String("--output") && command.output.isEmpty())
                command.output = value;
            else
                return refuse(QStringLiteral("%1 is given twice").arg(option));
        } else if (option == QLatin1String("--fast")) {
            command.fast = true;
        } else if (option == QLatin1String("--exact")) {
            // Exact is already the default (fast is false), so this is kept only to detect the
            // options it excludes.
            exact = true;
        } else if (option == QLatin1String("--slice")) {
            command.slice = true;
        } else {
            return refuse(QStringLiteral("\"%1\" is not an option of --cut").arg(option));
        }
    }
    if (command.files.isEmpty())
        return refuse(QStringLiteral("--cut needs a file"));
    if (command.segments.isEmpty())
        return refuse(QStringLiteral("--segments LIST.csv is missing"));
    if (command.output.isEmpty())
        return refuse(QStringLiteral("--output OUT is missing"));
    if (exact && command.fast)
        return refuse(QStringLiteral("--exact and --fast exclude each other"));
    if (!container.isEmpty() && codec.isEmpty())
        return refuse(QStringLiteral("--container needs --codec"));
    if (!codec.isEmpty()) {
        const auto chosen = Codec_From_Key(codec);
        if (!chosen)
            return refuse(QStringLiteral("--codec is one of h264, h265, av1, not \"%1\"").arg(codec));
        // Without --container the codec goes into MP4; the pair is still tested below, as not
        // every container holds every codec.
        const auto holder = Container_From_Extension(container.isEmpty() ? QStringLiteral("mp4") : container);
        if (!holder)
            return refuse(
                QStringLiteral("--container is one of mp4, mkv, mov, webm, not \"%1\"").arg(container));
        if (!Container_Holds(*holder, *chosen))
            return refuse(
                QStringLiteral("a %1 file cannot hold %2").arg(Container_Name(*holder), Codec_Name(*chosen)));
        // The full re-encode stands in for the fast cut's copy; the exact commands keep their own.
        if (exact)
            return refuse(QStringLiteral("--codec encodes everything again; it excludes --exact"));
        // A codec implies the fast commands even when --fast was not given, and the output names
        // follow the container.
        command.fast = true;
        command.codec = *chosen;
        command.container = *holder;
        command.extension = Container_Extension(*holder);
    }
    return {command, QString()};
}

QString Batch_Output_For(const Cut_Command &command, int index)
{
    if (command.files.size() == 1)
        return QFileInfo(command.output).absoluteFilePath();
    const QString name = QFileInfo(command.files.value(index)).completeBaseName();
    return QDir(command.output)
        .absoluteFilePath(command.slice ? name : name + QStringLiteral(" trimmed.") + command.extension);
}

// Returns the first problem found. Two inputs from different folders can clash: "/a/clip.mov" and
// "/b/clip.mp4" would both become "clip trimmed.mp4".
QString Batch_Output_Problem(const Cut_Command &command)
{
    QSet<QString> outputs;
    QSet<QString> inputs;
    // All inputs are gathered first, so that each output is compared with every input and not just
    // its own.
    for (const QString &file : command.files)
        inputs.insert(QFileInfo(file).absoluteFilePath());
    for (int i = 0; i < command.files.size(); ++i) {
        const QString output = Batch_Output_For(command, i);
        if (inputs.contains(output))
            return QStringLiteral("%1: the output would replace an input").arg(output);
        if (outputs.contains(output))
            return QStringLiteral("%1: two files would be saved under this name").arg(output);
        outputs.insert(output);
        const QFileInfo there(output);
        // Slices go into a folder, which may already exist; for a single video anything at that
        // path is a problem.
        if (command.slice ? (there.exists() && !there.isDir()) : there.exists())
            return QStringLiteral("%1: already exists").arg(output);
    }
    // A path where nothing exists yet passes: the batch makes the folder when it starts.
    if (command.files.size() > 1 && QFileInfo(command.output).exists() && !QFileInfo(command.output).isDir())
        return QStringLiteral("%1: with several files the output must be a folder").arg(command.output);
    return QString();
}

Segment_Csv_Import Segments_From_Batch_List(const QString &text, double duration_in_seconds)
{
    // Matches a percent only when it fills a whole field, from a line start or comma to a comma or
    // line end. The closing comma is looked at but not consumed, so in "25%,50%" it can open the
    // second match.
    static const QRegularExpression percent(QStringLiteral(R"((^|,)\s*([0-9]+(?:\.[0-9]+)?)\s*%\s*(?=,|$))"),
                                            QRegularExpression::MultilineOption);
    QString seconds = text;
    seconds.replace(u'\r', QString());
    QString result;
    qsizetype last = 0;
    for (auto match = percent.globalMatch(seconds); match.hasNext();) {
        const auto m = match.next();
        // Copies the text since the last match, puts back the comma the match began with, and
        // writes the time in plain decimals. For a file of 80 s, "25%,50%" becomes
        // "20.000000,40.000000".
        result += seconds.mid(last, m.capturedStart() - last) + m.captured(1)
            + QString::number(m.captured(2).toDouble() * duration_in_seconds / 100.0, 'f', 6);
        last = m.capturedEnd();
    }
    // The rest after the last percent; a list without percents passes through whole.
    result += seconds.mid(last);
    return Segments_From_Csv(result, duration_in_seconds);
}
