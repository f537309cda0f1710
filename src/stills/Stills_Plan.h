#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// "yyyy-MM-dd-HH-mm-ss.png" of the local time of a capture.
QString Capture_File_Name(const QDateTime &when);

// "-ss" before "-i": seek to the frame, then write one.
QStringList Single_Frame_Arguments(const QString &clock, const QString &input, const QString &output);

// The leading integer of a text: blanks, an optional sign, digits; no digits give 0.
int Leading_Int(const QString &text);

// Seconds 1, 1 + I, ... below D; none when D ≤ 1.
QList<quint64> Frame_Seconds(quint64 duration, int interval);

QString Frame_Path(const QString &folder, quint64 number); // frame%08d.png
QString Webp_Output_Path(const QString &folder); // output.webp
// The names a series of that many frames writes into its folder, output.webp included for WebP.
QStringList Frame_Series_File_Names(qsizetype frames, bool webp);

QStringList Img2webp_Arguments(int loops, const QStringList &frames, const QString &output);
