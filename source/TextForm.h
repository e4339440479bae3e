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
// `shape` is a Duration's (see CellValue).
QStringView textForm(ValueKind kind, double number, TextFormRoom& room, quint8 shape = 0);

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
// The same as a sheet shows it in an elapsed-time format of `shape` (ElapsedShape; None
// gives the form above): rounded to the smallest unit shown, carried into the larger ones
// ("[h]:mm" of 36:29:45 is "36:30"), the leading unit counting every whole one ("[mm]:ss" of
// 65 minutes is "65:00"), a length below zero with "-" before it.
QString durationText(double days, quint8 shape);
QStringView durationText(double days, quint8 shape, TextFormRoom& room);
