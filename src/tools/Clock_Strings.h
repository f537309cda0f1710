#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// Clock rendering "%02u:%02u:%02u.%03u" of a time in seconds (single precision, truncating).
QString Clock_String_From_Seconds(float x);

// Seconds of a timeline percentage p for a duration of D whole seconds: (D × p) / 100.
float Seconds_Of_Percent(quint64 duration_in_seconds, float p);

// The time at timeline percentage p of the exact duration (seconds, to the hundredth or finer):
// (D × p) / 100 in double precision, so that the last fraction of a second is reachable.
double Exact_Seconds_Of_Percent(double duration_in_seconds, float p);

// Clock rendering "%02u:%02u:%02u.%03u" of an exact time, truncated to the millisecond; a negative
// time reads 0.
QString Clock_String_From_Exact_Seconds(double x);

// The clock text at timeline percentage p of the exact duration.
QString Clock_String_Of_Percent(double duration_in_seconds, float p);

// Whole seconds rendered with integer arithmetic, milliseconds 0.
QString Clock_String_From_Whole_Seconds(quint64 t);

// The leading decimal number of a text, the way strtol reads it: blanks, an optional sign, digits;
// no digits give 0, and a number too long for 64 bits stops growing.
qint64 Leading_Integer(QStringView text);

// Readers of time texts; both are safe on short texts and read a negative field as 0. The hours
// field may be of any width ("120:00:00").
quint64 Return_Seconds_From_Duration_Str(const QString &text); // " HH:MM:SS.t"
quint64 Return_Seconds_From_VOB_Duration_Str(const QString &text); // "HH:MM:SS"

// The eleven characters after the first "Duration:" of an ffmpeg report, one more for each hours
// digit past two; empty when there is none.
QString Duration_Text_From_Report(const QString &report);

// The duration of a report to the hundredth, for checking that an output holds media; 0 when unreadable.
double Exact_Seconds_From_Report(const QString &report);
