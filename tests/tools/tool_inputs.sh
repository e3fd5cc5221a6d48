#!/usr/bin/env bash
# Every verb of every tool that reads a file, given in its place a file that is missing, empty,
# random bytes, cut short, a folder, a FIFO or one it cannot read: a line "FILE: what is wrong"
# naming the file as given, a non-zero exit, no crash, no hang and nothing written. Then every
# verb that writes, given an output it cannot write (standard output, a file or a folder): one
# line on standard error naming it with the reason, and a non-zero exit.
# Usage: tool_inputs.sh SOURCE_DIR dqk apftool dokashot meshtool texconv uiart sndgen moviegen
#        zunrealm realmgen vqstest zun
set -euo pipefail
src=$1 dqk=$2 apftool=$3 dokashot=$4 meshtool=$5 texconv=$6 uiart=$7 sndgen=$8 moviegen=$9
zunrealm=${10} realmgen=${11} vqstest=${12} zun=${13}
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
work=$(pwd -P)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

# A file the tool cannot read: one without read permission; root reads those, so there it is a
# FIFO, which no tool may open (a read from it would wait for a writer that never comes).
if [ "$(id -u)" -eq 0 ]; then
  unreadable_fault='is not a plain file'
  make_unreadable() { mkfifo "$1"; }
else
  unreadable_fault='cannot be read (Permission denied)'
  make_unreadable() { cp "$2" "$1"; chmod 000 "$1"; }
fi

# The good inputs the damaged ones are made from, one per kind.
mkdir out good good/tree good/tree/sub good/realm good/scripts
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf good/font.ttf
"$apftool" build good/font.ttf 14 good/font.apf 20-7E
seq 1 40000 >good/tree/numbers.txt
echo hello >good/tree/sub/hello.txt
"$dqk" compress ZLIB good/tree/numbers.txt good/numbers.zlib
"$dqk" create good/archive.dqk good/tree
cp "$src/tests/data/doka-layout-expansions.ini" good/doka-layout-expansions.ini
cp "$src/tests/data/doka-bridge-dialog.ini" good/doka-bridge-dialog.ini
cp "$src/data/Data/Entities/decorations/column/column.shapes" good/column.shapes
cp "$src/data/Data/Entities/units/unit/unit.animshapes" good/unit.animshapes
printf 'material cloth 0 0 1 1\nflag cloth base=0,0,0 size=1,1 cells=2,2\n' >good/flag.animshapes
cp "$src/tests/data/mesh-triangle.gltf" good/triangle.gltf
cp "$src/tests/data/doka-demo-desktop-320x240.png" good/picture.png
cp "$src/data/Data/doka/art/gallery.art" good/gallery.art
head -c 65536 /dev/zero | tr '\0' '\100' >good/height.raw
"$zunrealm" new good/realm 100
cp "$src/data/Data/pathfind.ini" good/pathfind.ini
cp "$src/data/Missions/Campaign/Ford/realm.gen" good/realm.gen
printf 'void main() {\n  WriteLn("x");\n}\n// expect: x\n' >good/scripts/one.vqs

# Bytes that are no file of any kind, the same at every run.
random_bytes() { printf 'PK\003\004\000\377\376\001binary\033\177[\200\n\001\002=\r\n\376%.0s' $(seq 1 20); }

# Makes case/NAME from good/NAME: missing, empty, random, cut (the first half, at least the
# first 40 bytes off the end), folder, fifo or unreadable.
make_input() {
  local case=$1 name=$2 good=good/$2 size at=lane-$lane/$1
  mkdir -p "$at"
  rm -rf "${at:?}/$name"
  case $case in
    missing) ;;
    empty) : >"$at/$name" ;;
    random) random_bytes >"$at/$name" ;;
    cut) size=$(stat -c %s "$good"); head -c "$(( size / 2 < size - 40 ? size / 2 : size - 40 ))" "$good" >"$at/$name" ;;
    folder) mkdir "$at/$name" ;;
    fifo) mkfifo "$at/$name" ;;
    unreadable) make_unreadable "$at/$name" "$good" ;;
  esac
}

# The fault each case must name (in $fault) where the tool's own format does not decide the words.
fault_of() {
  case $1 in
    missing) fault='no such file' ;;
    empty) fault='is empty' ;;
    folder) fault='is a folder' ;;
    fifo) fault='is not a plain file' ;;
    unreadable) fault=$unreadable_fault ;;
    *) fault='' ;;
  esac
}

# The checks run in lanes at once (a row of the table, the realms, the rest), each in its own
# folder lane-NAME; check counts its refusals there.
lane=main
# check CASE FILE FAULT COMMAND...: the command fails as described; @OUT in it is a fresh output
# path that must stay unwritten. Shell built-ins only, to keep the many runs quick.
check() {
  local case=$1 file=$2 fault=$3 status=0 dir=$work/lane-$lane
  shift 3
  mkdir -p "$dir/out"
  local args=("${@//@OUT/$dir/out/result}")
  timeout 30 "${args[@]}" >"$dir/stdout.txt" 2>"$dir/stderr.txt" </dev/null || status=$?
  local said
  said=$(<"$dir/stderr.txt")$'\n'$(<"$dir/stdout.txt")
  if [ $status -eq 0 ] || [ $status -ge 124 ]; then
    echo "$case: exit $status from: $*"; echo "$said"; exit 1
  fi
  # The line naming the file says what is wrong with it; a text format's fault may name its
  # line as FILE(LINE): WHAT.
  if [[ $said != *"$file: $fault"* ]] &&
     ! { [ -z "$fault" ] && [[ $said =~ "$file"\([0-9]+\):\  ]]; }; then
    echo "$case: no \"$file: $fault...\" from: $*"; echo "$said"; exit 1
  fi
  local written=("$dir"/out/*)
  [ ! -e "${written[0]}" ] || { echo "$case: wrote ${written[*]} from: $*"; exit 1; }
  echo "$case" >>"$dir/checked"
}

# check_out CASE NAME FAULT STDOUT COMMAND...: the command fails with exactly one line on
# standard error, "...NAME: FAULT..." (FAULT an extended regular expression); STDOUT is full,
# closed or kept.
check_out() {
  local case=$1 name=$2 fault=$3 to=$4 status=0 dir=$work/lane-$lane
  shift 4
  mkdir -p "$dir"
  case $to in
    full) timeout 30 "$@" >/dev/full 2>"$dir/stderr.txt" </dev/null || status=$? ;;
    closed) timeout 30 "$@" >&- 2>"$dir/stderr.txt" </dev/null || status=$? ;;
    *) timeout 30 "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt" </dev/null || status=$? ;;
  esac
  local said lines
  said=$(<"$dir/stderr.txt")
  mapfile -t lines <"$dir/stderr.txt"
  if [ $status -eq 0 ] || [ $status -ge 124 ]; then
    echo "$case: exit $status from: $*"; echo "$said"; exit 1
  fi
  if [ ${#lines[@]} -ne 1 ] || ! [[ $said =~ "$name: "$fault ]]; then
    echo "$case: not one line \"$name: $fault\" from: $*"; echo "$said"; exit 1
  fi
  echo "$case" >>"$dir/checked"
}
lanes=()
# Runs a lane in the background: lane NAME COMMAND...
run_lane() {
  local name=$1
  shift
  (lane=$name; "$@") &
  lanes+=($!)
}

# Each row: the good file's name, the cases the format can tell (a reason is below for the others),
# the command with @IN for the damaged file.
cases_all='missing empty random cut folder fifo unreadable'
table_row() {
  local name=$1 cases=$2 command=$3 case file a
  [ "$cases" = all ] && cases=$cases_all
  for case in $cases; do
    make_input "$case" "$name"
    file=$work/lane-$lane/$case/$name
    fault_of "$case"
    # shellcheck disable=SC2086
    eval "set -- $command"
    local args=()
    for a in "$@"; do args+=("${a//@IN/$file}"); done
    check "$case" "$file" "$fault" "${args[@]}"
  done
}
row=0
while IFS='|' read -r name cases command; do
  [ -n "$name" ] || continue
  row=$((row + 1))
  run_lane "row$row" table_row "$name" "$cases" "$command"
done <<END
font.ttf|all|$apftool build @IN 14 @OUT.apf
font.apf|all|$apftool render @IN Hello @OUT.png
numbers.zlib|all|$dqk decompress @IN @OUT
numbers.zlib|missing folder fifo unreadable|$dqk compress ZLIB @IN @OUT
archive.dqk|all|$dqk list @IN
archive.dqk|all|$dqk extract @IN @OUT
archive.dqk|all|$dqk cat @IN numbers.txt
doka-layout-expansions.ini|all|$dokashot --dump @IN
doka-layout-expansions.ini|all|$dokashot @IN @OUT.png
doka-layout-expansions.ini|missing random folder fifo unreadable|$dokashot $src/tests/data/doka-layout-expansions.ini @OUT.png --input @IN
column.shapes|all|$meshtool @OUT.smsh @IN
column.shapes|all|$meshtool --container @OUT.smsh @IN
unit.animshapes|all|$meshtool @OUT.skmsh @IN
unit.animshapes|all|$meshtool --cycle walk @OUT.skanm @IN
unit.animshapes|all|$meshtool @OUT.vmsh @IN
unit.animshapes|all|$meshtool @OUT.vanm @IN
triangle.gltf|all|$meshtool @OUT.smsh @IN
picture.png|all|$texconv @OUT.dds @IN
picture.png|all|$texconv --dxt5 --mips @OUT.dds @IN
picture.png|all|$texconv @OUT.tga @IN
gallery.art|all|$uiart @IN @OUT
gallery.art|all|$uiart --list @IN
height.raw|all|$zunrealm import-raw @IN 0 100 $work/good/realm
pathfind.ini|all|$zunrealm path $work/good/realm @IN 6 10000 51300 90000 51300
realm.gen|all|$realmgen @IN @OUT
END
# Not told apart, with the reason:
# - dqk compress takes any bytes, none too: an empty, random or cut file is a file to compress.
# - an events file for dokashot is lines of events; an empty one replays nothing, and a cut one is
#   a shorter list (its last line, when cut inside a word, is refused by the row above as random).

# The realm commands read the grid files of a realm folder: the folder itself missing, a file or
# unreadable, and each grid file damaged in every way (the other grids linked to the good ones);
# each command in a lane of its own.
mkdir realms
for grid in realm.terrain realm.water realm.type realm.road; do
  for case in $cases_all; do
    damaged=realms/$grid-$case
    cp -al good/realm "$damaged"
    rm "$damaged/$grid"
    case $case in
      empty) : >"$damaged/$grid" ;;
      random) random_bytes >"$damaged/$grid" ;;
      cut) head -c 1000 "good/realm/$grid" >"$damaged/$grid" ;;
      folder) mkdir "$damaged/$grid" ;;
      fifo) mkfifo "$damaged/$grid" ;;
      unreadable) make_unreadable "$damaged/$grid" "good/realm/$grid" ;;
    esac
  done
done
cp good/height.raw realms/file
if [ "$(id -u)" -eq 0 ]; then
  mkfifo realms/unreadable
  unreadable_folder='is not a folder'
else
  cp -r good/realm realms/unreadable
  chmod 000 realms/unreadable
  unreadable_folder='cannot be read'
fi
realm_lane() {
  local verb=$1 command grid case
  case $verb in
    height) command=("$zunrealm" height @REALM 100 100) ;;
    pass) command=("$zunrealm" pass @REALM @OUT) ;;
    save) command=("$zunrealm" save @REALM @OUT) ;;
    path) command=("$zunrealm" path @REALM "$work/good/pathfind.ini" 0 10000 51300 90000 51300) ;;
  esac
  check "realm missing" "$work/realms/missing" 'no such folder' "${command[@]//@REALM/$work/realms/missing}"
  check "realm file" "$work/realms/file" 'is not a folder' "${command[@]//@REALM/$work/realms/file}"
  check "realm unreadable" "$work/realms/unreadable" "$unreadable_folder" \
    "${command[@]//@REALM/$work/realms/unreadable}"
  for grid in realm.terrain realm.water realm.type realm.road; do
    # Every command reads the grids through one loader: save, which reads all four, takes every
    # damaged grid; the others the damaged heights.
    [ $verb != save ] && [ $grid != realm.terrain ] && continue
    for case in $cases_all; do
      fault_of "$case"
      [ "$case" = missing ] && fault=''
      check "$grid $case" "$work/realms/$grid-$case/$grid" "$fault" "${command[@]//@REALM/$work/realms/$grid-$case}"
    done
  done
}
for verb in height pass save path; do run_lane "realms-$verb" realm_lane $verb; done
# import-raw writes the heights into the folder it is given.
run_lane realms-import check_out 'import-raw terrain folder' "$work/realms/realm.terrain-folder/realm.terrain" \
  'cannot be written \(.+\)' kept "$zunrealm" import-raw "$work/good/height.raw" 0 100 "$work/realms/realm.terrain-folder"

rest_lane() {
# The script runner takes a folder of scripts: missing, a file, unreadable, none in it; a damaged
# script is named in its FAIL line.
mkdir -p vqs/empty vqs/random vqs/cut vqs/fifo vqs/folder/one.vqs
cp good/height.raw vqs/file
make_unreadable vqs/unreadable good/height.raw
chmod -R u+rwx vqs 2>/dev/null || true
random_bytes >vqs/random/one.vqs
head -c 20 good/scripts/one.vqs >vqs/cut/one.vqs
mkfifo vqs/fifo/one.vqs
check 'scripts missing' "$work/vqs/missing" 'no such folder' "$vqstest" "$work/vqs/missing"
check 'scripts file' "$work/vqs/file" 'is not a folder' "$vqstest" "$work/vqs/file"
[ "$(id -u)" -eq 0 ] && check 'scripts unreadable' "$work/vqs/unreadable" 'is not a folder' "$vqstest" "$work/vqs/unreadable"
check 'scripts none' "$work/vqs/empty" 'holds no' "$vqstest" "$work/vqs/empty"
check 'script random' "one.vqs" '' "$vqstest" "$work/vqs/random"
check 'script cut' "one.vqs" '' "$vqstest" "$work/vqs/cut"
check 'script fifo' "one.vqs" 'is not a plain file' "$vqstest" "$work/vqs/fifo"
check 'script folder' "one.vqs" 'is a folder' "$vqstest" "$work/vqs/folder"

# The impostor-atlas script takes the game and its folder, each named with its fault.
billboards=$src/tools/billboards/make_billboards.sh
check 'billboards no game' "$work/none/zun" 'no such file' "$billboards" "$work/none/zun" "$work/good"
check 'billboards game' "$work/good/height.raw" 'is not a program' "$billboards" "$work/good/height.raw" "$work/good"
check 'billboards no folder' "$work/none" 'no such folder' "$billboards" "$zun" "$work/none"
check 'billboards file' "$work/good/height.raw" 'is not a folder' "$billboards" "$zun" "$work/good/height.raw"

# The tools that only write: an output path that is a folder, or inside a missing folder.
mkdir taken
check 'sndgen file' "$work/good/height.raw" 'is not a folder' "$sndgen" "$work/good/height.raw"
check 'sndgen voice' "$work/taken" 'cannot be written' "$sndgen" --voice "$work/taken"
check 'moviegen folder' "$work/taken" 'cannot be written' "$moviegen" --frames 2 "$work/taken"
check 'moviegen missing' "$work/none/x.ogv" 'cannot be written' "$moviegen" --frames 2 "$work/none/x.ogv"
for script in menuart/make_backgrounds.py modeart/make_mode_art.py modeart/make_campaign_map.py \
              pieart/make_pie_art.py; do
  check "$script" "$work/good/height.raw" 'is not a folder' python3 "$src/tools/$script" "$work/good/height.raw"
done
}
run_lane rest rest_lane

description_lane() {
# A description cut inside its last line is otherwise a well-formed, shorter text.
mkdir cutline
for name in gallery.art column.shapes unit.animshapes; do
  { cat "good/$name"; printf '# the description goes on'; } >"cutline/$name"
done
check 'art cut in a line' "$work/cutline/gallery.art" 'its last line has no line end' \
  "$uiart" --list "$work/cutline/gallery.art"
check 'shapes cut in a line' "$work/cutline/column.shapes" 'its last line has no line end' \
  "$meshtool" @OUT.smsh "$work/cutline/column.shapes"
check 'walker cut in a line' "$work/cutline/unit.animshapes" 'its last line has no line end' \
  "$meshtool" @OUT.skmsh "$work/cutline/unit.animshapes"

# A font cut short near its end still opens in FreeType; its table directory tells.
mkdir fonts
for percent in 90 95 99; do
  head -c "$(( $(stat -c %s good/font.ttf) * percent / 100 ))" good/font.ttf >"fonts/cut$percent.ttf"
  check "font cut to $percent%" "$work/fonts/cut$percent.ttf" 'is a font cut short' \
    "$apftool" build "$work/fonts/cut$percent.ttf" 14 @OUT.apf 20-7E
done
}
run_lane descriptions description_lane

# ---- Outputs: standard output full (/dev/full) or closed; a file that is a folder, under a
# file, the full device (a link to /dev/full, keeping the extension the tool goes by) or in a
# read-only folder; a folder that is a file, under a file or in a read-only folder. The read-only
# cases only where they bite: root writes everywhere.
if [ "$(id -u)" -eq 0 ]; then read_only=''; else read_only=' read-only'; fi

# out_row KIND COMMAND: KIND is stdout, file or folder; @OUT in the command (a file's with the
# extension after it) is the output that cannot be written.
out_row() {
  local kind=$1 command=$2 dir=$work/lane-$lane case cases path suffix='' a
  # shellcheck disable=SC2086
  eval "set -- $command"
  for a in "$@"; do [[ $a == *@OUT* ]] && suffix=${a#*@OUT}; done
  case $kind in
    stdout) cases='full closed' ;;
    file) cases="folder under-file full-device$read_only" ;;
    folder) cases="file under-file$read_only" ;;
  esac
  for case in $cases; do
    local fault='cannot be written \(.+\)' to=kept
    mkdir -p "$dir/$case"
    path=$dir/$case/out$suffix
    case $kind/$case in
      stdout/*) path='standard output' to=$case ;;
      file/folder) mkdir -p "$path" ;;
      */under-file) path=$work/good/height.raw/out$suffix ;;
      file/full-device) ln -sfn /dev/full "$path" ;;
      */read-only) chmod 555 "$dir/$case" ;;
      folder/file) path=$work/good/height.raw ;;
    esac
    [ "$kind" = folder ] && fault='cannot be made \(.+\)'
    [ "$kind/$case" = folder/file ] && fault='is not a folder'
    local args=()
    for a in "$@"; do args+=("${a//@OUT$suffix/$path}"); done
    check_out "$kind $case" "$path" "$fault" "$to" "${args[@]}"
  done
}
while IFS='|' read -r kind command; do
  [ -n "$kind" ] || continue
  row=$((row + 1))
  run_lane "row$row" out_row "$kind" "$command"
done <<END
stdout|$dqk --help
stdout|$dqk list $work/good/archive.dqk
stdout|$dqk cat $work/good/archive.dqk numbers.txt
file|$dqk create @OUT $work/good/tree
file|$dqk compress ZLIB $work/good/tree/numbers.txt @OUT
file|$dqk decompress $work/good/numbers.zlib @OUT
folder|$dqk extract $work/good/archive.dqk @OUT
stdout|$apftool --help
file|$apftool build $work/good/font.ttf 14 @OUT.apf 20-7E
file|$apftool render $work/good/font.apf Hello @OUT.png
stdout|$dokashot --help
stdout|$dokashot --dump $work/good/doka-bridge-dialog.ini
file|$dokashot $work/good/doka-bridge-dialog.ini @OUT.png
file|$dokashot --demo @OUT.png
stdout|$meshtool --help
file|$meshtool @OUT.smsh $work/good/column.shapes
file|$meshtool --container @OUT.smsh $work/good/column.shapes
file|$meshtool @OUT.smsh $work/good/triangle.gltf
file|$meshtool @OUT.skmsh $work/good/unit.animshapes
file|$meshtool --cycle walk @OUT.skanm $work/good/unit.animshapes
file|$meshtool @OUT.vmsh $work/good/flag.animshapes
file|$meshtool @OUT.vanm $work/good/flag.animshapes
stdout|$texconv --help
file|$texconv @OUT.dds $work/good/picture.png
file|$texconv --dxt5 --mips @OUT.dds $work/good/picture.png
file|$texconv @OUT.tga $work/good/picture.png
stdout|$uiart --help
stdout|$uiart --list $work/good/gallery.art
folder|$uiart $work/good/gallery.art @OUT
stdout|$sndgen --help
folder|$sndgen @OUT
file|$sndgen --voice @OUT.ogg
stdout|$moviegen --help
file|$moviegen --frames 2 @OUT.ogv
file|$moviegen --picture 3 --size 32x16 @OUT.bmp
stdout|$zunrealm --help
stdout|$zunrealm height $work/good/realm 100 100
stdout|$zunrealm path $work/good/realm $work/good/pathfind.ini 0 10000 51300 90000 51300
folder|$zunrealm new @OUT
file|$zunrealm pass $work/good/realm @OUT
folder|$zunrealm save $work/good/realm @OUT
stdout|$realmgen --help
folder|$realmgen $work/good/realm.gen @OUT
stdout|$vqstest --help
stdout|$vqstest $work/good/scripts
stdout|$zun --help
stdout|python3 $src/tools/menuart/make_backgrounds.py --help
folder|python3 $src/tools/menuart/make_backgrounds.py @OUT 64x48
stdout|python3 $src/tools/modeart/make_mode_art.py --list
folder|python3 $src/tools/modeart/make_mode_art.py @OUT
stdout|python3 $src/tools/modeart/make_campaign_map.py --list
folder|python3 $src/tools/modeart/make_campaign_map.py @OUT
stdout|python3 $src/tools/pieart/make_pie_art.py --list
folder|python3 $src/tools/pieart/make_pie_art.py @OUT
END

# The scripts that write texconv's sources write beside themselves: a copy of them whose sources
# folder is a file.
mkdir -p texsrc/texconv
cp "$src"/tools/texconv/make_*.py texsrc/texconv/
cp -r "$src/tools/common" texsrc/common
: >texsrc/texconv/sources
for script in texsrc/texconv/make_*.py; do
  run_lane "${script##*/}" check_out "$script" "$work/texsrc/texconv/sources" 'is not a folder' kept \
    python3 "$work/$script"
done

failed=0
for pid in "${lanes[@]}"; do wait "$pid" || failed=1; done
[ $failed -eq 0 ] || exit 1
echo "tool inputs: $(cat lane-*/checked | wc -l) refusals"
