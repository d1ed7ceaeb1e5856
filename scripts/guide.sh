#!/usr/bin/env bash
# Checks the README's guide for the Electron team as a team would follow it:
# an application folder gets the packed add-on and the
# guide's tools at pinned versions from the npm registry, and every code block
# of the guide written as the file it names. On Linux Node.js: the TypeScript
# blocks compile, the bundler and packager configurations run, the Electron
# install step does what the guide says. Under Wine, in the Windows Node.js
# host of each architecture: the bundles load the add-on, and each message
# of the troubleshooting section is produced.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"
# Outside the checkout: npx puts every enclosing node_modules/.bin on the
# path, and the checkout's holds the Windows host's `node`.
app="${TMPDIR:-/tmp}/quorvane-guide-$(printf %s "$root" | md5sum | cut -c1-12)"
export GUIDE_APP="$app"
[ -f "$root/build/package/quorvane-native-0.1.0.tgz" ] || bash "$root/scripts/package.sh"

mkdir -p "$app"
rm -rf "$app/src" "$app/dist" "$app/out"
sed "s|file:quorvane-native.tgz|file:$root/build/package/quorvane-native-0.1.0.tgz|" "$root/test/guide/package.json" >"$app/package.json"
(cd "$app" && npm install --prefer-offline --no-audit --no-fund --loglevel=error >/dev/null)
# The lock keeps the integrity of the tarball the folder first got: named
# again, the tarball packed from this checkout replaces it.
(cd "$app" && npm install --prefer-offline --no-audit --no-fund --loglevel=error "$root/build/package/quorvane-native-0.1.0.tgz" >/dev/null)
# The Forge plugin's own dependencies pull @electron/rebuild, whose node-gyp
# comes from GitHub, not the registry; its two packages' files (the plugin's
# code needs nothing else at run time) are taken from the registry with npm pack.
forge="$app/node_modules/@electron-forge"
if ! grep -qs '"version": "8.0.1"' "$forge/plugin-auto-unpack-natives/package.json"; then
  rm -rf "$forge/plugin-base" "$forge/plugin-auto-unpack-natives"
  mkdir -p "$forge/plugin-base" "$forge/plugin-auto-unpack-natives" "$app/.packs"
  (cd "$app/.packs" && npm pack --loglevel=error @electron-forge/plugin-base@8.0.1 @electron-forge/plugin-auto-unpack-natives@8.0.1 >/dev/null)
  tar xzf "$app/.packs/electron-forge-plugin-base-8.0.1.tgz" -C "$forge/plugin-base" --strip-components=1
  tar xzf "$app/.packs/electron-forge-plugin-auto-unpack-natives-8.0.1.tgz" -C "$forge/plugin-auto-unpack-natives" --strip-components=1
fi
mkdir -p "$app/src"
cp "$root/test/guide/main.js" "$app/src/main.js"
node "$root/test/guide/blocks.js" "$app"

echo "== the guide on Linux Node.js (TypeScript, bundlers, packagers, the Electron install step)"
# The architecture check reads a real executable of each: the two Windows hosts.
use_arch ia32
export GUIDE_IA32_EXE="$WIN_NODE"
use_arch x64
export GUIDE_X64_EXE="$WIN_NODE"
node --test "$root/test/guide/linux.test.js"

. "$root/scripts/wine-session.sh"
cd "$root"
for arch in $QV_ARCHES; do
  use_arch "$arch"
  echo "== the guide's bundles and messages, $arch (Windows Node.js $arch under Wine)"
  win_node scripts/addon-tests.js --limit=120000 --grace=30000 test/guide/wine.test.js
done
