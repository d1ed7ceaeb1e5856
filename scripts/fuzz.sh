#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 3) over its corpus in fuzz/corpus/<target>. New inputs
# go to a scratch folder, so the kept corpora change only on purpose.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3}
build="$root/build/fuzz"
. "$root/scripts/env.sh"
forget_foreign_build "$build" "$root/fuzz"
[ -f "$build/build.ninja" ] ||
  cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build" >/dev/null
status=0
for exe in "$build"/*_fuzz; do
  name=$(basename "$exe" _fuzz)
  corpus="$root/fuzz/corpus/$name"
  scratch=$(mktemp -d)
  mkdir -p "$corpus"
  if "$exe" -max_total_time="$seconds" -print_final_stats=1 "$scratch" "$corpus" >"$scratch.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch.log")
    echo "fuzz $name: ok, ${runs:-?} inputs in ${seconds} s"
  else
    echo "fuzz $name: FAILED"; tail -n 30 "$scratch.log"; status=1
  fi
  rm -rf "$scratch" "$scratch.log"
done
exit $status
