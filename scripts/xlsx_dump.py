#!/usr/bin/env python3
"""Dumps an .xlsx file as JSON through openpyxl, an independent reader, for the tests.

Output: {"sheets": [{"name": ..., "cells": {"A1": [value, type, number_format], ...},
"widths": {"A": 12.0, ...}}, ...]} with the sheets in workbook order, one line per file given. type is openpyxl's
data type: s (string), n (number), b (boolean), d (date; the value in ISO form); a filled
cell adds its fill as a fourth item, [pattern, colour]. Cells that hold neither a value nor
a number format other than General nor a fill are left out. "bold" lists the cells in bold
type and "merged" the merged ranges ("A1:C1"), both sorted.

With "-" as the only argument the paths come from standard input, one a line, and each is
answered at once (a file openpyxl cannot read gives {"error": ...}): one run serves a whole
test program.
"""
import datetime
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def plain(value):
    if isinstance(value, datetime.timedelta):  # a length of time: its days
        return value.total_seconds() / 86400
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return value


def dump(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells = {}
        # The cells the file holds: iter_rows() would make every cell of the rectangle up to
        # the last one, a million rows for a sheet with one cell in its last row.
        for _, cell in sorted(ws._cells.items()):
            filled = cell.fill is not None and cell.fill.fill_type
            if cell.value is None and cell.number_format == "General" and not filled:
                continue
            cells[cell.coordinate] = [plain(cell.value), cell.data_type, cell.number_format]
            if filled:
                cells[cell.coordinate].append([cell.fill.fill_type, cell.fill.fgColor.rgb])
        widths = {}
        for dim in list(ws.column_dimensions.values()):
            if dim.customWidth and dim.min:
                for index in range(dim.min, (dim.max or dim.min) + 1):
                    widths[get_column_letter(index)] = dim.width
        bold = sorted(cell.coordinate for _, cell in ws._cells.items()
                      if cell.font is not None and cell.font.b)
        merged = sorted(str(cells_range) for cells_range in ws.merged_cells.ranges)
        sheets.append({"name": ws.title, "cells": cells, "widths": widths, "bold": bold,
                       "merged": merged})
    return {"sheets": sheets}


def answer(result):
    # Escaped: Qt's JSON reader drops a U+FEFF that begins a string written as it is.
    json.dump(result, sys.stdout, ensure_ascii=True, sort_keys=True)
    sys.stdout.write("\n")
    sys.stdout.flush()


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: xlsx_dump.py FILE.xlsx... | xlsx_dump.py -")
    if sys.argv[1:] == ["-"]:
        for line in sys.stdin:
            path = line.rstrip("\n")
            try:
                answer(dump(path))
            except Exception as error:  # the caller reports it against the file
                answer({"error": "%s: %s" % (type(error).__name__, error)})
        return
    for path in sys.argv[1:]:
        answer(dump(path))


if __name__ == "__main__":
    main()
