#!/usr/bin/env bash
# The bench command: host micro-benchmarks of the hook decisions, then under
# Wine (one wineserver session) the package's load, the hooks, the raw-data requests (and the
# commands a user would run instead), the watch engine and detectVM, each
# against its floor, the soak, and last a longer fuzzing run of every target.
# Every timing figure is a ratio against work measured in the same run and
# interleaved with it; build output goes to build/bench.log and is shown only
# on failure.
#   QV_BENCH_SCALE=N          divide the soak and repetition counts by N (quick run)
#   QV_BENCH_FUZZ_SECONDS=S   seconds per fuzz target (default 60)
#   QV_BENCH_ONLY="hooks ..." run only these parts (host load hooks sysinfo watch detect soak fuzz)
#   QV_ARCH=x64               the Windows build and host benched (default ia32)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"
mkdir -p "$root/build"
log="$root/build/bench.log"
: >"$log"
quiet() { "$@" >>"$log" 2>&1 || { echo "bench: '$*' failed, see $log" >&2; tail -n 40 "$log" >&2; exit 1; }; }
want() { [ -z "${QV_BENCH_ONLY:-}" ] || [[ " $QV_BENCH_ONLY " == *" $1 "* ]]; }

quiet bash "$root/scripts/setup.sh"
missing=()
for p in libbenchmark-dev clang; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  quiet apt-get update -q
  quiet apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
quiet bash "$root/scripts/build.sh" "$QV_ARCH"

echo "bench: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, scale 1/${QV_BENCH_SCALE:-1}, $QV_ARCH"

if want host; then
  quiet forget_foreign_build "$root/build/bench" "$root/bench"
  [ -f "$root/build/bench/build.ninja" ] ||
    quiet cmake -S "$root/bench" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release
  quiet cmake --build "$root/build/bench"
  json="$root/build/bench/hook_decisions.json"
  # Repetitions interleaved at random, so that a slow stretch of the machine
  # falls on every benchmark alike; each one's repetitions go to the report.
  quiet "$root/build/bench/hook_decisions_bench" --benchmark_repetitions=21 \
    --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json
  node "$root/bench/host_report.js" "$json"
fi

. "$root/scripts/wine-session.sh"
# Each part in its own node.exe, with a deadline: under Wine a crash in the
# emulator's WMI provider starts its debugger, and the process never ends.
run_part() {
  local out rc=0
  out=$(mktemp "$root/build/bench-out.XXXXXX")
  timeout "$2" wine "$WIN_NODE" --expose-gc "$root/bench/$1.js" >"$out" 2>&1 || rc=$?
  grep -v -e '^ALSA lib ' -e '^wine: Read access denied for device' "$out" || true
  rm -f "$out"
  if [ $rc = 124 ]; then
    echo "bench $1: not finished after $2 s"
    # What it left running goes with a fresh wineserver for the next part.
    wineserver -k 2>/dev/null || true
    . "$root/scripts/wine-session.sh"
  elif [ $rc != 0 ]; then
    echo "bench $1: failed ($rc)"
  fi
  return 0
}
for part in load:600 hooks:900 sysinfo:900 watch:1200 detect:1800 soak:7200; do
  name=${part%%:*}
  if want "$name" && [ -f "$root/bench/$name.js" ]; then
    run_part "$name" "${part##*:}"
  fi
done

if want fuzz; then
  echo
  echo "== fuzzing: ${QV_BENCH_FUZZ_SECONDS:-60} s per target"
  bash "$root/scripts/fuzz.sh" "${QV_BENCH_FUZZ_SECONDS:-60}"
fi
