#!/usr/bin/python3
"""Dumps an .xlsx workbook as openpyxl reads it, for the differential reader test.

Usage: openpyxl_dump.py WORKBOOK.xlsx...
Prints one JSON line per workbook:
    {"path": ..., "sheets": [worksheet names in workbook order],
     "cells": [[sheet, row, column, kind, value, format id], ...]}
or {"path": ..., "error": "why openpyxl could not read it"},
with 0-based positions, kind one of text number datetime boolean error, and dates and times
as serial day numbers of the 1900 date system (whatever the workbook's own date system), so
the output compares directly with the reader's cells.
"""
import datetime
import json
import re
import sys
import warnings

import openpyxl

warnings.simplefilter("ignore")

EPOCH = datetime.datetime(1899, 12, 30)
# openpyxl keeps the _xHHHH_ escapes of control characters as written; the format says they
# stand for the character itself.
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def serial(value):
    if isinstance(value, datetime.timedelta):
        return value.total_seconds() / 86400.0
    if isinstance(value, datetime.time):
        return (value.hour * 3600 + value.minute * 60 + value.second
                + value.microsecond / 1e6) / 86400.0
    if not isinstance(value, datetime.datetime):
        value = datetime.datetime(value.year, value.month, value.day)
    days = (value - EPOCH).total_seconds() / 86400.0
    # The 1900 system counts a 29 February 1900: serials from 1 January to 28 February 1900
    # are one less (openpyxl shifts just those; earlier moments it takes as they are).
    return days - 1 if 1 < days < 61 else days


def dump(path):
    book = openpyxl.load_workbook(path, read_only=False, data_only=True)
    cells = []
    names = []
    for index, sheet in enumerate(book.worksheets):
        names.append(sheet.title)
        # The stored cells only: iter_rows() would visit every position of the used range,
        # millions of them in a sparse sheet.
        for _, cell in sorted(sheet._cells.items()):
            value = cell.value
            if value is None:
                continue
            if cell.data_type == "e":
                kind, out = "error", str(value)
            elif isinstance(value, bool):
                kind, out = "boolean", value
            elif isinstance(value, (int, float)):
                kind, out = "number", float(value)
            elif isinstance(value, (datetime.date, datetime.time, datetime.timedelta)):
                kind, out = "datetime", serial(value)
            else:
                kind = "text"
                out = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), str(value))
            cells.append([index, cell.row - 1, cell.column - 1, kind, out,
                          cell._style.numFmtId if cell.has_style else 0])
    return {"path": path, "sheets": names, "cells": cells}


if __name__ == "__main__":
    for path in sys.argv[1:]:
        try:
            out = dump(path)
        except Exception as e:  # report it and go on with the next workbook
            out = {"path": path, "error": "%s: %s" % (type(e).__name__, e)}
        # Escaped: Qt's JSON reader drops a U+FEFF that begins a string written as it is.
        print(json.dumps(out, ensure_ascii=True), flush=True)
