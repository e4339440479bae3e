#pragma once

#include "source/CellValue.h"

#include <QString>

// Telling date/time cells from plain numbers by their number format, shared by the .xls and
// .xlsx readers (both store a date as a serial number with a date format on the cell).

// What a number format shows a number as. The kind decides how a workbook of the 1904 date
// system is read: only what shows a calendar date counts from 1904; a time of day and a
// length of time are the same number in both systems.
enum class FormatKind : quint8
{
    Plain,     // a number
    Date,      // a calendar date, with or without a time ("yyyy-mm-dd", "m/d/yy h:mm")
    TimeOfDay, // a clock time without a date ("h:mm", "mm:ss")
    Elapsed    // a length of time ("[h]:mm", "[mm]:ss")
};

// The kind of a built-in format id: 14-17 and 22 dates, 18-21, 45 and 47 times of day, 46
// elapsed time; of the East-Asian ids 27-36 and 50-58, the Chinese ones that show only hours
// and minutes (32-35, 55, 56) are times of day and the rest dates.
FormatKind BuiltinFormatKind(int id);

// The kind of a format code, judged by its y, m, d, h and s outside quoted text,
// backslash-escaped characters and bracketed codes ([Red], [$-804], [>100]); the bracketed
// [h], [mm], [ss] make an elapsed time, an "m" beside h or s is minutes, and AM/PM is no
// month. "General" and pure number formats are plain.
FormatKind FormatCodeKind(const QString& code);

// The serial day number of the 1900 date system for a number shown in a format of `kind`
// (not Plain) in a workbook of the 1904 system (`date1904`) or the 1900 one.
double DateSerial1900(double value, FormatKind kind, bool date1904);

// What a cell holding `value` in a format of `kind` shows, for both readers: Number for a
// plain format; else, with `value` made the serial of the 1900 system (or left as the days of
// a length of time), DateTime or Duration. A value whose serial falls outside 0 .. 2,958,465
// (9999-12-31) is shown by no calendar (the spreadsheet fills the cell with #): it stays the
// number it is, whatever the format.
ValueKind ShownKind(FormatKind kind, bool date1904, double& value);

// Shorthands: the format shows a date or a time of any kind.
bool IsBuiltinDateFormat(int id);
bool IsDateFormatCode(const QString& code);
