#!/usr/bin/python3
"""The merge benchmark's job done the common Python way, to set our tool's figures against.

Reads WORKBOOK with xlrd, joins the two sheets by KEY with pandas and writes, like
`qinghe-merge-cli both`, the side-by-side comparison into Sheet1 and the merged table (every
field of the first sheet, the second sheet's fields the first lacks) into Sheet2 of a new
.xlsx with openpyxl, data cells in text format "@". The benchmark's keys are fixed-width, so
the plain join matches what the partial-key search matches.

usage: bench_merge_pandas.py WORKBOOK FIRST SECOND KEY OUTPUT.xlsx
"""
import datetime
import sys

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


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    path, first_name, second_name, key, output = sys.argv[1:]
    book = xlrd.open_workbook(path)
    first, first_text = read_sheet(book, first_name.rstrip("$"))
    second, second_text = read_sheet(book, second_name.rstrip("$"))

    # Per first record: the position of the second record with its key (first one), or -1.
    second_pos = pd.Series(range(len(second_text)), index=second_text[key])
    second_pos = second_pos[~second_pos.index.duplicated()]
    located = first_text[key].map(second_pos).fillna(-1).astype(int)
    matched = located >= 0
    first_only = ~matched & (first_text[key] != "")
    second_only = ~second_text[key].isin(set(first_text[key])) & (second_text[key] != "")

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

    n1 = len(first.columns)
    sheet1.append(list(first.columns) + list(second.columns))
    left = first_text[matched].itertuples(index=False)
    right = second_text.iloc[located[matched]].itertuples(index=False)
    for a, b in zip(left, right):
        sheet1.append(text_cells(sheet1, list(a) + list(b)))
    sheet1.append([])
    for row in first[first_only].itertuples(index=False):
        sheet1.append(text_cells(sheet1, [None if pd.isna(v) else v for v in row]))
    sheet1.append([])
    for row in second[second_only].itertuples(index=False):
        sheet1.append([None] * n1 + text_cells(sheet1, [None if pd.isna(v) else v for v in row]))

    extra = [c for c in second.columns if c not in first.columns]
    common = [c for c in first.columns if c in second.columns]
    sheet2.append(list(first.columns) + extra)
    left = first_text[matched].itertuples(index=False)
    right = second_text.iloc[located[matched]][extra].itertuples(index=False)
    for a, b in zip(left, right):
        sheet2.append(text_cells(sheet2, list(a) + list(b)))
    sheet2.append(["以下是表一有而表二无的记录"])
    sheet2.append([])
    for row in first_text[first_only].itertuples(index=False):
        sheet2.append(text_cells(sheet2, list(row) + [None] * len(extra)))
    sheet2.append(["以下是表二有而表一无的记录"])
    sheet2.append([])
    fill = second_text[second_only]
    for own, row in zip(fill[common].itertuples(index=False), fill[extra].itertuples(index=False)):
        by_name = dict(zip(common, own))
        sheet2.append(text_cells(sheet2, [by_name.get(c) for c in first.columns] + list(row)))
    wb.save(output)


if __name__ == "__main__":
    main()
