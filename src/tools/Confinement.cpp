/*
 * Works out what an outside program may reach, from its name, arguments and declared files. The
 * functions only compute lists and texts; they start nothing and enforce nothing themselves.
 * Plan_Box is where the file rules meet: fixed system folders, the program's own folder, inputs to
 * read, and the work and output folders to write. Paths are made absolute and cleaned first,
 * because they are compared as plain text.
 */
#include "Confinement.h"

#include <QDir>
#include <QFileInfo>

// Goes by the start of the file name in lower case, so "/opt/FFmpeg-static" counts as ffmpeg.
Program_Family Program_Family_Of(const QString &program)
{
    const QString name = QFileInfo(program).fileName().toLower();
    if (name.startsWith(QLatin1String("ffprobe")))
        return Program_Family::Ffprobe;
    if (name.startsWith(QLatin1String("ffmpeg")))
        return Program_Family::Ffmpeg;
    return Program_Family::Other;
}

namespace {

const QString kWhitelist_Option = QStringLiteral("-protocol_whitelist");
const QString kWhitelist = QStringLiteral("file,pipe");

// "clips/../a.mp4" in "/home/u" becomes "/home/u/a.mp4". The cleaning is textual and does not
// follow links; without a working folder a relative path stays relative.
QString Absolute(const QString &path, const QString &working_folder)
{
    if (QDir::isAbsolutePath(path) || working_folder.isEmpty())
        return QDir::cleanPath(path);
    return QDir::cleanPath(working_folder + u'/' + path);
}

void Add(QList<Box_Rule> &rules, const QString &path, Box_Access access)
{
    if (path.isEmpty())
        return;
    const Box_Rule rule {QDir::cleanPath(path), access};
    if (!rules.contains(rule))
        rules.append(rule);
}

} // namespace

QStringList Protocol_Confined_Arguments(Program_Family family, const QStringList &arguments)
{
    // Arguments that already carry the option are left alone, so a second pass adds nothing.
    if (family == Program_Family::Other || arguments.contains(kWhitelist_Option))
        return arguments;
    if (family == Program_Family::Ffprobe)
        return QStringList {kWhitelist_Option, kWhitelist} + arguments;
    // ffmpeg applies an option to the next file named, so each input needs its own: "-i a -i b"
    // gets the pair before both "-i" words.
    QStringList confined;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        // An option's value is never an option: "-metadata -i" names no input.
        const bool is_value = k > 0 && arguments.at(k - 1) == QLatin1String("-metadata");
        if (arguments.at(k) == QLatin1String("-i") && !is_value)
            confined << kWhitelist_Option << kWhitelist;
        confined << arguments.at(k);
    }
    return confined;
}

QList<Box_Rule> System_Box_Rules()
{
    QList<Box_Rule> rules;
    // Merged /usr makes /bin and /lib links to it; where they are folders of their own, they count too.
    for (const char *folder : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"})
        rules.append({QString::fromLatin1(folder), Box_Access::Read_Execute});
    // ld.so's cache and preload list, locale, time zone, fontconfig's setup.
    rules.append({QStringLiteral("/etc"), Box_Access::Read});
    // The processor and memory layout threads are sized by.
    rules.append({QStringLiteral("/sys/devices/system/cpu"), Box_Access::Read});
    rules.append({QStringLiteral("/sys/devices/system/node"), Box_Access::Read});
    for (const char *device : {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"})
        rules.append({QString::fromLatin1(device), Box_Access::Device});
    return rules;
}

// Collects the word after "-i" and also other arguments that are absolute paths. That takes in
// absolute output paths too, which Plan_Box sorts out again.
QStringList Named_Inputs(const QStringList &arguments, const QString &working_folder)
{
    QStringList inputs;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        const QString &argument = arguments.at(k);
        QString input;
        if (argument == QLatin1String("-i") && k + 1 < arguments.size()) {
            // After "-f lavfi" the input is a filter description such as "color=red", not a file;
            // a lone "-" is standard input.
            const bool lavfi = k >= 2 && arguments.at(k - 2) == QLatin1String("-f")
                && arguments.at(k - 1) == QLatin1String("lavfi");
            if (!lavfi && arguments.at(k + 1) != QLatin1String("-"))
                input = arguments.at(++k);
        } else if (QDir::isAbsolutePath(argument)) {
            input = argument;
        }
        if (input.isEmpty() || input.startsWith(QLatin1String("pipe:")))
            continue;
        // "file:NAME" is the file protocol's own spelling of NAME.
        if (input.startsWith(QLatin1String("file:")))
            input = input.mid(5);
        // "file:clip.mp4" in "/v" has become "clip.mp4" by now and ends as "/v/clip.mp4", so both
        // spellings count as one input.
        input = Absolute(input, working_folder);
        if (!inputs.contains(input))
            inputs << input;
    }
    return inputs;
}

// Builds a GStreamer rank list in which these adaptive streaming demuxers have rank NONE, so
// automatic selection passes them over. Existing entries stay in front, and an entry already there
// is not repeated: "hlsdemux:NONE" grows only by the other five.
QByteArray Player_Feature_Ranks(const QByteArray &existing)
{
    QByteArray ranks = existing;
    for (const char *demuxer :
         {"hlsdemux", "hlsdemux2", "dashdemux", "dashdemux2", "mssdemux", "mssdemux2"}) {
        const QByteArray entry = QByteArray(demuxer) + ":NONE";
        if (!ranks.split(',').contains(entry))
            ranks += (ranks.isEmpty() ? "" : ",") + entry;
    }
    return ranks;
}

Box_Plan Plan_Box(const Box_Request &request)
{
    Box_Plan plan;
    plan.rules = System_Box_Rules();
    const QString program = Absolute(request.program, request.working_folder);
    // The program's own folder: a bundled ffmpeg keeps its libraries beside it.
    Add(plan.rules, QFileInfo(program).path(), Box_Access::Read_Execute);
    const QStringList outputs = [&] {
        QStringList absolute;
        for (const QString &output : request.outputs)
            absolute << Absolute(output, request.working_folder);
        return absolute;
    }();
    for (const QString &input : Named_Inputs(request.arguments, request.working_folder) + request.inputs) {
        const QString path = Absolute(input, request.working_folder);
        // An output named by its absolute path also turns up among the inputs; it gets no read
        // rule, since its folder is opened for writing below.
        if (!outputs.contains(path))
            Add(plan.rules, path, Box_Access::Read);
    }
    if (!request.work_folder.isEmpty())
        Add(plan.rules, Absolute(request.work_folder, request.working_folder), Box_Access::Read_Write);
    // The rule is for the folder, as the file may not exist yet; "/out/a.mp4" and "/out/b.mp4"
    // share one rule for "/out".
    for (const QString &output : outputs)
        Add(plan.rules, QFileInfo(output).path(), Box_Access::Read_Write);
    return plan;
}
