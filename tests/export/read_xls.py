#!/usr/bin/python3
"""Reads an .xls file with xlrd (an independent reader) and prints what it
found as JSON on standard output.

usage: read_xls.py FILE [cells|ids]
  cells: every cell of every sheet as [type, value] ([type, value, date tuple]
         for dates)
  ids:   per sheet its header row and the values of its first column below it
Anything xlrd reports while reading goes into "warnings".
"""
import io
import json
import sys

import xlrd

TYPES = {
    xlrd.XL_CELL_EMPTY: "empty",
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "boolean",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}


def main():
    path = sys.argv[1]
    mode = sys.argv[2] if len(sys.argv) > 2 else "cells"
    log = io.StringIO()
    book = xlrd.open_workbook(path, logfile=log, formatting_info=True)
    out = {"datemode": book.datemode, "sheets": []}
    for sheet in book.sheets():
        s = {"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols}
        if mode == "ids":
            s["header"] = sheet.row_values(0) if sheet.nrows else []
            s["ids"] = sheet.col_values(0, 1) if sheet.ncols else []
        else:
            rows = []
            for r in range(sheet.nrows):
                row = []
                for c in range(sheet.ncols):
                    cell = sheet.cell(r, c)
                    kind = TYPES.get(cell.ctype, str(cell.ctype))
                    if cell.ctype == xlrd.XL_CELL_DATE:
                        row.append([kind, cell.value, list(xlrd.xldate_as_tuple(cell.value, book.datemode))])
                    else:
                        row.append([kind, cell.value])
                rows.append(row)
            s["cells"] = rows
        out["sheets"].append(s)
    out["warnings"] = log.getvalue()
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
