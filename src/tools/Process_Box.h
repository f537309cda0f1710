#pragma once

#include "tools/Confinement.h"

#include <QString>
#include <QStringList>

class QProcess;

// The box every child program runs in. On Linux it is Landlock (file access from the run's plan,
// no TCP where the kernel can refuse it) with no new privileges; where the kernel has no Landlock,
// children run unconfined and Confinement_Line() says so. Another platform plugs its own box in here.

// The kernel's Landlock version, 0 when there is none (or not on Linux).
int Landlock_Version();
bool Confinement_Available();
// No TCP or UDP out of the box: Landlock's network rules or the socket filter.
bool Confinement_Denies_Network();
// "confinement: on" or "confinement: not available on this system", for --locations and About.
QString Confinement_Line();

// The folder every run may read and write beside its own files (this copy's work folder).
void Set_Confinement_Work_Folder(const QString &folder);
QString Confinement_Work_Folder();

// Off: children run unconfined even where a box is available (tests that show what the box prevents).
void Set_Confinement_Enabled(bool enabled);
bool Confinement_Enabled();

// Starts the program in its box: the protocol whitelist goes into ffmpeg's and ffprobe's arguments,
// and the run may touch only what Plan_Box allows for its arguments, inputs and outputs.
void Start_In_Box(QProcess &process, const QString &program, const QStringList &arguments,
                  const QStringList &outputs, const QStringList &inputs = {});

// The plan Start_In_Box applies (the program resolved on PATH as QProcess would).
Box_Plan Plan_For_Run(const QString &program, const QStringList &arguments, const QStringList &outputs,
                      const QStringList &inputs);
