#!/usr/bin/env bash
# Test fixtures in the Wine prefix that the add-on tests expect (registry
# values and the like). Run inside the test run's wineserver session.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/env.sh"

# Start the prefix's system processes now, with their output discarded: a
# service that Wine starts on demand from inside a test (WMI needs them) would
# otherwise inherit the test runner's output pipe and keep it open.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

# The same for Wine's desktop process, which the first window starts.
wine "$root/build/win32/fixtures/start_desktop.exe" >/dev/null 2>&1 </dev/null || true
