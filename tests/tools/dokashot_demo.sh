#!/usr/bin/env bash
# dokashot --demo writes a PNG identical to the demo desktop's golden image; a wrong option fails.
set -euo pipefail
tool=$1 golden=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" --demo "$work/demo.png"
cmp "$work/demo.png" "$golden"
if "$tool" --shot "$work/x.png" 2>/dev/null; then echo "unknown option accepted"; exit 1; fi
[ ! -e "$work/x.png" ] || { echo "file written after a wrong call"; exit 1; }
if "$tool" --demo "$work/missing/dir/x.png" 2>/dev/null; then echo "unwritable path succeeded"; exit 1; fi
echo "dokashot demo: ok"
