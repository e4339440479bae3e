#!/usr/bin/python3
"""The merge benchmark's job done the common Python way, to set our tool's figures against.

Reads WORKBOOK with xlrd, matches the two sheets by KEY with pandas/numpy and writes, like
`qinghe-merge-cli both`, the side-by-side comparison into Sheet1 and the merged table of the
ticked fields into Sheet2 of a new .xlsx with openpyxl, data cells in text format "@". A key
matches the first record, in ascending key order, whose key begins with it (the partial-key
search), found by binary search over the sorted keys.

usage: bench_merge_pandas.py WORKBOOK FIRST SECOND KEY OUTPUT.xlsx FIRST_FIELDS SECOND_FIELDS
       (the ticked fields of each sheet, separated by ",")
"""
import sys

import numpy as np
import openpyxl
import pandas as pd
import xlrd
from openpyxl.cell import WriteOnlyCell


def read_sheet(book, name):
    sheet = book.sheet_by_name(name)
    header = [str(v) for v in sheet.row_values(0)]
    values, texts = [], []
    for r in range(1, sheet.nrows):
        row_values, row_texts = [], []
        for cell in sheet.row(r):
            if cell.ctype == xlrd.XL_CELL_DATE:
                when = xlrd.xldate.xldate_as_datetime(cell.value, book.datemode)
                row_values.append(when)
                row_texts.append("%d/%d/%d" % (when.year, when.month, when.day))
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                v = cell.value
                row_values.append(v)
                row_texts.append(str(int(v)) if v.is_integer() else "%.15g" % v)
            elif cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                row_values.append(None)
                row_texts.append("")
            else:
                row_values.append(cell.value)
                row_texts.append(str(cell.value))
        values.append(row_values)
        texts.append(row_texts)
    return pd.DataFrame(values, columns=header), pd.DataFrame(texts, columns=header)


def locate(keys, other_keys):
    """Per key: the position of the record of other_keys it matches, or -1."""
    other = np.asarray(other_keys, dtype=object)
    order = np.argsort(other, kind="stable")
    ordered = other[order]
    at = np.searchsorted(ordered, np.asarray(keys, dtype=object))
    found = np.full(len(keys), -1)
    for i, (k, p) in enumerate(zip(keys, at)):
        if k and p < len(ordered) and ordered[p].startswith(k):
            found[i] = order[p]
    return found


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    path, first_name, second_name, key, output = sys.argv[1:6]
    ticked = [sys.argv[6].split(","), sys.argv[7].split(",")]
    book = xlrd.open_workbook(path)
    first, first_text = read_sheet(book, first_name.rstrip("$"))
    second, second_text = read_sheet(book, second_name.rstrip("$"))

    located = locate(first_text[key].tolist(), second_text[key].tolist())
    matched = located >= 0
    first_only = ~matched & (first_text[key] != "").to_numpy()
    second_only = (locate(second_text[key].tolist(), first_text[key].tolist()) < 0) & (
        second_text[key] != "").to_numpy()

    wb = openpyxl.Workbook(write_only=True)
    sheet1, sheet2 = wb.create_sheet("Sheet1"), wb.create_sheet("Sheet2")
    wb.create_sheet("Sheet3")

    def text_cells(sheet, values):
        cells = []
        for v in values:
            cell = WriteOnlyCell(sheet, value=v)
            cell.number_format = "@"
            cells.append(cell)
        return cells

    def typed(row):
        return [None if pd.isna(v) else v for v in row]

    n1 = len(first.columns)
    sheet1.append(list(first.columns) + list(second.columns))
    left = first_text[matched].itertuples(index=False)
    right = second_text.iloc[located[matched]].itertuples(index=False)
    for a, b in zip(left, right):
        sheet1.append(text_cells(sheet1, list(a) + list(b)))
    sheet1.append([])
    for row in first[first_only].itertuples(index=False):
        sheet1.append(text_cells(sheet1, typed(row)))
    sheet1.append([])
    for row in second[second_only].itertuples(index=False):
        sheet1.append([None] * n1 + text_cells(sheet1, typed(row)))

    plan = [(0, f) for f in ticked[0]] + [(1, f) for f in ticked[1]]
    sheet2.append([f for _, f in plan])
    left = first_text[matched][ticked[0]].itertuples(index=False)
    right = second_text.iloc[located[matched]][ticked[1]].itertuples(index=False)
    for a, b in zip(left, right):
        sheet2.append(text_cells(sheet2, list(a) + list(b)))
    sheet2.append(["以下是表一有而表二无的记录"])
    sheet2.append([])
    for row in first_text[first_only][ticked[0]].itertuples(index=False):
        sheet2.append(text_cells(sheet2, list(row) + [None] * len(ticked[1])))
    sheet2.append(["以下是表二有而表一无的记录"])
    sheet2.append([])
    # A first-sheet column whose field the second sheet has shows the second sheet's value.
    lower = [f.lower() for _, f in plan]
    fill = {}
    for name in first.columns:
        if name in second.columns and name.lower() in lower:
            p = lower.index(name.lower())
            if plan[p][0] == 0:
                fill[p] = name
    for row in second_text[second_only].to_dict("records"):
        values = [fill.get(p) and row[fill[p]] if side == 0 else row[f]
                  for p, (side, f) in enumerate(plan)]
        sheet2.append(text_cells(sheet2, values))
    wb.save(output)


if __name__ == "__main__":
    main()
