#!/usr/bin/env bash
# The main job: builds the add-on if needed and prints, from the Windows
# Node.js host under Wine, a report of what its exports return. QV_ARCH=x64
# reports on the x64 build in the x64 host (ia32 when unset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"
bash "$root/scripts/setup.sh" >/dev/null
bash "$root/scripts/build.sh" "$QV_ARCH" >/dev/null
. "$root/scripts/wine-session.sh"
cd "$root"
win_node examples/report.js "$@"
