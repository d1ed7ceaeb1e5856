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

# The processors this script may run on, one a line ("5-9,12" expanded).
allowed_cpus() {
  local part
  for part in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
# The wineserver of this prefix (and no other prefix's).
own_wineserver() {
  local p
  for p in $(pgrep -u "$(id -u)" wineserver); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0
}
# The hooks' lock cycles run as on a two-core machine: node and the
# wineserver on the first two processors of this script's own, both arms
# alike, no thread of either kept to one of the two. A lock or an unlock is
# a chain of wakes between the caller, the wineserver and the answering
# thread, and with more processors each lands on whichever is idle: the cost
# of a wake differs from one pair of processors to another (a VM's
# processors sit where the host put them, out of the scheduler's sight), so
# an answering thread that stays on a slow pair for a while makes a slow
# series of its arm alone, which is where its thread sits, not its work.
confined_cpus() { allowed_cpus | head -n 2 | paste -sd, -; }

# Each part in its own node.exe, with a deadline: under Wine a crash in the
# emulator's WMI provider starts its debugger, and the process never ends.
# Usage: run_part NAME SECONDS [PROCESSORS [ARGUMENT...]]. With a processor
# list, node and the wineserver run on those processors only, and the
# wineserver on all of this script's again afterwards; the arguments go to
# the part's script.
run_part() {
  local out rc=0 cpus=${3:-} server=""
  local run=(wine "$WIN_NODE" --expose-gc "$root/bench/$1.js" "${@:4}")
  if [ -n "$cpus" ]; then
    server=$(own_wineserver | head -n 1)
    if [ -n "$server" ] && taskset -a -p -c "$cpus" "$server" >/dev/null; then
      run=(env QV_BENCH_PROCESSORS="$cpus" taskset -c "$cpus" "${run[@]}")
    else
      echo "bench $1: the wineserver could not be kept to processors $cpus; run on all of them"
      server=""
    fi
  fi
  out=$(mktemp "$root/build/bench-out.XXXXXX")
  timeout "$2" "${run[@]}" >"$out" 2>&1 || rc=$?
  [ -n "$server" ] && { taskset -a -p -c "$(allowed_cpus | paste -sd, -)" "$server" >/dev/null 2>&1 || true; }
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
    if [ "$name" = hooks ]; then
      run_part hooks "${part##*:}" "$(confined_cpus)" cycles
      run_part hooks "${part##*:}" "" events
    else
      run_part "$name" "${part##*:}"
    fi
  fi
done

if want fuzz; then
  echo
  echo "== fuzzing: ${QV_BENCH_FUZZ_SECONDS:-60} s per target"
  bash "$root/scripts/fuzz.sh" "${QV_BENCH_FUZZ_SECONDS:-60}"
fi
