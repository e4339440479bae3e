#pragma once

#include <QString>

// Telling date/time cells from plain numbers by their number format, shared by the .xls and
// .xlsx readers (both store a date as a serial number with a date format on the cell).

// True for the built-in format ids that show a date or a time: 14-22, 45-47 and the
// East-Asian ones 27-36 and 50-58.
bool IsBuiltinDateFormat(int id);

// True when a format code shows a date or a time: a y, m, d, h or s outside quoted text,
// backslash-escaped characters and bracketed codes ([Red], [$-804], [>100]); the elapsed-time
// codes [h], [mm], [ss] count as time. "General" and pure number formats are numbers.
bool IsDateFormatCode(const QString& code);
