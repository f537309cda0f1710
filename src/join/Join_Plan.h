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

QString Join_Output_Path(const QString &folder); // concatenated.mpg
QStringList Join_Arguments(const QStringList &intermediates, const QString &output);

// The name shown in the order table: no folder, no extension.
QString Join_Display_Name(const QString &path);
