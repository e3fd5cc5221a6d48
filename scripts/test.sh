#!/usr/bin/env bash
# Two passes and a build. The sanitizer pass builds with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the libraries also instrumented for the fuzzers), runs the unit tests
# and one short run of the game, then every fuzz target within one time budget. The Release pass
# builds what scripts/run.sh builds, with the test programs, and runs the whole-game tests (CTest
# label "game": the game's runs, golden runs, replayed input, the tools end to end) with the
# game's, the script language's and the engine's test programs; ZUN_RELEASE_TESTS=all builds and
# runs every test there too. Last, gcc builds the libraries and programs. Every build treats
# warnings in the project's code as errors. Exits non-zero on any failure.
#   FUZZ_TOTAL_SECONDS  wall time for the whole fuzz smoke run (default 90)
#   FUZZ_MIN_SECONDS    the least any one target runs (default 3)
#   FUZZ_SEED           the fuzzers' seed (default 1)
#   CMAKE_BUILD_PARALLEL_LEVEL  the jobs of the builds, the tests and the fuzzers (default: the
#                       processors); CTEST_PARALLEL_LEVEL the tests' alone
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$jobs}
phase_start=$SECONDS
phase() { echo "time: $1 $((SECONDS - phase_start)) s"; phase_start=$SECONDS; }

# A folder configured for another compiler is made anew.
if [ -f build/asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*=.*clang++' build/asan/CMakeCache.txt; then
  rm -rf build/asan
fi
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DZUN_SANITIZE=ON -DZUN_WERROR=ON -DZUN_FUZZ=ON -DZUN_TESTS=ON -DZUN_GAME_TESTS=OFF -DZUN_BENCH=OFF \
  >/dev/null
cmake --build build/asan -j "$jobs"
phase "sanitizer build"

source scripts/headless-env.sh
trap 'rm -rf "$ZUN_RUNTIME_DIR"' EXIT
# The sanitizer's __tls_get_addr hook records a bogus thread-local range for one of the GL
# driver's modules, and the leak check at exit then crashes reading it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
status=0
rm -rf build/asan/test-results
(cd build/asan && ctest --output-on-failure -j "$test_jobs" --timeout 600 -LE '^game$') \
  | tee build/asan/ctest.log \
  || status=1
phase "sanitizer tests"

# The fuzz smoke run: the budget is shared out among the targets, run side by side.
shopt -s nullglob
fuzzers=()
for target in build/asan/fuzz/fuzz_*; do [ -x "$target" ] && fuzzers+=("$target"); done
if [ ${#fuzzers[@]} -gt 0 ]; then
  total=${FUZZ_TOTAL_SECONDS:-90}
  each=$((total * jobs / ${#fuzzers[@]}))
  [ "$each" -ge "${FUZZ_MIN_SECONDS:-3}" ] || each=${FUZZ_MIN_SECONDS:-3}
  echo "fuzz: ${#fuzzers[@]} targets, $each s each, $jobs at a time"
  export root each
  fuzz_one() {
    local name corpus seeds=()
    name=$(basename "$1")
    corpus="$root/build/asan/corpus/$name"
    mkdir -p "$corpus"
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    if "$1" -seed="${FUZZ_SEED:-1}" -max_total_time="$each" -print_final_stats=0 "$corpus" \
        "${seeds[@]}" 2>"$root/build/asan/$name.log"; then
      echo "fuzz: $name passed"
    else
      echo "fuzz: $name FAILED"
      tail -50 "$root/build/asan/$name.log"
      return 1
    fi
  }
  export -f fuzz_one
  printf '%s\n' "${fuzzers[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {} || status=1
fi
phase "fuzz"

# The Release build players run, in the folder scripts/run.sh builds in.
scripts/configure-release.sh -DZUN_TESTS=ON -DZUN_GAME_TESTS=ON -DZUN_WERROR=ON
if [ "${ZUN_RELEASE_TESTS:-}" = all ]; then
  cmake --build build/release -j "$jobs"
  labels=()
else
  cmake --build build/release -j "$jobs" --target release_tests
  labels=(-L '^(game|TAZSC_tests|TAZ_tests)$')
fi
phase "release build"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
rm -rf build/release/test-results
(cd build/release && ctest --output-on-failure -j "$test_jobs" --timeout 600 "${labels[@]}") \
  | tee build/release/ctest.log || status=1
phase "release tests"

# The libraries and programs players build, under gcc as well, warnings as errors (both passes
# above build with clang's).
if [ -f build/gcc/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*=.*g++' build/gcc/CMakeCache.txt; then
  rm -rf build/gcc
fi
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ -DZUN_WERROR=ON -DZUN_TESTS=OFF -DZUN_BENCH=OFF >/dev/null
if ! cmake --build build/gcc -j "$jobs" >build/gcc.log 2>&1; then
  grep -E -A5 'error:|warning:' build/gcc.log | head -100
  echo "gcc build: FAILED"
  status=1
fi
phase "gcc build"

# The closing line states the unit-test count of both passes in the plain form: the cases of
# the test programs (from their XML reports) and the other CTest tests.
read -r passed failed < <(python3 - build/asan build/release <<'PY'
import re, sys, xml.etree.ElementTree as ET
passed = failed = 0
for build in sys.argv[1:]:
    try:
        log = open(build + "/ctest.log", errors="replace").read()
    except OSError:
        failed += 1
        continue
    entries = re.findall(r"Test +#\d+: (\S+) \.+\** *(\w[\w ]*?)(?: +[\d.]+ sec|$)", log, re.M)
    if not entries:
        failed += 1
    for name, outcome in entries:
        if re.fullmatch(r"\w+_tests\.\d+", name):
            try:
                root = ET.parse(f"{build}/test-results/{name}.xml").getroot()
                bad = int(root.get("failures", 0)) + int(root.get("errors", 0))
                passed += int(root.get("tests", 0)) - bad - int(root.get("disabled", 0))
                failed += bad
                if bad == 0 and outcome != "Passed":
                    failed += 1  # the program failed outside its cases (a leak, a crash at exit)
                continue
            except (OSError, ET.ParseError):
                pass
        if outcome == "Passed":
            passed += 1
        else:
            failed += 1
print(passed, failed)
PY
)
[ "$failed" -eq 0 ] || status=1
echo "tests: $passed passed, $failed failed"
exit $status
