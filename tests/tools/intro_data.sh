#!/usr/bin/env bash
# The campaign intros' data as the data build makes it: each picture a 320 x 240 32-bit TGA from
# its PNG source, the voice an Ogg Vorbis file; a voice that cannot be written fails with one line
# naming the file and leaves nothing behind.
set -euo pipefail
texconv=$1
sndgen=$2
sources=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for intro in intro1 intro2; do
  "$texconv" "$work/$intro.tga" "$sources/$intro.png"
  header=$(head -c 18 "$work/$intro.tga" | od -An -tu1 -w18 | tr -s ' ' | sed 's/^ //')
  [ "$header" = "0 0 2 0 0 0 0 0 0 0 0 0 64 1 240 0 32 8" ] || { echo "$intro TGA header: $header"; exit 1; }
  [ "$(stat -c %s "$work/$intro.tga")" -eq $((18 + 320 * 240 * 4)) ]
done

"$sndgen" --voice "$work/intro1.ogg"
[ "$(head -c 4 "$work/intro1.ogg")" = "OggS" ] || { echo "no Ogg page"; exit 1; }
grep -q vorbis "$work/intro1.ogg" || { echo "no Vorbis stream"; exit 1; }
[ "$(stat -c %s "$work/intro1.ogg")" -gt 4000 ]

if "$sndgen" --voice "$work/none/intro1.ogg" 2>"$work/err" >/dev/null; then
  echo "a voice was written into a missing folder"; exit 1
fi
[ "$(wc -l <"$work/err")" -eq 1 ] || { cat "$work/err"; exit 1; }
grep -q "none/intro1.ogg" "$work/err" || { cat "$work/err"; exit 1; }
[ ! -e "$work/none" ]
if (cd "$work" && "$sndgen" --voice 2>/dev/null >/dev/null); then echo "--voice without a file succeeded"; exit 1; fi
[ ! -e "$work/--voice" ]
echo "intro data: ok"
