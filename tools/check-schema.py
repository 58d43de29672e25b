#!/usr/bin/env python3
"""Checks the host database description (resources/schema/hostdb.json).

Usage: tools/check-schema.py [path-to-hostdb.json]
Prints one line per problem and exits with 1 when there is any.
"""
import json
import re
import sys
from pathlib import Path

TYPE_RE = re.compile(
    r"^(int|bigint|text|float|date|datetime|varchar\((\d+)\)|decimal\((\d+),(\d+)\))$")
NUMERIC = re.compile(r"^(int|bigint|float|decimal\(.*\))$")
COLUMN_KEYS = {"name", "type", "default", "notnull"}
TABLE_KEYS = {"name", "autoIncrement", "columns", "indexes"}
# MariaDB refuses identifiers longer than 64 characters
MAX_NAME = 64
# MariaDB's row limit in bytes; a utf8mb4 varchar(N) counts 4*N plus a 2-byte length
MAX_ROW_BYTES = 65535


def check(doc):
    problems = []
    bad = problems.append

    if doc.get("version") != 1:
        bad("version must be 1")
    tables = doc.get("tables")
    if not isinstance(tables, list) or not tables:
        bad("tables must be a non-empty list")
        return problems

    columns_of = {}  # lower-case table name -> {lower-case column: type}
    auto_of = {}     # lower-case table name -> autoIncrement
    for t in tables:
        name = t.get("name", "")
        where = "table %r" % name
        if not isinstance(name, str) or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            bad("%s: bad table name" % where)
            continue
        if len(name) > MAX_NAME:
            bad("%s: name longer than %d" % (where, MAX_NAME))
        if name.lower() in columns_of:
            bad("%s: defined twice (names compare without case)" % where)
            continue
        for k in set(t) - TABLE_KEYS:
            bad("%s: unknown key %r" % (where, k))
        if not isinstance(t.get("autoIncrement"), bool):
            bad("%s: autoIncrement must be true or false" % where)

        cols = t.get("columns") or []
        if not cols or cols[0].get("name") != "FID" or cols[0].get("type") not in ("int", "bigint"):
            bad("%s: the first column must be the integer FID" % where)
        seen = {}
        for col in cols:
            cname = col.get("name", "")
            cwhere = "%s column %r" % (where, cname)
            for k in set(col) - COLUMN_KEYS:
                bad("%s: unknown key %r" % (cwhere, k))
            if not isinstance(cname, str) or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", cname):
                bad("%s: bad column name" % cwhere)
                continue
            if cname.lower() in seen:
                bad("%s: defined twice (names compare without case)" % cwhere)
                continue
            ctype = col.get("type", "")
            m = TYPE_RE.match(ctype) if isinstance(ctype, str) else None
            if not m:
                bad("%s: type %r not allowed" % (cwhere, ctype))
                continue
            if m.group(3) and int(m.group(4)) > int(m.group(3)):
                bad("%s: decimal scale above precision" % cwhere)
            if "default" in col:
                d = col["default"]
                if isinstance(d, bool) or not isinstance(d, (str, int, float)):
                    bad("%s: default must be a string or a number" % cwhere)
                elif NUMERIC.match(ctype) and not isinstance(d, (int, float)):
                    bad("%s: numeric column with a non-numeric default" % cwhere)
                elif ctype == "text" and d != "":
                    # MariaDB gives text columns no literal default before 10.2
                    bad("%s: text columns take no default" % cwhere)
            if "notnull" in col and not isinstance(col["notnull"], bool):
                bad("%s: notnull must be true or false" % cwhere)
            seen[cname.lower()] = ctype
        row_bytes = sum(4 * int(m.group(2)) + 2 for m in
                        (TYPE_RE.match(ty) for ty in seen.values()) if m and m.group(2))
        if row_bytes > MAX_ROW_BYTES:
            bad("%s: varchar columns need %d bytes a row, MariaDB allows %d"
                % (where, row_bytes, MAX_ROW_BYTES))
        columns_of[name.lower()] = seen
        auto_of[name.lower()] = t.get("autoIncrement") is True

        for ix in t.get("indexes") or []:
            ixcols = ix.get("columns") or []
            if not ixcols:
                bad("%s: index without columns" % where)
            for ic in ixcols:
                if str(ic).lower() not in seen:
                    bad("%s: index on unknown column %r" % (where, ic))
                elif seen[str(ic).lower()] == "text":
                    bad("%s: index on text column %r" % (where, ic))
            if not isinstance(ix.get("unique"), bool):
                bad("%s: index %r needs unique true or false" % (where, ixcols))

    for s in doc.get("seed") or []:
        tname = str(s.get("table", ""))
        where = "seed of %r" % tname
        cols = columns_of.get(tname.lower())
        if cols is None:
            bad("%s: unknown table" % where)
            continue
        key = s.get("key") or []
        if not key:
            bad("%s: no key" % where)
        for k in key:
            if k.lower() not in cols:
                bad("%s: key column %r unknown" % (where, k))
        keys_seen = set()
        for row in s.get("rows") or []:
            for cname, value in row.items():
                ctype = cols.get(cname.lower())
                if ctype is None:
                    bad("%s: unknown column %r" % (where, cname))
                    continue
                if NUMERIC.match(ctype) and not isinstance(value, (int, float)):
                    bad("%s: %s=%r is not a number" % (where, cname, value))
                m = TYPE_RE.match(ctype)
                if m and m.group(2) and isinstance(value, str) and len(value) > int(m.group(2)):
                    bad("%s: %s=%r longer than %s" % (where, cname, value, ctype))
            if not auto_of[tname.lower()] and "FID" not in row:
                bad("%s: row %r needs an FID (the database gives none)" % (where, row))
            missing = [k for k in key if k not in row]
            if missing:
                bad("%s: row %r lacks key columns %r" % (where, row, missing))
                continue
            kv = tuple(row[k] for k in key)
            if kv in keys_seen:
                bad("%s: key %r given twice" % (where, kv))
            keys_seen.add(kv)
    return problems


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "resources" / "schema" / "hostdb.json"
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        print("%s: %s" % (path, e))
        return 1
    problems = check(doc)
    for p in problems:
        print("%s: %s" % (path, p))
    if not problems:
        n = len(doc["tables"])
        print("%s: %d tables, %d seed sets, fine" % (path, n, len(doc.get("seed") or [])))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
