#!/usr/bin/env bash
# The pack tool end to end: a folder tree round-trips byte for byte, and missing, corrupt or
# foreign files fail with one line on standard error and a non-zero exit.
set -euo pipefail
dqk=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src/Data/sub" "$work/src/empty" "$work/src/Data/deep/er/still"
printf 'hello\n' >"$work/src/Data/a.txt"
head -c 300000 /dev/urandom >"$work/src/Data/sub/big.bin"
: >"$work/src/zero"
for i in $(seq 1 50); do printf '%s' "$i" >"$work/src/Data/deep/er/still/f$i"; done

"$dqk" create "$work/x.dqk" "$work/src"
"$dqk" extract "$work/x.dqk" "$work/out"
diff -r "$work/src" "$work/out"
[ "$("$dqk" cat "$work/x.dqk" data/A.TXT)" = hello ]
"$dqk" list "$work/x.dqk" | grep -qx 'Data/sub/big.bin 300000'
"$dqk" list "$work/x.dqk" | grep -qx 'empty/ 0'
# The same tree packs to the same bytes.
"$dqk" create "$work/y.dqk" "$work/out"
cmp "$work/x.dqk" "$work/y.dqk"

fails() {
  if "$@" 2>"$work/err" >/dev/null; then echo "succeeded: $*"; exit 1; fi
  [ "$(wc -l <"$work/err")" -eq 1 ] || { echo "not one line: $*"; cat "$work/err"; exit 1; }
}
for f in bad-magic span-past-end looping-folder truncated-table entry-past-folder-end; do
  fails "$dqk" list "$data/$f.dqk"
  fails "$dqk" extract "$data/$f.dqk" "$work/bad-$f"
done
fails "$dqk" list "$work/none.dqk"
fails "$dqk" list "$0"
fails "$dqk" cat "$work/x.dqk" none.txt

# Each codec round-trips a file of a few pages, alone and inside a compressed pack; a cut file
# fails cleanly.
mkdir -p "$work/small/sub"
printf 'hello\n' >"$work/small/a.txt"
head -c 70000 "$work/src/Data/sub/big.bin" >"$work/small/sub/mid.bin"
: >"$work/small/empty.txt"
for codec in LZIS LZSS ZLIB; do
  "$dqk" compress "$codec" "$work/small/sub/mid.bin" "$work/mid.$codec"
  [ "$(head -c 4 "$work/mid.$codec")" = "$codec" ]
  "$dqk" decompress "$work/mid.$codec" "$work/mid.$codec.out"
  cmp "$work/small/sub/mid.bin" "$work/mid.$codec.out"
  head -c 2000 "$work/mid.$codec" >"$work/cut.$codec"
  fails "$dqk" decompress "$work/cut.$codec" "$work/cut.out"
done
# A file that is itself a compressed block keeps its stored bytes in every kind of pack.
cp "$work/mid.LZIS" "$work/small/sub/already.lzis"
# A pack made with each codec stores the files compressed and gives back the original bytes.
# (The native file system finds names without regard to case: each pack gets a name of its own.)
n=0
for codec in LZIS LZSS ZLIB zlib; do
  n=$((n + 1))
  pack="$work/c$n.dqk" out="$work/c$n"
  "$dqk" create --compress "$codec" "$pack" "$work/small"
  grep -qa "$(tr a-z A-Z <<<"$codec")" "$pack"
  "$dqk" extract "$pack" "$out"
  diff -r "$work/small" "$out"
  [ "$("$dqk" cat "$pack" a.txt)" = hello ]
  "$dqk" list "$pack" | grep -qx 'sub/mid.bin 70000'
done
"$dqk" create "$work/plain.dqk" "$work/small"
"$dqk" extract "$work/plain.dqk" "$work/plain"
diff -r "$work/small" "$work/plain"
fails "$dqk" create --compress LZ77 "$work/bad.dqk" "$work/small"
echo "dqk_pack: ok"
