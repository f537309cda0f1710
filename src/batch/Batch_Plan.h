#pragma once

#include "settings/Export_Settings.h"
#include "timeline/Segment_Edits.h"

#include <QString>
#include <QStringList>
#include <optional>

// The same cut on many files: from the command line,
//   kestrana --cut FILE [--cut FILE...] --segments LIST.csv --output OUT [--exact|--fast] [--slice]
//            [--codec h264|h265|av1 [--container mp4|mkv|mov|webm]]
// one segment list applied to each file, Trim (--exact, the default) or Fast Trim (--fast), Slice with
// --slice; --codec encodes everything again in that codec (the fast cuts' full re-encode), into MP4 unless
// --container says otherwise. With one file OUT is the saved video (the folder of its parts with --slice);
// with several it is a folder that receives "<name> trimmed.mp4" (a folder "<name>" of parts with --slice)
// for each.
struct Cut_Command
{
    QStringList files;
    QString segments;
    QString output;
    bool fast = false;
    bool slice = false;
    // Of the videos written: a full re-encode's container may differ.
    QString extension = QStringLiteral("mp4");
    Export_Settings::Codec codec = Export_Settings::Codec::Source; // --codec: a full re-encode
    Export_Settings::Container container = Export_Settings::Container::Mp4;
};

struct Cut_Command_Parse
{
    std::optional<Cut_Command> command;
    QString error; // one line, when the arguments do not make a command
};
// The arguments after the program's name; none of them may be missing or left over.
Cut_Command_Parse Parse_Cut_Command(const QStringList &arguments);
bool Is_Cut_Command(const QStringList &arguments);
QString Cut_Command_Usage();

// Where the output of file `index` goes.
QString Batch_Output_For(const Cut_Command &command, int index);
// The problem with the outputs before anything runs (a name shared by two files, an output that is one of
// the inputs, a file already there); empty when there is none.
QString Batch_Output_Problem(const Cut_Command &command);

// A segment list for many files: the lines of Segments_From_Csv, where a time may also be a percent of each
// file's length ("25%").
Segment_Csv_Import Segments_From_Batch_List(const QString &text, double duration_in_seconds);
