#!/usr/bin/env python3
"""Writes the text map file that crash reports read, from an executable's symbols (nm).

Usage: mkmap.py EXECUTABLE OUT.map

Names are written decorated as Name@Scope@@ (behind a '?') so the reader can show Scope::Name;
code symbols are section 1, data symbols section 2; addresses are relative to the load base.
"""
import subprocess
import sys

CODE = set("TtWw")
DATA = set("DdBbRrVvGgSs")


def strip_params(name):
    name = name.replace("(anonymous namespace)", "anon")
    depth = 0
    for i, c in enumerate(name):
        if c == "<":
            depth += 1
        elif c == ">":
            depth = max(0, depth - 1)
        elif c == "(" and depth == 0 and i > 0:
            return name[:i]
    return name


def split_scopes(name):
    parts, depth, cur, i = [], 0, "", 0
    while i < len(name):
        c = name[i]
        if c == "<":
            depth += 1
        elif c == ">":
            depth = max(0, depth - 1)
        if depth == 0 and name.startswith("::", i):
            parts.append(cur)
            cur = ""
            i += 2
            continue
        cur += c
        i += 1
    parts.append(cur)
    return [p for p in parts if p]


def decorate(name):
    parts = split_scopes(strip_params(name))
    if not parts:
        return None
    clean = [p.replace(" ", "_").replace("@", "_") for p in parts]
    if len(clean) == 1:
        return clean[0]
    return "?" + clean[-1] + "@" + "@".join(reversed(clean[:-1])) + "@@"


def main():
    exe, out = sys.argv[1], sys.argv[2]
    lines = subprocess.run(["nm", "-C", "--defined-only", exe], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    code, data = [], []
    for line in lines:
        fields = line.split(" ", 2)
        if len(fields) != 3 or len(fields[1]) != 1:
            continue
        addr, kind, name = int(fields[0], 16), fields[1], fields[2]
        if addr > 0xFFFFFFFF:
            continue
        decorated = decorate(name)
        if not decorated:
            continue
        if kind in CODE:
            code.append((addr, decorated))
        elif kind in DATA:
            data.append((addr, decorated))
    obj = exe.rsplit("/", 1)[-1]
    with open(out, "w", newline="\r\n") as f:
        f.write(" " + obj + "\n\n")
        f.write("  Address         Publics by Value              Rva+Base       Lib:Object\n\n")
        for section, symbols in ((1, code), (2, data)):
            for addr, name in sorted(symbols):
                f.write(" %04x:%08x       %-40s %08x f   %s\n" % (section, addr, name, addr, obj))
        f.write("\n")


if __name__ == "__main__":
    main()
