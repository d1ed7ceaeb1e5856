#!/usr/bin/env bash
# Runs every test: installs what is missing, builds every configuration, runs
# the host unit tests (ASan/UBSan) and the fuzzing step; then under Wine, for
# each Windows build (ia32, x64), its Windows unit tests; on Linux the typings
# check and the package (both binaries, packed and installed into a clean
# folder); under Wine, for each build, the add-on tests in the Windows Node.js
# host of its architecture; the README's guide (scripts/guide.sh); and last
# the source layout check. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

echo "== host unit tests (sanitizers on)"
ctest --test-dir "$BUILD_HOST" --output-on-failure -j "$(nproc)"

echo "== fuzzing the parsers of system-filled buffers (short run)"
bash "$root/scripts/fuzz.sh" 3

. "$root/scripts/wine-session.sh"

for arch in $QV_ARCHES; do
  use_arch "$arch"
  echo "== Windows unit tests and module checks, $arch (under Wine)"
  ctest --test-dir "$BUILD_WIN" --output-on-failure
done

echo "== typings and package (Linux Node.js)"
cd "$root"
node node_modules/typescript/bin/tsc -p test/types --strict --noEmit
node test/types/declared-shapes.js
bash "$root/scripts/package.sh"
node --test test/package/*.test.js
# The bench's figure form (Linux Node.js; the bench itself runs under Wine),
# and the add-on stage's runner on files that pass, fail and hang.
node --test bench/*.test.js test/harness/*.test.js

cd "$root"
# One file at a time, one architecture after the other: the tests share one
# desktop, its input and its hooks. Each test has 120 s, and a file's process
# 30 s after its last test, or it is ended and the file fails
# (scripts/addon-tests.js).
addon_files=(test/addon/*.test.js)
for arch in $QV_ARCHES; do
  use_arch "$arch"
  echo "== add-on tests, $arch (Windows Node.js $arch under Wine)"
  log="$root/build/addon-tests-$arch.log"
  win_node scripts/addon-tests.js --limit=120000 --grace=30000 "${addon_files[@]}" | tee "$log"
  # A stage cut off under it (its Wine server ended) can exit 0 without
  # having run every file: only the runner's summary of all of them counts.
  grep -q "^# files ${#addon_files[@]}, failed 0," "$log" ||
    { echo "add-on tests, $arch: no summary of a whole run of ${#addon_files[@]} files"; exit 1; }
done

# The README's guide, as the Electron team follows it: its code blocks in an
# application folder with the tools from the npm registry (about 20 s).
echo "== the guide"
bash "$root/scripts/guide.sh"

# Last, so that a file laid out by hand does not hide the test results;
# `bash scripts/format.sh` fixes what it reports.
echo "== source layout (clang-format)"
bash "$root/scripts/format.sh" --check
