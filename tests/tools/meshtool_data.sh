#!/usr/bin/env bash
# The sample data's meshes and animations are exactly what the mesh tool makes today from their
# descriptions, and the tool refuses a broken description with one line naming the file and line.
set -euo pipefail
tool=$(realpath "$1")
data=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/../../tools/meshtool/make_sample_meshes.sh" "$tool" "$data" "$work"
count=0
while read -r f; do
  cmp "$work/$f" "$data/$f"
  count=$((count + 1))
done < <(cd "$work" && find . -name '*.smsh' -o -name '*.skmsh' -o -name '*.skanm' -o -name '*vmsh' -o -name '*vanm')
[ "$count" -ge 6 ] || { echo "only $count sample meshes"; exit 1; }
printf 'material m 0 0 1 1\nbox m min=0,0,0 max=1,1\n' >"$work/bad.shapes"
if "$tool" "$work/bad.smsh" "$work/bad.shapes" 2>"$work/err"; then echo "broken description accepted"; exit 1; fi
grep -q 'bad.shapes(2): ' "$work/err"
[ "$(wc -l <"$work/err")" -eq 1 ]
printf 'material m 0 0 1 1\nbox m min=0,0,0 max=170,1,1\n' >"$work/far.shapes"
if "$tool" "$work/far.smsh" "$work/far.shapes" 2>"$work/err"; then echo "a position beyond 16 bits accepted"; exit 1; fi
grep -q 'does not fit 16 bits' "$work/err"
[ ! -e "$work/far.smsh" ]
# glTF files whose sizes wrap in 64 bits: one line naming the file, a failing exit, no output.
testdata="$here/../data"
for f in mesh-accessor-count-overflow.gltf mesh-huge-index-count.gltf; do
  rc=0
  "$tool" "$work/g.smsh" "$testdata/$f" 2>"$work/err" || rc=$?
  [ "$rc" -eq 1 ] || { echo "$f: exit $rc"; cat "$work/err"; exit 1; }
  grep -q "$f: .*outside" "$work/err" && [ "$(wc -l <"$work/err")" -eq 1 ] ||
    { echo "$f: no one-line reason"; cat "$work/err"; exit 1; }
  [ ! -e "$work/g.smsh" ]
done
printf 'material m 0 0 1 1\nwalker m height=1.8\nbox m min=0,0,0 max=1,1,1\n' >"$work/mixed.animshapes"
if "$tool" "$work/mixed.skmsh" "$work/mixed.animshapes" 2>"$work/err"; then echo "a box in an animated description accepted"; exit 1; fi
grep -q 'mixed.animshapes(3): ' "$work/err"
printf 'material m 0 0 1 1\nwalker m height=1.8\n' >"$work/w.animshapes"
if "$tool" "$work/w.skanm" "$work/w.animshapes" 2>"$work/err"; then echo "an animation without its cycle accepted"; exit 1; fi
grep -q -- '--cycle' "$work/err"
# A folder or a missing file as the description: one line naming it, nothing written.
mkdir "$work/folder.shapes" "$work/folder.animshapes"
for pair in g.smsh:folder.shapes g.smsh:missing.shapes g.skmsh:folder.animshapes; do
  out=${pair%%:*} in=${pair#*:}
  if "$tool" "$work/$out" "$work/$in" 2>"$work/err"; then echo "$in accepted"; exit 1; fi
  case $in in
    folder.*) want="meshtool: $work/$in: is a folder, not a mesh description" ;;
    *) want="meshtool: $work/$in: no such file" ;;
  esac
  [ "$(cat "$work/err")" = "$want" ] || { echo "$in: $(cat "$work/err")"; exit 1; }
  [ ! -e "$work/$out" ]
done
echo "meshtool data: $count meshes and animations"
