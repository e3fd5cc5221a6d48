#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs the tests, then a short fuzz
# smoke run when clang is present. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUN_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"

source scripts/headless-env.sh
trap 'rm -rf "$ZUN_RUNTIME_DIR"' EXIT
# The sanitizer's __tls_get_addr hook records a bogus thread-local range for one of the GL
# driver's modules, and the leak check at exit then crashes reading it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 600) | tee build/asan/ctest.log
summary=$(grep -E '^[0-9]+% tests passed' build/asan/ctest.log | tail -1)

if command -v clang++ >/dev/null; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DZUN_FUZZ=ON -DZUN_SANITIZE=ON -DZUN_TESTS=OFF -DZUN_BENCH=OFF >/dev/null
  shopt -s nullglob
  # Only the fuzz targets: everything else was built and tested above.
  targets=()
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
  [ ${#targets[@]} -gt 0 ] && cmake --build build/fuzz -j "$jobs" --target "${targets[@]}"
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$root/build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    echo "fuzz: $name"
    "$target" -seed="${FUZZ_SEED:-1}" -max_total_time="${FUZZ_SECONDS:-15}" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>"build/fuzz/$name.log" \
      || { tail -50 "build/fuzz/$name.log"; exit 1; }
  done
fi
# The closing line states the unit-test count in the plain form.
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
echo "tests: $((total - failed)) passed, $failed failed"
