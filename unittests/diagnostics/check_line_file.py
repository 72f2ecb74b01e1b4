#!/usr/bin/env python3
"""Reads a sensor-line CSV file with Python's csv module and checks its shape.

usage: check_line_file.py FILE MODEL ROWS COLUMNS
The file must have the model row, FRONT_DATA, ROWS rows of COLUMNS integers, BACK_DATA and
ROWS rows again, every line ending in CR LF.
"""
import csv
import sys


def main():
    path, model, rows, columns = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    if lines[-1] != b"" or any(b"\n" in l or b"\r" in l for l in lines[:-1]):
        sys.exit("lines do not all end in CR LF")
    with open(path, newline="") as f:
        table = list(csv.reader(f))
    expected = 2 * rows + 3
    if len(table) != expected:
        sys.exit(f"{len(table)} rows, expected {expected}")
    if table[0] != ["MODEL:" + model]:
        sys.exit(f"model row {table[0]}")
    if table[1] != ["FRONT_DATA"] or table[rows + 2] != ["BACK_DATA"]:
        sys.exit("section rows missing")
    for row in table[2:rows + 2] + table[rows + 3:]:
        if len(row) != columns or not all(v.isdigit() for v in row):
            sys.exit(f"bad data row {row}")


main()
