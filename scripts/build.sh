#!/usr/bin/env bash
# Configures and builds both configurations: host (unit tests, sanitizers on)
# and win32 (the add-on, the test helper, the Windows unit tests). A build
# folder configured for another checkout (a copied tree) is configured afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"
jobs=$(nproc)
if [ "${1:-all}" != win32 ]; then
  forget_foreign_build "$BUILD_HOST" "$root"
  [ -f "$BUILD_HOST/build.ninja" ] ||
    cmake -S "$root" -B "$BUILD_HOST" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
  cmake --build "$BUILD_HOST" -j "$jobs"
fi
if [ "${1:-all}" != host ]; then
  forget_foreign_build "$BUILD_WIN" "$root"
  [ -f "$BUILD_WIN/build.ninja" ] ||
    cmake -S "$root" -B "$BUILD_WIN" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$BUILD_WIN" -j "$jobs"
fi
