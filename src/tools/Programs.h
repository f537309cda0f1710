#pragma once

#include <QString>

// Finds a bundled program: beside the executable, then ../libexec/kestrana/, then on PATH.
// Returns the path to try even when nothing was found, so that the failure names the program.
QString Find_Program(const QString &name, const QString &application_dir);

bool Program_Is_Present(const QString &path);

// Message and informative text for a missing program.
QString Missing_Program_Message(const QString &name);
QString Missing_Program_Informative(const QString &name);
