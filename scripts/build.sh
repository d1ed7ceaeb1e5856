#!/usr/bin/env bash
# Configures and builds every configuration: host (unit tests, sanitizers on)
# and one Windows build per architecture (the add-on, the test helper, the
# Windows unit tests), ia32 and x64 from the same sources. A build folder
# configured for another checkout (a copied tree) is configured afresh.
# Usage: build.sh [all|host|win32|ia32|x64]   (win32: every Windows build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"
jobs=$(nproc)
what=${1:-all}
case $what in
  all | host | win32) arches=$QV_ARCHES ;;
  ia32 | x64) arches=$what ;;
  *) echo "build: unknown configuration '$what'" >&2; exit 2 ;;
esac
if [ "$what" = all ] || [ "$what" = host ]; then
  forget_foreign_build "$BUILD_HOST" "$root"
  [ -f "$BUILD_HOST/build.ninja" ] ||
    cmake -S "$root" -B "$BUILD_HOST" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
  cmake --build "$BUILD_HOST" -j "$jobs"
fi
[ "$what" = host ] && exit 0
for arch in $arches; do
  use_arch "$arch"
  forget_foreign_build "$BUILD_WIN" "$root"
  [ -f "$BUILD_WIN/build.ninja" ] ||
    cmake -S "$root" -B "$BUILD_WIN" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$QV_TOOLCHAIN" >/dev/null
  cmake --build "$BUILD_WIN" -j "$jobs"
done
