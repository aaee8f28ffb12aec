#!/usr/bin/env python3
"""Grows a shop's catalogue N times in place: every product (with its types and
variants) and every supplier item is copied N-1 times under fresh ids, the
copies' titles numbered. Credentials are shared through the pool keys, so stock
counts stay those of the originals. Used by bench/compare for a large shop.

    grow_shop.py DATABASE N
"""
import sqlite3
import sys

path, factor = sys.argv[1], int(sys.argv[2])
db = sqlite3.connect(path)


def copy_rows(table, shift, fix):
    columns = [row[1] for row in db.execute(f"PRAGMA table_info({table})")]
    rows = db.execute(f"SELECT {', '.join(columns)} FROM {table} ORDER BY id").fetchall()
    top = db.execute(f"SELECT COALESCE(MAX(id), 0) FROM {table}").fetchone()[0]
    shift[table] = top
    marks = ", ".join("?" * len(columns))
    for copy in range(1, factor):
        for row in rows:
            values = dict(zip(columns, row))
            values["id"] += copy * top
            fix(values, copy)
            db.execute(f"INSERT INTO {table} ({', '.join(columns)}) VALUES ({marks})", [values[c] for c in columns])


def numbered(values, copy):
    for column in ("title", "title_en"):
        if values.get(column):
            values[column] = f"{values[column]} {copy + 1}"


shift = {}
copy_rows("products", shift, numbered)
copy_rows("product_types", shift, lambda v, copy: v.update(product_id=v["product_id"] + copy * shift["products"]))
copy_rows("product_variants", shift, lambda v, copy: v.update(type_id=v["type_id"] + copy * shift["product_types"]))
copy_rows("supplier_items", shift, numbered)
db.commit()
