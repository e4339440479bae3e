#!/usr/bin/python3
"""Dumps an .xls workbook as xlrd reads it, for the differential test of our own reader.

Output (JSON on stdout): {"sheets": [{"name": ..., "cells": [[row, col, kind, value], ...]}]}
or {"error": "..."}. Kinds: text, number, date, boolean, error; empty and blank cells are left
out. Dates are serial numbers of the 1900 date system whatever the workbook's own system:
in a 1904 workbook a cell whose format shows a calendar date moves by 1462 days, while a
time of day ("h:mm") or a length of time ("[h]:mm") keeps its number.
"""
import json
import re
import sys

import xlrd

KINDS = {
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "boolean",
    xlrd.XL_CELL_ERROR: "error",
}


ELAPSED = re.compile(r"\[(h+|m+|s+)\]", re.IGNORECASE)
LITERALS = re.compile(r'"[^"]*"|\\.|_.|\*.|\[[^\]]*\]|am/pm|a/p', re.IGNORECASE)


def shows_calendar_date(book, cell):
    """True when the cell's number format shows a year, a day or a month."""
    xf = book.xf_list[cell.xf_index] if cell.xf_index is not None else None
    fmt = book.format_map.get(xf.format_key) if xf is not None else None
    code = fmt.format_str if fmt is not None else ""
    if ELAPSED.search(code):
        return False
    letters = re.findall(r"y+|m+|d+|h+|s+", LITERALS.sub("", code).lower())
    for i, run in enumerate(letters):
        if run[0] in "yd":
            return True
        if run[0] == "m":
            after_hours = i > 0 and letters[i - 1][0] == "h"
            before_seconds = i + 1 < len(letters) and letters[i + 1][0] == "s"
            if not (after_hours or before_seconds):
                return True
    return False


def dump(path):
    book = xlrd.open_workbook(path, on_demand=True, formatting_info=True,
                              logfile=open("/dev/null", "w"))
    sheets = []
    for index in range(book.nsheets):
        name = book.sheet_names()[index]
        try:
            sheet = book.sheet_by_index(index)
        except Exception as e:  # one sheet that xlrd cannot load
            sheets.append({"name": name, "error": "%s: %s" % (type(e).__name__, e)})
            continue
        cells = []
        for r in range(sheet.nrows):
            for c, cell in enumerate(sheet.row(r)):
                kind = KINDS.get(cell.ctype)
                if kind is None:
                    continue
                value = cell.value
                if kind == "date" and book.datemode == 1 and shows_calendar_date(book, cell):
                    value += 1462
                elif kind == "boolean":
                    value = bool(value)
                elif kind == "error":
                    value = xlrd.error_text_from_code.get(value, "#N/A")
                cells.append([r, c, kind, value])
        sheets.append({"name": name, "cells": cells})
        book.unload_sheet(index)
    return {"sheets": sheets}


def main():
    try:
        result = dump(sys.argv[1])
    except Exception as e:
        result = {"error": "%s: %s" % (type(e).__name__, e)}
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
