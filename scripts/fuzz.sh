#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each for a
# while on a working copy of its seed corpus.
#
#   scripts/fuzz.sh SECONDS [TARGET...]    TARGET: gif or fuzz_gif; default: all
#
# Target fuzz_<name> is built from fuzz/fuzz_<name>.cpp and seeded from
# fuzz/corpus/<name>/; what a run finds is kept in fuzz/corpus-work/<name>/
# (git-ignored) and reused by the next run.  Crash, leak and timeout inputs are
# kept in fuzz/corpus-work/<name>.crashes/, and the script exits non-zero when
# any target failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh SECONDS [TARGET...]" >&2
  exit 1
fi
seconds=$1
shift

bash scripts/setup.sh || exit 1
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRV_FUZZ=ON -DRV_TESTS=OFF -DRV_BENCH=OFF >/dev/null || exit 1

names=()
if [ $# -gt 0 ]; then
  for target in "$@"; do names+=("${target#fuzz_}"); done
else
  for src in fuzz/fuzz_*.cpp; do
    [ -e "$src" ] && names+=("$(basename "$src" .cpp | sed 's/^fuzz_//')")
  done
fi
targets=("${names[@]/#/fuzz_}")
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in fuzz/" >&2
  exit 1
fi

cmake --build build-fuzz --target "${targets[@]}" -j2 || exit 1

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=0
summary=()
for name in "${names[@]}"; do
  target=fuzz_$name
  work="fuzz/corpus-work/$name"
  crashes="fuzz/corpus-work/$name.crashes"
  log="build-fuzz/$target.log"
  mkdir -p "$work" "$crashes"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null
  before=$(find "$work" -type f | wc -l)

  "build-fuzz/bin/$target" "$work" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$crashes/" >"$log" 2>&1
  rc=$?

  after=$(find "$work" -type f | wc -l)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  if [ $rc -eq 0 ]; then
    summary+=("$target: ok, ${runs:-?} runs, ${cov:-cov: ?}, corpus $before -> $after")
  else
    failed=1
    found=$(ls -t "$crashes" 2>/dev/null | head -n 1)
    summary+=("$target: FAILED (exit $rc), input kept in $crashes/${found:-?}, log $log")
  fi
done

printf '%s\n' "${summary[@]}"
exit $failed
