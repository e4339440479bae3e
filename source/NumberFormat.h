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
// number it is, whatever the format. A length of time may also be as far below zero.
ValueKind ShownKind(FormatKind kind, bool date1904, double& value);

// The shape of an elapsed-time format in one byte, so that a cell can carry it in a spare byte:
// bits 0-1 the leading unit (1 [h], 2 [m], 3 [s]; 0 no shape, a length of time shown as
// durationText's default form), bit 2 the leading unit in two digits ([hh]), bits 3-4 how many
// units follow it (":mm", ":mm:ss"), bits 5-6 the decimal places of the seconds (".0" to
// ".000"). Separators, literal texts and colours are not kept: "[h]\"小时\"mm\"分\"" has the
// shape of "[h]:mm", the nearest a cell can carry.
namespace ElapsedShape {
constexpr quint8 None = 0, Hours = 1, Minutes = 2, Seconds = 3;
constexpr quint8 make(quint8 lead, bool wide, int following, int places)
{
    return quint8(lead | (wide ? 4 : 0) | following << 3 | places << 5);
}
constexpr quint8 lead(quint8 shape)
{
    return shape & 3;
}
constexpr bool wide(quint8 shape)
{
    return shape & 4;
}
constexpr int following(quint8 shape)
{
    return (shape >> 3) & 3;
}
constexpr int places(quint8 shape)
{
    return (shape >> 5) & 3;
}
// Whether a shape led by `lead` with `following` units after it ends with the seconds, the
// only unit that carries decimal places.
constexpr bool endsInSeconds(quint8 lead, int following)
{
    return lead == Seconds || (lead == Hours && following == 2) ||
           (lead == Minutes && following == 1);
}
// Built-in format 46, "[h]:mm:ss".
constexpr quint8 Builtin46 = make(Hours, false, 2, 0);
} // namespace ElapsedShape

// The shape of a format code of the Elapsed kind (None for another), judged by its first
// section: the first bracketed [h], [m] or [s] leads, the m and s after it follow, and the
// 0s after a "." that follows the seconds are their places (at most 3).
quint8 ElapsedShapeOf(const QString& code);
// The format code of a shape other than None: "[h]:mm", "[mm]:ss", "[s].00".
QString ElapsedShapeCode(quint8 shape);
// Every shape ElapsedShapeOf gives, numbered from 0 (a writer declares a format for each).
constexpr int ElapsedShapeCount = 30;
quint8 ElapsedShapeAt(int index);
// The number of a shape, -1 for None or a byte no format gives.
int ElapsedShapeIndex(quint8 shape);

// What a reader keeps of a cell's number format: its kind, and an elapsed time's shape.
struct CellFormat
{
    FormatKind kind = FormatKind::Plain;
    quint8 shape = ElapsedShape::None;
};
CellFormat BuiltinCellFormat(int id);
CellFormat CodeCellFormat(const QString& code);

// Shorthands: the format shows a date or a time of any kind.
bool IsBuiltinDateFormat(int id);
bool IsDateFormatCode(const QString& code);
