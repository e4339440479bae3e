#!/usr/bin/env python3
"""Dumps an .xlsx file as JSON through openpyxl, an independent reader, for the tests.

Output: {"sheets": [{"name": ..., "cells": {"A1": [value, type, number_format], ...},
"widths": {"A": 12.0, ...}}, ...]} with the sheets in workbook order, one line per file given. type is openpyxl's
data type: s (string), n (number), b (boolean), d (date; the value in ISO form); a filled
cell adds its fill as a fourth item, [pattern, colour]. Cells that hold neither a value nor
a number format other than General nor a fill are left out.
"""
import datetime
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def plain(value):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return value


def dump(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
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
        sheets.append({"name": ws.title, "cells": cells, "widths": widths})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False, sort_keys=True)
    sys.stdout.write("\n")


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: xlsx_dump.py FILE.xlsx...")
    for path in sys.argv[1:]:
        dump(path)


if __name__ == "__main__":
    main()
