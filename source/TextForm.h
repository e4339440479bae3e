#pragma once

#include "source/CellValue.h"

// The text form of a value, as a sheet table reads it out.
QString textForm(const CellValue& value);

// Room for the text form of a number, date or truth value, which the forms below write into
// instead of making a string: they run for every such cell a table shows as text.
struct TextFormRoom
{
    char16_t units[48];
};
// The text form of a value of `kind` other than a text or error (empty for Absent), valid
// until `room` is used again.
QStringView textForm(ValueKind kind, double number, TextFormRoom& room);

// General format, at most 15 significant digits: 3, 2.5, 1E-6, 1E20, 1.23456789012346E17.
QString numberText(double value);
QStringView numberText(double value, TextFormRoom& room);
// The same text by the general way alone, every fraction rounded through to_chars: what
// numberText's shortcut for values of at most two decimals must agree with.
QStringView generalNumberText(double value, TextFormRoom& room);

// yyyy/M/d, then " H:mm:ss" when the time is not midnight; a serial below 1 (a time of day
// without a date) gives the time alone.
QString dateTimeText(double serial);
QStringView dateTimeText(double serial, TextFormRoom& room);

// A length of time in days as a sheet shows it in elapsed hours: "36:30", then ":ss" when the
// seconds are not 0 ("255:10:10").
QString durationText(double days);
QStringView durationText(double days, TextFormRoom& room);
