#!/usr/bin/env bash
# Packs the add-on as an application would receive it (npm pack) and installs
# the tarball as the one dependency of a clean folder, build/package/consumer;
# test/addon/package.test.js then loads it there by name under Wine. Needs
# every Windows build first: the package ships a binary for each of the
# loader's targets (lib/targets.js).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"
out="$root/build/package"
binaries=$(node -e 'const t = require(process.argv[1]); console.log(t.TARGETS.map(t.prebuild).join(" "))' "$root/lib/targets.js")
for binary in $binaries; do
  [ -f "$root/$binary" ] || { echo "package: $binary missing; run scripts/build.sh win32 first" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out/consumer"
(cd "$root" && npm pack --pack-destination "$out" --json --loglevel=error >"$out/pack.json")
tarball=$(node -e 'console.log(require(process.argv[1])[0].filename)' "$out/pack.json")

# As an application installs it: plain npm install, no --force (the package
# declares no os/cpu, so it installs on this Linux host too). Its one
# dependency, node-gyp-build, comes from the npm cache when it is there.
cd "$out/consumer"
printf '{ "name": "quorvane-package-check", "version": "1.0.0", "private": true }\n' >package.json
npm install --prefer-offline --no-audit --no-fund --loglevel=error "$out/$tarball" >/dev/null
echo "package: $tarball installed into build/package/consumer"
