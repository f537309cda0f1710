#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a child program may touch. Media files come from anywhere, and demuxers follow names found
// inside them (playlists, concat lists) or have bugs that run code: each run is allowed only the
// files its own command names, the work folder, its outputs' folders and the system it runs on.

enum class Program_Family { Ffmpeg, Ffprobe, Other };

// By the program's file name: a fake standing in for ffmpeg under another name is "Other".
Program_Family Program_Family_Of(const QString &program);

// "-protocol_whitelist file,pipe" ahead of every input of an ffmpeg run (a per-input option) and
// ahead of an ffprobe's input, so that no name inside a file can reach a URL; other programs'
// arguments stay as they are.
QStringList Protocol_Confined_Arguments(Program_Family family, const QStringList &arguments);

enum class Box_Access {
    Read, // files and folders beneath: read
    Read_Execute, // also run programs and map libraries from there
    Read_Write, // beneath a folder: read, create files, write them
    Device, // a device node: read and write
};

struct Box_Rule
{
    QString path;
    Box_Access access = Box_Access::Read;
    friend bool operator==(const Box_Rule &a, const Box_Rule &b)
    {
        return a.path == b.path && a.access == b.access;
    }
};

struct Box_Request
{
    QString program; // absolute path of the program to run
    QStringList arguments; // exactly as the program gets them
    QStringList inputs; // files it reads that its arguments do not name
    QStringList outputs; // files it writes
    QString work_folder; // empty: none
    QString working_folder; // relative names resolve against it
};

struct Box_Plan
{
    QList<Box_Rule> rules;
    bool no_network = true; // no TCP bind or connect
};

// The folders and files every program needs to start and run: its libraries, ld.so's cache,
// the processor count. Folders that do not exist on a system are left out when the rules are applied.
QList<Box_Rule> System_Box_Rules();

// The files a run reads by its own argument list: every "-i" value and every absolute path.
QStringList Named_Inputs(const QStringList &arguments, const QString &working_folder);

// The player runs inside this process and cannot be boxed: GStreamer is kept from following playlists
// (HLS, DASH, Smooth Streaming), which fetch the files and addresses named inside a "video". The value
// for GST_PLUGIN_FEATURE_RANK, after what the user set there.
QByteArray Player_Feature_Ranks(const QByteArray &existing);

// The rules for one run: the system's, the program's folder, the named and declared inputs (each
// file alone), the work folder and the folder of every output. Paths are cleaned and a rule is not repeated.
Box_Plan Plan_Box(const Box_Request &request);
