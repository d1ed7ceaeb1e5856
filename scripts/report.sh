#!/usr/bin/env bash
# The main job: builds the add-on if needed and prints, from the Windows
# Node.js host under Wine, a report of what its exports return.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"
bash "$root/scripts/setup.sh" >/dev/null
bash "$root/scripts/build.sh" win32 >/dev/null
. "$root/scripts/wine-session.sh"
cd "$root"
win_node examples/report.js "$@"
