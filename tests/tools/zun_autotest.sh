#!/usr/bin/env bash
# zun -autotest compiles every script below Missions/ and Data/Scripts/ at start-up and keeps its
# log as autotest.log: the sample data compiles cleanly and exits 0; a script with a compile error
# is named with its line and the run exits non-zero.
set -euo pipefail
zun=$(realpath "$1")
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
mkdir -m 700 "$work/runtime"
cd "$work"
run() {
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=200 "$zun" "$@" >/dev/null 2>&1
}

# The sample data: every script compiles.
run -autotest
count=$(find Data/Scripts Missions -name '*.vqs' | wc -l)
grep -h "Autotest: $count script(s) compiled, 0 without code" autotest.log
! grep -h "Script Error" autotest.log
# One item for every class derived from the root item class.
items=$(($(find Data/classes -name '*.mi.sc.xml' | wc -l) - 1))
grep -h "Menu items: $items" autotest.log

# Without the flag as the first word the run is refused: nothing is compiled and no copy kept.
rm autotest.log
status=0
run -world x -autotest || status=$?
[ "$status" -eq 2 ]
[ ! -e autotest.log ]

# A broken script deep below Missions/ (compiled first) and one below Data/Scripts/; a .txt file
# beside them is not a script.
mkdir -p Missions/one/two
printf 'int Broken()\n{\n  return 1 +;\n}\n' >Missions/one/two/broken.vqs
printf 'this is no script {\n' >Missions/one/notes.txt
printf 'int AlsoBroken()\n{\n  undeclared = 3;\n}\n' >Data/Scripts/also_broken.vqs
status=0
run -AUTOTEST || status=$?
[ "$status" -ne 0 ]
grep -h "Autotest: $((count + 2)) script(s) compiled, 2 without code" autotest.log
grep -h "Missions/one/two/broken.vqs(3)" autotest.log
grep -h "Data/Scripts/also_broken.vqs(3)" autotest.log
! grep -h "notes.txt" autotest.log
first=$(grep -n "broken.vqs(3)" autotest.log | head -1)
[[ "$first" == *Missions/one/two/broken.vqs* ]]
