#!/usr/bin/env bash
# Installs everything the build and the tests need, idempotently and without
# prompting: Debian packages (Wine with WOW64, the mingw-w64 i686 and x86-64
# compilers, CMake and Ninja, GoogleTest's sources, clang-format 14, clang
# with its sanitizer and libFuzzer runtimes for the fuzzing step, Google
# Benchmark for the bench, libfaketime for a Wine server whose clock a test
# steps), the pinned npm packages (node-addon-api, node-api-headers, the
# Windows x86 and x64 Node.js hosts, node-gyp-build, TypeScript) and a
# project-local 64-bit Wine prefix set to Windows 10 with the null graphics
# driver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"

log() { printf 'setup: %s\n' "$*"; }

need_apt=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for p in wine wine32:i386 wine64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix cmake ninja-build \
  googletest clang-format-14 clang libclang-rt-14-dev libbenchmark-dev libfaketime; do
  have_pkg "$p" || need_apt+=("$p")
done
if [ ${#need_apt[@]} -gt 0 ]; then
  log "installing ${need_apt[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${need_apt[@]}" >/dev/null
fi

# npm packages, pinned by the lock file. --force: the Windows Node.js host
# declares os/cpu fields that never match a Linux machine.
stamp="$root/node_modules/.setup-stamp"
if [ ! -f "$stamp" ] || [ "$root/package-lock.json" -nt "$stamp" ]; then
  log "installing npm packages"
  (cd "$root" && npm ci --force --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
  touch "$stamp"
fi
for arch in $QV_ARCHES; do
  use_arch "$arch"
  [ -f "$WIN_NODE" ] || { echo "setup: $WIN_NODE missing after npm ci" >&2; exit 1; }
done
for m in node-gyp-build typescript @types/node; do
  [ -f "$root/node_modules/$m/package.json" ] || { echo "setup: $m missing after npm ci" >&2; exit 1; }
done

# The Wine prefix: 64-bit, so the x64 add-on runs natively and the 32-bit one
# under WOW64, as each does for users; Windows 10 (node.exe refuses older);
# null graphics driver (windows, focus and injected input without an X
# server).
if [ ! -f "$WINEPREFIX/.quorvane-ready" ]; then
  log "creating the Wine prefix"
  rm -rf "$WINEPREFIX"
  WINEARCH=win64 /usr/lib/wine/wine64 winecfg /v win10 >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1
  wineserver -k || true
  touch "$WINEPREFIX/.quorvane-ready"
fi
log "ready"
