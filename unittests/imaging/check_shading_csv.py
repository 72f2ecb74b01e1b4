#!/usr/bin/env python3
"""Reads a shading CSV file with Python's csv module and checks its form.

usage: check_shading_csv.py FILE ROWS LIMITS
LIMITS lists the columns' largest values as COUNTxLIMIT groups, e.g. 24x1023,4x255.
The file must hold exactly ROWS rows of as many unsigned decimal fields as LIMITS names,
each within its column's limit, with no header, every line ending in CR LF.
"""
import csv
import sys


def main():
    path, rows = sys.argv[1], int(sys.argv[2])
    limits = []
    for group in sys.argv[3].split(","):
        count, limit = group.split("x")
        limits += [int(limit)] * int(count)
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    if lines[-1] != b"" or any(b"\n" in l or b"\r" in l for l in lines[:-1]):
        sys.exit("lines do not all end in CR LF")
    with open(path, newline="") as f:
        table = list(csv.reader(f))
    if len(table) != rows:
        sys.exit(f"{len(table)} rows, expected {rows}")
    for number, row in enumerate(table, 1):
        if len(row) != len(limits):
            sys.exit(f"line {number}: {len(row)} fields, expected {len(limits)}")
        for column, (field, limit) in enumerate(zip(row, limits), 1):
            if not field.isdigit() or int(field) > limit:
                sys.exit(f"line {number}, column {column}: {field!r} not within 0-{limit}")


main()
