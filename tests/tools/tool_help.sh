#!/usr/bin/env bash
# Every tool: --help and -h print the usage on standard output and exit 0; a call without
# arguments prints it on standard error and fails. Each usage text ends with a line break.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for tool in "$@"; do
  name=$(basename "$tool")
  for flag in --help -h; do
    if ! "$tool" "$flag" >out 2>err; then echo "$name $flag: non-zero exit"; exit 1; fi
    [ -s err ] && { echo "$name $flag: wrote to standard error"; cat err; exit 1; }
    head -n 1 out | grep -q '^usage' || { echo "$name $flag: no usage on standard output"; exit 1; }
    [ "$(tail -c 1 out | od -An -c | tr -d ' ')" = '\n' ] || { echo "$name $flag: no final line break"; exit 1; }
  done
  # Nothing named after the flag was made (a folder "-h", say).
  [ -z "$(ls -A)" ] || [ "$(ls -A)" = "$(printf 'err\nout')" ] || { echo "$name made files"; ls -A; exit 1; }
  if "$tool" >out 2>err; then echo "$name without arguments: succeeded"; exit 1; fi
  [ -s out ] && { echo "$name without arguments: wrote to standard output"; exit 1; }
  grep -q 'usage' err || { echo "$name without arguments: no usage"; exit 1; }
  [ "$(tail -c 1 err | od -An -c | tr -d ' ')" = '\n' ] || { echo "$name: no final line break"; exit 1; }
done
echo "tool help: $# tools"
