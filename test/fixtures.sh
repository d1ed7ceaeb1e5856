#!/usr/bin/env bash
# Test fixtures in the Wine prefix that the add-on tests expect (registry
# values and the like). Run inside the test run's wineserver session.
set -euo pipefail
