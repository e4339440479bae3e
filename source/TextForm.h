#pragma once

#include "source/CellValue.h"

// The text form of a value, as a sheet table reads it out.
QString textForm(const CellValue& value);

// General format, at most 15 significant digits: 3, 2.5, 1E-6, 1E20, 1.23456789012346E17.
QString numberText(double value);

// yyyy/M/d, then " H:mm:ss" when the time is not midnight; a serial below 1 (a time of day
// without a date) gives the time alone.
QString dateTimeText(double serial);
