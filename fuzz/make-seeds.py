#!/usr/bin/env python3
"""Writes the fuzz reproducers too large to commit: deep nesting and long names.

Usage: make-seeds.py OUTDIR   (one folder per fuzz target below OUTDIR)
"""
import os
import sys


def write(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def main():
    out = sys.argv[1]
    deep = 80000
    # Taobao answers nested past the parser's limit: printing them used to overflow the stack.
    write(out, "fuzz_json", "deep-arrays", "[" * deep + "1" + "]" * deep)
    write(out, "fuzz_json", "deep-objects", '{"o":' * deep + "1" + "}" * deep)
    write(out, "fuzz_json", "deep-error", '{"error_response":{"code":' + "[" * deep + "]" * deep + "}}")
    write(out, "fuzz_json", "deep-orders",
          '{"trades":{"trade":[{"tid":1,"orders":' + '{"order":[' * 40000 + "]}" * 40000 + "}]}}")
    # Filters nested past the parser's limit.
    write(out, "fuzz_filter", "parentheses", "(" * 30000 + "a = 1" + ")" * 30000)
    write(out, "fuzz_filter", "nots", "not " * 50000 + "a = 1")
    write(out, "fuzz_filter", "not-parentheses", "(not " * 20000 + "a = 1" + ")" * 20000)
    # Long names outside GBK (mode byte 0: UTF-8; 1: raw UTF-16).
    write(out, "fuzz_mnemonic", "emoji", b"\x00" + ("\U0001F600" * 100000).encode("utf-8"))
    write(out, "fuzz_mnemonic", "thai", b"\x00" + ("\u0e01" * 100000).encode("utf-8") + "中".encode("utf-8"))
    write(out, "fuzz_mnemonic", "lone-surrogates", b"\x01" + b"\x3d\xd8" * 100000)
    # A template with many subreport controls that each hold the template itself.
    controls = ",".join('{"type":"subReport","name":"S%d","reportFile":"input.grf","canGrow":true}' % i
                        for i in range(200))
    write(out, "fuzz_report", "self-200",
          '{"format":"vuziv-report","version":1,"sections":[{"kind":"reportHeader","height":1,"controls":[%s]}]}'
          % controls)


if __name__ == "__main__":
    main()
